// Unreleased system: release variables, element maps and the extended blocks. The condensation check
// eliminates the release variables by hand (a Schur complement) and compares with the condensed element.
#include "fem/constraints/unreleased.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "fem/element_builders.hpp"
#include "fem/assembly/global.hpp"
#include "fem/constraints/blocks.hpp"
#include "fem/elements/frame.hpp"

namespace kx::fem {
namespace {

using testing::frame_section;

Element frame_element(std::uint64_t member, std::uint64_t start, std::uint64_t end, FrameSection section) {
    return Element{Element::Frame{frame_dofs(start, end), member, section}};
}

/// Every equation of the map free, no springs or rotations.
Partition all_free(const DofMap& dof_map) {
    Partition partition;
    partition.free.resize(dof_map.size());
    std::iota(partition.free.begin(), partition.free.end(), std::size_t{0});
    return partition;
}

/// A chain of horizontal unit frames 1-2, 2-3, ... with the given releases per element.
std::vector<Element> chain(const std::vector<std::array<bool, 6>>& releases) {
    std::vector<Element> elements;
    for (std::size_t e = 0; e < releases.size(); ++e) {
        FrameSection section = frame_section(1.0, 100.0, 1.0);
        section.releases = releases[e];
        elements.push_back(frame_element(e + 1, e + 1, e + 2, section));
    }
    return elements;
}

TEST(UnreleasedSystem, ReleaseListNumbersEveryReleasedDirectionAfterTheDofs) {
    // Element 3 (from 0) releases its start moment and its end shear.
    std::vector<std::array<bool, 6>> releases(4);
    releases[3] = {false, false, true, false, true, false};
    const std::vector<Element> elements = chain(releases);
    const DofMap dof_map = build_dof_map(elements);
    const std::size_t n = dof_map.size();
    const auto extended = extended_partition(elements, dof_map, all_free(dof_map)).value();
    using Release = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(extended.releases, (std::vector<Release>{{3, 2}, {3, 4}}));
    EXPECT_EQ(extended.base, n);
    ASSERT_EQ(extended.partition.free.size(), n + 2);
    EXPECT_EQ(extended.partition.free[n], n);
    EXPECT_EQ(extended.partition.free[n + 1], n + 1);

    const auto map = extended_element_equations(extended, elements[3], 3, dof_map).value();
    const std::vector<std::size_t> equations(map.equation_list().begin(), map.equation_list().end());
    // Start Rz of node 4 is not a column (only the released start would use it); end Rz of node 5 is, and
    // end Uy is not: on a horizontal element only the released shear row w2 would use it.
    const std::vector<std::size_t> expected{*dof_map.index({4, DofKind::Ux}), *dof_map.index({4, DofKind::Uy}),
                                            *dof_map.index({5, DofKind::Ux}), *dof_map.index({5, DofKind::Rz}),
                                            n, n + 1};
    EXPECT_EQ(equations, expected);
    // Released rows take nothing from the nodes and 1 from their own variable.
    for (Eigen::Index column = 0; column < 4; ++column) {
        EXPECT_EQ(map.map(2, column), 0.0);
        EXPECT_EQ(map.map(4, column), 0.0);
    }
    EXPECT_EQ(map.map(2, 4), 1.0);
    EXPECT_EQ(map.map(4, 5), 1.0);
}

TEST(UnreleasedSystem, HorizontalElementWithReleasedStartAxialForceUsesStartUyOnly) {
    std::vector<std::array<bool, 6>> releases{{true, false, false, false, false, false}};
    const std::vector<Element> elements = chain(releases);
    const DofMap dof_map = build_dof_map(elements);
    const auto extended = extended_partition(elements, dof_map, all_free(dof_map)).value();
    const auto map = extended_element_equations(extended, elements[0], 0, dof_map).value();
    const std::vector<std::size_t> equations(map.equation_list().begin(), map.equation_list().end());
    EXPECT_EQ(equations, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));  // start Uy, Rz, end Ux, Uy, Rz, u1
}

/// K_nn − K_nh K_hh⁻¹ K_hn of the dense extended stiffness over the first n equations.
Eigen::MatrixXd eliminate_releases(const Eigen::MatrixXd& k, Eigen::Index n) {
    const Eigen::Index h = k.rows() - n;
    const Eigen::MatrixXd khh = k.bottomRightCorner(h, h);
    return k.topLeftCorner(n, n) - k.topRightCorner(n, h) * khh.ldlt().solve(k.bottomLeftCorner(h, n));
}

TEST(UnreleasedSystem, EliminatingReleaseVariablesGivesTheCondensedStiffness) {
    struct Case {
        const char* name;
        std::array<bool, 6> releases;
        double shear_flexibility;
    };
    const Case cases[] = {{"both_end_moments", {false, false, true, false, false, true}, 0.0},
                          {"start_moment", {false, false, true, false, false, false}, 0.0},
                          {"start_moment_timoshenko", {false, false, true, false, false, false}, 0.3},
                          {"end_shear_and_moment", {false, false, false, false, true, true}, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An inclined element, so that the node columns mix the two translations.
        FrameSection section = frame_section(2.5, 300.0, 7.0, 0.6, 0.8);
        section.shear_flexibility = c.shear_flexibility;
        section.releases = c.releases;
        const std::vector<Element> elements{frame_element(1, 1, 2, section)};
        const DofMap dof_map = build_dof_map(elements);
        const auto extended = extended_partition(elements, dof_map, all_free(dof_map)).value();
        const auto blocks = extended_elastic_blocks(extended, elements, dof_map).value();
        const Eigen::MatrixXd condensed =
            eliminate_releases(sparse_to_dense(blocks.k_ff), static_cast<Eigen::Index>(dof_map.size()));
        const Eigen::MatrixXd expected = sparse_to_dense(global_sparse_stiffness(elements, dof_map).value());
        EXPECT_LE((condensed - expected).norm(), 1e-12 * expected.norm());
    }
}

TEST(UnreleasedSystem, WithoutReleasesTheBlocksAreTheOrdinaryOnes) {
    // A frame and a truss, one inclined support: same entries, same order, so the same matrices.
    const std::vector<Element> elements{
        frame_element(1, 1, 2, frame_section(1.0, 100.0, 1.0)),
        Element{Element::Truss{truss_dofs(2, 3), 2, testing::truss_section(std::sqrt(2.0), 50.0, 0.6, 0.8)}}};
    const DofMap dof_map = build_dof_map(elements);
    Partition partition = all_free(dof_map);
    partition.free = {1, 2, 3, 4, 5, 6, 7};
    partition.constrained = {0};
    partition.springs = {{4, 25.0}};
    partition.rotations = {{3, 4, std::cos(0.4), std::sin(0.4)}};
    const auto extended = extended_partition(elements, dof_map, partition).value();
    EXPECT_EQ(extended.partition, partition);
    const auto ordinary = assemble_blocks(elements, dof_map, partition).value();
    const auto elastic = extended_elastic_blocks(extended, elements, dof_map).value();
    EXPECT_EQ(elastic.k_ff, ordinary.k_ff);
    EXPECT_EQ(elastic.k_fc, ordinary.k_fc);
    EXPECT_EQ(elastic.k_cc, ordinary.k_cc);
}

TEST(UnreleasedSystem, GeometricBlocksCheckTheirForcesAndIgnoreSprings) {
    std::vector<std::array<bool, 6>> releases(2);
    releases[1][5] = true;
    const std::vector<Element> elements = chain(releases);
    const DofMap dof_map = build_dof_map(elements);
    Partition partition = all_free(dof_map);
    partition.springs = {{1, 1e6}};
    const auto extended = extended_partition(elements, dof_map, partition).value();

    const std::vector<double> one{-1.0};
    EXPECT_EQ(format_fem_error(extended_geometric_blocks(extended, elements, dof_map, one).error()),
              "axial force count is 1, expected 2");
    const std::vector<double> nan_force{-1.0, std::nan("")};
    const auto refused = extended_geometric_blocks(extended, elements, dof_map, nan_force);
    ASSERT_FALSE(refused.has_value());
    const auto* element = std::get_if<FemError::Element>(&refused.error().kind);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->member, 2u);

    // Unit compression, unit length: the hinge variable carries the end rotation terms 4NL/30 = −4/30.
    const std::vector<double> forces{-1.0, -1.0};
    const auto g = sparse_to_dense(extended_geometric_blocks(extended, elements, dof_map, forces).value().k_ff);
    const Eigen::Index hinge = static_cast<Eigen::Index>(dof_map.size());
    EXPECT_NEAR(g(hinge, hinge), -4.0 / 30.0, 1e-15);
    EXPECT_NEAR(g(1, 1), -36.0 / 30.0, 1e-14);  // node 1 Uy, no spring in K_g
}

TEST(UnreleasedSystem, EndDisplacementsTakeReleasedValuesFromTheirVariables) {
    // Truss and frame; the frame's end moment is released.
    FrameSection section = frame_section(1.0, 100.0, 1.0, 0.0, 1.0);  // vertical
    section.releases[5] = true;
    const std::vector<Element> elements{
        frame_element(1, 1, 2, section),
        Element{Element::Truss{truss_dofs(2, 3), 2, testing::truss_section(1.0, 50.0)}}};
    const DofMap dof_map = build_dof_map(elements);  // 1 Ux Uy Rz, 2 Ux Uy, 3 Ux Uy
    const auto extended = extended_partition(elements, dof_map, all_free(dof_map)).value();
    DenseVector x(8);
    x << 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.9;  // the last entry is the hinge rotation
    const Vec6 frame = element_end_displacements_extended(extended, elements, dof_map, 0, x).value();
    // Vertical member: u = uy, w = −ux.
    const std::array<double, 6> expected_frame{0.2, -0.1, 0.3, 0.5, -0.4, 0.9};
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(frame[i], expected_frame[static_cast<std::size_t>(i)]);
    const Vec6 truss = element_end_displacements_extended(extended, elements, dof_map, 1, x).value();
    const std::array<double, 6> expected_truss{0.4, 0.5, 0.0, 0.6, 0.7, 0.0};
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(truss[i], expected_truss[static_cast<std::size_t>(i)]);

    EXPECT_EQ(format_fem_error(element_end_displacements_extended(extended, elements, dof_map, 0, DenseVector(7)).error()),
              "extended displacement vector is 7, expected 8");
    EXPECT_EQ(format_fem_error(element_end_displacements_extended(extended, elements, dof_map, 2, x).error()),
              "element index is 2, expected 2");
}

TEST(UnreleasedSystem, RefusesAPartitionOfAnotherSizeAndMissingDofs) {
    const std::vector<Element> elements = chain({{}});
    const DofMap dof_map = build_dof_map(elements);
    Partition partition = all_free(dof_map);
    partition.free.pop_back();
    EXPECT_EQ(format_fem_error(extended_partition(elements, dof_map, partition).error()),
              "partition size is 5, expected 6");
    const auto extended = extended_partition(elements, dof_map, all_free(dof_map)).value();
    const Element stranger = frame_element(9, 7, 8, frame_section(1.0, 1.0, 1.0));
    const auto missing = extended_element_equations(extended, stranger, 0, dof_map);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), (FemError{FemError::DofNotInMap{{7, DofKind::Ux}}}));
}

}  // namespace
}  // namespace kx::fem
