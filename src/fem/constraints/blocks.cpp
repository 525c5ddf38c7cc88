// fem/constraints/blocks.cpp: partitioned assembly.
#include "fem/constraints/blocks.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "fem/assembly/global.hpp"
#include "fem/elements/build.hpp"

namespace kx::fem {

namespace {

enum Block : std::size_t { ff = 0, fc = 1, cf = 2, cc = 3 };

Block block_of(BlockSink::Slot row, BlockSink::Slot column) {
    return row.constrained ? (column.constrained ? cc : cf) : (column.constrained ? fc : ff);
}

// `emit(block, local row, local column, value)` for one entry of global equations.
template <class Emit>
void emit_entry(const BlockSink& sink, std::size_t row, std::size_t column, double value, Emit& emit) {
    const BlockSink::Slot r = sink.slots[row];
    const BlockSink::Slot c = sink.slots[column];
    emit(block_of(r, c), r.local, c.local, value);
}

// The entry turned into support axes: up to four entries, summing to T K Tᵀ.
template <class Emit>
void emit_rotated_entry(const BlockSink& sink, std::size_t row, std::size_t column, double value, Emit& emit) {
    const BlockSink::RotatedTargets& r = sink.rotation_table[row];
    const BlockSink::RotatedTargets& c = sink.rotation_table[column];
    if (r.rotated && c.rotated) {
        for (const auto& [row_target, a] : r.targets)
            for (const auto& [column_target, b] : c.targets) emit_entry(sink, row_target, column_target, a * b * value, emit);
    } else if (r.rotated) {
        for (const auto& [row_target, a] : r.targets) emit_entry(sink, row_target, column, a * value, emit);
    } else if (c.rotated) {
        for (const auto& [column_target, b] : c.targets) emit_entry(sink, row, column_target, b * value, emit);
    } else {
        emit_entry(sink, row, column, value, emit);
    }
}

// Every entry of the elements, then the springs on free diagonals, in one fixed order: element by element,
// row-major, zeros included. Without inclined supports each element's slots are looked up once.
template <class Emit>
std::expected<void, FemError> emit_block_entries(std::span<const Element> elements, const DofMap& dof_map,
                                                 const Partition& partition, const BlockSink& sink, Emit&& emit) {
    if (!partition.rotations.empty()) {
        auto scattered = scatter_element_blocks(elements, dof_map, [&](std::size_t r, std::size_t c, double v) {
            emit_rotated_entry(sink, r, c, v, emit);
        });
        if (!scattered) return scattered;
    } else {
        ElementEntries entries;
        std::array<BlockSink::Slot, 6> slots{};
        for (const Element& element : elements) {
            if (auto found = element_entries(element, dof_map, entries); !found) return found;
            const std::size_t count = entries.count;
            for (std::size_t a = 0; a < count; ++a) slots[a] = sink.slots[entries.equations[a]];
            for (std::size_t a = 0; a < count; ++a) {
                const auto row = static_cast<Eigen::Index>(entries.positions[a]);
                for (std::size_t b = 0; b < count; ++b)
                    emit(block_of(slots[a], slots[b]), slots[a].local, slots[b].local,
                         entries.stiffness(row, static_cast<Eigen::Index>(entries.positions[b])));
            }
        }
    }
    for (const auto& [equation, stiffness] : partition.springs) {
        const BlockSink::Slot slot = sink.slots[equation];
        if (!slot.constrained) emit(ff, slot.local, slot.local, stiffness);
    }
    return {};
}

// The position of every triplet of `list` in `matrix`, which was compressed from it.
std::vector<std::uint32_t> triplet_positions(const SparseMatrix& matrix, std::span<const Triplet> list) {
    std::vector<std::uint32_t> positions;
    positions.reserve(list.size());
    for (const Triplet& t : list) {
        const auto column = sparse_column(matrix, t.column);
        const auto found = std::lower_bound(column.row_indices.begin(), column.row_indices.end(), t.row);
        positions.push_back(
            static_cast<std::uint32_t>(matrix.column_pointers[t.column] + static_cast<std::size_t>(found - column.row_indices.begin())));
    }
    return positions;
}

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
    auto push = [&sink](Block b, std::size_t r, std::size_t c, double v) { sink.lists[b].push_back(Triplet{r, c, v}); };
    emit_entry(sink, row, column, value, push);
}

void push_rotated_block_triplet(BlockSink& sink, std::size_t row, std::size_t column, double value) {
    auto push = [&sink](Block b, std::size_t r, std::size_t c, double v) { sink.lists[b].push_back(Triplet{r, c, v}); };
    emit_rotated_entry(sink, row, column, value, push);
}

std::expected<StiffnessBlocks, FemError> assemble_blocks(std::span<const Element> elements, const DofMap& dof_map,
                                                         const Partition& partition) {
    return assemble_blocks(elements, dof_map, partition, nullptr);
}

std::expected<StiffnessBlocks, FemError> assemble_blocks(std::span<const Element> elements, const DofMap& dof_map,
                                                         const Partition& partition, BlockPlan* plan) {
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
    const auto emitted = emit_block_entries(elements, dof_map, partition, sink,
                                            [&sink](Block b, std::size_t r, std::size_t c, double v) {
                                                sink.lists[b].push_back(Triplet{r, c, v});
                                            });
    if (!emitted) return std::unexpected(emitted.error());
    if (plan != nullptr) *plan = BlockPlan{};
    const std::pair<std::size_t, std::size_t> sizes[] = {{n_f, n_f}, {n_f, n_c}, {n_c, n_f}, {n_c, n_c}};
    std::array<SparseMatrix, 4> built;
    bool plannable = plan != nullptr;
    for (std::size_t b = 0; b < 4; ++b) {
        auto matrix = sparse_from_triplets(sizes[b].first, sizes[b].second, sink.lists[b]);
        if (!matrix) return std::unexpected(std::move(matrix.error()));
        built[b] = std::move(*matrix);
        plannable = plannable && built[b].values.size() <= std::numeric_limits<std::uint32_t>::max();
        if (plannable) {
            try {
                plan->positions[b] = triplet_positions(built[b], sink.lists[b]);
            } catch (const std::bad_alloc&) {
                plannable = false;  // the blocks stand; later assemblies go the long way
            }
        }
        sink.lists[b] = {};  // give the triplets back before the next compression
    }
    if (plan != nullptr) {
        if (plannable) {
            plan->usable = true;
        } else {
            *plan = BlockPlan{};
        }
    }
    return StiffnessBlocks{std::move(built[ff]), std::move(built[fc]), std::move(built[cf]), std::move(built[cc])};
}

std::expected<bool, FemError> reassemble_blocks(std::span<const Element> elements, const DofMap& dof_map,
                                                const Partition& partition, const BlockPlan& plan,
                                                StiffnessBlocks& blocks) {
    if (!plan.usable || partition.free.size() + partition.constrained.size() != dof_map.size()) return false;
    const std::array<SparseMatrix*, 4> matrices = {&blocks.k_ff, &blocks.k_fc, &blocks.k_cf, &blocks.k_cc};
    // −0.0 is the identity of addition for every value, signed zeros included, so each sum starts exactly
    // as the compression's copy of its first term and adds the rest in the same order.
    for (SparseMatrix* m : matrices) std::fill(m->values.begin(), m->values.end(), -0.0);
    const BlockSink sink = make_block_sink(partition, dof_map.size());
    std::array<std::size_t, 4> next{};
    bool fits = true;
    const auto emitted = emit_block_entries(elements, dof_map, partition, sink,
                                            [&](Block b, std::size_t r, std::size_t, double v) {
                                                const std::vector<std::uint32_t>& positions = plan.positions[b];
                                                if (!fits || next[b] == positions.size()) {
                                                    fits = false;
                                                    return;
                                                }
                                                const std::size_t at = positions[next[b]++];
                                                SparseMatrix& m = *matrices[b];
                                                if (m.row_indices[at] != r) {
                                                    fits = false;
                                                    return;
                                                }
                                                m.values[at] += v;
                                            });
    if (!emitted) return std::unexpected(emitted.error());
    for (std::size_t b = 0; b < 4; ++b) fits = fits && next[b] == plan.positions[b].size();
    return fits;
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
