// report/drawing/reactions_layer.cpp: reaction arrows and arcs, px.
#include "report/drawing/reactions_layer.hpp"

#include <cmath>
#include <optional>

#include "report/drawing/labels.hpp"
#include "report/drawing/symbols.hpp"

namespace kx::report {
namespace {

// The labelled arrow stops 4 px short of the point it aims at: its tip 18 px from the node.
constexpr double arrow_aim_px = 14.0;

// The value when it is present, finite and larger in magnitude than the zero threshold.
std::optional<double> drawn_value(const std::optional<double>& value, double threshold) {
    if (!value || !std::isfinite(*value) || !(std::fabs(*value) > threshold)) return std::nullopt;
    return value;
}

// An arrow along the unit page direction d towards the node at P, with the force's magnitude.
void draw_force(SvgWriter& writer, PagePoint node, PagePoint d, double force, const io::UnitSystem& units,
                std::string_view colour) {
    draw_labelled_arrow(writer, node - arrow_aim_px * d, d, colour,
                        format_force_label(std::fabs(force), units.force, 2));
}

}  // namespace

void draw_reactions_layer(SvgWriter& writer, const analysis::CaseResult& result, const core::Model& model,
                          const ViewTransform& view, const io::UnitSystem& units, const Palette& palette,
                          DiagramMagnitudes scales) {
    const std::string_view colour = palette[PaletteSlot::reaction];
    const double force_threshold = zero_value_fraction * scales.force;
    const double moment_threshold = zero_value_fraction * scales.moment;
    writer.text += "<g id=\"reactions\">\n";
    for (const auto& [node_id, reaction] : result.reactions) {
        const auto node = model.nodes.find(node_id);
        if (node == model.nodes.end()) continue;
        const PagePoint p = view.to_page(node->second.x, node->second.y);
        if (const auto rx = drawn_value(reaction.rx, force_threshold))
            draw_force(writer, p, {std::copysign(1.0, *rx), 0.0}, *rx, units, colour);
        // The page's y axis points down: an upward reaction points up the page.
        if (const auto ry = drawn_value(reaction.ry, force_threshold))
            draw_force(writer, p, {0.0, -std::copysign(1.0, *ry)}, *ry, units, colour);
        if (const auto mz = drawn_value(reaction.mz, moment_threshold))
            draw_moment_arc(writer, p, *mz > 0.0, colour, format_moment_label(std::fabs(*mz), units.moment, 2));
    }
    writer.text += "</g>\n";
}

}  // namespace kx::report
