// Partitioned assembly: blocks against the dense stiffness turned by the support rotations, springs,
// fully restrained structures and the reduced free loads.
#include "fem/constraints/blocks.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "../../core/model/builders.hpp"
#include "fem/assembly/global.hpp"
#include "fem/elements/build.hpp"

namespace kx::fem {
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

TEST(AssembleBlocks, BlocksAreTheRotatedStiffnessSplitByThePartition) {
    core::Model model = small_frame();
    model.supports[1] = support(true, true, false);
    core::Support a = support(false, true, false);
    a.angle = 0.3;
    model.supports[3] = a;
    core::Support b = support(true, false, false);
    b.angle = -1.1;
    b.ky = 40.0;
    model.supports[4] = b;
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
}  // namespace kx::fem
