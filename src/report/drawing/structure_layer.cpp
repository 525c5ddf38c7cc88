// report/drawing/structure_layer.cpp: structure symbols, px.
#include "report/drawing/structure_layer.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "core/model/queries.hpp"

namespace kx::report {
namespace {

constexpr double moment_member_width_px = 2.5;
constexpr double pinned_member_width_px = 1.5;
constexpr double symbol_width_px = 1.5;
constexpr double fixed_ground_width_px = 2.5;
constexpr double label_font_size = 11.0;
constexpr double restraint_font_size = 8.8;

// A member shorter than 40 px on the page gets no release symbols. The symbols reach up to 20 +
// 3.5 = 23.5 px in from each end.
constexpr double release_symbols_min_length_px = 40.0;
constexpr double hinge_inset_px = 11.0;
constexpr double square_inset_beside_hinge_px = 20.0;
constexpr double release_square_px = 7.0;
constexpr double hinge_radius_px = 4.0;
constexpr double member_label_offset_px = 8.0;

constexpr double node_radius_px = 2.5;
constexpr PagePoint node_label_offset{6.0, -6.0};

constexpr double triangle_height_px = 12.0;
constexpr double triangle_half_base_px = 7.2;
constexpr double pinned_ground_half_px = 10.2;
constexpr double roller_bar_gap_px = 4.0;
constexpr double fixed_ground_half_px = 12.0;
constexpr double restraint_square_px = 9.6;
constexpr PagePoint restraint_square_corner{-4.8, 3.0};
constexpr double restraint_text_drop_px = 20.6;

// A translational spring along d: lead-in, eight zigzag points 4 px either side, lead-out, end bar.
constexpr double spring_lead_in_px[] = {6.0, 11.0};
// The zigzag points lie at 12.125 + 2.25·i px for i = 0..7, from 12.125 to 27.875 px. They fall
// between the lead-in ending at 11 px and the lead-out starting at 29 px, and with 2 + 8 + 2
// points they fill the 12-point array below.
constexpr double spring_zigzag_start_px = 12.125;
constexpr double spring_zigzag_step_px = 2.25;
constexpr double spring_zigzag_half_px = 4.0;
constexpr double spring_lead_out_px[] = {29.0, 34.0};
constexpr double spring_bar_half_px = 8.0;

// The rotational spring: one and a half turns counterclockwise on the page, radius 5 to 12 px.
constexpr int spiral_points = 41;
// 3π rad is one and a half turns. Over 41 points that is 40 steps of 3π/40 rad, with the radius
// growing 7/40 = 0.175 px per step.
constexpr double spiral_turn_rad = 3.0 * std::numbers::pi;
constexpr double spiral_inner_radius_px = 5.0;
constexpr double spiral_growth_px = 7.0;

// The tolerance decides when a normal counts as horizontal, so a vertical member's label goes
// right rather than left.
constexpr double label_normal_flat_tolerance = 1e-6;

// A truss member carries no end moment whatever flags it stores, and is released in nothing else.
core::EndReleases effective_releases(const core::Member& member) {
    // Only the two moment releases are set. Any stored axial or shear flags of a truss are dropped
    // and draw no squares.
    if (member.type == core::ElementKind::truss2d) {
        core::EndReleases pinned;
        pinned.start_moment = true;
        pinned.end_moment = true;
        return pinned;
    }
    return member.releases;
}

// One end's symbols: the axial or shear square (further in when the end also has a hinge), then the hinge.
void draw_end_releases(SvgWriter& writer, PagePoint end, PagePoint inward, bool axial_or_shear, bool moment,
                       const Style& style) {
    if (axial_or_shear) {
        // Beside a hinge, the 7 px square is centred 20 px in, spanning 16.5 to 23.5 px. It then
        // clears the 4 px circle at 11 px, which spans 7 to 15 px. Alone, the square takes the
        // hinge's 11 px place.
        const double inset = moment ? square_inset_beside_hinge_px : hinge_inset_px;
        const PagePoint centre = end + inset * inward;
        const double half = release_square_px / 2.0;
        write_svg_rect(writer, centre - PagePoint{half, half}, {release_square_px, release_square_px}, style);
    }
    if (moment) write_svg_circle(writer, end + hinge_inset_px * inward, hinge_radius_px, style);
}

void draw_member_label(SvgWriter& writer, const core::Member& member, PagePoint p1, PagePoint p2,
                       std::string_view colour) {
    const PagePoint d = p2 - p1;
    const double length = length_of(d);
    // The normal points up the page, or right for a vertical member.
    PagePoint n{0.0, -1.0};
    if (length > 0.0) {
        // The normal is d turned by a right angle and flipped to point up the page. Example: d =
        // (100, 0) gives (0, -1), up. d = (0, -100) gives (-1, 0), which has a near-zero y and
        // negative x, so it is flipped to (1, 0), right.
        n = (1.0 / length) * PagePoint{d.y, -d.x};
        if (n.y > 0.0 || (n.x < 0.0 && std::fabs(n.y) < label_normal_flat_tolerance)) n = -1.0 * n;
    }
    TextAnchor anchor = TextAnchor::middle;
    // A mostly sideways normal anchors the text at its start or end, so the label grows away from
    // the member. A mostly vertical one centres it.
    if (std::fabs(n.x) > std::fabs(n.y)) anchor = n.x > 0.0 ? TextAnchor::start : TextAnchor::end;
    write_svg_text(writer, 0.5 * (p1 + p2) + member_label_offset_px * n, label_font_size, colour, anchor,
                   core::member_display_label(member));
}

void draw_member(SvgWriter& writer, const core::Model& model, const core::Member& member, const ViewTransform& view,
                 const Palette& palette, bool labels) {
    const auto ends = core::member_end_points(model, member.id);
    // Without end points, nothing of the member is drawn, not even its label.
    if (!ends) return;
    const PagePoint p1 = view.to_page(ends->start);
    const PagePoint p2 = view.to_page(ends->end);
    const core::EndReleases releases = effective_releases(member);
    // Pinned means moment-released at both ends, which includes every truss member. A single
    // moment release still draws the thicker moment-member line.
    const bool pinned = releases.start_moment && releases.end_moment;
    const std::string_view colour = palette[pinned ? PaletteSlot::pinned_member : PaletteSlot::moment_member];
    write_svg_line(writer, p1, p2, stroke_style(colour, pinned ? pinned_member_width_px : moment_member_width_px));

    const double length = length_of(p2 - p1);
    // `!(L < min)` lets a NaN length through: its symbols are then counted as not drawn.
    if (core::has_release(releases) && !(length < release_symbols_min_length_px)) {
        const PagePoint u = (1.0 / length) * (p2 - p1);
        const Style style{colour, symbol_width_px, palette[PaletteSlot::background], false};
        draw_end_releases(writer, p1, u, releases.start_axial || releases.start_shear, releases.start_moment, style);
        // The end at p2 uses -u, so its symbols also step inward along the member.
        draw_end_releases(writer, p2, -1.0 * u, releases.end_axial || releases.end_shear, releases.end_moment, style);
    }
    if (labels) draw_member_label(writer, member, p1, p2, palette[PaletteSlot::label]);
}

void draw_translational_spring(SvgWriter& writer, PagePoint p, PagePoint d, const Style& style) {
    // `side` is d turned a quarter turn. The zigzag alternates 4 px to either side of the axis
    // along it.
    const PagePoint side{-d.y, d.x};
    std::array<PagePoint, 12> points;
    std::size_t k = 0;
    for (double at : spring_lead_in_px) points[k++] = p + at * d;
    for (int i = 0; i < 8; ++i) {
        const double sign = i % 2 == 0 ? 1.0 : -1.0;
        points[k++] = p + (spring_zigzag_start_px + spring_zigzag_step_px * i) * d + sign * spring_zigzag_half_px * side;
    }
    for (double at : spring_lead_out_px) points[k++] = p + at * d;
    write_svg_polyline(writer, points, style);
    // The end bar sits on the last lead-out point, 34 px along d, and spans 16 px across.
    const PagePoint end = points.back();
    write_svg_line(writer, end - spring_bar_half_px * side, end + spring_bar_half_px * side, style);
}

void draw_rotational_spring(SvgWriter& writer, PagePoint p, const Style& style) {
    std::array<PagePoint, spiral_points> points;
    for (int i = 0; i < spiral_points; ++i) {
        const double t = static_cast<double>(i) / (spiral_points - 1);
        const double a = spiral_turn_rad * t;
        const double r = spiral_inner_radius_px + spiral_growth_px * t;
        // Subtracting the sine makes the spiral turn counterclockwise on a page whose y axis
        // points down.
        points[i] = {p.x + r * std::cos(a), p.y - r * std::sin(a)};
    }
    write_svg_polyline(writer, points, style);
}

// NaN, infinite, zero and negative stiffnesses draw no spring.
bool has_positive_stiffness(double k) { return std::isfinite(k) && k > 0.0; }

void draw_triangle(SvgWriter& writer, PagePoint apex, PagePoint base_centre, PagePoint along, const Style& style) {
    const std::array<PagePoint, 3> corners{apex, base_centre - triangle_half_base_px * along,
                                           base_centre + triangle_half_base_px * along};
    write_svg_polygon(writer, corners, style);
}

// "ux", "uy", "rz" of the restrained directions, joined by blanks.
std::string restraint_names(const core::Support& support) {
    std::string names;
    // For example, uy and rz without ux give "uy rz".
    const auto add = [&names](bool set, std::string_view name) {
        if (!set) return;
        if (!names.empty()) names += ' ';
        names += name;
    };
    add(support.ux, "ux");
    add(support.uy, "uy");
    add(support.rz, "rz");
    return names;
}

void draw_support(SvgWriter& writer, PagePoint p, const core::Support& support, const Palette& palette) {
    // For angle 0, g = (1, 0) and m = (0, 1), i.e. down the page. For π/2, g = (0, -1), up the
    // page, and m = (1, 0).
    const double angle = std::isfinite(support.angle) ? support.angle : 0.0;
    const PagePoint g{std::cos(angle), -std::sin(angle)};  // along the ground
    const PagePoint m{std::sin(angle), std::cos(angle)};   // away from the structure, down for angle 0
    const std::string_view colour = palette[PaletteSlot::support];
    const Style style = stroke_style(colour, symbol_width_px);

    // Springs are drawn before the restraint symbols and independently of them. A support with
    // springs but no restrained direction returns after drawing only its springs.
    if (has_positive_stiffness(support.kx)) draw_translational_spring(writer, p, -1.0 * g, style);
    if (has_positive_stiffness(support.ky)) draw_translational_spring(writer, p, m, style);
    if (has_positive_stiffness(support.krz)) draw_rotational_spring(writer, p, style);
    if (core::restrained_dof_count(support) == 0) return;

    if (support.ux && support.uy && support.rz) {
        const PagePoint a = p - fixed_ground_half_px * g;
        const PagePoint b = p + fixed_ground_half_px * g;
        write_svg_line(writer, a, b, stroke_style(colour, fixed_ground_width_px));
        draw_ground_hatch(writer, style, a, b, g, m);
    } else if (support.ux && support.uy) {
        const PagePoint t = p + triangle_height_px * m;
        draw_triangle(writer, p, t, g, style);
        const PagePoint a = t - pinned_ground_half_px * g;
        const PagePoint b = t + pinned_ground_half_px * g;
        write_svg_line(writer, a, b, style);
        draw_ground_hatch(writer, style, a, b, g, m);
    } else if (support.uy && !support.ux && !support.rz) {
        const PagePoint t = p + triangle_height_px * m;
        draw_triangle(writer, p, t, g, style);
        // The roller's bar lies 4 px beyond the triangle base, parallel to the ground.
        const PagePoint bar = t + roller_bar_gap_px * m;
        write_svg_line(writer, bar - triangle_half_base_px * g, bar + triangle_half_base_px * g, style);
    } else if (support.ux && !support.uy && !support.rz) {
        // The triangle lies on the side opposite to g.
        const PagePoint t = p - triangle_height_px * g;
        draw_triangle(writer, p, t, m, style);
        const PagePoint bar = t - roller_bar_gap_px * g;
        write_svg_line(writer, bar - triangle_half_base_px * m, bar + triangle_half_base_px * m, style);
    } else {
        // An unusual combination (rz with at most one translation): a square that names what it holds,
        // not turned by the angle.
        write_svg_rect(writer, p + restraint_square_corner, {restraint_square_px, restraint_square_px}, style);
        write_svg_text(writer, {p.x, p.y + restraint_text_drop_px}, restraint_font_size, colour, TextAnchor::middle,
                       restraint_names(support));
    }
}

}  // namespace

// Five hatch strokes at the quarter points of a–b. Each runs 6 px along m and 5 px against g, so
// all lean the same way.
void draw_ground_hatch(SvgWriter& writer, const Style& style, PagePoint a, PagePoint b, PagePoint g, PagePoint m) {
    constexpr double hatch_depth_px = 6.0;
    constexpr double hatch_lean_px = 5.0;
    for (const double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const PagePoint q = a + t * (b - a);
        write_svg_line(writer, q, q + hatch_depth_px * m - hatch_lean_px * g, style);
    }
}

void draw_structure_layer(SvgWriter& writer, const core::Model& model, const ViewTransform& view,
                          const Palette& palette, bool labels) {
    writer.text += "<g id=\"structure\">\n";
    // Members are drawn in ascending ID, then supports, then nodes. Node dots and labels thus sit
    // over member ends and support symbols.
    for (const auto& [id, member] : model.members) draw_member(writer, model, member, view, palette, labels);
    for (const auto& [node_id, support] : model.supports) {
        const auto node = model.nodes.find(node_id);
        // A support whose node is missing from the model is skipped silently.
        if (node == model.nodes.end()) continue;
        draw_support(writer, view.to_page(node->second.x, node->second.y), support, palette);
    }
    for (const auto& [id, node] : model.nodes) {
        const PagePoint p = view.to_page(node.x, node.y);
        write_svg_circle(writer, p, node_radius_px, fill_style(palette[PaletteSlot::node]));
        if (labels)
            write_svg_text(writer, p + node_label_offset, label_font_size, palette[PaletteSlot::label],
                           TextAnchor::start, core::node_display_label(node));
    }
    writer.text += "</g>\n";
}

}  // namespace kx::report
