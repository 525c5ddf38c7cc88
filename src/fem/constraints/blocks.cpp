// fem/constraints/blocks.cpp: partitioned assembly.
#include "fem/constraints/blocks.hpp"

#include <algorithm>
#include <cmath>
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
            for (const auto& [column_target, b] : c.targets)
                emit_entry(sink, row_target, column_target, a * b * value, emit);
    } else if (r.rotated) {
        for (const auto& [row_target, a] : r.targets) emit_entry(sink, row_target, column, a * value, emit);
    } else if (c.rotated) {
        for (const auto& [column_target, b] : c.targets) emit_entry(sink, row, column_target, b * value, emit);
    } else {
        emit_entry(sink, row, column, value, emit);
    }
}

// The blocks' pattern with every value −0.0. Column c of the whole system holds the equations of every
// element at c (an element's entries, rotated or not, stay within its own equations: a rotation pairs the
// Ux and Uy of one node) and c itself when a spring sits on it; the partition splits them into the blocks.
// −0.0 is the identity of addition for every value, signed zeros included, so each sum then starts as the
// compression's copy of its first term and adds the rest in the same order.
template <class Equations>
std::array<SparseMatrix, 4> lay_out_blocks(std::span<const Equations> equations, const Partition& partition,
                                           const BlockSink& sink, bool include_springs = true) {
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    const std::size_t n = sink.slots.size();
    const std::size_t n_f = partition.free.size();
    const std::size_t n_c = partition.constrained.size();

    // The elements at each equation, in element order.
    std::vector<std::size_t> first(n + 1, 0);
    for (const Equations& at : equations)
        for (std::size_t a = 0; a < at.count; ++a) ++first[at.equations[a] + 1];
    for (std::size_t i = 0; i < n; ++i) first[i + 1] += first[i];
    std::vector<std::size_t> elements_at(first[n]);
    {
        std::vector<std::size_t> next(first.begin(), first.end() - 1);
        for (std::size_t e = 0; e < equations.size(); ++e)
            for (std::size_t a = 0; a < equations[e].count; ++a) elements_at[next[equations[e].equations[a]]++] = e;
    }
    std::vector<bool> spring(n, false);
    if (include_springs)
        for (const auto& [equation, stiffness] : partition.springs)
            if (!sink.slots[equation].constrained) spring[equation] = true;

    // The local rows of column c: free ones in rows[0], constrained ones in rows[1].
    std::vector<std::size_t> mark(n, none);
    std::array<std::vector<std::size_t>, 2> rows;
    const auto gather = [&](std::size_t c) {
        rows[0].clear();
        rows[1].clear();
        const auto add = [&](std::size_t r) {
            if (mark[r] == c) return;
            mark[r] = c;
            const BlockSink::Slot slot = sink.slots[r];
            rows[slot.constrained ? 1 : 0].push_back(slot.local);
        };
        for (std::size_t k = first[c]; k < first[c + 1]; ++k) {
            const Equations& at = equations[elements_at[k]];
            for (std::size_t a = 0; a < at.count; ++a) add(at.equations[a]);
        }
        if (spring[c]) add(c);
    };
    // The blocks column c of the whole system falls in, for its free rows and its constrained rows.
    const auto targets = [&](std::size_t c) {
        return sink.slots[c].constrained ? std::pair{fc, cc} : std::pair{ff, cf};
    };

    std::array<SparseMatrix, 4> blocks;
    const std::pair<std::size_t, std::size_t> sizes[] = {{n_f, n_f}, {n_f, n_c}, {n_c, n_f}, {n_c, n_c}};
    for (std::size_t b = 0; b < 4; ++b) {
        blocks[b].nrows = sizes[b].first;
        blocks[b].ncols = sizes[b].second;
        blocks[b].column_pointers.assign(sizes[b].second + 1, 0);
    }
    for (std::size_t c = 0; c < n; ++c) {
        gather(c);
        const auto [free_rows, constrained_rows] = targets(c);
        const std::size_t local = sink.slots[c].local;
        blocks[free_rows].column_pointers[local + 1] = rows[0].size();
        blocks[constrained_rows].column_pointers[local + 1] = rows[1].size();
    }
    for (SparseMatrix& m : blocks) {
        for (std::size_t j = 0; j < m.ncols; ++j) m.column_pointers[j + 1] += m.column_pointers[j];
        m.row_indices.resize(m.column_pointers.back());
        m.values.assign(m.column_pointers.back(), -0.0);
    }
    std::fill(mark.begin(), mark.end(), none);
    for (std::size_t c = 0; c < n; ++c) {
        gather(c);
        const auto [free_rows, constrained_rows] = targets(c);
        const std::size_t local = sink.slots[c].local;
        for (const auto& [b, list] : {std::pair{free_rows, &rows[0]}, std::pair{constrained_rows, &rows[1]}}) {
            std::sort(list->begin(), list->end());
            std::copy(list->begin(), list->end(),
                      blocks[b].row_indices.begin() + static_cast<std::ptrdiff_t>(blocks[b].column_pointers[local]));
        }
    }
    return blocks;
}

