// fem/constraints/blocks.cpp: partitioned assembly.
#include "fem/constraints/blocks.hpp"

#include <algorithm>

#include "fem/assembly/global.hpp"
#include "fem/elements/build.hpp"

namespace kx::fem {

namespace {

enum Block : std::size_t { ff = 0, fc = 1, cf = 2, cc = 3 };

}  // namespace

BlockSink make_block_sink(const Partition& partition, std::size_t equations) {
    BlockSink sink;
    sink.slots.resize(equations);
    for (std::size_t i = 0; i < partition.free.size(); ++i) sink.slots[partition.free[i]] = {false, i};
    for (std::size_t j = 0; j < partition.constrained.size(); ++j) sink.slots[partition.constrained[j]] = {true, j};
    if (!partition.rotations.empty()) {
        sink.rotation_table.resize(equations);
        for (const SupportRotation& r : partition.rotations) {
            const std::size_t i = r.ux_equation;
            const std::size_t j = r.uy_equation;
            sink.rotation_table[i] = {true, {{{i, r.cos}, {j, -r.sin}}}};
            sink.rotation_table[j] = {true, {{{i, r.sin}, {j, r.cos}}}};
        }
    }
    return sink;
}

void push_block_triplet(BlockSink& sink, std::size_t row, std::size_t column, double value) {
    const BlockSink::Slot r = sink.slots[row];
    const BlockSink::Slot c = sink.slots[column];
    const Block block = r.constrained ? (c.constrained ? cc : cf) : (c.constrained ? fc : ff);
    sink.lists[block].push_back(Triplet{r.local, c.local, value});
}

void push_rotated_block_triplet(BlockSink& sink, std::size_t row, std::size_t column, double value) {
    const BlockSink::RotatedTargets& r = sink.rotation_table[row];
    const BlockSink::RotatedTargets& c = sink.rotation_table[column];
    if (r.rotated && c.rotated) {
        for (const auto& [row_target, a] : r.targets)
            for (const auto& [column_target, b] : c.targets)
                push_block_triplet(sink, row_target, column_target, a * b * value);
    } else if (r.rotated) {
        for (const auto& [row_target, a] : r.targets) push_block_triplet(sink, row_target, column, a * value);
    } else if (c.rotated) {
        for (const auto& [column_target, b] : c.targets) push_block_triplet(sink, row, column_target, b * value);
    } else {
        push_block_triplet(sink, row, column, value);
    }
}

std::expected<StiffnessBlocks, FemError> assemble_blocks(std::span<const Element> elements, const DofMap& dof_map,
                                                         const Partition& partition) {
    const std::size_t n_f = partition.free.size();
    const std::size_t n_c = partition.constrained.size();
    if (n_f + n_c != dof_map.size())
        return std::unexpected(FemError{FemError::DimensionMismatch{"partition size", dof_map.size(), n_f + n_c}});
    BlockSink sink = make_block_sink(partition, dof_map.size());
    // One reserved list per block: a frame emits at most 36 entries, four times that when both ends rotate.
    const std::size_t per_element = partition.rotations.empty() ? 36 : 144;
    const std::size_t expected_entries = per_element * elements.size();
    sink.lists[ff].reserve(expected_entries);
    if (n_c > 0) {
        // Constrained equations are few; the off-diagonal blocks take what the elements at supports emit.
        const std::size_t support_entries = std::min(expected_entries, per_element * 2 * n_c);
        for (Block b : {fc, cf, cc}) sink.lists[b].reserve(support_entries);
    }
    const auto scattered =
        partition.rotations.empty()
            ? scatter_element_blocks(elements, dof_map,
                                     [&sink](std::size_t r, std::size_t c, double v) { push_block_triplet(sink, r, c, v); })
            : scatter_element_blocks(elements, dof_map, [&sink](std::size_t r, std::size_t c, double v) {
                  push_rotated_block_triplet(sink, r, c, v);
              });
    if (!scattered) return std::unexpected(scattered.error());
    for (const auto& [equation, stiffness] : partition.springs) {
        const BlockSink::Slot slot = sink.slots[equation];
        if (slot.constrained) continue;
        sink.lists[ff].push_back(Triplet{slot.local, slot.local, stiffness});
    }
    const std::pair<std::size_t, std::size_t> sizes[] = {{n_f, n_f}, {n_f, n_c}, {n_c, n_f}, {n_c, n_c}};
    std::array<SparseMatrix, 4> built;
    for (std::size_t b = 0; b < 4; ++b) {
        auto matrix = sparse_from_triplets(sizes[b].first, sizes[b].second, sink.lists[b]);
        if (!matrix) return std::unexpected(std::move(matrix.error()));
        built[b] = std::move(*matrix);
        sink.lists[b] = {};  // give the triplets back before the next compression
    }
    return StiffnessBlocks{std::move(built[ff]), std::move(built[fc]), std::move(built[cf]), std::move(built[cc])};
}

std::expected<StiffnessBlocks, FemError> set_axial_forces_and_assemble(std::span<const Element> elements,
                                                                       std::span<const double> forces,
                                                                       const DofMap& dof_map,
                                                                       const Partition& partition) {
    auto reissued = set_axial_forces(elements, forces);
    if (!reissued) return std::unexpected(std::move(reissued.error()));
    return assemble_blocks(*reissued, dof_map, partition);
}

std::expected<DenseVector, FemError> reduced_free_loads(const StiffnessBlocks& blocks, const DenseVector& f_f,
                                                        const DenseVector& u_c) {
    if (static_cast<std::size_t>(f_f.size()) != blocks.k_fc.nrows)
        return std::unexpected(FemError{
            FemError::DimensionMismatch{"free load vector F_f", blocks.k_fc.nrows, static_cast<std::size_t>(f_f.size())}});
    auto t = sparse_mul_vec(blocks.k_fc, u_c);
    if (!t) return std::unexpected(std::move(t.error()));
    return DenseVector(f_f - *t);
}

}  // namespace kx::fem
