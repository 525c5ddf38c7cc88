// analysis/imperfections.cpp: sway loads and bow shapes for second-order analysis.
#include "analysis/imperfections.hpp"

#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/member_load_geometry.hpp"
#include "core/model/overloaded.hpp"
#include "core/model/queries.hpp"
#include "core/sections/stiffness.hpp"
#include "core/model/store.hpp"

namespace kx::analysis {
namespace {

using core::EntityId;
using core::LoadCoordSystem;
using core::ModelError;

/// −φ·V, written as 0 − φ·V so that a zero V gives +0 rather than −0.
double companion(double phi, double vertical) { return 0.0 - phi * vertical; }

/// φ of the load case or load combination that the analysis belongs to.
std::expected<double, ModelError> sway_of(const core::Model& given, ResultSource source) {
    // A combination uses its own φ, not the φ of its load cases.
    if (source.kind == ResultSource::Kind::load_combination) {
        const auto combination = core::get_load_combination(given, source.id);
        if (!combination) return std::unexpected(combination.error());
        return combination->sway_imperfection;
    }
    const auto load_case = core::get_load_case(given, source.id);
    if (!load_case) return std::unexpected(load_case.error());
    return load_case->sway_imperfection;
}

/// The vertical component V of a distributed intensity (qx, qy) given in `system`.
double vertical_intensity(LoadCoordSystem system, double qx, double qy, core::MemberDirection d) {
    // Only the global y component is kept, because the companion is a horizontal load −φ·V built
    // from the vertical part alone.
    return core::intensity_in_global_axes(system, qx, qy, d.cos, d.sin).y;
}

/// The vertical component V of a point force: a projected force acts as a global one.
double vertical_force(LoadCoordSystem system, double fx, double fy, core::MemberDirection d) {
    return core::point_force_in_global_axes(system, fx, fy, d.cos, d.sin).y;
}

/// The global companion of a member load's kind, or nothing for thermal loads and moments.
std::optional<core::MemberLoadKind> sway_companion(const core::MemberLoad& load, double phi,
                                                   core::MemberDirection d) {
    const LoadCoordSystem system = load.coordinate_system;
    using Result = std::optional<core::MemberLoadKind>;
    // Each companion is global with its y component 0, and it keeps the position or span of its
    // source load. For example, a uniform load whose global vertical intensity is −10 kN/m with φ
    // = 0.005 gives qx = 0 − 0.005·(−10) = +0.05 kN/m.
    return std::visit(
        core::detail::Overloaded{
            [&](const core::Uniform& l) -> Result {
                return core::Uniform{.qx = companion(phi, vertical_intensity(system, l.qx, l.qy, d)), .qy = 0.0};
            },
            [&](const core::PartialUniform& l) -> Result {
                return core::PartialUniform{.start = l.start,
                                            .end = l.end,
                                            .qx = companion(phi, vertical_intensity(system, l.qx, l.qy, d)),
                                            .qy = 0.0};
            },
            [&](const core::LinearlyVarying& l) -> Result {
                return core::LinearlyVarying{
                    .start = l.start,
                    .end = l.end,
                    .qx_start = companion(phi, vertical_intensity(system, l.qx_start, l.qy_start, d)),
                    .qy_start = 0.0,
                    .qx_end = companion(phi, vertical_intensity(system, l.qx_end, l.qy_end, d)),
                    .qy_end = 0.0};
            },
            [&](const core::ConcentratedForce& l) -> Result {
                return core::ConcentratedForce{
                    .position = l.position, .fx = companion(phi, vertical_force(system, l.fx, l.fy, d)), .fy = 0.0};
            },
            [](const core::Thermal&) -> Result { return std::nullopt; },
            [](const core::ConcentratedMoment&) -> Result { return std::nullopt; },
        },
        load.load);
}

/// (end − start) / d of the member's end points in `model`, d their distance.
std::expected<core::MemberDirection, ModelError> chord_direction(const core::Model& model, EntityId member_id) {
    const auto ends = core::member_end_points(model, member_id);
    if (!ends) return std::unexpected(ends.error());
    const double d = core::point_distance(ends->start.x, ends->start.y, ends->end.x, ends->end.y);
    return core::MemberDirection{.cos = (ends->end.x - ends->start.x) / d, .sin = (ends->end.y - ends->start.y) / d};
}

}  // namespace

std::expected<void, ModelError> add_sway_loads(core::Model& refined, const core::Model& given, ResultSource source,
                                               EntityId analysed_case) {
    const auto phi = sway_of(given, source);
    if (!phi) return std::unexpected(phi.error());
    // With φ = 0, `refined` is left unchanged, gravity included.
    if (*phi == 0.0) return {};
    auto load_case = core::get_load_case(refined, analysed_case);
    if (!load_case) return std::unexpected(load_case.error());

    // Gathered before the first add: the companions belong to the same case and must not get companions.
    std::vector<core::NodalLoad> nodal;
    // Only loads with a non-zero fy get a companion; fx and mz have no vertical part.
    for (const auto& [id, load] : refined.nodal_loads)
        if (load.load_case_id == analysed_case && load.fy != 0.0)
            nodal.push_back(core::NodalLoad{.id = 0,
                                            .load_case_id = analysed_case,
                                            .node_id = load.node_id,
                                            .fx = companion(*phi, load.fy),
                                            .fy = 0.0,
                                            .mz = 0.0});
    std::vector<core::MemberLoad> member;
    for (const auto& [id, load] : refined.member_loads) {
        if (load.load_case_id != analysed_case) continue;
        // The member's chord direction turns local or projected intensities into the global
        // vertical V that the companion is built from.
        const auto direction = chord_direction(refined, load.member_id);
        if (!direction) return std::unexpected(direction.error());
        if (auto kind = sway_companion(load, *phi, *direction))
            member.push_back(core::MemberLoad{.id = 0,
                                              .load_case_id = analysed_case,
                                              .member_id = load.member_id,
                                              .coordinate_system = LoadCoordSystem::global,
                                              .load = std::move(*kind)});
    }

    // Each ID is drawn just before its add, so that `next_nodal_load_id` sees the loads added
    // before it; this replaces the `.id = 0` set above.
    for (core::NodalLoad& load : nodal) {
        load.id = core::next_nodal_load_id(refined);
        if (auto added = core::add_nodal_load(refined, std::move(load)); !added)
            return std::unexpected(added.error());
    }
    for (core::MemberLoad& load : member) {
        load.id = core::next_member_load_id(refined);
        if (auto added = core::add_member_load(refined, std::move(load)); !added)
            return std::unexpected(added.error());
    }
    // The tilt reaches the structure through the self weight, which is built from the case's gravity.
    load_case->gravity.gx -= *phi * load_case->gravity.gy;
    // The case was copied out before the adds; writing it back stores the tilted gravity.
    if (auto replaced = core::replace_load_case(refined, std::move(*load_case)); !replaced)
        return std::unexpected(replaced.error());
    return {};
}

std::expected<InitialShapes, ModelError> bow_initial_shapes(const core::Model& given, const RefinedModel& refined) {
    InitialShapes shapes;
    for (const auto& [id, member] : given.members) {
        const double e0 = member.bow_imperfection;
        // Axial bars and members without a bow get no entry in `shapes`.
        if (core::is_axial_bar(given, member) || e0 == 0.0) continue;
        const auto length = core::member_length(given, id);
        if (!length) return std::unexpected(length.error());
        // `refined.pieces` lists, in order, the IDs of the pieces each given member was cut into.
        const auto pieces = refined.pieces.find(id);
        if (pieces == refined.pieces.end())
            return std::unexpected(ModelError{ModelError::NotFound{{core::EntityKind::member, id}}});

        const double l = *length;
        const std::vector<EntityId>& parts = pieces->second;
        const auto n = static_cast<double>(parts.size());
        // w0 = e0·sin(πx/L) and its slope, at station i of n (station n exactly at L).
        const auto station = [&](std::size_t i) -> std::pair<double, double> {
            // The last station is set to exactly l, avoiding the rounding in n·l/n, so the last
            // piece ends at the member's end.
            const double x = i == parts.size() ? l : static_cast<double>(i) * l / n;
            const double angle = std::numbers::pi * x / l;
            return {e0 * std::sin(angle), e0 * (std::numbers::pi / l) * std::cos(angle)};
        };
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const auto [w_start, slope_start] = station(i);
            const auto [w_end, slope_end] = station(i + 1);
            // Six values per piece: 0 in the first slot, then the offset and slope at its start,
            // then 0 and the offset and slope at its end. Shared stations give neighbouring pieces
            // equal values. For example, with e0 = 0.01, L = 4 and two pieces, piece 0 is {0, 0,
            // 0.00785, 0, 0.01, ≈0}.
            shapes[parts[i]] = {0.0, w_start, slope_start, 0.0, w_end, slope_end};
        }
    }
    return shapes;
}

}  // namespace kx::analysis