// Adds (local row, local column, value) of a block to the value stored there; `inside` turns false when the
// pattern has no such entry.
struct AddToBlocks {
    const std::array<SparseMatrix*, 4>& blocks;
    bool inside = true;
    void operator()(Block b, std::size_t r, std::size_t c, double v) {
        SparseMatrix& m = *blocks[b];
        const auto begin = m.row_indices.begin() + static_cast<std::ptrdiff_t>(m.column_pointers[c]);
        const auto end = m.row_indices.begin() + static_cast<std::ptrdiff_t>(m.column_pointers[c + 1]);
        const auto found = std::lower_bound(begin, end, r);
        if (found == end || *found != r) {
            inside = false;
            return;
        }
        m.values[static_cast<std::size_t>(found - m.row_indices.begin())] += v;
    }
};

// Adds every entry of the elements, then the springs of free equations, to the values of `blocks`, in the
// order the triplet lists receive them: element by element, zeros included, each rotated entry as its (up
// to) four parts; false when one falls outside their pattern (the values are then spoilt).
// Without rotations an element's rows are sorted once by block and local row, and each of its columns is
// walked down by one cursor instead of a bisection per entry. An element whose equations are distinct adds
// to each stored value at most once, so the order within the element changes no sum; one naming an
// equation twice is added row-major, as the lists take it.
bool fill_blocks(std::span<const Element> elements, std::span<const ElementEquations> equations,
                 const Partition& partition, const BlockSink& sink, const std::array<SparseMatrix*, 4>& blocks) {
    AddToBlocks add{blocks};
    ElementEntries entries;
    std::array<BlockSink::Slot, 6> slots{};
    std::array<std::size_t, 6> order{};
    const auto before = [&slots](std::size_t x, std::size_t y) {
        if (slots[x].constrained != slots[y].constrained) return !slots[x].constrained;
        return slots[x].local < slots[y].local;
    };
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const ElementEquations& at = equations[e];
        const std::size_t count = at.count;
        element_stiffness_entries(elements[e], entries);
        const auto value = [&](std::size_t a, std::size_t b) {
            return entries.stiffness(static_cast<Eigen::Index>(at.positions[a]),
                                     static_cast<Eigen::Index>(at.positions[b]));
        };
        if (!partition.rotations.empty()) {
            for (std::size_t a = 0; a < count; ++a)
                for (std::size_t b = 0; b < count; ++b)
                    emit_rotated_entry(sink, at.equations[a], at.equations[b], value(a, b), add);
            continue;
        }
        for (std::size_t a = 0; a < count; ++a) {
            slots[a] = sink.slots[at.equations[a]];
            std::size_t k = a;
            for (; k > 0 && before(a, order[k - 1]); --k) order[k] = order[k - 1];
            order[k] = a;
        }
        bool distinct = true;
        for (std::size_t k = 1; k < count; ++k) distinct = distinct && before(order[k - 1], order[k]);
        if (!distinct) {
            for (std::size_t a = 0; a < count; ++a)
                for (std::size_t b = 0; b < count; ++b)
                    add(block_of(slots[a], slots[b]), slots[a].local, slots[b].local, value(a, b));
            continue;
        }
        for (std::size_t b = 0; b < count; ++b) {
            const BlockSink::Slot column = slots[b];
            std::size_t k = 0;
            for (const bool constrained_rows : {false, true}) {
                SparseMatrix& m = *blocks[block_of(BlockSink::Slot{constrained_rows, 0}, column)];
                std::size_t p = m.column_pointers[column.local];
                const std::size_t end = m.column_pointers[column.local + 1];
                for (; k < count && slots[order[k]].constrained == constrained_rows; ++k) {
                    const std::size_t row = slots[order[k]].local;
                    while (p < end && m.row_indices[p] < row) ++p;
                    if (p == end || m.row_indices[p] != row) return false;
                    m.values[p] += value(order[k], b);
                }
            }
        }
    }
    for (const auto& [equation, stiffness] : partition.springs) {
        const BlockSink::Slot slot = sink.slots[equation];
        if (!slot.constrained) add(ff, slot.local, slot.local, stiffness);
    }
    return add.inside;
}

