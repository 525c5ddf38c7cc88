// fem/assembly/element_loads.hpp: the member loads of a load case in member axes (with self-weight), and
// the equivalent nodal loads of the elements.
#pragma once

#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "core/model/entities.hpp"
#include "core/sections/stiffness.hpp"
#include "fem/dof_map.hpp"
#include "fem/elements/element.hpp"
#include "fem/errors.hpp"
#include "fem/matrix_types.hpp"
#include "fem/member_loads/member_loads.hpp"

namespace kx::fem {

/// The case's member loads in ascending ID, each checked and turned into member axes, then (when the case
/// asks for it) one self-weight load per element in element order. The first failure and no list
/// otherwise: `MissingEntity` (load case, or member of a thermal load or self-weight),
/// `MemberLoadUnknownMember`, `NonFiniteMemberLoad`, `MemberLoadOutOfRange`, `ThermalLoad`,
/// `UnknownReference`, `NonFiniteSelfWeight`.
std::expected<std::vector<CaseMemberLoad>, FemError> case_member_loads(const core::Model& model,
                                                                       core::EntityId load_case,
                                                                       std::span<const Element> elements);

/// The thermal strain εT and curvature κT of a temperature load on a member of the given section:
/// α·ΔT_u and −α·ΔT_g / depth for one material, the section's four coefficients for a built-up one. The
/// reason text when the load cannot act: no expansion coefficient, a gradient on a truss element (`truss`),
/// or a gradient on a single-shape section without depth.
std::expected<FemMemberLoad::ThermalStrain, std::string_view> thermal_strain_and_curvature(
    const core::SectionThermal& section, const core::Thermal& thermal, bool truss);

/// The integrals of one element's member loads (of no loads when it has none), and whether it has any.
struct ElementLoadIntegrals {
    MemberLoadIntegrals integrals;
    bool loaded = false;
};

/// One entry per element in element order, from the member loads grouped by member. Fails with
/// `MissingEntity` (member) for loads on a member without an element. None of it depends on the elements'
/// axial forces, so one list serves every solve of a case with the same elements.
std::expected<std::vector<ElementLoadIntegrals>, FemError> element_load_integrals(
    std::span<const Element> elements, std::span<const CaseMemberLoad> member_loads);

/// −Tᵀ q in global axes, in the order of the element's Dofs: 4 values for a truss, 6 for a frame.
std::vector<double> element_equivalent_loads(const Element& element, const MemberLoadIntegrals& loads);

/// Adds every element's equivalent nodal loads into `forces` (equation order). A released end moment adds
/// nothing. Fails with `MissingEntity` (member) for loads on a member without an element, checked before
/// anything is added, or `DofNotInMap`.
std::expected<void, FemError> equivalent_nodal_loads(DenseVector& forces, std::span<const Element> elements,
                                                     std::span<const CaseMemberLoad> member_loads,
                                                     const DofMap& dof_map);
/// The same from the elements' load integrals (one per element, else `DimensionMismatch`).
std::expected<void, FemError> equivalent_nodal_loads(DenseVector& forces, std::span<const Element> elements,
                                                     std::span<const ElementLoadIntegrals> loads,
                                                     const DofMap& dof_map);

}  // namespace kx::fem
