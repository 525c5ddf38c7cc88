// fem/constraints/unreleased.hpp: the unreleased system of the buckling eigenproblem. Condensing a release
// depends on the element's axial force, so a condensed geometric stiffness would not be linear in the load
// factor; instead every released end direction of a frame becomes a free variable of its own (a hinge
// rotation for a released moment), numbered after the n equations of the DOF map, and each element is
// attached to its nodes and to these variables through a map M: local end displacements = M · values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "fem/constraints/partition.hpp"
#include "fem/dof_map.hpp"
#include "fem/elements/element.hpp"
#include "fem/errors.hpp"
#include "fem/matrix_types.hpp"

namespace kx::fem {

/// The problem's partition with one free equation per release appended (equations base, base + 1, ...).
struct ExtendedPartition {
    Partition partition;
    std::vector<std::pair<std::size_t, std::size_t>> releases;  // (element index, local position 0..5)
    std::size_t base = 0;                                       // n, the equations of the DOF map
};

/// At most six node positions and six releases per element.
inline constexpr std::size_t max_extended_columns = 12;
/// b × m with b = 6 (frame) or 4 (truss): kept on the stack.
using ExtendedMapMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor, 6,
                                        static_cast<int>(max_extended_columns)>;
/// m × m element matrix over the extended equations of one element.
using ExtendedElementMatrix =
    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor, static_cast<int>(max_extended_columns),
                  static_cast<int>(max_extended_columns)>;

/// Local end displacements = map · (values of `equations`), in member axes.
struct ExtendedElementMap {
    ExtendedMapMatrix map;
    std::array<std::size_t, max_extended_columns> equations{};  // the first `count` are used
    std::size_t count = 0;

    std::span<const std::size_t> equation_list() const { return {equations.data(), count}; }
};

/// Which element matrix the extended scatter emits.
enum class ExtendedStiffness : std::uint8_t { elastic, geometric };

/// One element's matrix Mᵀ k M with its equations, filled by `extended_element_entries`.
struct ExtendedElementEntries {
    ExtendedElementMap map;
    ExtendedElementMatrix matrix;
};

/// The release list (frames in element order, released positions 0..5 ascending; axial and shear releases
/// count too) and the partition with those variables free. `DimensionMismatch` "partition size" when the
/// partition does not cover the DOF map.
std::expected<ExtendedPartition, FemError> extended_partition(std::span<const Element> elements,
                                                              const DofMap& dof_map, const Partition& partition);

/// A copy of the partition with equations n .. n + h − 1 appended to `free`, n = free + constrained count.
Partition hinge_dofs(const Partition& partition, std::size_t h);

/// The element's columns: each node position whose column of T is not 0 (NaN counts as not 0) in an
/// unreleased row, then one unit column per release of this element. `DofNotInMap` for a used Dof
/// missing from the map.
std::expected<ExtendedElementMap, FemError> extended_element_equations(const ExtendedPartition& extended,
                                                                       const Element& element, std::size_t index,
                                                                       const DofMap& dof_map);

/// Fills `entries` with the element's map and Mᵀ k M: k the elastic stiffness at N = 0 whatever the section
/// carries, or the geometric stiffness of `axial_force` (N). Allocates nothing.
std::expected<void, FemError> extended_element_entries(const ExtendedPartition& extended, const Element& element,
                                                       std::size_t index, const DofMap& dof_map,
                                                       ExtendedStiffness which, double axial_force,
                                                       ExtendedElementEntries& entries);

/// Calls sink(row equation, column equation, value) for all of every element's Mᵀ k M, row-major, zeros
/// included, so the pattern does not depend on the values. Stops at the first error.
template <class Sink>
std::expected<void, FemError> extended_element_scatter(const ExtendedPartition& extended,
                                                       std::span<const Element> elements, const DofMap& dof_map,
                                                       ExtendedStiffness which, std::span<const double> forces,
                                                       Sink&& sink) {
    ExtendedElementEntries entries;  // reused: the loop allocates nothing
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const double force = which == ExtendedStiffness::geometric ? forces[e] : 0.0;
        if (auto filled = extended_element_entries(extended, elements[e], e, dof_map, which, force, entries);
            !filled)
            return filled;
        const std::size_t m = entries.map.count;
        for (std::size_t i = 0; i < m; ++i)
            for (std::size_t j = 0; j < m; ++j)
                sink(entries.map.equations[i], entries.map.equations[j],
                     entries.matrix(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)));
    }
    return {};
}

/// The elastic scatter: Mᵀ k M at N = 0 for every element.
template <class Sink>
std::expected<void, FemError> extended_element_stiffness(const ExtendedPartition& extended,
                                                         std::span<const Element> elements, const DofMap& dof_map,
                                                         Sink&& sink) {
    return extended_element_scatter(extended, elements, dof_map, ExtendedStiffness::elastic, {}, sink);
}

/// The geometric scatter of one force per element (checked by the caller).
template <class Sink>
std::expected<void, FemError> extended_element_geometric_stiffness(const ExtendedPartition& extended,
                                                                   std::span<const Element> elements,
                                                                   const DofMap& dof_map,
                                                                   std::span<const double> forces, Sink&& sink) {
    return extended_element_scatter(extended, elements, dof_map, ExtendedStiffness::geometric, forces, sink);
}

/// The six local end displacements (u1, w1, θ1, u2, w2, θ2) of element `index` for a vector x of the extended
/// system; a truss gives 0 at θ1 and θ2, a released direction the value of its variable.
/// `DimensionMismatch` "extended displacement vector" or "element index", or `DofNotInMap`.
std::expected<Vec6, FemError> element_end_displacements_extended(const ExtendedPartition& extended,
                                                                 std::span<const Element> elements,
                                                                 const DofMap& dof_map, std::size_t index,
                                                                 const DenseVector& x);

/// The values of `vector` at `equations`, in list order.
DenseVector gather_equations(const DenseVector& vector, std::span<const std::size_t> equations);

}  // namespace kx::fem
