// report/drawing/loads_layer.cpp: load symbols, px.
#include "report/drawing/loads_layer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <variant>

#include "core/model/member_load_geometry.hpp"
#include "core/model/overloaded.hpp"
#include "core/model/queries.hpp"
#include "report/drawing/labels.hpp"
#include "report/drawing/symbols.hpp"

namespace kx::report {
namespace {

constexpr std::uint16_t label_decimals = 2;
constexpr double font_size = 11.0;
constexpr double outline_width_px = 1.0;

// U+2026 horizontal ellipsis and U+2212 minus sign, as the load texts write them.
constexpr std::string_view ellipsis = "\xE2\x80\xA6";
constexpr std::string_view minus = "\xE2\x88\x92";

// Support displacement texts sit 30 px below the node, 14 px to its side; near the left page edge they
// run to the right.
constexpr double displacement_text_drop_px = 30.0;
constexpr double displacement_text_side_px = 14.0;
constexpr double left_edge_zone_px = 160.0;

// Thermal texts: 12 px from the member on its −y side, 16 px further for each further thermal load.
constexpr double thermal_position = 0.3;
constexpr double thermal_first_gap_px = 12.0;
constexpr double thermal_step_px = 16.0;
constexpr double thermal_anchor_turn = 0.5;

// Distributed loads across the member: arrows up to 25.2 px long ending on the member, each further load
// 35.2 px further against its direction, the text 8 px beyond the outline.
constexpr int transverse_stations = 7;
constexpr double transverse_arrow_px = 25.2;
constexpr double transverse_step_px = 35.2;
constexpr double transverse_text_gap_px = 8.0;
// Distributed loads along the member: a line 14 px from it on its +y side (16 px further per load) with
// seven arrows up to 14 px long, the text 10 px beyond the line.
constexpr int axial_arrows = 7;
constexpr double axial_first_gap_px = 14.0;
constexpr double axial_step_px = 16.0;
constexpr double axial_arrow_px = 14.0;
constexpr double axial_text_gap_px = 10.0;
constexpr double shortest_arrow_px = 4.0;

// A load counts as along the member when its direction is within about 18° of the member axis.
constexpr double axial_direction_cosine = 0.95;
constexpr double parallel_tolerance = 1e-6;   // |qs × qe| relative to qmax²
constexpr double uniform_tolerance = 1e-12;   // |qs − qe| relative to qmax
constexpr double opposite_tolerance = 1e-12;  // qs · qe relative to qmax²

struct LoadCounters {
    int distributed = 0;
    int thermal = 0;
};

struct Vector {
    double x = 0.0;
    double y = 0.0;
};
double norm(Vector v) { return std::hypot(v.x, v.y); }
Vector lerp(Vector a, Vector b, double t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }

// One member as the loads on it see it: its page ends, its local y axis in model axes, whether the load is
// given in member axes, and the member's counters.
struct MemberOnPage {
    PagePoint start;
    PagePoint end;
    Vector normal;  // (−sin, cos), (0, 0) when not finite
    bool local = false;
    LoadCounters& counters;

    PagePoint at(double t) const { return start + t * (end - start); }
    // The local +y side as a page direction.
    PagePoint page_normal() const { return {normal.x, -normal.y}; }
};

class LoadsWriter {
public:
    LoadsWriter(SvgWriter& writer, const io::UnitSystem& units, const Palette& palette)
        : writer_(writer), units_(units), colour_(palette[PaletteSlot::load]) {}

    void nodal_load(PagePoint p, const core::NodalLoad& load) {
        if (std::isfinite(load.fx) && std::isfinite(load.fy) && (load.fx != 0.0 || load.fy != 0.0))
            draw_labelled_arrow(writer_, p, page_direction(load.fx, load.fy), colour_, force(std::hypot(load.fx, load.fy)));
        if (std::isfinite(load.mz) && load.mz != 0.0)
            draw_moment_arc(writer_, p, load.mz > 0.0, colour_, moment(std::fabs(load.mz)));
    }

    void support_displacement(PagePoint p, const core::SupportDisplacement& d) {
        std::string text;
        const auto add = [&text](double value, std::string_view name, std::string label) {
            if (!std::isfinite(value) || value == 0.0) return;
            if (!text.empty()) text += ", ";
            text += name;
            text += " = ";
            text += label;
        };
        add(d.ux, "\xCE\x94x", format_length_label(d.ux, units_.displacement, label_decimals));
        add(d.uy, "\xCE\x94y", format_length_label(d.uy, units_.displacement, label_decimals));
        add(d.rz, "\xCE\x94\xCE\xB8", format_rotation_label(d.rz, units_.rotation, label_decimals));
        if (text.empty()) return;
        const bool near_left_edge = p.x < left_edge_zone_px;
        const double side = near_left_edge ? displacement_text_side_px : -displacement_text_side_px;
        write_svg_text(writer_, {p.x + side, p.y + displacement_text_drop_px}, font_size, colour_,
                       near_left_edge ? TextAnchor::start : TextAnchor::end, text);
    }

