// analysis/equilibrium.cpp: sums of applied loads and reactions, and their scaling into a report.
#include "analysis/equilibrium.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "base/nan.hpp"
#include "core/model/member_load_geometry.hpp"
#include "core/model/overloaded.hpp"
#include "core/sections/stiffness.hpp"
#include "fem/assembly/element_loads.hpp"

namespace kx::analysis {
namespace {

using base::nan;

/// The larger of two magnitudes, a NaN on one side giving way to the other.
double larger(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

/// One member's placement: start point, length and direction; NaN when its end points cannot be read.
struct MemberLine {
    core::Point start{nan, nan};
    double length = nan;
    double cos = nan;
    double sin = nan;
};

MemberLine member_line(const core::Model& model, core::EntityId member_id) {
    const auto ends = core::member_end_points(model, member_id);
    if (!ends) return {};
    const double dx = ends->end.x - ends->start.x;
    const double dy = ends->end.y - ends->start.y;
    const double length = std::hypot(dx, dy);
    return MemberLine{ends->start, length, dx / length, dy / length};
}

/// A load's global resultant R, its first moment S about the member start along the axis, its
/// concentrated moment and the magnitude of its force terms.
struct Resultant {
    core::GlobalComponents force;
    core::GlobalComponents first_moment;
    double moment = 0.0;
    double magnitude = 0.0;
};

Resultant resultant_of(const core::MemberLoadKind& load, core::LoadCoordSystem system, const MemberLine& line,
                       double w) {
    const auto intensity = [&](double qx, double qy) {
        const core::GlobalComponents q = core::intensity_in_global_axes(system, qx, qy, line.cos, line.sin);
        return core::GlobalComponents{w * q.x, w * q.y};
    };
    // A constant intensity q over [a, b]: R = q·(b − a), S = R·(a + b)/2.
    const auto constant = [](core::GlobalComponents q, double a, double b) {
        const double l = b - a;
        return Resultant{{q.x * l, q.y * l},
                         {q.x * l * (a + b) / 2.0, q.y * l * (a + b) / 2.0},
                         0.0,
                         (std::fabs(q.x) + std::fabs(q.y)) * std::fabs(l)};
    };
    return std::visit(
        core::detail::Overloaded{
            [&](const core::Uniform& l) { return constant(intensity(l.qx, l.qy), 0.0, line.length); },
            [&](const core::PartialUniform& l) { return constant(intensity(l.qx, l.qy), l.start, l.end); },
            [&](const core::LinearlyVarying& l) {
                const core::GlobalComponents q1 = intensity(l.qx_start, l.qy_start);
                const core::GlobalComponents q2 = intensity(l.qx_end, l.qy_end);
                const double a = l.start;
                const double b = l.end;
                const double span = b - a;
                // A trapezoid: R = ℓ(q1 + q2)/2, S = ℓ/6·((2a + b)·q1 + (a + 2b)·q2).
                return Resultant{{span * (q1.x + q2.x) / 2.0, span * (q1.y + q2.y) / 2.0},
                                 {span / 6.0 * ((2.0 * a + b) * q1.x + (a + 2.0 * b) * q2.x),
                                  span / 6.0 * ((2.0 * a + b) * q1.y + (a + 2.0 * b) * q2.y)},
                                 0.0,
                                 std::fabs(span) / 2.0 *
                                     (std::fabs(q1.x) + std::fabs(q1.y) + std::fabs(q2.x) + std::fabs(q2.y))};
            },
            [&](const core::ConcentratedForce& l) {
                const core::GlobalComponents f = core::point_force_in_global_axes(system, l.fx, l.fy, line.cos, line.sin);
                const core::GlobalComponents fw{w * f.x, w * f.y};
                return Resultant{fw, {l.position * fw.x, l.position * fw.y}, 0.0, std::fabs(fw.x) + std::fabs(fw.y)};
            },
            [](const core::Thermal&) { return Resultant{}; },
            [&](const core::ConcentratedMoment& l) { return Resultant{{}, {}, w * l.mz, 0.0}; },
        },
        load);
}

void add_resultant(EquilibriumSums& sums, core::Point reference, const MemberLine& line, const Resultant& r) {
    sums.force_x += r.force.x;
    sums.force_y += r.force.y;
    // The resultant acts at S/R along the axis from the start: its moment about the reference is that of
    // R at the start plus c·Sy − s·Sx; a couple's position does not enter.
    sums.moment_z += (line.start.x - reference.x) * r.force.y - (line.start.y - reference.y) * r.force.x +
                     (line.cos * r.first_moment.y - line.sin * r.first_moment.x) + r.moment;
    sums.force_magnitude += r.magnitude;
    sums.moment_magnitude += std::fabs(r.moment);
}

/// Adds what a temperature load would cause on its member held at both ends, its fixed-end forces
/// |w·EA·εT| and |w·EI·κT|, to the force and moment magnitudes. The load has no resultant, and on a member
/// free to expand and bend (released, or statically determinate) it causes no force at all: the loads and
/// reactions summed are then rounding alone, and without these terms nothing would measure them. A held
/// member's forces are at most of this size, so the scale does not hide a real out-of-balance. What cannot
/// be evaluated (a member without stiffness, a load the kernel refuses) makes the sums NaN.
void add_thermal_magnitudes(EquilibriumSums& sums, const core::Model& model, core::EntityId member_id,
                            const core::Thermal& thermal, double w) {
    const auto member = model.members.find(member_id);
    if (member != model.members.end()) {
        const auto stiffness = core::member_stiffness(model, member->second);
        if (stiffness) {
            const bool truss = core::is_axial_bar(model, member->second);
            const auto response = fem::thermal_strain_and_curvature(stiffness->thermal, thermal, truss);
            if (response) {
                sums.force_magnitude += std::fabs(w * stiffness->axial_stiffness * response->strain);
                sums.moment_magnitude += std::fabs(w * stiffness->bending_stiffness * response->curvature);
                return;
            }
        }
    }
    sums.force_x = sums.force_y = sums.moment_z = sums.force_magnitude = sums.moment_magnitude = nan;
}

void add_nodal_loads(EquilibriumSums& sums, const core::Model& model, core::EntityId load_case_id, double w,
                     core::Point reference) {
    for (const auto& [id, load] : model.nodal_loads) {
        if (load.load_case_id != load_case_id) continue;
        const auto node = model.nodes.find(load.node_id);
        const double x = node == model.nodes.end() ? nan : node->second.x;
        const double y = node == model.nodes.end() ? nan : node->second.y;
        const double fx = w * load.fx;
        const double fy = w * load.fy;
        const double mz = w * load.mz;
        sums.force_x += fx;
        sums.force_y += fy;
        sums.moment_z += (x - reference.x) * fy - (y - reference.y) * fx + mz;
        sums.force_magnitude += std::fabs(fx) + std::fabs(fy);
        sums.moment_magnitude += std::fabs(mz);
    }
}

void add_self_weight(EquilibriumSums& sums, const core::Model& model, const core::LoadCase& load_case, double w,
                     core::Point reference) {
    for (const auto& [id, member] : model.members) {
        const auto stiffness = core::member_stiffness(model, member);
        const double mass_per_length = stiffness ? stiffness->mass_per_length : nan;  // kg/m
        const core::Uniform weight{mass_per_length * w * load_case.gravity.gx,
                                   mass_per_length * w * load_case.gravity.gy};
        accumulate_member_load_resultant(sums, model, reference, id, weight, core::LoadCoordSystem::global, 1.0);
    }
}

/// What a sum of terms whose magnitudes add up to `terms` may carry of rounding.
double rounding_allowance(double terms) {
    constexpr double unit_roundoff = std::numeric_limits<double>::epsilon() / 2.0;
    return load_balance_rounding_multiple * unit_roundoff * terms;
}

}  // namespace

std::optional<core::NodeBounds> bounding_box_of_nodes(std::span<const core::EntityId> node_ids,
                                                      const core::Model& model) {
    std::optional<core::NodeBounds> box;
    for (const core::EntityId id : node_ids) {
        const auto found = model.nodes.find(id);
        if (found == model.nodes.end()) continue;
        const core::Node& node = found->second;
        if (!std::isfinite(node.x) || !std::isfinite(node.y)) return std::nullopt;
        if (!box) {
            box = core::NodeBounds{node.x, node.y, node.x, node.y};
            continue;
        }
        box->min_x = std::min(box->min_x, node.x);
        box->min_y = std::min(box->min_y, node.y);
        box->max_x = std::max(box->max_x, node.x);
        box->max_y = std::max(box->max_y, node.y);
    }
    return box;
}

EquilibriumFrame equilibrium_frame(std::span<const core::EntityId> node_ids, const core::Model& model) {
    auto box = bounding_box_of_nodes(node_ids, model);
    if (!box) box = core::node_bounds(model);
    if (!box) return EquilibriumFrame{{0.0, 0.0}, 0.0};
    return EquilibriumFrame{{(box->min_x + box->max_x) / 2.0, (box->min_y + box->max_y) / 2.0},
                            larger(box->max_x - box->min_x, box->max_y - box->min_y)};
}

void accumulate_member_load_resultant(EquilibriumSums& sums, const core::Model& model, core::Point reference,
                                      core::EntityId member_id, const core::MemberLoadKind& load,
                                      core::LoadCoordSystem system, double factor) {
    const MemberLine line = member_line(model, member_id);
    add_resultant(sums, reference, line, resultant_of(load, system, line, factor));
    if (const auto* thermal = std::get_if<core::Thermal>(&load))
        add_thermal_magnitudes(sums, model, member_id, *thermal, factor);
}

EquilibriumSums applied_load_sums(const core::Model& model, std::span<const LoadCaseFactor> load_cases,
                                  core::Point reference) {
    EquilibriumSums sums;
    for (const LoadCaseFactor& pair : load_cases) {
        const double w = pair.factor;
        add_nodal_loads(sums, model, pair.load_case_id, w, reference);
        for (const auto& [id, load] : model.member_loads) {
            if (load.load_case_id != pair.load_case_id) continue;
            accumulate_member_load_resultant(sums, model, reference, load.member_id, load.load,
                                             load.coordinate_system, w);
        }
        const auto load_case = model.load_cases.find(pair.load_case_id);
        if (load_case == model.load_cases.end()) {
            sums.force_x = sums.force_y = sums.moment_z = sums.force_magnitude = nan;
            continue;
        }
        if (load_case->second.include_self_weight) add_self_weight(sums, model, load_case->second, w, reference);
    }
    return sums;
}

EquilibriumReport equilibrium_report(const EquilibriumSums& sums, const EquilibriumFrame& frame,
                                     const KernelMagnitudes& kernel, double algebraic_relative) {
    // The rounding floor. Loads and reactions balance exactly only in exact arithmetic: weighted by the
    // rigid-body motions, the rows K u − F of all equations, free and constrained, add up to the
    // out-of-balance, and each row sums products kᵢⱼ·dⱼ that each carry a rounding of up to u·|kᵢⱼ·dⱼ|. On
    // fine meshes those products are far larger than the loads (an element of 1 cm has bending terms 12EI/L³
    // of some 10¹⁴ N/m, and they multiply whole displacements, not differences), so their rounding alone can
    // exceed 1e-8 of the loads in a correct solution. The scales therefore never fall below what that
    // rounding reaches: F* at least u·Σ|k||d| over the translation rows divided by the tolerance, M* the same
    // over the rotation rows, so the out-of-balance may reach one rounding per product and no more. In 1,460
    // checks of 400 random frames at 100 subdivisions (every load kind, combinations, support displacements,
    // springs, inclined supports, releases) the force out-of-balance reached at most 0.48 of that, the moment
    // 0.11. On the usual meshes this floor lies orders of magnitude below the loads, which then set the
    // scales alone.
    const auto rounding = [](double terms) {
        constexpr double unit_roundoff = std::numeric_limits<double>::epsilon() / 2.0;
        const double scale = rounding_multiple * unit_roundoff * terms / equilibrium_tolerance;
        return std::isfinite(scale) ? scale : 0.0;
    };
    const double f_loads = larger(sums.force_magnitude, kernel.force_scale);
    const double m_loads = larger(sums.moment_magnitude, kernel.moment_scale);
    const double f_star = std::max(f_loads, rounding(kernel.force_terms));
    const double m_star = std::max(m_loads, rounding(kernel.moment_terms));
    const double length = frame.extent;
    const double force_denominator = length > 0.0 ? f_star + m_star / length : f_star;
    const double moment_denominator = length * f_star + m_star;
    const double force = std::hypot(sums.force_x, sums.force_y);
    const double moment = std::fabs(sums.moment_z);

    // The share is taken of what the structure carries: the loads as they act on the nodes, each element's
    // equivalent loads summed there first, and the reactions. Neither the floor above nor the kernel's load
    // scales enter it: the floor follows Σ|k||d|, and the settlement terms K·u_c grow as 12EIδ/h³ with the
    // element length h, both made large by the very rounding that unbalances a result on short elements;
    // the fixed-end forces of temperature loads, summed element by element, grow with the number of
    // elements though they cancel at every shared node. Those terms count in what the check's own sums may
    // carry of rounding, as do the reaction rows' products: each reaction is a sum of stiffness products
    // over its row, each load term and moment arm one more rounding, and a sum of p terms is off by at most
    // (p − 1)·u·Σ|terms|. Forces and moments meet on the extent L, as in the scales. What a settlement
    // would cause on members as long as the structure counts as carried (`add_settlement_magnitudes`): it
    // is set by the structure, not by its mesh.
    const double carried_forces =
        kernel.nodal_force_sum + sums.reaction_force_magnitude + sums.settlement_force_magnitude;
    const double carried_moments =
        kernel.nodal_moment_sum + sums.reaction_moment_magnitude + sums.settlement_moment_magnitude;
    const double summed_forces = sums.force_magnitude + kernel.force_scale + kernel.reaction_force_terms;
    const double summed_moments = sums.moment_magnitude + kernel.moment_scale + kernel.reaction_moment_terms;

    EquilibriumReport report;
    report.moment_reference = frame.reference;
    report.force_x = sums.force_x;
    report.force_y = sums.force_y;
    report.moment_z = sums.moment_z;
    report.second_order_moment = 0.0;
    report.moment_scale = moment_denominator;
    report.relative_force = force_denominator > 0.0 ? force / force_denominator : force;
    report.relative_moment = moment_denominator > 0.0 ? moment / moment_denominator : moment;
    report.algebraic_relative = algebraic_relative;
    report.tolerance = equilibrium_tolerance;
    report.load_force_scale = length > 0.0 ? carried_forces + carried_moments / length : carried_forces;
    report.load_moment_scale = length * carried_forces + carried_moments;
    report.force_allowance =
        rounding_allowance(length > 0.0 ? summed_forces + summed_moments / length : summed_forces);
    report.moment_allowance = rounding_allowance(length * summed_forces + summed_moments);
    return report;
}

void add_settlement_magnitudes(EquilibriumSums& sums, const core::Model& model,
                               std::span<const LoadCaseFactor> load_cases, double extent) {
    if (!(extent > 0.0)) return;
    // |Δx| + |Δy| and |Δθ| of every settled node, each times |factor|.
    std::map<core::EntityId, std::pair<double, double>> settled;
    for (const LoadCaseFactor& pair : load_cases) {
        const auto load_case = model.load_cases.find(pair.load_case_id);
        if (load_case == model.load_cases.end()) continue;  // the load sums are NaN already
        const double w = std::fabs(pair.factor);
        for (const auto& [node, d] : load_case->second.support_displacements) {
            auto& [translation, rotation] = settled[node];
            translation += w * (std::fabs(d.ux) + std::fabs(d.uy));
            rotation += w * std::fabs(d.rz);
        }
    }
    if (settled.empty()) return;
    const double l = extent;
    for (const auto& [id, member] : model.members) {
        const auto at_start = settled.find(member.start_node);
        const auto at_end = settled.find(member.end_node);
        if (at_start == settled.end() && at_end == settled.end()) continue;
        const auto stiffness = core::member_stiffness(model, member);
        if (!stiffness) {
            sums.settlement_force_magnitude = sums.settlement_moment_magnitude = nan;
            return;
        }
        const bool bar = core::is_axial_bar(model, member);
        for (const auto found : {at_start, at_end}) {
            if (found == settled.end()) continue;
            const auto [translation, rotation] = found->second;
            if (bar) {
                sums.settlement_force_magnitude += stiffness->axial_stiffness / l * translation;
                continue;
            }
            const double ei = stiffness->bending_stiffness;
            sums.settlement_force_magnitude += 12.0 * ei / (l * l * l) * translation;
            sums.settlement_moment_magnitude += 6.0 * ei / (l * l) * translation + 4.0 * ei / l * rotation;
        }
    }
}

void add_reactions(EquilibriumSums& sums, const core::Model& model, const fem::Solution& solution,
                   core::Point reference) {
    for (const fem::Reaction& reaction : solution.reactions) {
        const auto node = model.nodes.find(reaction.node);
        const double x = node == model.nodes.end() ? nan : node->second.x;
        const double y = node == model.nodes.end() ? nan : node->second.y;
        const double r = reaction.value;
        switch (reaction.kind) {
            case fem::DofKind::Ux:
                sums.force_x += r;
                sums.moment_z -= (y - reference.y) * r;
                sums.force_magnitude += std::fabs(r);
                sums.reaction_force_magnitude += std::fabs(r);
                break;
            case fem::DofKind::Uy:
                sums.force_y += r;
                sums.moment_z += (x - reference.x) * r;
                sums.force_magnitude += std::fabs(r);
                sums.reaction_force_magnitude += std::fabs(r);
                break;
            case fem::DofKind::Rz:
                sums.moment_z += r;
                sums.moment_magnitude += std::fabs(r);
                sums.reaction_moment_magnitude += std::fabs(r);
                break;
        }
    }
}

EquilibriumReport check_equilibrium(const core::Model& model, std::span<const LoadCaseFactor> load_cases,
                                    const fem::Solution& solution) {
    std::vector<core::EntityId> solved_nodes;
    solved_nodes.reserve(solution.dof_map.dofs.size());
    for (const fem::Dof& dof : solution.dof_map.dofs) solved_nodes.push_back(dof.node);
    const EquilibriumFrame frame = equilibrium_frame(solved_nodes, model);
    EquilibriumSums sums = applied_load_sums(model, load_cases, frame.reference);
    add_settlement_magnitudes(sums, model, load_cases, frame.extent);
    add_reactions(sums, model, solution, frame.reference);
    const KernelMagnitudes kernel{solution.force_scale,          solution.moment_scale,
                                  solution.force_terms,          solution.moment_terms,
                                  solution.reaction_force_terms, solution.reaction_moment_terms,
                                  solution.nodal_force_sum,      solution.nodal_moment_sum};
    return equilibrium_report(sums, frame, kernel, solution.residual);
}

EquilibriumReport check_load_case_equilibrium(const core::Model& model, core::EntityId load_case_id,
                                              const fem::Solution& solution) {
    const LoadCaseFactor single{load_case_id, 1.0};
    return check_equilibrium(model, std::span(&single, 1), solution);
}

bool equilibrium_passed(const EquilibriumReport& report) {
    // Written so that a NaN on either side of a comparison fails.
    const auto within = [&](double value) { return std::isfinite(value) && value <= report.tolerance; };
    return within(report.relative_force) && within(report.relative_moment) && within(report.algebraic_relative);
}

void take_second_order_moment(EquilibriumReport& report, double moment, double magnitude) {
    report.moment_z -= moment;
    report.second_order_moment = moment;
    report.moment_scale += magnitude;
    report.relative_moment =
        report.moment_scale > 0.0 ? std::abs(report.moment_z) / report.moment_scale : std::abs(report.moment_z);
    report.load_moment_scale += magnitude;
    report.moment_allowance += rounding_allowance(magnitude);
}

double load_relative_force(const EquilibriumReport& report) {
    const double force = std::hypot(report.force_x, report.force_y);
    return report.load_force_scale > 0.0 ? force / report.load_force_scale : force;
}

double load_relative_moment(const EquilibriumReport& report) {
    const double moment = std::fabs(report.moment_z);
    return report.load_moment_scale > 0.0 ? moment / report.load_moment_scale : moment;
}

bool balanced_against_loads(const EquilibriumReport& report) {
    // Written so that a NaN anywhere fails.
    const auto within = [](double value, double scale, double allowance) {
        const double bound = load_balance_share * scale + allowance;
        return std::isfinite(value) && std::isfinite(bound) && value <= bound;
    };
    return within(std::hypot(report.force_x, report.force_y), report.load_force_scale, report.force_allowance) &&
           within(std::fabs(report.moment_z), report.load_moment_scale, report.moment_allowance);
}

}  // namespace kx::analysis
