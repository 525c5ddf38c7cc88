// report/drawing/model_drawing.cpp: the document skeleton, the layer order, the notes and the title texts.
#include "report/drawing/model_drawing.hpp"

#include <cmath>
#include <vector>

#include "base/number_text.hpp"
#include "core/model/queries.hpp"
#include "core/units/units.hpp"
#include "report/drawing/deformation_factor.hpp"
#include "report/drawing/displaced_shape.hpp"
#include "report/drawing/labels.hpp"
#include "report/drawing/loads_layer.hpp"
#include "report/drawing/palette.hpp"
#include "report/drawing/reactions_layer.hpp"
#include "report/drawing/structure_layer.hpp"
#include "report/drawing/svg_writer.hpp"
#include "report/drawing/title_block.hpp"

namespace kx::report {
namespace {

// Bytes per entity in a typical drawing, so that the text grows once instead of doubling on the way.
constexpr std::size_t fixed_bytes = 2048;
// Example with the sizes below: 10 members, 11 nodes, 2 supports and 3 loads with no current
// result reserve 2048 + 3000 + 2200 + 1800 + 1800 = 10848 bytes. Each diagram member adds 1300 and
// each deformed member adds 500.
constexpr std::size_t bytes_per_member = 300;
constexpr std::size_t bytes_per_node = 200;
constexpr std::size_t bytes_per_support = 900;
constexpr std::size_t bytes_per_load = 600;
constexpr std::size_t bytes_per_diagram_member = 1300;
constexpr std::size_t bytes_per_deformed_member = 500;

// The largest deformation drawn without an explicit scale, as a share of the model size, before rounding.
constexpr double deformed_size_fraction = 0.08;

// `drawn` holds the options when a current result is drawn.
std::size_t expected_size(const core::Model& model, const DrawingOptions* drawn) {
    std::size_t per_member = bytes_per_member;
    // The result layers count only when `drawn` is non-null, which the caller arranges only for a
    // current result. With both a diagram and a deformed shape, each member is reserved 300 + 1300
    // + 500 = 2100 bytes.
    if (drawn != nullptr && drawn->diagram) per_member += bytes_per_diagram_member;
    if (drawn != nullptr && drawn->deformed) per_member += bytes_per_deformed_member;
    return fixed_bytes + per_member * model.members.size() + bytes_per_node * model.nodes.size() +
           bytes_per_support * model.supports.size() +
           bytes_per_load * (model.nodal_loads.size() + model.member_loads.size());
}

// NaN, infinities, zero and negative shares all fall back to 0.1. A value such as 0.25 passes
// through unchanged.
double valid_diagram_height(double fraction) {
    return std::isfinite(fraction) && fraction > 0.0 ? fraction : default_diagram_height;
}

// The switch has no default. The return after it gives "M" for any value outside the three
// enumerators.
std::string_view component_letter(DiagramComponent component) {
    switch (component) {
        case DiagramComponent::N: return "N";
        case DiagramComponent::V: return "V";
        case DiagramComponent::M: return "M";
    }
    return "M";
}

// Draws the diagram and returns its legend, or the note that it is zero.
std::string draw_diagram(SvgWriter& writer, const analysis::CaseResult& result, DiagramComponent component,
                         double height_m, const ViewTransform& view, const io::UnitSystem& units,
                         const Palette& palette, DiagramMagnitudes scales) {
    // The note always begins with the component letter. It is either "<letter> diagram: zero" when
    // nothing was drawn, or it gives the largest value (a moment label for M, a force label
    // otherwise, 2 as the digit argument) and the drawn height in the length unit.
    const std::string_view letter = component_letter(component);
    std::string note(letter);
    if (!draw_force_diagram(writer, result, component, height_m, view, units, palette, scales))
        return note + " diagram: zero";
    // The largest value is queried separately from drawing. The legend's number therefore comes
    // from the result itself, not from the drawn ordinates.
    const double largest = largest_component_value(result, component);
    note += " diagram: largest |";
    note += letter;
    note += "| = ";
    note += component == DiagramComponent::M ? format_moment_label(largest, units.moment, 2)
                                             : format_force_label(largest, units.force, 2);
    note += " drawn ";
    note += format_length_label(height_m, units.length, 2);
    note += " high";
    return note;
}

// Draws the deformed shape, magnified by the explicit scale when it is usable, else by 0.08 × the model
// size over the largest sampled translation rounded down to 1, 2 or 5 times a power of ten; returns the
// note on the factor.
std::string draw_deformed(SvgWriter& writer, const analysis::CaseResult& result, std::optional<double> scale,
                          double model_size, const ViewTransform& view, const Palette& palette) {
    // A usable explicit scale skips the no-displacement check, so a result without translation is
    // still drawn with that factor.
    double factor = 0.0;
    if (scale && std::isfinite(*scale) && *scale > 0.0) {
        factor = *scale;
    } else {
        // Example: a model size of 10 m and a largest sampled translation of 0.003 m give y = 0.08
        // × 10 / 0.003 ≈ 266.7, which the rounding takes to 200. A zero translation makes y
        // infinite or NaN.
        const double y = deformed_size_fraction * model_size / largest_sampled_translation(result.member_shapes, 0.0);
        // `!(y > 0.0)` also rejects NaN, so every unusable quotient ends here with the note and no
        // shape.
        if (!std::isfinite(y) || !(y > 0.0)) return "Deformation: no displacement";
        factor = round_deformation_factor(y);
    }
    draw_deformed_shape(writer, result, view, factor, palette);
    return "Deformation \xC3\x97" + format_deformation_factor(factor);  // U+00D7 multiplication sign
}

// The symbols appear in a fixed order, then the page scale. `scale` is px per metre, as written by
// `format_svg_number`.
std::string units_line(const io::UnitSystem& units, double scale) {
    std::string line = "Units: length ";
    line += core::symbol(units.length);
    line += ", force ";
    line += core::symbol(units.force);
    line += ", moment ";
    line += core::symbol(units.moment);
    line += ", distributed load ";
    line += core::symbol(units.distributed_load);
    line += ", displacement ";
    line += core::symbol(units.displacement);
    line += ", rotation ";
    line += core::symbol(units.rotation);
    line += ". Drawing scale 1 m = ";
    line += format_svg_number(scale);
    line += " px.";
    return line;
}

// The fallback depends on whether a loads case was requested, not on whether any load was drawn.
// Two notes "A" and "B" join as "A · B".
std::string joined_notes(const std::vector<std::string>& notes, bool loads) {
    if (notes.empty()) return loads ? "Geometry and loads only" : "Geometry only";
    std::string text;
    for (const std::string& note : notes) {
        if (!text.empty()) text += " \xC2\xB7 ";  // blank, U+00B7 middle dot, blank
        text += note;
    }
    return text;
}

// An empty text for no current result. The second-order line needs both the iteration data and the
// second-order flag. Either one alone reads "First-order linear".
std::string analysis_line(const analysis::CaseResult* current) {
    if (current == nullptr) return "";
    if (current->second_order && current->order == core::AnalysisOrder::second_order) {
        // "P-Δ/P-δ": U+0394 and U+03B4.
        return "Second-order (P-\xCE\x94/P-\xCE\xB4), " + base::format_unsigned(current->second_order->iterations) +
               " iterations, " + base::format_unsigned(current->second_order->member_subdivisions) +
               " parts per member";
    }
    return "First-order linear";
}

}  // namespace

// The page size is written both as the width/height attributes and as the viewBox, so one user
// unit is one px. The background rectangle then covers the whole page before any layer.
void write_document_start(SvgWriter& writer, double width, double height, std::string_view background) {
    std::string& out = writer.text;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
    append_svg_number(out, width);
    out += "\" height=\"";
    append_svg_number(out, height);
    out += "\" viewBox=\"0 0 ";
    append_svg_number(out, width);
    out += ' ';
    append_svg_number(out, height);
    out += "\" font-family=\"sans-serif\">\n";
    write_svg_rect(writer, {0.0, 0.0}, {width, height}, fill_style(background));
}

std::string draw_model_svg(const core::Model& model, const analysis::CaseResult* result,
                           const io::UnitSystem& units, const DrawingOptions& options) {
    // The page size is settled first because the view transform, and through it every layer,
    // depends on it.
    const double width = clamp_page_extent(options.width, default_page_width_px, min_page_width_px);
    const double height = clamp_page_extent(options.height, default_page_height_px, min_page_height_px);
    const std::optional<core::NodeBounds> bounds = core::node_bounds(model);
    const ViewTransform view = compute_view_transform(bounds, width, height, options.title_block);
    const double model_size = drawing_model_size(bounds);
    const Palette& palette = drawing_palette(options.print_theme);
    // A result that is not current is treated as absent for every layer. `result` itself is kept
    // only to add the out-of-date note further down.
    const analysis::CaseResult* current =
        result != nullptr && analysis::result_is_current(result->status, result->model_revision, model.revision)
            ? result
            : nullptr;

    SvgWriter writer;
    // The reservation is an estimate. A wrong guess only costs reallocations, since the text still
    // grows as needed.
    writer.text.reserve(expected_size(model, current != nullptr ? &options : nullptr));
    write_document_start(writer, width, height, palette[PaletteSlot::background]);
    std::vector<std::string> notes;
    DiagramMagnitudes scales;
    // The magnitudes are computed once, and the diagram and the reactions share them. Both thus
    // use the same scale for what counts as zero.
    if (current != nullptr) scales = largest_diagram_magnitudes(*current);
    // The layers go in this order: diagram, structure, deformed shape, loads, reactions, title
    // block. In SVG each later group paints over the earlier ones, so the diagram fill lies
    // beneath the members.
    if (current != nullptr && options.diagram) {
        // The share times the model size gives metres. For example, 0.1 × 12 m = 1.2 m for the
        // largest ordinate.
        const double diagram_height = valid_diagram_height(options.diagram_height) * model_size;
        notes.push_back(
            draw_diagram(writer, *current, *options.diagram, diagram_height, view, units, palette, scales));
    }
    draw_structure_layer(writer, model, view, palette, options.labels);
    if (current != nullptr && options.deformed)
        notes.push_back(draw_deformed(writer, *current, options.deformation_scale, model_size, view, palette));
    bool self_weight = false;
    // A case ID missing from the model still writes the (empty) loads group. It gives no
    // self-weight note.
    if (options.loads_case) {
        draw_loads_layer(writer, model, *options.loads_case, view, units, palette);
        const auto load_case = model.load_cases.find(*options.loads_case);
        self_weight = load_case != model.load_cases.end() && load_case->second.include_self_weight;
    }
    if (self_weight) notes.emplace_back("Self-weight included");
    if (current != nullptr && options.reactions) {
        draw_reactions_layer(writer, *current, model, view, units, palette, scales);
        // The requests count, not what they drew: a zero diagram still stands for the reactions.
        if (!options.diagram && !options.deformed) notes.emplace_back("Support reactions");
    }
    // This note appears only when a result was passed in but rejected as not current.
    if (result != nullptr && current == nullptr) notes.emplace_back(out_of_date_note);
    // `skipped` is read here, before the title block is written. Anything the block itself skips
    // is not counted in this note.
    if (writer.skipped != 0)
        notes.push_back(base::format_unsigned(writer.skipped) + " element(s) with non-finite coordinates not drawn");

    // The texts are made whether or not the block is drawn.
    const TitleBlock texts{options.title,
                           options.subtitle,
                           units_line(units, view.scale),
                           joined_notes(notes, options.loads_case.has_value()),
                           "Model revision " + base::format_unsigned(model.revision),
                           analysis_line(current)};
    // The block is drawn last, so it sits on top of every layer.
    if (options.title_block) draw_title_block(writer, view, palette, texts);
    writer.text += "</svg>\n";
    // The text is moved out, leaving the writer empty.
    return std::move(writer.text);
}

}  // namespace kx::report
