// report/drawing/buckling_mode.cpp: the page, the structure, the mode shape and the title texts of a
// buckling drawing.
#include "report/drawing/buckling_mode.hpp"

#include <optional>
#include <utility>

#include "base/number_text.hpp"
#include "core/model/queries.hpp"
#include "core/units/units.hpp"
#include "fem/buckling/load_factor_limit.hpp"
#include "report/drawing/displaced_shape.hpp"
#include "report/drawing/labels.hpp"
#include "report/drawing/palette.hpp"
#include "report/drawing/structure_layer.hpp"
#include "report/drawing/svg_writer.hpp"
#include "report/drawing/title_block.hpp"
#include "report/drawing/view.hpp"

namespace kx::report {
namespace {

// The height the largest sampled translation of a mode is drawn at, as a share of the model size.
constexpr double mode_height_fraction = 0.08;
// The number of decimals of the mode-height length shown in the note.
constexpr std::uint16_t mode_height_decimals = 2;

// Builds the title block's units line. It names the length and force unit symbols, the drawing
// scale in pixels per model metre, and how many parts each member is divided into.
std::string mode_units_line(const io::UnitSystem& units, double scale, std::uint32_t subdivisions) {
    std::string line = "Units: length ";
    line += core::symbol(units.length);
    line += ", force ";
    line += core::symbol(units.force);
    line += ". Drawing scale 1 m = ";
    line += format_svg_number(scale);
    line += " px. ";
    line += base::format_unsigned(subdivisions);
    line += " parts per member.";
    return line;
}

}  // namespace

// Kept in one function so that the mode figure and the buckling chapter print the same
// four-significant-digit text for the same factor.
std::string load_factor_text(double load_factor) { return base::format_significant(load_factor, 4); }

std::string draw_buckling_mode_svg(const core::Model& model, const analysis::BucklingResult& result,
                                   std::uint64_t mode_index, const io::UnitSystem& units,
                                   const DrawingOptions& options) {
    const double width = clamp_page_extent(options.width, default_page_width_px, min_page_width_px);
    const double height = clamp_page_extent(options.height, default_page_height_px, min_page_height_px);
    const std::optional<core::NodeBounds> bounds = core::node_bounds(model);
    // The band is reserved whatever the options say: the title block names the mode.
    const ViewTransform view = compute_view_transform(bounds, width, height, true);
    // For example, a model size of 20 m gives a mode drawn 0.08 × 20 = 1.6 m high.
    const double mode_height = mode_height_fraction * drawing_model_size(bounds);  // m
    const Palette& palette = drawing_palette(options.print_theme);

    SvgWriter writer;
    write_document_start(writer, width, height, palette[PaletteSlot::background]);
    draw_structure_layer(writer, model, view, palette, options.labels);

    std::string note;
    std::string mode_line;
    // A stale result is checked first, so its modes are never drawn even when `mode_index` is
    // within the list. In that case `mode_line` stays empty.
    if (!analysis::result_is_current(result.status, result.model_revision, model.revision)) {
        note = out_of_date_note;
    } else if (mode_index < result.modes.size()) {
        const analysis::BucklingMode& mode = result.modes[mode_index];
        const double largest = largest_sampled_translation(mode.member_shapes, 0.0);
        // Scales the normalized mode so that its largest sampled translation is drawn exactly
        // `mode_height` long, without rounding. For example, 1.6 m / 0.5 gives a factor of 3.2.
        // When every sampled translation is zero or non-finite, `largest` stays 0 and
        // `mode_height` itself is used as the factor.
        const double factor = largest > 0.0 ? mode_height / largest : mode_height;
        draw_displaced_shape(writer, "buckling-mode", mode.member_shapes, view, factor, palette);
        note = "Mode shape normalized (dimensionless), drawn " +
               format_length_label(mode_height, units.length, mode_height_decimals) +
               " high; perfect structure, imperfections not included";
        // "α_cr": U+03B1.
        mode_line = "Elastic buckling mode " + base::format_unsigned(mode_index + 1) + ", \xCE\xB1_cr = " +
                    load_factor_text(mode.load_factor);
    } else if (result.modes.empty()) {
        // Without a member in compression nothing can buckle; with one, the eigensolver has shown that no
        // load factor lies below its limit.
        note = analysis::any_member_in_compression(result)
                   ? "No critical load factor below " + load_factor_text(fem::load_factor_limit)
                   : "No critical load factor: no member is in compression";
        mode_line = "Elastic buckling";
    } else {
        // For example, index 4 with three computed modes gives "Mode 5 was not computed (3
        // available)".
        note = "Mode " + base::format_unsigned(mode_index + 1) + " was not computed (" +
               base::format_unsigned(result.modes.size()) + " available)";
        mode_line = "Elastic buckling";
    }

    // `note` and `mode_line` are moved in because this is their last use.
    const TitleBlock texts{options.title,
                           options.subtitle,
                           mode_units_line(units, view.scale, result.member_subdivisions),
                           std::move(note),
                           "Model revision " + base::format_unsigned(model.revision),
                           std::move(mode_line)};
    draw_title_block(writer, view, palette, texts);
    // The closing tag comes after the title block, so the block is drawn last, on top of the
    // structure and the mode.
    writer.text += "</svg>\n";
    return std::move(writer.text);
}

}  // namespace kx::report
