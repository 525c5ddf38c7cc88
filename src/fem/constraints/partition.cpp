// fem/constraints/partition.cpp: supports into a partition, and the vectors of one load case.
#include "fem/constraints/partition.hpp"

#include <algorithm>
#include <cmath>

#include "core/model/store.hpp"

namespace kx::fem {

namespace {

// Maps a Dof kind to the support's restraint flag for that direction; the trailing false covers a
// kind value outside the three listed cases.
bool restrains(const core::Support& support, DofKind kind) {
    switch (kind) {
        case DofKind::Ux: return support.ux;
        case DofKind::Uy: return support.uy;
        case DofKind::Rz: return support.rz;
    }
    return false;
}

// The support's spring stiffness in that direction, read the same way as `restrains`, with 0 for a
// kind outside the three cases.
double spring(const core::Support& support, DofKind kind) {
    switch (kind) {
        case DofKind::Ux: return support.kx;
        case DofKind::Uy: return support.ky;
        case DofKind::Rz: return support.krz;
    }
    return 0.0;
}

}  // namespace

// Equations are visited in order 0..n−1, so `free`, `constrained`, `springs` and `rotations` come
// out ascending without sorting. Each equation is pushed to exactly one of `free` and
// `constrained`. A node with no support entry is free and has no spring.
Partition build_partition(const DofMap& dof_map, const core::Model& model) {
    Partition partition;
    for (std::size_t i = 0; i < dof_map.dofs.size(); ++i) {
        const Dof dof = dof_map.dofs[i];
        const auto found = model.supports.find(dof.node);
        const core::Support* support = found == model.supports.end() ? nullptr : &found->second;
        if (support != nullptr && restrains(*support, dof.kind)) {
            partition.constrained.push_back(i);
        } else {
            partition.free.push_back(i);
            // Written as !(k == 0) so that a NaN spring is kept and fails later, in the solver.
            if (support != nullptr && !(spring(*support, dof.kind) == 0.0))
                partition.springs.emplace_back(i, spring(*support, dof.kind));
        }
        // The rotation is recorded once per node, on its Ux equation, and only when the map also
        // holds the node's Uy equation; a NaN angle passes this test the same way a NaN spring
        // does.
        if (dof.kind == DofKind::Ux && support != nullptr && !(support->angle == 0.0)) {
            if (const auto uy = dof_map.index(Dof{dof.node, DofKind::Uy}))
                partition.rotations.push_back(
                    SupportRotation{i, *uy, std::cos(support->angle), std::sin(support->angle)});
        }
    }
    return partition;
}

// Reads from the input `v` and writes into the copy, so each pair is rotated from its unchanged
// values. Example θ = 90° (c = 0, s = 1), (vx, vy) = (3, 4) gives (4, −3).
DenseVector to_support_axes(const Partition& partition, const DenseVector& v) {
    DenseVector rotated = v;
    for (const SupportRotation& r : partition.rotations) {
        const double x = v[eigen_index(r.ux_equation)];
        const double y = v[eigen_index(r.uy_equation)];
        rotated[eigen_index(r.ux_equation)] = r.cos * x + r.sin * y;
        rotated[eigen_index(r.uy_equation)] = r.cos * y - r.sin * x;
    }
    return rotated;
}

// Inverse of `to_support_axes`, working in place; both values are read before either is written.
// Continuing the example, (4, −3) with c = 0, s = 1 gives back (3, 4).
void from_support_axes(const Partition& partition, DenseVector& v) {
    for (const SupportRotation& r : partition.rotations) {
        const double a = v[eigen_index(r.ux_equation)];
        const double b = v[eigen_index(r.uy_equation)];
        v[eigen_index(r.ux_equation)] = r.cos * a - r.sin * b;
        v[eigen_index(r.uy_equation)] = r.cos * b + r.sin * a;
    }
}

std::expected<DenseVector, FemError> prescribed_displacements(const Partition& partition, const core::Model& model,
                                                              core::EntityId load_case, const DofMap& dof_map) {
    const auto found = model.load_cases.find(load_case);
    if (found == model.load_cases.end())
        return std::unexpected(missing_entity(core::EntityKind::load_case, load_case));
    // Starts at zero, so constrained equations the case does not mention keep a zero prescribed
    // value.
    DenseVector u_c = DenseVector::Zero(eigen_index(partition.constrained.size()));
    for (const auto& [node, displacement] : found->second.support_displacements) {
        const std::pair<DofKind, double> components[] = {
            {DofKind::Ux, displacement.ux}, {DofKind::Uy, displacement.uy}, {DofKind::Rz, displacement.rz}};
        for (const auto& [kind, value] : components) {
            // Zeros are skipped before any check, so a zero on a free or unmapped Dof is accepted
            // silently.
            if (value == 0.0) continue;
            const Dof dof{node, kind};
            const auto refused = std::unexpected(FemError{FemError::PrescribedDisplacementNotRestrained{load_case, dof}});
            if (!std::isfinite(value)) return refused;
            const auto equation = dof_map.index(dof);
            if (!equation) return refused;
            // `constrained` is ascending, so bisection gives the block position. Example:
            // constrained {0, 1, 5} and equation 5 give position 2, while equation 3 stops at 5
            // and is refused.
            const auto position =
                std::lower_bound(partition.constrained.begin(), partition.constrained.end(), *equation);
            if (position == partition.constrained.end() || *position != *equation) return refused;
            u_c[position - partition.constrained.begin()] = value;
        }
    }
    return u_c;
}

std::expected<PartitionedLoads, FemError> split_free_constrained(const DenseVector& f, const Partition& partition,
                                                                 DenseVector u_c) {
    const std::size_t n = partition.free.size() + partition.constrained.size();
    if (static_cast<std::size_t>(f.size()) != n)
        return std::unexpected(FemError{FemError::DimensionMismatch{"F length", n, static_cast<std::size_t>(f.size())}});
    if (static_cast<std::size_t>(u_c.size()) != partition.constrained.size())
        return std::unexpected(FemError{FemError::DimensionMismatch{"u_c length", partition.constrained.size(),
                                                                    static_cast<std::size_t>(u_c.size())}});
    // Rotating before the split puts both F_f and F_c in support axes, matching the rotated
    // restraints; without rotations F is used as it is.
    const DenseVector rotated = partition.rotations.empty() ? f : to_support_axes(partition, f);
    PartitionedLoads loads;
    loads.f_f.resize(eigen_index(partition.free.size()));
    // Block position i takes the global equation `free[i]`.
    for (std::size_t i = 0; i < partition.free.size(); ++i) loads.f_f[eigen_index(i)] = rotated[eigen_index(partition.free[i])];
    loads.f_c.resize(eigen_index(partition.constrained.size()));
    for (std::size_t j = 0; j < partition.constrained.size(); ++j)
        loads.f_c[eigen_index(j)] = rotated[eigen_index(partition.constrained[j])];
    loads.u_c = std::move(u_c);
    return loads;
}

// A zero vector of the constrained size always passes the "u_c length" check.
std::expected<PartitionedLoads, FemError> split_with_zero_prescribed(const DenseVector& f,
                                                                     const Partition& partition) {
    return split_free_constrained(f, partition, DenseVector::Zero(eigen_index(partition.constrained.size())));
}

}  // namespace kx::fem
