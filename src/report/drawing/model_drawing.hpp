// report/drawing/model_drawing.hpp: the static drawing of a model: page, view, palette, layers in their
// order, notes and title block, as one standalone SVG document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/results.hpp"
#include "core/model/entities.hpp"
#include "io/project.hpp"
#include "report/drawing/force_diagram.hpp"
#include "report/drawing/svg_writer.hpp"
#include "report/drawing/view.hpp"

namespace kx::report {

/// The largest diagram ordinate as a share of the model size, also used for unusable values.
inline constexpr double default_diagram_height = 0.1;

/// The note of a drawing whose result is not current for the model.
inline constexpr std::string_view out_of_date_note = "Results are out of date for this model revision and are not drawn";

/// The settings of one drawing.
struct DrawingOptions {
    std::optional<core::EntityId> loads_case;  // whose loads are drawn; none draws no loads group
    std::optional<double> deformation_scale;   // used only when finite and > 0
    std::string title;
    std::string subtitle;
    double width = default_page_width_px;            // px
    double height = default_page_height_px;          // px
    double diagram_height = default_diagram_height;  // largest ordinate, as a share of the model size
    bool print_theme = false;
    bool labels = true;
    bool deformed = false;
    bool reactions = false;
    bool title_block = true;
    std::optional<DiagramComponent> diagram;
};

/// The XML declaration, the svg start tag of a `width` × `height` px page (already clamped) and the
/// background rectangle: how every drawing begins.
void write_document_start(SvgWriter& writer, double width, double height, std::string_view background);

/// The SVG document of the model with the loads of `options.loads_case`, the requested layers of the
/// result (null for none) and the title block. A result is drawn only when it is current and from the
/// model's revision; otherwise the notes say it is out of date. Never fails: what cannot be drawn is
/// clamped, replaced by a default, or left out and counted.
std::string draw_model_svg(const core::Model& model, const analysis::CaseResult* result,
                           const io::UnitSystem& units, const DrawingOptions& options);

}  // namespace kx::report