    void member_load(const MemberOnPage& member, const core::RelativeMemberLoad& load) {
        std::visit(core::detail::Overloaded{
                       [&](const core::RelativeMemberLoad::Distributed& q) { distributed(member, q); },
                       [&](const core::RelativeMemberLoad::Force& f) { point_force(member, f); },
                       [&](const core::RelativeMemberLoad::Thermal& t) { thermal(member, t); },
                       [&](const core::RelativeMemberLoad::Moment& m) { point_moment(member, m); },
                   },
                   load.kind);
    }

private:
    std::string force(double value) const { return format_force_label(value, units_.force, label_decimals); }
    std::string moment(double value) const { return format_moment_label(value, units_.moment, label_decimals); }
    std::string intensity(double value) const {
        return format_distributed_load_label(value, units_.distributed_load, label_decimals);
    }

    void point_moment(const MemberOnPage& member, const core::RelativeMemberLoad::Moment& m) {
        if (m.mz == 0.0) return;
        draw_moment_arc(writer_, member.at(m.position), m.mz > 0.0, colour_, moment(std::fabs(m.mz)));
    }

    void point_force(const MemberOnPage& member, const core::RelativeMemberLoad::Force& f) {
        if (f.fx == 0.0 && f.fy == 0.0) return;
        std::string text = force(std::hypot(f.fx, f.fy));
        if (member.local) text += " (local)";
        draw_labelled_arrow(writer_, member.at(f.position), page_direction(f.fx, f.fy), colour_, text);
    }

    void thermal(const MemberOnPage& member, const core::RelativeMemberLoad::Thermal& t) {
        const int k = member.counters.thermal++;
        const double gap = thermal_step_px * k + thermal_first_gap_px;
        std::string text;
        if (t.delta_t_uniform != 0.0) text = "\xCE\x94T = " + format_trimmed_number(t.delta_t_uniform) + " K";
        if (t.delta_t_gradient != 0.0) {
            if (!text.empty()) text += ", ";
            // "ΔT(+y − −y)": the +y face less the −y face, both minus signs U+2212.
            text += "\xCE\x94T(+y " + std::string(minus) + " " + std::string(minus) + "y) = " +
                    format_trimmed_number(t.delta_t_gradient) + " K";
        }
        if (text.empty()) text = "\xCE\x94T = " + format_trimmed_number(0.0) + " K";
        const Vector n = member.normal;
        const PagePoint base = member.at(thermal_position);
        TextAnchor anchor = TextAnchor::middle;
        if (n.x > thermal_anchor_turn) anchor = TextAnchor::end;
        if (n.x < -thermal_anchor_turn) anchor = TextAnchor::start;
        // On the member's −y side: below a member that runs from left to right.
        write_svg_text(writer_, {base.x - gap * n.x, base.y + gap * n.y}, font_size, colour_, anchor, text);
    }

    std::string distributed_text(bool local, Vector qs, Vector qe, double qmax) const {
        std::string text = local ? "q (local) = " : "q = ";
        const double start = norm(qs);
        const double end = norm(qe);
        if (norm({qs.x - qe.x, qs.y - qe.y}) <= uniform_tolerance * qmax) return text + intensity(qmax);
        text += intensity(start);
        text += ' ';
        text += ellipsis;
        text += ' ';
        // Ends that point in opposite directions: the second magnitude after a minus sign.
        if (qs.x * qe.x + qs.y * qe.y < -opposite_tolerance * qmax * qmax) text += minus;
        return text + intensity(end);
    }

    void distributed(const MemberOnPage& member, const core::RelativeMemberLoad::Distributed& q) {
        const int k = member.counters.distributed++;
        const Vector qs{q.qx_start, q.qy_start};
        const Vector qe{q.qx_end, q.qy_end};
        const double qmax = std::max(norm(qs), norm(qe));
        if (!(qmax > 0.0)) return;
        const Vector reference = norm(qe) > norm(qs) ? qe : qs;
        const PagePoint u = page_direction(reference.x, reference.y);
        const std::string text = distributed_text(member.local, qs, qe, qmax);
        const PagePoint pa = member.at(q.start);
        const PagePoint pb = member.at(q.end);
        const Vector n = member.normal;
        // n·(page u turned back to model axes): the cosine between the load and the member axis.
        const bool along = std::fabs(n.y * u.x + n.x * u.y) > axial_direction_cosine &&
                           std::fabs(qs.x * qe.y - qs.y * qe.x) <= parallel_tolerance * qmax * qmax;
        if (along)
            axial(member, k, pa, pb, qs, qe, qmax, text);
        else
            transverse(k, pa, pb, u, qs, qe, qmax, text);
    }

