// Partitioned assembly: blocks against the dense stiffness turned by the support rotations, springs,
// fully restrained structures and the reduced free loads.
#include "fem/constraints/blocks.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "support/builders.hpp"
#include "fem/assembly/global.hpp"
#include "fem/elements/build.hpp"

namespace kx::fem {
namespace blocks_test {
namespace {

using namespace kx::core::testing;

struct Assembly {
    std::vector<Element> elements;
    DofMap dof_map;
    Partition partition;
    StiffnessBlocks blocks;
};

Assembly assemble(const core::Model& model) {
    Assembly a;
    a.elements = build_elements(model).value();
    a.dof_map = build_dof_map(a.elements);
    a.partition = build_partition(a.dof_map, model);
    a.blocks = assemble_blocks(a.elements, a.dof_map, a.partition).value();
    return a;
}

/// Two frame members 1–2–3 along x, a truss 2–4 downwards.
core::Model small_frame() {
    core::Model model = one_member(2.0, 0.0, 30.0, 8.0);
    model.nodes[3] = node(3, 4.0, 0.5);
    model.nodes[4] = node(4, 2.0, -1.5);
    model.members[2] = frame(2, 2, 3);
    model.members[3] = frame(3, 2, 4);
    model.members[3].type = core::ElementKind::truss2d;
    return model;
}

core::Support inclined_support(bool ux, bool uy, double angle) {
    core::Support s = support(ux, uy, false);
    s.angle = angle;
    return s;
}

TEST(AssembleBlocks, BlocksAreTheRotatedStiffnessSplitByThePartition) {
    core::Model model = small_frame();
    model.supports[1] = support(true, true, false);
    model.supports[3] = inclined_support(false, true, 0.3);
    model.supports[4] = inclined_support(true, false, -1.1);
    model.supports[4].ky = 40.0;
    const Assembly s = assemble(model);
    ASSERT_EQ(s.partition.rotations.size(), 2u);

    // Independent reference: T K Tᵀ with T the identity except the rotated pairs [[c, s], [−s, c]].
    const DenseMatrix k = assemble_global_stiffness(s.elements, s.dof_map).value();
    const auto n = static_cast<Eigen::Index>(s.dof_map.size());
    DenseMatrix t = DenseMatrix::Identity(n, n);
    for (const SupportRotation& r : s.partition.rotations) {
        const auto i = static_cast<Eigen::Index>(r.ux_equation);
        const auto j = static_cast<Eigen::Index>(r.uy_equation);
        t(i, i) = r.cos;
        t(i, j) = r.sin;
        t(j, i) = -r.sin;
        t(j, j) = r.cos;
    }
    DenseMatrix rotated = t * k * t.transpose();
    for (const auto& [equation, stiffness] : s.partition.springs) {
        const auto e = static_cast<Eigen::Index>(equation);
        rotated(e, e) += stiffness;
    }
    const auto pick = [&](const std::vector<std::size_t>& rows, const std::vector<std::size_t>& cols) {
        DenseMatrix m(static_cast<Eigen::Index>(rows.size()), static_cast<Eigen::Index>(cols.size()));
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (std::size_t j = 0; j < cols.size(); ++j)
                m(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) =
                    rotated(static_cast<Eigen::Index>(rows[i]), static_cast<Eigen::Index>(cols[j]));
        return m;
    };
    const auto& f = s.partition.free;
    const auto& c = s.partition.constrained;
    const double tolerance = 1e-12 * k.cwiseAbs().maxCoeff();
    EXPECT_TRUE((sparse_to_dense(s.blocks.k_ff) - pick(f, f)).cwiseAbs().maxCoeff() <= tolerance);
    EXPECT_TRUE((sparse_to_dense(s.blocks.k_fc) - pick(f, c)).cwiseAbs().maxCoeff() <= tolerance);
    EXPECT_TRUE((sparse_to_dense(s.blocks.k_cf) - pick(c, f)).cwiseAbs().maxCoeff() <= tolerance);
    EXPECT_TRUE((sparse_to_dense(s.blocks.k_cc) - pick(c, c)).cwiseAbs().maxCoeff() <= tolerance);
}

TEST(AssembleBlocks, SpringOnAFreeDirectionAddsToTheDiagonal) {
    // A truss bar EA/L = 10 from a pinned node 1 to node 2, which has a spring ky = 500 and nothing else.
    core::Model model = one_member(1.0, 0.0, 10.0, 1.0);
    model.members[1].type = core::ElementKind::truss2d;
    model.supports[1] = support(true, true, false);
    core::Support spring = support(false, false, false);
    spring.ky = 500.0;
    model.supports[2] = spring;
    const Assembly s = assemble(model);
    EXPECT_EQ(sparse_entry(s.blocks.k_ff, 0, 0), 10.0);   // Ux of node 2
    EXPECT_EQ(sparse_entry(s.blocks.k_ff, 1, 1), 500.0);  // Uy of node 2: the spring alone
    // Restrained instead: no spring anywhere.
    model.supports[2] = support(false, true, false);
    model.supports[2].ky = 500.0;
    const Assembly r = assemble(model);
    EXPECT_EQ(r.blocks.k_ff.nrows, 1u);
    EXPECT_EQ(sparse_entry(r.blocks.k_cc, 2, 2), 0.0);
}

TEST(AssembleBlocks, ElementBetweenTwoInclinedSupportsGivesFourEntriesPerEntry) {
    core::Model model = one_member(2.0, 0.0, 30.0, 8.0);
    for (core::EntityId n : {1, 2}) {
        core::Support inclined = support(false, false, false);
        inclined.angle = 0.2 * static_cast<double>(n);
        model.supports[n] = inclined;
    }
    const std::vector<Element> elements = build_elements(model).value();
    const DofMap dof_map = build_dof_map(elements);
    const Partition partition = build_partition(dof_map, model);
    BlockSink sink = make_block_sink(partition, dof_map.size());
    push_rotated_block_triplet(sink, 0, 3, 1.0);  // Ux of node 1 with Ux of node 2: both rotated
    EXPECT_EQ(sink.lists[0].size(), 4u);
    push_rotated_block_triplet(sink, 2, 3, 1.0);  // Rz of node 1 is not rotated
    EXPECT_EQ(sink.lists[0].size(), 6u);
}

TEST(AssembleBlocks, FullyRestrainedStructure) {
    core::Model model = one_member(2.0, 0.0);
    model.supports[1] = support(true, true, true);
    model.supports[2] = support(true, true, true);
    const Assembly s = assemble(model);
    EXPECT_EQ(s.blocks.k_ff.nrows, 0u);
    EXPECT_EQ(s.blocks.k_fc.nrows, 0u);
    EXPECT_EQ(s.blocks.k_cf.ncols, 0u);
    EXPECT_EQ(s.blocks.k_cc.nrows, 6u);
    const auto reduced = reduced_free_loads(s.blocks, DenseVector(0), DenseVector::Zero(6));
    ASSERT_TRUE(reduced.has_value());
    EXPECT_EQ(reduced->size(), 0);
}

TEST(AssembleBlocks, SizeChecks) {
    const core::Model model = small_frame();
    const std::vector<Element> elements = build_elements(model).value();
    const DofMap dof_map = build_dof_map(elements);
    Partition partition = build_partition(dof_map, model);
    partition.free.pop_back();
    EXPECT_EQ(assemble_blocks(elements, dof_map, partition).error(),
              (FemError{FemError::DimensionMismatch{"partition size", dof_map.size(), dof_map.size() - 1}}));
    const double forces[] = {1.0};
    EXPECT_EQ(set_axial_forces_and_assemble(elements, forces, dof_map, build_partition(dof_map, model)).error(),
              (FemError{FemError::DimensionMismatch{"axial force count", 3, 1}}));
}

// Bit for bit: the same pattern and the same bits in every value, signed zeros included.
void expect_same_bits(const SparseMatrix& actual, const SparseMatrix& expected) {
    EXPECT_EQ(actual.nrows, expected.nrows);
    EXPECT_EQ(actual.ncols, expected.ncols);
    EXPECT_EQ(actual.column_pointers, expected.column_pointers);
    EXPECT_EQ(actual.row_indices, expected.row_indices);
    ASSERT_EQ(actual.values.size(), expected.values.size());
    for (std::size_t k = 0; k < actual.values.size(); ++k)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(actual.values[k]), std::bit_cast<std::uint64_t>(expected.values[k]))
            << "entry " << k << ": " << actual.values[k] << " against " << expected.values[k];
}

void expect_same_bits(const StiffnessBlocks& actual, const StiffnessBlocks& expected) {
    expect_same_bits(actual.k_ff, expected.k_ff);
    expect_same_bits(actual.k_fc, expected.k_fc);
    expect_same_bits(actual.k_cf, expected.k_cf);
    expect_same_bits(actual.k_cc, expected.k_cc);
}

// The blocks as the partitioned assembly defines them: every element entry pushed into the four triplet
// lists (turned into support axes where rotated), the springs, one compression per list.
StiffnessBlocks blocks_from_triplets(std::span<const Element> elements, const DofMap& dof_map,
                                     const Partition& partition) {
    BlockSink sink = make_block_sink(partition, dof_map.size());
    const auto push = [&](std::size_t r, std::size_t c, double v) {
        if (partition.rotations.empty()) {
            push_block_triplet(sink, r, c, v);
        } else {
            push_rotated_block_triplet(sink, r, c, v);
        }
    };
    EXPECT_TRUE(scatter_element_blocks(elements, dof_map, push).has_value());
    return finish_blocks(sink, partition, true).value();
}

// small_frame with node 5 joined to nodes 2 and 3 by frames (the one from 3 with its end moment released)
// and to node 1 by a truss, so that several elements with unrounded coordinates add up at every node.
// Inclined: node 3 (Uy restrained, krz), node 4 (Ux restrained, ky) and the free node 5 (kx), besides a
// pinned node 1; plain: node 1 fixed, node 4 pinned, a spring kx on node 5.
std::vector<std::pair<const char*, core::Model>> mixed_frames() {
    core::Model base = small_frame();
    base.nodes[5] = node(5, 3.3, 1.7);
    base.members[4] = frame(4, 2, 5);
    base.members[5] = frame(5, 3, 5);
    base.members[5].releases.end_moment = true;
    base.members[6] = frame(6, 5, 1);
    base.members[6].type = core::ElementKind::truss2d;
    core::Model inclined = base;
    inclined.supports[1] = support(true, true, false);
    inclined.supports[3] = inclined_support(false, true, 0.3);
    inclined.supports[3].krz = 7.0;
    inclined.supports[4] = inclined_support(true, false, -1.1);
    inclined.supports[4].ky = 40.0;
    inclined.supports[5] = inclined_support(false, false, 0.7);
    inclined.supports[5].kx = 1.0 / 3.0;
    core::Model plain = base;
    plain.supports[1] = fixed();
    plain.supports[4] = support(true, true, false);
    core::Support spring = support(false, false, false);
    spring.kx = 1.0 / 3.0;
    plain.supports[5] = spring;
    return {{"inclined", inclined}, {"plain", plain}};
}

TEST(AssembleBlocks, EqualsTheCompressedTripletListsBitForBit) {
    for (const auto& [name, model] : mixed_frames()) {
        SCOPED_TRACE(name);
        const std::vector<Element> elements = build_elements(model).value();
        const DofMap dof_map = build_dof_map(elements);
        const Partition partition = build_partition(dof_map, model);
        ASSERT_EQ(partition.rotations.empty(), std::string_view(name) == "plain");
        expect_same_bits(assemble_blocks(elements, dof_map, partition).value(),
                         blocks_from_triplets(elements, dof_map, partition));
    }
}

TEST(ExtendedBlocks, EqualTheCompressedTripletListsBitForBit) {
    for (auto [name, model] : mixed_frames()) {
        SCOPED_TRACE(name);
        // A horizontal frame into node 4 (inclined in one model) with its end axial force released: it uses
        // the Uy of node 4 alone, which the support's rotation pairs with Ux.
        model.nodes[6] = node(6, -1.0, -1.5);
        model.members[7] = frame(7, 6, 4);
        model.members[7].releases.end_axial = true;
        model.members[2].releases.start_moment = true;
        const std::vector<Element> elements = build_elements(model).value();
        const DofMap dof_map = build_dof_map(elements);
        const ExtendedPartition extended =
            extended_partition(elements, dof_map, build_partition(dof_map, model)).value();
        ASSERT_EQ(extended.releases.size(), 3u);
        std::vector<double> forces;
        for (std::size_t e = 0; e < elements.size(); ++e) forces.push_back(e % 2 == 0 ? -3.5 : 1.25 * double(e));

        expect_same_bits(extended_elastic_blocks(extended, elements, dof_map).value(),
                         assemble_extended_blocks(extended, true, [&](auto&& push) {
                             return extended_element_stiffness(extended, elements, dof_map, push);
                         }).value());
        expect_same_bits(extended_geometric_blocks(extended, elements, dof_map, forces).value(),
                         assemble_extended_blocks(extended, false, [&](auto&& push) {
                             return extended_element_geometric_stiffness(extended, elements, dof_map, forces, push);
                         }).value());
    }
}

TEST(RefillBlocks, RefilledBlocksEqualAFreshAssemblyBitForBit) {
    for (const auto& [name, model] : mixed_frames()) {
        SCOPED_TRACE(name);
        const std::vector<Element> elements = build_elements(model).value();
        const DofMap dof_map = build_dof_map(elements);
        const Partition partition = build_partition(dof_map, model);
        BlockLayout layout;
        StiffnessBlocks blocks = assemble_blocks(elements, dof_map, partition, &layout).value();
        ASSERT_EQ(layout.elements.size(), elements.size());

        // Compression and tension of odd sizes in every frame, so the geometric terms change every value.
        const double forces[] = {-0.7, 2.5e3, -1.0 / 3.0, -11.0, 0.1, 5.0};
        const std::vector<Element> issued = set_axial_forces(elements, forces).value();
        const StiffnessBlocks fresh = assemble_blocks(issued, dof_map, partition).value();
        ASSERT_NE(fresh.k_ff.values, blocks.k_ff.values);
        ASSERT_TRUE(refill_blocks(issued, dof_map, partition, layout, blocks));
        expect_same_bits(blocks, fresh);
        expect_same_bits(blocks, blocks_from_triplets(issued, dof_map, partition));
    }
}

TEST(RefillBlocks, ElementsAtOtherEquationsAreRefused) {
    core::Model model = small_frame();
    model.supports[1] = fixed();
    const std::vector<Element> elements = build_elements(model).value();
    const DofMap dof_map = build_dof_map(elements);
    const Partition partition = build_partition(dof_map, model);
    BlockLayout layout;
    StiffnessBlocks blocks = assemble_blocks(elements, dof_map, partition, &layout).value();
    // One element fewer; as many elements, member 2 from node 1 instead of node 2; a released end moment,
    // which drops a position; no layout; blocks of another partition.
    const std::vector<Element> fewer(elements.begin(), elements.end() - 1);
    EXPECT_FALSE(refill_blocks(fewer, dof_map, partition, layout, blocks));
    core::Model moved = model;
    moved.members[2].start_node = 1;
    EXPECT_FALSE(refill_blocks(build_elements(moved).value(), dof_map, partition, layout, blocks));
    core::Model released = model;
    released.members[2].releases.end_moment = true;
    EXPECT_FALSE(refill_blocks(build_elements(released).value(), dof_map, partition, layout, blocks));
    EXPECT_FALSE(refill_blocks(elements, dof_map, partition, BlockLayout{}, blocks));
    core::Model pinned = model;
    pinned.supports[1] = support(true, true, false);
    EXPECT_FALSE(refill_blocks(elements, dof_map, build_partition(dof_map, pinned), layout, blocks));
    // The blocks are untouched by a refusal.
    expect_same_bits(blocks, assemble_blocks(elements, dof_map, partition).value());
}

TEST(ReducedFreeLoads, SubtractsTheCouplingOfPrescribedDisplacements) {
    // Truss bar EA/L = 10 along x, node 1 held, node 2 free: K_fc couples Ux of node 2 with Ux of node 1
    // by −10, so u_c = 0.1 there gives F_f − (−10 · 0.1) = F_f + 1.
    core::Model model = one_member(1.0, 0.0, 10.0, 1.0);
    model.members[1].type = core::ElementKind::truss2d;
    model.supports[1] = support(true, true, false);
    const Assembly s = assemble(model);
    DenseVector f_f(2);
    f_f << 3.0, 4.0;
    DenseVector u_c(2);
    u_c << 0.1, 0.0;
    const DenseVector b = reduced_free_loads(s.blocks, f_f, u_c).value();
    EXPECT_NEAR(b[0], 4.0, 1e-15);
    EXPECT_EQ(b[1], 4.0);
    EXPECT_EQ(reduced_free_loads(s.blocks, DenseVector(3), u_c).error(),
              (FemError{FemError::DimensionMismatch{"free load vector F_f", 2, 3}}));
}

TEST(GlobalSparseStiffness, EqualsTheDenseAssembly) {
    const core::Model model = small_frame();
    const std::vector<Element> elements = build_elements(model).value();
    const DofMap dof_map = build_dof_map(elements);
    const SparseMatrix k = global_sparse_stiffness(elements, dof_map).value();
    EXPECT_TRUE(sparse_to_dense(k).isApprox(assemble_global_stiffness(elements, dof_map).value(), 1e-15));
    std::vector<Triplet> triplets;
    ASSERT_TRUE(scatter_element_triplets(elements, dof_map, triplets).has_value());
    EXPECT_EQ(triplets.size(), 36u + 36u + 16u);
}

}  // namespace
}  // namespace blocks_test
}  // namespace kx::fem