// The equations an extended element's entries reach: its own, and at an inclined support the other
// equation of the rotated pair as well, each once.
struct ExtendedEquations {
    std::array<std::size_t, max_extended_columns> equations{};
    std::size_t count = 0;
};

// The blocks of the unreleased system laid out from the element equations and filled in place, bit for bit
// what the triplet lists of `assemble_extended_blocks` compress to: the same entries are added to each
// stored value in the same order, starting from −0.0.
std::expected<StiffnessBlocks, FemError> assemble_extended_element_blocks(const ExtendedPartition& extended,
                                                                          std::span<const Element> elements,
                                                                          const DofMap& dof_map,
                                                                          ExtendedStiffness which,
                                                                          std::span<const double> forces,
                                                                          bool include_springs) {
    const Partition& partition = extended.partition;
    const BlockSink sink = make_block_sink(partition, partition.free.size() + partition.constrained.size());
    std::vector<ExtendedEquations> equations(elements.size());
    for (std::size_t e = 0; e < elements.size(); ++e) {
        auto map = extended_element_equations(extended, elements[e], e, dof_map);
        if (!map) return std::unexpected(std::move(map.error()));
        ExtendedEquations& at = equations[e];
        const auto add = [&at](std::size_t equation) {
            if (std::find(at.equations.begin(), at.equations.begin() + static_cast<std::ptrdiff_t>(at.count),
                          equation) == at.equations.begin() + static_cast<std::ptrdiff_t>(at.count))
                at.equations[at.count++] = equation;
        };
        for (const std::size_t equation : map->equation_list()) {
            if (!sink.rotation_table.empty() && sink.rotation_table[equation].rotated) {
                for (const auto& [target, weight] : sink.rotation_table[equation].targets) add(target);
            } else {
                add(equation);
            }
        }
    }
    std::array<SparseMatrix, 4> built =
        lay_out_blocks(std::span<const ExtendedEquations>(equations), partition, sink, include_springs);
    equations = {};
    const std::array<SparseMatrix*, 4> targets = {&built[ff], &built[fc], &built[cf], &built[cc]};
    AddToBlocks add{targets};
    const auto scattered =
        partition.rotations.empty()
            ? extended_element_scatter(extended, elements, dof_map, which, forces,
                                       [&](std::size_t r, std::size_t c, double v) { emit_entry(sink, r, c, v, add); })
            : extended_element_scatter(extended, elements, dof_map, which, forces, [&](std::size_t r, std::size_t c,
                                                                                        double v) {
                  emit_rotated_entry(sink, r, c, v, add);
              });
    if (!scattered) return std::unexpected(scattered.error());
    if (include_springs) {
        for (const auto& [equation, stiffness] : partition.springs) {
            const BlockSink::Slot slot = sink.slots[equation];
            if (!slot.constrained) add(ff, slot.local, slot.local, stiffness);
        }
    }
    if (!add.inside) return std::unexpected(FemError{FemError::SparseAssembly{"entry outside the laid-out pattern"}});
    return StiffnessBlocks{std::move(built[ff]), std::move(built[fc]), std::move(built[cf]), std::move(built[cc])};
}

