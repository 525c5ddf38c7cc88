// report/docx/figures.cpp: page size of report drawings, figure numbering, media and the figure paragraph.
#include "report/docx/figures.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/number_text.hpp"
#include "core/model/queries.hpp"

namespace kx::report {
namespace {

// The figure page is 900 px wide. Heights are kept between 320 and 640 px, and 640 is also used
// whenever no height can be derived.
constexpr double figure_page_width_px = 900.0;
constexpr double figure_fallback_height_px = 640.0;
constexpr double figure_min_height_px = 320.0;
constexpr double figure_max_height_px = 640.0;
// The drawing area is the page less two margins of 40 px; the model fills its width.
constexpr double figure_drawing_width_px = 820.0;
constexpr double figure_margins_height_px = 80.0;
constexpr double figure_title_band_px = 94.0;  // the title block's band below the drawing
// The view pads the model by 0.3 K and never lets a side shrink below 0.05 K.
constexpr double view_padding_fraction = 0.3;
constexpr double view_min_side_fraction = 0.05;
// A floor, in metres, on the larger side, so a single node or coincident nodes still give nonzero
// padded sides.
constexpr double view_min_size_m = 0.000001;

// The page height that gives the model's bounding box the page's full drawing width.
double figure_height(const core::Model& model, bool title_block) {
    // A model with no nodes has no bounds and gets the fallback height.
    const std::optional<core::NodeBounds> bounds = core::node_bounds(model);
    if (!bounds) return figure_fallback_height_px;
    const double w = bounds->max_x - bounds->min_x;
    const double h = bounds->max_y - bounds->min_y;
    // k is the larger side. Each side is raised to at least 5% of k, then 30% of k is added to it.
    // Example: 10 m wide and 5 m tall gives k = 10 and padded sides 13 by 8, so the height is 820
    // × 8 ÷ 13 + 80 ≈ 584.6 px, or 678.6 with the title band, which clamps to 640.
    const double k = std::max(std::max(w, h), view_min_size_m);
    const double padded_width = std::max(w, view_min_side_fraction * k) + view_padding_fraction * k;
    const double padded_height = std::max(h, view_min_side_fraction * k) + view_padding_fraction * k;
    double height = figure_drawing_width_px * padded_height / padded_width + figure_margins_height_px;
    if (title_block) height += figure_title_band_px;
    // Non-finite coordinates can make the ratio infinite or NaN, and such a height takes the
    // fallback instead of being clamped.
    if (!std::isfinite(height)) return figure_fallback_height_px;
    // A single node gives equal padded sides, so 820 + 80 = 900 px, clamped to 640.
    return std::clamp(height, figure_min_height_px, figure_max_height_px);
}

}  // namespace

DrawingOptions figure_drawing_options(const ReportContext& context, const DrawingOptions& figure_template) {
    // Starting from the template keeps its subtitle, flags and diagram height; only page size,
    // theme and title come from the context.
    DrawingOptions options = figure_template;
    options.width = figure_page_width_px;
    options.height = figure_height(context.model, figure_template.title_block);
    options.print_theme = context.print_theme;
    options.title = context.title;
    return options;
}

// The 1200 by 850 size set here is replaced by figure_drawing_options whenever this template is
// drawn through add_drawing_figure or add_title_page_figure.
DrawingOptions chapter_figure_template(std::string subtitle) {
    DrawingOptions options;
    options.subtitle = std::move(subtitle);
    options.width = 1200.0;
    options.height = 850.0;
    options.diagram_height = 0.1;
    options.print_theme = false;
    options.labels = false;
    options.deformed = false;
    options.reactions = false;
    options.title_block = true;
    return options;
}

std::expected<void, ReportError> add_drawing_figure(const ReportContext& context, DocxBody& body, FigureStore& store,
                                                    const analysis::CaseResult* result,
                                                    const DrawingOptions& figure_template, std::string_view caption) {
    // With figures off nothing is drawn and no figure or caption number is used, so the figures
    // that are drawn stay numbered consecutively.
    if (!context.figures) return {};
    std::string svg =
        draw_model_svg(context.model, result, context.units, figure_drawing_options(context, figure_template));
    return embed_figure(store, body, std::move(svg), caption);
}

std::expected<void, ReportError> add_title_page_figure(const ReportContext& context, DocxBody& body,
                                                       FigureStore& store, const DrawingOptions& figure_template) {
    if (!context.figures) return {};
    // The title page figure is drawn without results and without a caption, so it does not advance
    // caption_count.
    std::string svg =
        draw_model_svg(context.model, nullptr, context.units, figure_drawing_options(context, figure_template));
    return embed_figure(store, body, std::move(svg), std::nullopt);
}

std::expected<void, ReportError> embed_figure(FigureStore& store, DocxBody& body, std::string svg,
                                              std::optional<std::string_view> caption) {
    // Each successful call here stores two media files, a PNG and an SVG, so half the media count
    // plus one gives the next number. After two figures the store holds four files and n is "3".
    const std::string n = base::format_unsigned(store.media.size() / 2 + 1);
    // On a render failure the function returns before touching the store or the body, so the
    // failed figure leaves no media and the next call reuses its number.
    auto rendered = render_svg_to_png(store.render_options, svg, figure_render_scale);
    if (!rendered)
        return std::unexpected(ReportError{ReportError::Drawing{"drawing " + n + ": " + fmt_render_error(rendered.error())}});

    // The document size as the renderer parsed it, divided in single precision like the renderer's own sizes.
    const float aspect = rendered->svg_height / rendered->svg_width;
    // The relationship IDs and file names all carry n, so the PNG and the SVG of one figure share
    // a number.
    std::string png_id = "rIdPng" + n;
    std::string svg_id = "rIdSvg" + n;
    store.media.push_back(MediaFile{"figure" + n + ".png", png_id, std::move(rendered->png)});
    store.media.push_back(MediaFile{"figure" + n + ".svg", svg_id, std::move(svg)});

    std::optional<std::string> caption_text;
    if (caption) {
        // Caption numbers are counted apart from media numbers, so uncaptioned figures take a
        // media number but no "Figure N".
        ++store.caption_count;
        caption_text = "Figure " + base::format_unsigned(store.caption_count) + ". " + std::string(*caption);
    }
    add_figure_paragraph(body, png_id, svg_id, static_cast<double>(aspect),
                         caption_text ? std::optional<std::string_view>(*caption_text) : std::nullopt);
    return {};
}

void add_figure_paragraph(DocxBody& body, std::string_view png_relationship_id, std::string_view svg_relationship_id,
                          double aspect, std::optional<std::string_view> caption_text) {
    // drawing_count gives each drawing in the body a distinct id, used for both docPr and cNvPr.
    ++body.drawing_count;
    const std::string id = base::format_unsigned(body.drawing_count);
    // The height is the fixed width times the height-to-width ratio, rounded; an aspect of 0.5
    // gives half of figure_width_emu. A zero, negative or non-finite aspect takes the fallback
    // height.
    const std::int64_t cy = std::isfinite(aspect) && aspect > 0.0
                                ? static_cast<std::int64_t>(std::round(static_cast<double>(figure_width_emu) * aspect))
                                : fallback_figure_height_emu;
    // The same extent text goes into both wp:extent and a:ext, so the inline frame and the picture
    // have the same size.
    const std::string extent = "cx=\"" + base::format_signed(figure_width_emu) + "\" cy=\"" +
                               base::format_signed(cy) + "\"/>";

    std::string& out = body.xml;
    out += "<w:p><w:pPr><w:pStyle w:val=\"Figure\"/></w:pPr><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" "
           "distL=\"0\" distR=\"0\"><wp:extent ";
    out += extent;
    out += "<wp:docPr id=\"" + id + "\" name=\"Figure " + id + "\"/>";
    out += "<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr><a:graphic>"
           "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">";
    out += "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" + id + "\" name=\"figure" + id +
           ".png\"/><pic:cNvPicPr/></pic:nvPicPr>";
    // The blip embeds the PNG and carries the SVG reference in an extension inside it, so a reader
    // that ignores the extension still shows the PNG.
    out += "<pic:blipFill><a:blip r:embed=\"";
    out += png_relationship_id;
    out += "\">";
    out += "<a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\">";
    out += "<asvg:svgBlip xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" r:embed=\"";
    out += svg_relationship_id;
    out += "\"/>";
    out += "</a:ext></a:extLst></a:blip><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm>"
           "<a:off x=\"0\" y=\"0\"/><a:ext ";
    out += extent;
    out += "</a:xfrm>";
    out += "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>"
           "</wp:inline></w:drawing></w:r></w:p>";

    // The caption paragraph follows the figure paragraph; without caption text only the figure is
    // written.
    if (caption_text) add_paragraph(body, "Caption", *caption_text);
}

}  // namespace kx::report
