// Recovery pieces on hand-made inputs: reactions at inclined supports, residual and load scales.
#include "fem/recovery.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kx::fem {
namespace {

DofMap two_nodes() {
    DofMap map;
    map.dofs = {{1, DofKind::Ux}, {1, DofKind::Uy}, {1, DofKind::Rz}, {2, DofKind::Ux}, {2, DofKind::Uy}};
    return map;
}

TEST(SupportReactions, RotatedPairsTurnBackToGlobalAxes) {
    const DofMap map = two_nodes();
    // 90°: support-axis reactions (Rx, Ry) = (3, 4) become global (−4, 3); Rz of node 1 stays.
    const SupportRotation quarter[] = {{0, 1, 0.0, 1.0}};
    const Reaction in[] = {{4.0, 1, DofKind::Uy}, {3.0, 1, DofKind::Ux}, {7.0, 1, DofKind::Rz}};
    const auto out = support_reactions(map, quarter, in).value();
    const std::vector<Reaction> expected = {{-4.0, 1, DofKind::Ux}, {3.0, 1, DofKind::Uy}, {7.0, 1, DofKind::Rz}};
    EXPECT_EQ(out, expected);

    // Restrained only along the rotated x axis: c·R on Ux and s·R on Uy.
    const double c = std::cos(0.4);
    const double s = std::sin(0.4);
    const SupportRotation tilted[] = {{3, 4, c, s}};
    const Reaction along[] = {{2.0, 2, DofKind::Ux}};
    const auto split = support_reactions(map, tilted, along).value();
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0], (Reaction{c * 2.0, 2, DofKind::Ux}));
    EXPECT_EQ(split[1], (Reaction{s * 2.0, 2, DofKind::Uy}));

    // A pair with neither a restraint nor a spring gives nothing.
    EXPECT_TRUE(support_reactions(map, tilted, {}).value().empty());
}

TEST(MemberEndForces, ReleasedRotationNeedsNoEquation) {
    // A frame from node 1 to node 2 with its end moment released, in a map without Rz of node 2.
    FrameSection section;
    section.length = 2.0;
    section.ea = 4.0;
    section.ei = 8.0;
    section.releases[5] = true;
    const Element element{Element::Frame{frame_dofs(1, 2), 1, section}};
    DenseVector u = DenseVector::Zero(5);
    u[4] = -0.5;  // end Uy
    const MemberLoadDiagrams none = member_load_diagrams(2.0, std::span<const FemMemberLoad>{});
    const auto forces = member_end_forces(element, two_nodes(), u, none);
    ASSERT_TRUE(forces.has_value());
    // Propped member moved at the free end by δ: V = 3EIδ/L³ = 3·8·0.5/8 = 1.5, M1 = 3EIδ/L² = 3.
    EXPECT_NEAR(forces->end_forces[1], 1.5, 1e-12);
    EXPECT_NEAR(forces->end_forces[2], 3.0, 1e-12);
    EXPECT_NEAR(forces->end_forces[5], 0.0, 1e-12);
    // The released end turns by θ2 = 3δ/(2L) = −0.375.
    EXPECT_NEAR(forces->end_displacements[5], -1.5 * 0.5 / 2.0, 1e-12);
    EXPECT_EQ(forces->section_forces[2], -forces->end_forces[2]);
    EXPECT_EQ(forces->member, 1u);

    DofMap missing = two_nodes();
    missing.dofs.pop_back();
    EXPECT_EQ(member_end_forces(element, missing, u, none).error(), (FemError{FemError::DofNotInMap{{2, DofKind::Uy}}}));
}

}  // namespace
}  // namespace kx::fem