    void axial(const MemberOnPage& member, int k, PagePoint pa, PagePoint pb, Vector qs, Vector qe, double qmax,
               const std::string& text) {
        const PagePoint side = member.page_normal();
        const PagePoint offset = (axial_step_px * k + axial_first_gap_px) * side;
        write_svg_line(writer_, pa + offset, pb + offset, stroke_style(colour_, outline_width_px));
        for (int j = 0; j < axial_arrows; ++j) {
            const double t = (j + 0.5) / axial_arrows;
            const Vector qt = lerp(qs, qe, t);
            const double length = norm(qt) / qmax * axial_arrow_px;
            if (!(length >= shortest_arrow_px)) continue;
            const PagePoint v = page_direction(qt.x, qt.y);
            const PagePoint middle = (pa + offset) + t * (pb - pa);
            draw_arrow(writer_, middle - (length / 2.0) * v, middle + (length / 2.0) * v, colour_);
        }
        write_svg_text(writer_, 0.5 * (pa + pb) + offset + axial_text_gap_px * side, font_size, colour_,
                       TextAnchor::middle, text);
    }

    void transverse(int k, PagePoint pa, PagePoint pb, PagePoint u, Vector qs, Vector qe, double qmax,
                    const std::string& text) {
        const PagePoint offset = (transverse_step_px * k) * u;
        std::array<PagePoint, transverse_stations> outline;
        for (int i = 0; i < transverse_stations; ++i) {
            const double t = static_cast<double>(i) / (transverse_stations - 1);
            const PagePoint base = pa + t * (pb - pa) - offset;
            const Vector qt = lerp(qs, qe, t);
            const double length = norm(qt) / qmax * transverse_arrow_px;
            // At a station without load the outline touches the base line.
            outline[i] = norm(qt) > 0.0 ? base - length * page_direction(qt.x, qt.y) : base;
            if (length >= shortest_arrow_px) draw_arrow(writer_, outline[i], base, colour_);
        }
        write_svg_polyline(writer_, outline, stroke_style(colour_, outline_width_px));
        const double text_gap = transverse_arrow_px + transverse_step_px * k + transverse_text_gap_px;
        write_svg_text(writer_, pa + 0.5 * (pb - pa) - text_gap * u, font_size, colour_, TextAnchor::middle, text);
    }

    SvgWriter& writer_;
    const io::UnitSystem& units_;
    std::string_view colour_;
};

bool all_components_finite(const core::MemberLoadKind& load) {
    const auto components = core::member_load_components(load);
    return std::all_of(components.begin(), components.end(),
                       [](const core::MemberLoadComponent& c) { return std::isfinite(c.value); });
}

}  // namespace

void draw_loads_layer(SvgWriter& writer, const core::Model& model, core::EntityId load_case_id,
                      const ViewTransform& view, const io::UnitSystem& units, const Palette& palette) {
    writer.text += "<g id=\"loads\">\n";
    LoadsWriter loads(writer, units, palette);

    for (const auto& [id, load] : model.nodal_loads) {
        if (load.load_case_id != load_case_id) continue;
        const auto node = model.nodes.find(load.node_id);
        if (node == model.nodes.end()) continue;
        loads.nodal_load(view.to_page(node->second.x, node->second.y), load);
    }

    if (const auto load_case = model.load_cases.find(load_case_id); load_case != model.load_cases.end()) {
        for (const auto& [node_id, displacement] : load_case->second.support_displacements) {
            const auto node = model.nodes.find(node_id);
            if (node == model.nodes.end()) continue;
            loads.support_displacement(view.to_page(node->second.x, node->second.y), displacement);
        }
    }

    std::map<core::EntityId, LoadCounters> counters;  // per member, for this drawing only
    for (const auto& [id, load] : model.member_loads) {
        if (load.load_case_id != load_case_id) continue;
        const auto ends = core::member_end_points(model, load.member_id);
        const auto direction = core::member_direction(model, load.member_id);
        if (!ends || !direction || !all_components_finite(load.load)) continue;
        const double length = core::point_distance(ends->start.x, ends->start.y, ends->end.x, ends->end.y);
        const Vector axis_y{-direction->sin, direction->cos};
        Vector normal{axis_y.x / norm(axis_y), axis_y.y / norm(axis_y)};
        if (!std::isfinite(normal.x) || !std::isfinite(normal.y)) normal = {};
        const MemberOnPage member{view.to_page(ends->start), view.to_page(ends->end), normal,
                                  load.coordinate_system == core::LoadCoordSystem::local,
                                  counters[load.member_id]};
        loads.member_load(member, core::member_load_in_global_axes(load, length, direction->cos, direction->sin));
    }
    writer.text += "</g>\n";
}

}  // namespace kx::report
