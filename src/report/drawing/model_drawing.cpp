// report/drawing/model_drawing.cpp: the document skeleton, the layer order, the notes and the title texts.
#include "report/drawing/model_drawing.hpp"

#include <vector>

#include "base/number_text.hpp"
#include "core/model/queries.hpp"
#include "core/units/units.hpp"
#include "report/drawing/loads_layer.hpp"
#include "report/drawing/palette.hpp"
#include "report/drawing/structure_layer.hpp"
#include "report/drawing/svg_writer.hpp"
#include "report/drawing/title_block.hpp"

namespace kx::report {
namespace {

constexpr std::string_view out_of_date_note = "Results are out of date for this model revision and are not drawn";

// Bytes per entity in a typical drawing, so that the text grows once instead of doubling on the way.
constexpr std::size_t fixed_bytes = 2048;
constexpr std::size_t bytes_per_member = 300;
constexpr std::size_t bytes_per_node = 200;
constexpr std::size_t bytes_per_support = 900;
constexpr std::size_t bytes_per_load = 600;

std::size_t expected_size(const core::Model& model) {
    return fixed_bytes + bytes_per_member * model.members.size() + bytes_per_node * model.nodes.size() +
           bytes_per_support * model.supports.size() +
           bytes_per_load * (model.nodal_loads.size() + model.member_loads.size());
}

bool is_current(const ResultStamp* result, const core::Model& model) {
    return result != nullptr && result->status_current && result->model_revision == model.revision;
}

void write_header(SvgWriter& writer, double width, double height, std::string_view background) {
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

std::string joined_notes(const std::vector<std::string>& notes, bool loads) {
    if (notes.empty()) return loads ? "Geometry and loads only" : "Geometry only";
    std::string text;
    for (const std::string& note : notes) {
        if (!text.empty()) text += " \xC2\xB7 ";  // blank, U+00B7 middle dot, blank
        text += note;
    }
    return text;
}

std::string analysis_line(const ResultStamp* current) {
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

std::string draw_model_svg(const core::Model& model, const ResultStamp* result, const io::UnitSystem& units,
                           const DrawingOptions& options) {
    const double width = clamp_page_extent(options.width, default_page_width_px, min_page_width_px);
    const double height = clamp_page_extent(options.height, default_page_height_px, min_page_height_px);
    const ViewTransform view = compute_view_transform(core::node_bounds(model), width, height, options.title_block);
    const Palette& palette = drawing_palette(options.print_theme);
    const ResultStamp* current = is_current(result, model) ? result : nullptr;

    SvgWriter writer;
    writer.text.reserve(expected_size(model));
    write_header(writer, width, height, palette[PaletteSlot::background]);
    draw_structure_layer(writer, model, view, palette, options.labels);
    bool self_weight = false;
    if (options.loads_case) {
        draw_loads_layer(writer, model, *options.loads_case, view, units, palette);
        const auto load_case = model.load_cases.find(*options.loads_case);
        self_weight = load_case != model.load_cases.end() && load_case->second.include_self_weight;
    }

    std::vector<std::string> notes;
    if (self_weight) notes.emplace_back("Self-weight included");
    if (result != nullptr && current == nullptr) notes.emplace_back(out_of_date_note);
    if (writer.skipped != 0)
        notes.push_back(base::format_unsigned(writer.skipped) + " element(s) with non-finite coordinates not drawn");

    // The texts are made whether or not the block is drawn.
    const TitleBlock texts{options.title,
                           options.subtitle,
                           units_line(units, view.scale),
                           joined_notes(notes, options.loads_case.has_value()),
                           "Model revision " + base::format_unsigned(model.revision),
                           analysis_line(current)};
    if (options.title_block) draw_title_block(writer, view, palette, texts);
    writer.text += "</svg>\n";
    return std::move(writer.text);
}

}  // namespace kx::report
