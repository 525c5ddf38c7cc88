// report/docx/figures.hpp: the report's figures: each drawing rendered once to PNG, stored with its SVG as
// two media files, and placed as an inline picture that carries the SVG through the DrawingML extension.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/results.hpp"
#include "report/context.hpp"
#include "report/docx/body.hpp"
#include "report/docx/parts.hpp"
#include "report/drawing/model_drawing.hpp"
#include "report/render/png_renderer.hpp"
#include "report/report_error.hpp"

namespace kx::report {

/// Figure width on the page: the 17 cm text width, in EMU.
inline constexpr std::int64_t figure_width_emu = 6120130;
/// Figure height when the drawing's aspect is unusable: the height for aspect 0.7, in EMU.
inline constexpr std::int64_t fallback_figure_height_emu = 4284091;
/// Pixels per SVG unit of every figure's PNG.
inline constexpr float figure_render_scale = 2.0f;

/// The figures of one report. Figure n owns media 2n − 2 (its PNG) and 2n − 1 (its SVG).
struct FigureStore {
    std::vector<MediaFile> media;   // in the order added, PNG then SVG per figure
    RenderOptions render_options;   // made once per report: loading the font per figure is waste
    std::uint64_t caption_count = 0;  // captioned figures so far
};

/// The template with a report page size (900 px wide, the height following the model's bounding box
/// within 320..640 px), the context's theme and a copy of the report title.
DrawingOptions figure_drawing_options(const ReportContext& context, const DrawingOptions& figure_template);

/// A chapter figure's drawing: the subtitle, a 1200 × 850 page (`figure_drawing_options` replaces the
/// size, the theme and the title), diagram height 0.1, the title block on; labels, deformed shape,
/// reactions, loads and diagram off.
DrawingOptions chapter_figure_template(std::string subtitle);

/// Draws the model (with the result's layers when one is given) and embeds it with the caption. Does
/// nothing when figures are off. Fails with `Drawing` when the picture cannot be rendered.
std::expected<void, ReportError> add_drawing_figure(const ReportContext& context, DocxBody& body, FigureStore& store,
                                                    const analysis::CaseResult* result,
                                                    const DrawingOptions& figure_template, std::string_view caption);

/// The title page's drawing: no result and no caption. Does nothing when figures are off.
std::expected<void, ReportError> add_title_page_figure(const ReportContext& context, DocxBody& body,
                                                       FigureStore& store, const DrawingOptions& figure_template);

/// Renders the SVG at scale 2, then appends its PNG and SVG (moved, not copied) to the store and the figure
/// paragraph, with "Figure {k}. {caption}" under it when a caption is given. A render failure is
/// "drawing {n}: {message}" and leaves the store and the body as they were.
std::expected<void, ReportError> embed_figure(FigureStore& store, DocxBody& body, std::string svg,
                                              std::optional<std::string_view> caption);

/// The figure paragraph (17 cm wide, the height from the aspect), then the "Caption" paragraph when a
/// caption text is given. The drawing id is the body's drawing count, raised by one first.
void add_figure_paragraph(DocxBody& body, std::string_view png_relationship_id,
                          std::string_view svg_relationship_id, double aspect,
                          std::optional<std::string_view> caption_text);

}  // namespace kx::report
