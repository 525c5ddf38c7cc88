// fem/assembly/element_loads.cpp: member loads of a case and equivalent nodal loads.
#include "fem/assembly/element_loads.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "core/model/member_load_geometry.hpp"
#include "core/model/overloaded.hpp"
#include "core/sections/stiffness.hpp"
#include "fem/elements/build.hpp"
#include "fem/elements/stiffness_cache.hpp"
#include "fem/elements/frame.hpp"
#include "fem/elements/releases.hpp"
#include "fem/elements/truss.hpp"

namespace kx::fem {

namespace {

using core::detail::Overloaded;

// The defaults describe a zero-length element along +x.
struct Direction {
    double cos = 1.0;
    double sin = 0.0;
    double length = 0.0;
};

// Both element alternatives must expose section.cos, section.sin and section.length for this
// generic lambda to compile.
Direction element_direction(const Element& element) {
    return std::visit([](const auto& e) { return Direction{e.section.cos, e.section.sin, e.section.length}; },
                      element.kind);
}

/// (q1, q2) in member axes of an intensity given in `system`.
std::pair<double, double> intensity_in_member_axes(core::LoadCoordSystem system, double qx, double qy,
                                                   const Direction& d) {
    // Local intensities are already in member axes and pass through unchanged.
    if (system == core::LoadCoordSystem::local) return {qx, qy};
    // A projected intensity is per metre of projection: qx·|sin|, qy·|cos| in global axes.
    const core::GlobalComponents g = core::intensity_in_global_axes(system, qx, qy, d.cos, d.sin);
    // Rotates global components into member axes. The first value runs along the member and the
    // second across it. Example: on a vertical member (cos 0, sin 1), a global g.y = −10 becomes
    // q1 = −10, q2 = 0, which is purely axial.
    return {g.x * d.cos + g.y * d.sin, g.y * d.cos - g.x * d.sin};
}

/// A point force is never projected: global and projected forces both turn as global ones.
std::pair<double, double> force_in_member_axes(core::LoadCoordSystem system, double fx, double fy,
                                               const Direction& d) {
    if (system == core::LoadCoordSystem::local) return {fx, fy};
    // Uses the same rotation as for intensities, but with no projection scaling. On a horizontal
    // member (cos 1, sin 0), fx and fy come back unchanged.
    return {fx * d.cos + fy * d.sin, fy * d.cos - fx * d.sin};
}

double clamp_position(double x, double length) { return std::clamp(x, 0.0, length); }

/// The member's stiffness for a thermal load or the self-weight.
std::expected<core::SectionStiffness, FemError> stiffness_of_member(const core::Model& model,
                                                                    SectionStiffnessCache& cache, core::EntityId id) {
    const auto member = model.members.find(id);
    // A member ID that is not in the model yields missing_member.
    if (member == model.members.end())
        return std::unexpected(missing_member(id));
    const auto& stiffness = cache.of(member->second);
    // A failing stiffness from the cache is wrapped as UnknownReference, carrying the member ID
    // and the cache's error.
    if (!stiffness) return std::unexpected(FemError{FemError::UnknownReference{id, stiffness.error()}});
    return *stiffness;
}

/// What the conversion of one load reads besides the load.
struct LoadContext {
    // Holds references only. The context must not outlive the model and the cache;
    // case_member_loads creates both within one call.
    const core::Model& model;
    SectionStiffnessCache& cache;
};

std::expected<FemMemberLoad, FemError> thermal_load(const LoadContext& context, const core::MemberLoad& load,
                                                    const core::Thermal& thermal, const Element& element) {
    const auto stiffness = stiffness_of_member(context.model, context.cache, load.member_id);
    if (!stiffness) return std::unexpected(stiffness.error());
    // The element kind is passed on so that a temperature gradient on a truss element is rejected
    // inside thermal_strain_and_curvature.
    const bool truss = std::holds_alternative<Element::Truss>(element.kind);
    const auto response = thermal_strain_and_curvature(stiffness->thermal, thermal, truss);
    // The reason text from the strain computation is wrapped together with the load's ID.
    if (!response) return std::unexpected(FemError{FemError::ThermalLoad{load.id, response.error()}});
    // Finite inputs can still produce an infinite or NaN strain or curvature, for example through
    // overflow or a zero depth. Such results are refused rather than assembled.
    if (!std::isfinite(response->strain) || !std::isfinite(response->curvature))
        return std::unexpected(FemError{FemError::NonFiniteMemberLoad{load.id}});
    return FemMemberLoad{*response};
}

std::expected<FemMemberLoad, FemError> load_in_member_axes(const LoadContext& context, const core::MemberLoad& load,
                                                           const Element& element) {
    const Direction d = element_direction(element);
    const double length = d.length;
    // The range check runs before any conversion, and its error carries the member length that the
    // positions were tested against.
    if (!core::member_load_within_member(load.load, length))
        return std::unexpected(FemError{FemError::MemberLoadOutOfRange{load.id, length}});
    const core::LoadCoordSystem system = load.coordinate_system;
    using Linear = FemMemberLoad::Linear;
    return std::visit(
        Overloaded{
            [&](const core::Uniform& l) -> std::expected<FemMemberLoad, FemError> {
                const auto [q1, q2] = intensity_in_member_axes(system, l.qx, l.qy, d);
                // Judging by the linear case below, Linear takes start, end, axial at start, axial
                // at end, transverse at start, transverse at end. A uniform load spans the whole
                // length with equal end values.
                return FemMemberLoad{Linear{0.0, length, q1, q1, q2, q2}};
            },
            [&](const core::PartialUniform& l) -> std::expected<FemMemberLoad, FemError> {
                const auto [q1, q2] = intensity_in_member_axes(system, l.qx, l.qy, d);
                return FemMemberLoad{
                    Linear{clamp_position(l.start, length), clamp_position(l.end, length), q1, q1, q2, q2}};
            },
            [&](const core::LinearlyVarying& l) -> std::expected<FemMemberLoad, FemError> {
                // Each end's intensity is rotated on its own. The rotation is the same at both
                // ends, so the variation along the member stays linear.
                const auto [a1, a2] = intensity_in_member_axes(system, l.qx_start, l.qy_start, d);
                const auto [b1, b2] = intensity_in_member_axes(system, l.qx_end, l.qy_end, d);
                return FemMemberLoad{
                    Linear{clamp_position(l.start, length), clamp_position(l.end, length), a1, b1, a2, b2}};
            },
            [&](const core::ConcentratedForce& l) -> std::expected<FemMemberLoad, FemError> {
                const auto [f1, f2] = force_in_member_axes(system, l.fx, l.fy, d);
                return FemMemberLoad{FemMemberLoad::PointForce{clamp_position(l.position, length), f1, f2}};
            },
            [&](const core::Thermal& l) { return thermal_load(context, load, l, element); },
            [&](const core::ConcentratedMoment& l) -> std::expected<FemMemberLoad, FemError> {
                // A moment about z does not depend on the axes, so mz passes unchanged whatever
                // the coordinate system.
                return FemMemberLoad{FemMemberLoad::PointMoment{clamp_position(l.position, length), l.mz}};
            },
        },
        load.load);
}

std::expected<FemMemberLoad, FemError> self_weight(const LoadContext& context, const core::LoadCase& load_case,
                                                   const Element& element) {
    const auto stiffness = stiffness_of_member(context.model, context.cache, element.member());
    if (!stiffness) return std::unexpected(stiffness.error());
    // Multiplies gravity by mass per length to get a global force per length. Example: gy = −9.81
    // with 50 per metre gives wy = −490.5.
    const double wx = load_case.gravity.gx * stiffness->mass_per_length;
    const double wy = load_case.gravity.gy * stiffness->mass_per_length;
    if (!std::isfinite(wx) || !std::isfinite(wy))
        return std::unexpected(FemError{FemError::NonFiniteSelfWeight{element.member()}});
    const Direction d = element_direction(element);
    // Self-weight is rotated like a global intensity, not a projected one. On a horizontal member,
    // the wy above becomes w1 = 0 and w2 = −490.5 over the full length.
    const double w1 = wx * d.cos + wy * d.sin;
    const double w2 = wy * d.cos - wx * d.sin;
    return FemMemberLoad{FemMemberLoad::Linear{0.0, d.length, w1, w1, w2, w2}};
}

}  // namespace

std::expected<FemMemberLoad::ThermalStrain, std::string_view> thermal_strain_and_curvature(
    const core::SectionThermal& section, const core::Thermal& thermal, bool truss) {
    const auto* homogeneous = std::get_if<core::SectionThermal::Homogeneous>(&section.kind);
    const auto* composite = std::get_if<core::SectionThermal::Composite>(&section.kind);
    // Reads the "no expansion" flag from whichever alternative the section holds: a zero α for one
    // material, or the flag of a built-up section.
    const bool no_expansion =
        homogeneous != nullptr ? homogeneous->thermal_expansion == 0.0 : composite->has_zero_expansion;
    // The truss-gradient test comes before the plain no-expansion test. A truss whose section has
    // expansion gets the truss reason, while one without expansion still reports the missing
    // coefficient.
    if (truss && thermal.delta_t_gradient != 0.0)
        return std::unexpected(no_expansion ? no_expansion_reason : truss_gradient_reason);
    if (no_expansion) return std::unexpected(no_expansion_reason);

    if (composite != nullptr) {
        // For a built-up section, strain and curvature are each a linear combination of ΔT_u and
        // ΔT_g with the section's four coefficients.
        return FemMemberLoad::ThermalStrain{composite->strain_per_uniform * thermal.delta_t_uniform +
                                                composite->strain_per_gradient * thermal.delta_t_gradient,
                                            composite->curvature_per_uniform * thermal.delta_t_uniform +
                                                composite->curvature_per_gradient * thermal.delta_t_gradient};
    }
    const double alpha = homogeneous->thermal_expansion;
    double curvature = 0.0;
    // Depth is needed only when there is a gradient. Example: α = 1.2e-5, ΔT_g = 20 and depth 0.4
    // give κ = −6e-4. With ΔT_u = 10 the strain is 1.2e-4.
    if (thermal.delta_t_gradient != 0.0) {
        if (!homogeneous->depth) return std::unexpected(no_depth_reason);
        curvature = -alpha * thermal.delta_t_gradient / *homogeneous->depth;
    }
    return FemMemberLoad::ThermalStrain{alpha * thermal.delta_t_uniform, curvature};
}

std::expected<std::vector<CaseMemberLoad>, FemError> case_member_loads(const core::Model& model,
                                                                       core::EntityId load_case,
                                                                       std::span<const Element> elements) {
    const auto found_case = model.load_cases.find(load_case);
    if (found_case == model.load_cases.end())
        return std::unexpected(missing_entity(core::EntityKind::load_case, load_case));
    // One cache serves every thermal and self-weight conversion of this call.
    SectionStiffnessCache cache(model);
    const LoadContext context{model, cache};
    std::vector<CaseMemberLoad> loads;
    // Loads of other cases are skipped. Any failure returns at once, so the caller never receives
    // a partial list.
    for (const auto& [id, load] : model.member_loads) {
        if (load.load_case_id != load_case) continue;
        // The element lookup comes before the finiteness check, so a load on a member without an
        // element reports MemberLoadUnknownMember even when its values are also non-finite.
        const Element* element = find_element(elements, load.member_id);
        if (element == nullptr)
            return std::unexpected(FemError{FemError::MemberLoadUnknownMember{id, load.member_id}});
        // Every component is checked before any rotation or clamping.
        for (const core::MemberLoadComponent& component : core::member_load_components(load.load))
            if (!std::isfinite(component.value)) return std::unexpected(FemError{FemError::NonFiniteMemberLoad{id}});
        auto converted = load_in_member_axes(context, load, *element);
        if (!converted) return std::unexpected(std::move(converted.error()));
        loads.push_back(CaseMemberLoad{MemberLoadSource{MemberLoadSource::Load{id}}, *converted, load.member_id});
    }
    // Self-weight follows all explicit loads. It adds one entry for every element, loaded or not,
    // in element order.
    if (found_case->second.include_self_weight) {
        for (const Element& element : elements) {
            auto weight = self_weight(context, found_case->second, element);
            if (!weight) return std::unexpected(std::move(weight.error()));
            loads.push_back(CaseMemberLoad{MemberLoadSource{MemberLoadSource::SelfWeight{}}, *weight, element.member()});
        }
    }
    return loads;
}

std::expected<std::vector<ElementLoadIntegrals>, FemError> element_load_integrals(
    std::span<const Element> elements, std::span<const CaseMemberLoad> member_loads) {
    // Groups the loads by member. Within a member, the loads keep their input order.
    std::map<core::EntityId, std::vector<FemMemberLoad>> by_member;
    for (const CaseMemberLoad& load : member_loads) by_member[load.member].push_back(load.load);
    // Every group must have an element. This is checked before any integral is computed, so a
    // failure builds nothing.
    for (const auto& [member, loads] : by_member)
        if (find_element(elements, member) == nullptr)
            return std::unexpected(missing_member(member));

    std::vector<ElementLoadIntegrals> result;
    result.reserve(elements.size());
    // Gives one entry per element at the same index as the element. The overload of
    // equivalent_nodal_loads that takes integrals pairs the two lists by index.
    for (const Element& element : elements) {
        // The diagrams of no loads are zero polynomials: every integral and total is exactly +0.
        const auto group = by_member.find(element.member());
        if (group == by_member.end()) {
            result.push_back(ElementLoadIntegrals{});
            continue;
        }
        // Builds the diagrams over the element's own length from all of that member's loads
        // together.
        const MemberLoadDiagrams diagrams = member_load_diagrams(element_direction(element).length, group->second);
        result.push_back(ElementLoadIntegrals{member_load_integrals(diagrams), true});
    }
    return result;
}

std::vector<double> element_equivalent_loads(const Element& element, const MemberLoadIntegrals& loads) {
    if (const auto* truss = std::get_if<Element::Truss>(&element.kind)) {
        // The negated fixed-end forces split the loads between the ends by the lever rule.
        const Vec4 f = truss_fixed_end_forces(truss->section, loads);
        const double c = truss->section.cos;
        const double s = truss->section.sin;
        // Negates the fixed-end forces and rotates each end from member to global axes, as (c·x −
        // s·y, s·x + c·y). This gives x and y at the start, then at the end.
        const double l0 = -f[0], l1 = -f[1], l2 = -f[2], l3 = -f[3];
        return {c * l0 - s * l1, s * l0 + c * l1, c * l2 - s * l3, s * l2 + c * l3};
    }
    const FrameSection& section = std::get<Element::Frame>(element.kind).section;
    // The moments f[2] and f[5] are only negated, because a rotation in the plane leaves a moment
    // about z unchanged.
    const Vec6 f = release_fixed_end_forces(section, loads);
    const double c = section.cos;
    const double s = section.sin;
    return {-(c * f[0] - s * f[1]), -(s * f[0] + c * f[1]), -f[2],
            -(c * f[3] - s * f[4]), -(s * f[3] + c * f[4]), -f[5]};
}

std::expected<void, FemError> equivalent_nodal_loads(DenseVector& forces, std::span<const Element> elements,
                                                     std::span<const CaseMemberLoad> member_loads,
                                                     const DofMap& dof_map) {
    // If computing the integrals fails, the function returns before `forces` is touched.
    const auto loads = element_load_integrals(elements, member_loads);
    if (!loads) return std::unexpected(loads.error());
    return equivalent_nodal_loads(forces, elements, *loads, dof_map);
}

std::expected<void, FemError> equivalent_nodal_loads(DenseVector& forces, std::span<const Element> elements,
                                                     std::span<const ElementLoadIntegrals> loads,
                                                     const DofMap& dof_map) {
    // The loads must be index-aligned with the elements, so the two counts must match.
    if (loads.size() != elements.size())
        return std::unexpected(FemError{FemError::DimensionMismatch{"element load count", elements.size(), loads.size()}});
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const Element& element = elements[e];
        // Skips elements that have no member loads unless has_initial_displacement_load reports
        // one for them.
        if (!loads[e].loaded && !has_initial_displacement_load(element)) continue;
        const std::vector<double> values = element_equivalent_loads(element, loads[e].integrals);
        const std::span<const Dof> dofs = element.dofs();
        // `next` is passed to dof_map.index as the equation after the last one found for this
        // element. Before any is found, it is dof_map.size().
        std::size_t next = dof_map.size();  // the equation after the last one found
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Local DOFs that the element does not carry are skipped, so their values are never
            // added.
            if (!element_has_local_dof(element, i)) continue;
            const auto equation = dof_map.index(dofs[i], next);
            // On this failure, earlier elements may already have added their values into `forces`.
            if (!equation) return std::unexpected(FemError{FemError::DofNotInMap{dofs[i]}});
            next = *equation + 1;
            // Accumulates rather than assigns, so elements sharing a node sum their contributions.
            forces[static_cast<Eigen::Index>(*equation)] += values[i];
        }
    }
    return {};
}

}  // namespace kx::fem
