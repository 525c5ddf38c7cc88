// report/drawing/symbols.cpp: arrow geometry on the page, px.
#include "report/drawing/symbols.hpp"

#include <array>
#include <cmath>
#include <numbers>

namespace kx::report {
namespace {

constexpr double shaft_width_px = 1.5;
constexpr double head_length_px = 7.0;
constexpr double head_half_width_px = 3.5;
constexpr double value_font_size = 11.0;

constexpr double arrow_gap_px = 4.0;       // between the tip and the point it shows
constexpr double arrow_length_px = 42.0;
constexpr double text_gap_px = 4.0;        // between the tail and the text
constexpr double text_centre_drop_px = 3.85;  // 0.35 × the font size: centres the text on a shaft
constexpr double text_above_tail_px = 2.0;
constexpr double text_below_tail_px = 11.0;

constexpr double arc_radius_px = 16.0;
constexpr int arc_points = 19;
constexpr double arc_start_rad = -std::numbers::pi / 4.0;
constexpr double arc_sweep_rad = 1.5 * std::numbers::pi;
constexpr PagePoint arc_text_offset{20.0, -16.0};

// The head at `tip` for a shaft along the unit direction u.
void draw_head(SvgWriter& writer, PagePoint tip, PagePoint u, std::string_view colour) {
    const PagePoint base = tip - head_length_px * u;
    const std::array<PagePoint, 3> head{
        tip,
        PagePoint{base.x - head_half_width_px * u.y, base.y + head_half_width_px * u.x},
        PagePoint{base.x + head_half_width_px * u.y, base.y - head_half_width_px * u.x},
    };
    write_svg_polygon(writer, head, fill_style(colour));
}

// The head for a shaft from `from` to `tip`, when that shaft has a finite, non-zero length.
void draw_head_after(SvgWriter& writer, PagePoint from, PagePoint tip, std::string_view colour) {
    const double length = length_of(tip - from);
    if (std::isfinite(length) && length > 0.0) draw_head(writer, tip, (1.0 / length) * (tip - from), colour);
}

}  // namespace

PagePoint page_direction(double x, double y) {
    const double length = std::hypot(x, y);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(length) || !(length > 0.0)) return {};
    return {x / length, -y / length};
}

void draw_arrow(SvgWriter& writer, PagePoint tail, PagePoint tip, std::string_view colour) {
    write_svg_line(writer, tail, tip, stroke_style(colour, shaft_width_px));
    draw_head_after(writer, tail, tip, colour);
}

void draw_labelled_arrow(SvgWriter& writer, PagePoint point, PagePoint u, std::string_view colour,
                         std::string_view text) {
    const PagePoint tip = point - arrow_gap_px * u;
    const PagePoint tail = tip - arrow_length_px * u;
    draw_arrow(writer, tail, tip, colour);

    PagePoint at = tail - text_gap_px * u;
    TextAnchor anchor = TextAnchor::middle;
    if (std::fabs(u.x) > std::fabs(u.y)) {
        at.y += text_centre_drop_px;
        anchor = u.x > 0.0 ? TextAnchor::end : TextAnchor::start;  // the text lies beyond the tail
    } else if (u.y > 0.0) {
        at.y -= text_above_tail_px;  // pointing down the page: the tail is above the point
    } else {
        at.y += text_below_tail_px;
    }
    write_svg_text(writer, at, value_font_size, colour, anchor, text);
}

void draw_moment_arc(SvgWriter& writer, PagePoint centre, bool counterclockwise, std::string_view colour,
                     std::string_view text) {
    const double sense = counterclockwise ? 1.0 : -1.0;
    std::array<PagePoint, arc_points> arc;
    for (int i = 0; i < arc_points; ++i) {
        const double theta = arc_start_rad + i * sense * arc_sweep_rad / (arc_points - 1);
        // Model angles turn counterclockwise; the page's y axis points down.
        arc[i] = {centre.x + arc_radius_px * std::cos(theta), centre.y - arc_radius_px * std::sin(theta)};
    }
    write_svg_polyline(writer, arc, stroke_style(colour, shaft_width_px));
    draw_head_after(writer, arc[arc_points - 2], arc[arc_points - 1], colour);
    write_svg_text(writer, centre + arc_text_offset, value_font_size, colour, TextAnchor::start, text);
}

}  // namespace kx::report
