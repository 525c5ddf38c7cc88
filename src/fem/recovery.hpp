// fem/recovery.hpp: a solved load case (or superposition) as a complete result: displacements in global
// axes, support reactions, element end forces and end displacements, load scales and the residual.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fem/assembly/element_loads.hpp"
#include "fem/constraints/blocks.hpp"
#include "fem/constraints/partition.hpp"
#include "fem/dof_map.hpp"
#include "fem/elements/element.hpp"
#include "fem/errors.hpp"
#include "fem/matrix_types.hpp"
#include "fem/member_loads/member_loads.hpp"

namespace kx::fem {

struct Reaction {
    double value = 0.0;  // N or N·m, global axes
    std::uint64_t node = 0;
    DofKind kind = DofKind::Ux;
    friend bool operator==(const Reaction&, const Reaction&) = default;
};

/// One element's forces and displacements at its ends, in member axes.
struct ElementEndForces {
    std::array<double, 6> end_forces{};         // N1, V1, M1, N2, V2, M2: the nodes acting on the element
    std::array<double, 6> section_forces{};     // −N1, V1, −M1, N2, −V2, M2: tension positive
    std::array<double, 6> end_displacements{};  // u1, w1, θ1, u2, w2, θ2 (released ends: the element's own)
    std::uint64_t member = 0;
    friend bool operator==(const ElementEndForces&, const ElementEndForces&) = default;
};

struct Solution {
    DofMap dof_map;
    DenseVector displacements;             // per equation, global axes: m, m, rad
    std::vector<Reaction> reactions;       // partition order; equation order with inclined supports
    std::vector<ElementEndForces> end_forces;  // one per element, element order
    std::vector<CaseMemberLoad> member_loads;
    double force_scale = 0.0;   // N, largest load-side value on a translation
    double moment_scale = 0.0;  // N·m, the same on a rotation
    double residual = 0.0;      // relative algebraic residual of the free equations
    // Over every element, the sums Σⱼ |kᵢⱼ|·|dⱼ| of its end-force rows on translations (N) and on rotations
    // (N·m): the size of the products that reactions and end forces come from, which their rounding follows.
    double force_terms = 0.0;
    double moment_terms = 0.0;
    // Over the reaction rows alone, the sums Σⱼ |K_cj|·|u_j| + |F_c| that each reaction is computed from, on
    // translations (N) and on rotations (N·m): what the rounding of the reactions themselves follows.
    double reaction_force_terms = 0.0;
    double reaction_moment_terms = 0.0;
    // Σ|F| of the load vector over every equation, free and constrained, on translations (N) and on
    // rotations (N·m), support axes: the loads as they act on the nodes, each element's equivalent loads
    // summed at its nodes first, so that terms which cancel there count as nothing; no K·u_c.
    double nodal_force_sum = 0.0;
    double nodal_moment_sum = 0.0;

    /// The displacement of that Dof, or nothing when it has no equation.
    std::optional<double> displacement(std::uint64_t node, DofKind kind) const;
    /// The first reaction at that node and kind, or nothing.
    std::optional<double> reaction(std::uint64_t node, DofKind kind) const;
};

/// The solution from the free displacements u_f (support axes). Fails with `DimensionMismatch` for a
/// size that does not fit the partition, `Numerical` for a non-finite displacement, reaction, end force or
/// residual, `MissingEntity` for member loads on a member without element, or `DofNotInMap`.
std::expected<Solution, FemError> recover_solution(const DofMap& dof_map, std::span<const Element> elements,
                                                   std::vector<CaseMemberLoad> member_loads,
                                                   const Partition& partition, const StiffnessBlocks& blocks,
                                                   const PartitionedLoads& loads, const DenseVector& u_f);
/// The same with the elements' load integrals made beforehand (one per element, else `DimensionMismatch`).
std::expected<Solution, FemError> recover_solution(const DofMap& dof_map, std::span<const Element> elements,
                                                   std::vector<CaseMemberLoad> member_loads,
                                                   const std::vector<ElementLoadIntegrals>& element_loads,
                                                   const Partition& partition, const StiffnessBlocks& blocks,
                                                   const PartitionedLoads& loads, const DenseVector& u_f);

/// Reactions at inclined supports turned back to global axes, pair by pair, then sorted by equation.
std::expected<std::vector<Reaction>, FemError> support_reactions(const DofMap& dof_map,
                                                                 std::span<const SupportRotation> rotations,
                                                                 std::span<const Reaction> reactions);

/// (force scale, moment scale): the largest |F| and |K u_c| on translations and on rotations (support axes).
std::expected<std::pair<double, double>, FemError> load_scales(std::span<const Dof> dofs, const Partition& partition,
                                                               const StiffnessBlocks& blocks,
                                                               const PartitionedLoads& loads);

/// ‖K_ff u_f − b‖ / max(‖b‖ + ‖K_ff‖_F ‖u_f‖, floor) with b = F_f − K_fc u_c; ‖r‖ when the divisor is 0.
std::expected<double, FemError> relative_residual(const StiffnessBlocks& blocks, const PartitionedLoads& loads,
                                                  const DenseVector& u_f, double floor);

/// End forces k d + q and end displacements of one element from the full displacement vector (global
/// axes). A released end rotation is taken as 0 without looking it up. `DofNotInMap` otherwise.
std::expected<ElementEndForces, FemError> member_end_forces(const Element& element, const DofMap& dof_map,
                                                            const DenseVector& displacements,
                                                            const MemberLoadDiagrams& diagrams);
std::expected<ElementEndForces, FemError> member_end_forces(const Element& element, const DofMap& dof_map,
                                                            const DenseVector& displacements,
                                                            const MemberLoadIntegrals& loads);

/// The case's loads grouped by member, ascending, each member's loads in list order.
std::map<core::EntityId, std::vector<FemMemberLoad>> group_member_loads(std::span<const CaseMemberLoad> loads);

}  // namespace kx::fem
