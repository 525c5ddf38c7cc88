// fem/constraints/partition.hpp: free and constrained equations from the supports, springs, inclined
// support axes, the prescribed displacements of a load case and the split of a load vector.
// At an inclined support (angle θ, c = cos θ, s = sin θ) the node's Ux and Uy equations are replaced by
// u′ = c·ux + s·uy and v′ = −s·ux + c·uy; restraints, springs and prescribed values refer to those axes.
#pragma once

#include <cstddef>
#include <expected>
#include <utility>
#include <vector>

#include "core/model/entities.hpp"
#include "fem/dof_map.hpp"
#include "fem/errors.hpp"
#include "fem/matrix_types.hpp"

namespace kx::fem {

/// An inclined support's pair of translational equations and its angle.
struct SupportRotation {
    std::size_t ux_equation = 0;
    std::size_t uy_equation = 0;
    double cos = 1.0;
    double sin = 0.0;
    friend bool operator==(const SupportRotation&, const SupportRotation&) = default;
};

/// Every equation is in exactly one of `free` and `constrained`; its position there is its block index.
struct Partition {
    std::vector<std::size_t> free;                         // ascending
    std::vector<std::size_t> constrained;                  // ascending
    std::vector<std::pair<std::size_t, double>> springs;   // (free equation, N/m or N·m/rad), ascending
    std::vector<SupportRotation> rotations;                // ascending by the Ux equation
    friend bool operator==(const Partition&, const Partition&) = default;
};

/// The loads and prescribed displacements of one case split by the partition, in support axes.
struct PartitionedLoads {
    DenseVector f_f;  // free loads
    DenseVector f_c;  // constrained loads
    DenseVector u_c;  // prescribed displacements
};

/// Restrained equations are constrained, the others free (with a spring when its stiffness is not exactly
/// 0, NaN included); a support with a non-zero angle rotates its node's Ux and Uy pair. Cannot fail.
Partition build_partition(const DofMap& dof_map, const core::Model& model);

/// A copy of v with each rotated pair turned into support axes: (c·vx + s·vy, c·vy − s·vx).
DenseVector to_support_axes(const Partition& partition, const DenseVector& v);
/// Turns each rotated pair of v back to global axes in place: (c·a − s·b, c·b + s·a).
void from_support_axes(const Partition& partition, DenseVector& v);

/// The case's support displacements at the constrained positions; exact zeros are skipped. Fails with
/// `MissingEntity` (load case), or `PrescribedDisplacementNotRestrained` for a value that is not finite, on
/// a Dof no element provides, or on an equation that is not constrained.
std::expected<DenseVector, FemError> prescribed_displacements(const Partition& partition, const core::Model& model,
                                                              core::EntityId load_case, const DofMap& dof_map);

/// F turned into support axes and split into F_f and F_c; u_c passed through. `DimensionMismatch`
/// "F length" or "u_c length".
std::expected<PartitionedLoads, FemError> split_free_constrained(const DenseVector& f, const Partition& partition,
                                                                 DenseVector u_c);
/// `split_free_constrained` with zero prescribed displacements.
std::expected<PartitionedLoads, FemError> split_with_zero_prescribed(const DenseVector& f,
                                                                     const Partition& partition);

}  // namespace kx::fem
