// fem/constraints/blocks.hpp: the global stiffness assembled directly into its four blocks K_ff, K_fc,
// K_cf and K_cc by the partition (in support axes at inclined supports), and the reduced free loads.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "fem/assembly/sparse.hpp"
#include "fem/constraints/partition.hpp"
#include "fem/dof_map.hpp"
#include "fem/elements/element.hpp"
#include "fem/errors.hpp"
#include "fem/matrix_types.hpp"

namespace kx::fem {

struct StiffnessBlocks {
    SparseMatrix k_ff;  // n_f × n_f
    SparseMatrix k_fc;  // n_f × n_c
    SparseMatrix k_cf;  // n_c × n_f
    SparseMatrix k_cc;  // n_c × n_c
};

/// Where entries go while the blocks of one assembly are built.
struct BlockSink {
    struct Slot {
        bool constrained = false;
        std::size_t local = 0;  // position in `free` or `constrained`
    };
    /// An equation of an inclined pair maps to two (equation, weight) targets.
    struct RotatedTargets {
        bool rotated = false;
        std::array<std::pair<std::size_t, double>, 2> targets{};
    };
    std::vector<Slot> slots;                    // by equation
    std::vector<RotatedTargets> rotation_table;  // by equation; empty without inclined supports
    std::array<std::vector<Triplet>, 4> lists;  // K_ff, K_fc, K_cf, K_cc
};

/// The sink for one partition: slot table, rotation table (when there are rotations) and four empty lists.
BlockSink make_block_sink(const Partition& partition, std::size_t equations);

/// Appends (local row, local column, value) to the list of the block the two equations fall in.
void push_block_triplet(BlockSink& sink, std::size_t row, std::size_t column, double value);
/// The entry turned into support axes: up to four entries through `push_block_triplet`, summing to T K Tᵀ.
void push_rotated_block_triplet(BlockSink& sink, std::size_t row, std::size_t column, double value);

/// The four blocks of the elements, springs added to the K_ff diagonal. Fails with `DimensionMismatch`
/// "partition size", `DofNotInMap` or `SparseAssembly`.
std::expected<StiffnessBlocks, FemError> assemble_blocks(std::span<const Element> elements, const DofMap& dof_map,
                                                         const Partition& partition);

/// The blocks of the elements re-issued with one axial force each (`DimensionMismatch` "axial force count").
std::expected<StiffnessBlocks, FemError> set_axial_forces_and_assemble(std::span<const Element> elements,
                                                                       std::span<const double> forces,
                                                                       const DofMap& dof_map,
                                                                       const Partition& partition);

/// F_f − K_fc u_c; `DimensionMismatch` "free load vector F_f" or from the product.
std::expected<DenseVector, FemError> reduced_free_loads(const StiffnessBlocks& blocks, const DenseVector& f_f,
                                                        const DenseVector& u_c);

}  // namespace kx::fem
