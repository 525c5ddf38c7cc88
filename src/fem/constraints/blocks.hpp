// fem/constraints/blocks.hpp: the global stiffness assembled directly into its four blocks K_ff, K_fc,
// K_cf and K_cc by the partition (in support axes at inclined supports), and the reduced free loads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "fem/assembly/sparse.hpp"
#include "fem/constraints/partition.hpp"
#include "fem/constraints/unreleased.hpp"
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

/// Reserves the four lists for about `entries` element entries (most go to K_ff).
void reserve_block_lists(BlockSink& sink, const Partition& partition, std::size_t entries);

/// Adds the springs of free equations to the K_ff list (when `include_springs`) and compresses the four
/// lists in the order K_ff, K_fc, K_cf, K_cc; the first `SparseAssembly` error.
std::expected<StiffnessBlocks, FemError> finish_blocks(BlockSink& sink, const Partition& partition,
                                                       bool include_springs);

/// The present local positions of one element and their equations, as `element_equations` finds them.
struct ElementEquations {
    std::array<std::uint8_t, 6> positions{};
    std::array<std::size_t, 6> equations{};
    std::size_t count = 0;
};

/// What one assembly laid its blocks out from: the equations of every element, in element order.
struct BlockLayout {
    std::vector<ElementEquations> elements;
};

/// The four blocks of the elements, springs added to the K_ff diagonal. Fails with `DimensionMismatch`
/// "partition size", `DofNotInMap` or `SparseAssembly`. The blocks hold exactly what `sparse_from_triplets`
/// makes of the four triplet lists filled by `push_block_triplet` or `push_rotated_block_triplet`
/// (element by element, row-major, then the springs), bit for bit, but are laid out from the element
/// equations and filled in place, without the lists. `layout`, when given, receives what they were laid
/// out from, for `refill_blocks`.
std::expected<StiffnessBlocks, FemError> assemble_blocks(std::span<const Element> elements, const DofMap& dof_map,
                                                         const Partition& partition, BlockLayout* layout = nullptr);

/// Refills the values of `blocks`, assembled with this `dof_map` and `partition` and laid out as `layout`
/// says, from elements at the same equations (the same elements re-issued with other axial forces): bit
/// for bit what `assemble_blocks` gives them, with no new pattern. False, `blocks` then to be assembled
/// afresh, when the elements or the blocks do not match the layout.
bool refill_blocks(std::span<const Element> elements, const DofMap& dof_map, const Partition& partition,
                   const BlockLayout& layout, StiffnessBlocks& blocks);

/// The blocks of the elements re-issued with one axial force each (`DimensionMismatch` "axial force count").
std::expected<StiffnessBlocks, FemError> set_axial_forces_and_assemble(std::span<const Element> elements,
                                                                       std::span<const double> forces,
                                                                       const DofMap& dof_map,
                                                                       const Partition& partition);

/// The blocks of the unreleased system: `scatter(push)` emits (row, column, value) of the extended
/// equations through `push`, which turns them into support axes where the partition rotates them.
/// The partition's size was checked by `extended_partition`. `expected_entries` only sizes the lists.
template <class Scatter>
std::expected<StiffnessBlocks, FemError> assemble_extended_blocks(const ExtendedPartition& extended,
                                                                  bool include_springs, Scatter&& scatter,
                                                                  std::size_t expected_entries = 0) {
    const Partition& partition = extended.partition;
    BlockSink sink = make_block_sink(partition, partition.free.size() + partition.constrained.size());
    reserve_block_lists(sink, partition, expected_entries);
    const auto scattered =
        partition.rotations.empty()
            ? scatter([&sink](std::size_t r, std::size_t c, double v) { push_block_triplet(sink, r, c, v); })
            : scatter([&sink](std::size_t r, std::size_t c, double v) { push_rotated_block_triplet(sink, r, c, v); });
    if (!scattered) return std::unexpected(scattered.error());
    return finish_blocks(sink, partition, include_springs);
}

/// K_e of the unreleased system: every element at N = 0 without condensation, springs included.
std::expected<StiffnessBlocks, FemError> extended_elastic_blocks(const ExtendedPartition& extended,
                                                                 std::span<const Element> elements,
                                                                 const DofMap& dof_map);

/// K_g of the unreleased system for one axial force per element (N, tension positive), without springs.
/// `DimensionMismatch` "axial force count", `Element` (`NonFiniteAxialForce`) for the first non-finite force.
std::expected<StiffnessBlocks, FemError> extended_geometric_blocks(const ExtendedPartition& extended,
                                                                   std::span<const Element> elements,
                                                                   const DofMap& dof_map,
                                                                   std::span<const double> forces);

/// F_f − K_fc u_c; `DimensionMismatch` "free load vector F_f" or from the product.
std::expected<DenseVector, FemError> reduced_free_loads(const StiffnessBlocks& blocks, const DenseVector& f_f,
                                                        const DenseVector& u_c);

}  // namespace kx::fem
