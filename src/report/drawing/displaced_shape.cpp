// report/drawing/displaced_shape.cpp: sampled member shapes, moved and mapped to the page.
#include "report/drawing/displaced_shape.hpp"

#include <array>
#include <cmath>

namespace kx::report {
namespace {

// 24 steps give 25 stations. The fixed array below holds exactly that many points.
constexpr std::uint32_t shape_steps = 24;
constexpr std::size_t shape_stations = shape_steps + 1;
constexpr double shape_width_px = 1.8;

}  // namespace

void draw_displaced_shape(SvgWriter& writer, std::string_view group_id, const MemberShapes& shapes,
                          const ViewTransform& view, double factor, const Palette& palette) {
    writer.text += "<g id=\"";
    writer.text += group_id;
    writer.text += "\">\n";
    Style style = stroke_style(palette[PaletteSlot::displaced], shape_width_px);
    style.dashed = true;
    // The array is reused for every member, and each of its 25 slots is overwritten before each
    // polyline is written.
    std::array<PagePoint, shape_stations> points;
    for (const auto& [member, shape] : shapes) {
        const std::vector<analysis::DeflectionSample> samples = analysis::sample_deflected_shape(shape, shape_steps);
        for (std::size_t i = 0; i < shape_stations; ++i) {
            const analysis::DeflectionSample& s = samples[i];
            // Each station is moved by `factor` times its displacement in model metres before
            // mapping to the page. For example, a factor of 3.2 and ux = 0.01 shift the point
            // 0.032 m in x.
            points[i] = view.to_page(s.point.x + factor * s.displacement.first,
                                     s.point.y + factor * s.displacement.second);
        }
        write_svg_polyline(writer, points, style);
    }
    writer.text += "</g>\n";
}

void draw_deformed_shape(SvgWriter& writer, const analysis::CaseResult& result, const ViewTransform& view,
                         double factor, const Palette& palette) {
    draw_displaced_shape(writer, "deformed", result.member_shapes, view, factor, palette);
}

// Samples with the same 24 steps the drawing uses, so the measured maximum matches the points that
// are drawn. Non-finite translations are skipped. Callers seed `start` with a floor; the buckling
// drawing uses 0.
double largest_sampled_translation(const MemberShapes& shapes, double start) {
    double largest = start;
    for (const auto& [member, shape] : shapes)
        for (const analysis::DeflectionSample& s : analysis::sample_deflected_shape(shape, shape_steps)) {
            const double translation = std::hypot(s.displacement.first, s.displacement.second);
            if (std::isfinite(translation)) largest = larger_ignoring_nan(largest, translation);
        }
    return largest;
}

}  // namespace kx::report