// The same blocks through the four triplet lists and their compression.
std::expected<StiffnessBlocks, FemError> assemble_blocks_from_triplets(std::span<const Element> elements,
                                                                       const DofMap& dof_map,
                                                                       const Partition& partition) {
    BlockSink sink = make_block_sink(partition, dof_map.size());
    reserve_block_lists(sink, partition, 36 * elements.size());  // a frame emits 36 entries, a truss 16
    const auto scattered =
        partition.rotations.empty()
            ? scatter_element_blocks(elements, dof_map,
                                     [&sink](std::size_t r, std::size_t c, double v) { push_block_triplet(sink, r, c, v); })
            : scatter_element_blocks(elements, dof_map, [&sink](std::size_t r, std::size_t c, double v) {
                  push_rotated_block_triplet(sink, r, c, v);
              });
    if (!scattered) return std::unexpected(scattered.error());
    return finish_blocks(sink, partition, true);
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
                                                         const Partition& partition, BlockLayout* layout) {
    const std::size_t n_f = partition.free.size();
    const std::size_t n_c = partition.constrained.size();
    if (n_f + n_c != dof_map.size())
        return std::unexpected(FemError{FemError::DimensionMismatch{"partition size", dof_map.size(), n_f + n_c}});
    try {
        std::vector<ElementEquations> equations(elements.size());
        ElementEntries entries;
        for (std::size_t e = 0; e < elements.size(); ++e) {
            if (auto found = element_equations(elements[e], dof_map, entries); !found)
                return std::unexpected(found.error());
            ElementEquations& at = equations[e];
            at.count = entries.count;
            for (std::size_t a = 0; a < entries.count; ++a) {
                at.positions[a] = static_cast<std::uint8_t>(entries.positions[a]);
                at.equations[a] = entries.equations[a];
            }
        }
        const BlockSink sink = make_block_sink(partition, dof_map.size());
        std::array<SparseMatrix, 4> built = lay_out_blocks(std::span<const ElementEquations>(equations), partition, sink);
        if (!fill_blocks(elements, equations, partition, sink, {&built[ff], &built[fc], &built[cf], &built[cc]}))
            return assemble_blocks_from_triplets(elements, dof_map, partition);  // not reached: the layout holds every entry
        if (layout != nullptr) layout->elements = std::move(equations);
        return StiffnessBlocks{std::move(built[ff]), std::move(built[fc]), std::move(built[cf]), std::move(built[cc])};
    } catch (const std::bad_alloc&) {
        return std::unexpected(FemError{FemError::SparseAssembly{"OutOfMemory"}});
    }
}

