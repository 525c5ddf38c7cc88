// fem/assembly/global.hpp: the load vector of a load case and the loops that scatter element stiffness
// matrices into global equation numbers: into a sink, a dense matrix or (see sparse.hpp) triplets.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "core/model/entities.hpp"
#include "fem/assembly/element_loads.hpp"
#include "fem/assembly/sparse.hpp"
#include "fem/dof_map.hpp"
#include "fem/elements/element.hpp"
#include "fem/errors.hpp"
#include "fem/matrix_types.hpp"
#include "fem/member_loads/member_loads.hpp"

namespace kx::fem {

/// The loads of one case: a force per equation (N, N·m, global axes) and its member loads in member axes.
struct LoadVector {
    DenseVector forces;
    std::vector<CaseMemberLoad> member_loads;
};

/// Nodal loads of the case in ascending ID, then the equivalent nodal loads of its member loads.
/// Fails with `MissingEntity` (load case), `NonFiniteNodalLoad`, `UncarriedNodalLoad` for a non-zero
/// component on a Dof no element provides, or the member-load errors; no vector then.
std::expected<LoadVector, FemError> assemble_load_vector(const core::Model& model, core::EntityId load_case,
                                                         std::span<const Element> elements, const DofMap& dof_map);

/// The same with the case's member loads already converted for these elements (`case_member_loads`, or the
/// `member_loads` of an earlier load vector of elements with the same geometry): they depend on the members'
/// directions, lengths and sections only, so elements re-issued with other axial forces share them.
std::expected<LoadVector, FemError> assemble_load_vector(const core::Model& model, core::EntityId load_case,
                                                         std::span<const Element> elements, const DofMap& dof_map,
                                                         std::vector<CaseMemberLoad> member_loads);
/// The same with the integrals of those member loads per element (`element_load_integrals`) as well.
std::expected<LoadVector, FemError> assemble_load_vector(const core::Model& model, core::EntityId load_case,
                                                         std::span<const Element> elements, const DofMap& dof_map,
                                                         std::vector<CaseMemberLoad> member_loads,
                                                         std::span<const ElementLoadIntegrals> element_loads);

/// One element's stiffness in global axes with the equations of its present local positions.
struct ElementEntries {
    Mat6 stiffness;                           // the leading 4 × 4 for a truss
    std::array<std::size_t, 6> positions{};   // present local positions, ascending
    std::array<std::size_t, 6> equations{};   // their equations
    std::size_t count = 0;
};

/// Fills `entries` for the element; `DofNotInMap` for the first Dof missing from the map (local order).
/// A released rotation is neither looked up nor emitted.
std::expected<void, FemError> element_entries(const Element& element, const DofMap& dof_map,
                                              ElementEntries& entries);

/// The positions, equations and count of `entries` alone, as `element_entries` fills them.
std::expected<void, FemError> element_equations(const Element& element, const DofMap& dof_map,
                                                ElementEntries& entries);

/// The stiffness of `entries` alone, as `element_entries` fills it.
void element_stiffness_entries(const Element& element, ElementEntries& entries);

/// Calls sink(row equation, column equation, value) for every pair of present local positions of every
/// element, row-major, zeros included. Stops at the first `DofNotInMap`; entries already emitted stay.
template <class Sink>
std::expected<void, FemError> scatter_element_blocks(std::span<const Element> elements, const DofMap& dof_map,
                                                     Sink&& sink) {
    ElementEntries entries;  // reused: the loop allocates nothing
    for (const Element& element : elements) {
        if (auto found = element_entries(element, dof_map, entries); !found) return found;
        for (std::size_t a = 0; a < entries.count; ++a)
            for (std::size_t b = 0; b < entries.count; ++b)
                sink(entries.equations[a], entries.equations[b],
                     entries.stiffness(static_cast<Eigen::Index>(entries.positions[a]),
                                       static_cast<Eigen::Index>(entries.positions[b])));
    }
    return {};
}

/// Appends (row equation, column equation, value) for every element entry; `DofNotInMap` as above.
std::expected<void, FemError> scatter_element_triplets(std::span<const Element> elements, const DofMap& dof_map,
                                                       std::vector<Triplet>& triplets);

/// The n × n sparse stiffness of all elements from one triplet list and one compression.
std::expected<SparseMatrix, FemError> global_sparse_stiffness(std::span<const Element> elements,
                                                              const DofMap& dof_map);

/// The dense n × n stiffness of all elements, n the number of Dofs; `DofNotInMap` as for the scatter.
std::expected<DenseMatrix, FemError> assemble_global_stiffness(std::span<const Element> elements,
                                                               const DofMap& dof_map);

/// A model's dense system for one load case.
struct AssembledSystem {
    DofMap dof_map;
    std::vector<Element> elements;
    DenseMatrix stiffness;
    DenseVector loads;
};

/// Elements, numbering, dense stiffness and load vector of the case; the first error of those steps.
std::expected<AssembledSystem, FemError> assemble_system(const core::Model& model, core::EntityId load_case);

}  // namespace kx::fem