bool refill_blocks(std::span<const Element> elements, const DofMap& dof_map, const Partition& partition,
                   const BlockLayout& layout, StiffnessBlocks& blocks) {
    const std::size_t n_f = partition.free.size();
    const std::size_t n_c = partition.constrained.size();
    if (n_f + n_c != dof_map.size() || layout.elements.size() != elements.size()) return false;
    const std::array<SparseMatrix*, 4> matrices = {&blocks.k_ff, &blocks.k_fc, &blocks.k_cf, &blocks.k_cc};
    const std::pair<std::size_t, std::size_t> sizes[] = {{n_f, n_f}, {n_f, n_c}, {n_c, n_f}, {n_c, n_c}};
    for (std::size_t b = 0; b < 4; ++b)
        if (matrices[b]->nrows != sizes[b].first || matrices[b]->ncols != sizes[b].second) return false;
    // The pattern follows from the element equations alone: the same Dofs at the same present positions.
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const ElementEquations& at = layout.elements[e];
        const std::span<const Dof> dofs = elements[e].dofs();
        std::size_t a = 0;
        for (std::size_t p = 0; p < dofs.size(); ++p) {
            if (!element_has_local_dof(elements[e], p)) continue;
            if (a == at.count || at.positions[a] != p || at.equations[a] >= dof_map.size() ||
                dof_map.dofs[at.equations[a]] != dofs[p])
                return false;
            ++a;
        }
        if (a != at.count) return false;
    }
    for (SparseMatrix* m : matrices) std::fill(m->values.begin(), m->values.end(), -0.0);
    const BlockSink sink = make_block_sink(partition, dof_map.size());
    return fill_blocks(elements, layout.elements, partition, sink, matrices);
}

void reserve_block_lists(BlockSink& sink, const Partition& partition, std::size_t entries) {
    // Four times as many when both ends of an element turn into support axes.
    const std::size_t expected_entries = partition.rotations.empty() ? entries : 4 * entries;
    sink.lists[ff].reserve(expected_entries);
    const std::size_t n_c = partition.constrained.size();
    if (n_c > 0) {
        // Constrained equations are few; the off-diagonal blocks take what the elements at supports emit.
        const std::size_t per_element = partition.rotations.empty() ? 36 : 144;
        const std::size_t support_entries = std::min(expected_entries, per_element * 2 * n_c);
        for (Block b : {fc, cf, cc}) sink.lists[b].reserve(support_entries);
    }
}

std::expected<StiffnessBlocks, FemError> finish_blocks(BlockSink& sink, const Partition& partition,
                                                       bool include_springs) {
    const std::size_t n_f = partition.free.size();
    const std::size_t n_c = partition.constrained.size();
    if (include_springs) {
        for (const auto& [equation, stiffness] : partition.springs) {
            const BlockSink::Slot slot = sink.slots[equation];
            if (slot.constrained) continue;
            sink.lists[ff].push_back(Triplet{slot.local, slot.local, stiffness});
        }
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

std::expected<StiffnessBlocks, FemError> extended_elastic_blocks(const ExtendedPartition& extended,
                                                                 std::span<const Element> elements,
                                                                 const DofMap& dof_map) {
    try {
        return assemble_extended_element_blocks(extended, elements, dof_map, ExtendedStiffness::elastic, {}, true);
    } catch (const std::bad_alloc&) {
        return std::unexpected(FemError{FemError::SparseAssembly{"OutOfMemory"}});
    }
}

std::expected<StiffnessBlocks, FemError> extended_geometric_blocks(const ExtendedPartition& extended,
                                                                   std::span<const Element> elements,
                                                                   const DofMap& dof_map,
                                                                   std::span<const double> forces) {
    if (forces.size() != elements.size())
        return std::unexpected(
            FemError{FemError::DimensionMismatch{"axial force count", elements.size(), forces.size()}});
    for (std::size_t e = 0; e < elements.size(); ++e)
        if (!std::isfinite(forces[e]))
            return std::unexpected(FemError{FemError::Element{
                elements[e].member(), ElementError{ElementError::NonFiniteAxialForce{forces[e]}}}});
    try {
        return assemble_extended_element_blocks(extended, elements, dof_map, ExtendedStiffness::geometric, forces,
                                                false);
    } catch (const std::bad_alloc&) {
        return std::unexpected(FemError{FemError::SparseAssembly{"OutOfMemory"}});
    }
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
