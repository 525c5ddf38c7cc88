// Tests of building one result from a Solution given by hand.
#include "analysis/case_result.hpp"

#include <gtest/gtest.h>

#include "support/builders.hpp"

namespace kx::analysis {
namespace {

using namespace kx::core::testing;
using core::EntityId;
using fem::Dof;
using fem::DofKind;

// Six dofs meet five values, so pairing stops at the shorter list: the sixth dof, node 4's Ux,
// gets no value and node 4 is left out, hence two nodes and not three.
TEST(DisplacementsByNode, ComponentsByKindUpToTheShorterList) {
    const std::vector<Dof> dofs = {{1, DofKind::Ux}, {1, DofKind::Uy}, {3, DofKind::Ux},
                                   {3, DofKind::Uy}, {3, DofKind::Rz}, {4, DofKind::Ux}};
    const std::vector<double> values = {0.1, 0.2, 0.3, 0.4, 0.5};
    const auto by_node = displacements_by_node(dofs, values);
    ASSERT_EQ(by_node.size(), 2u);
    EXPECT_EQ(by_node.at(1), (NodeDisplacement{0.1, 0.2, std::nullopt}));  // a truss-only node has no rz
    EXPECT_EQ(by_node.at(3), (NodeDisplacement{0.3, 0.4, 0.5}));
}

// Node 2's Uy comes twice, 5 then 7; the later one stands, and kinds never given stay empty.
TEST(ReactionsByNode, LaterReactionOverwrites) {
    fem::Solution solution;
    solution.reactions = {{5.0, 2, DofKind::Uy}, {-1.0, 1, DofKind::Ux}, {7.0, 2, DofKind::Uy}};
    const auto by_node = reactions_by_node(solution);
    EXPECT_EQ(by_node.at(1), (NodeReaction{-1.0, std::nullopt, std::nullopt}));
    EXPECT_EQ(by_node.at(2), (NodeReaction{std::nullopt, 7.0, std::nullopt}));
}

// One frame element on dofs of nodes 1 and 2, along +X, with the same 100 and 8 that the diagram
// test passes to one_member, so that element and model agree.
fem::Element frame_element(EntityId member, double length) {
    fem::FrameElement frame;
    frame.dofs = fem::frame_dofs(1, 2);
    frame.member = member;
    frame.section = *fem::frame_section_new({0.0, 0.0}, {length, 0.0}, 100.0, 8.0);
    return fem::Element{frame};
}

// End forces of a simply supported beam L = 4 with q = −3 (member axes): Fy1 = Fy2 = 6.
TEST(MemberResultsForCase, DiagramsFromEndForcesAndMemberLoads) {
    core::Model model = one_member(4.0, 0.0, 100.0, 8.0);
    fem::Solution solution;
    fem::ElementEndForces record;
    record.end_forces = {0.0, 6.0, 0.0, 0.0, 6.0, 0.0};
    record.section_forces = {0.0, 6.0, 0.0, 0.0, -6.0, 0.0};
    // End rotations −0.5 and +0.5 are the slopes that θ starts and ends at in the worked integral
    // below.
    record.end_displacements = {0.0, 0.0, -0.5, 0.0, 0.0, 0.5};
    record.member = 1;
    solution.end_forces = {record};
    solution.member_loads = {fem::CaseMemberLoad{
        fem::MemberLoadSource{fem::MemberLoadSource::Load{1}},
        fem::FemMemberLoad{fem::FemMemberLoad::Linear{0.0, 4.0, 0.0, 0.0, -3.0, -3.0}}, 1}};
    const std::vector<fem::Element> elements = {frame_element(1, 4.0)};
    const auto members = member_results_for_case(model, elements, solution);
    ASSERT_TRUE(members);
    const MemberDiagrams& d = members->diagrams.at(1);
    // The shear falls from the start's 6 by 3 per metre to 6 − 3·4 = −6 at x = 4.
    EXPECT_DOUBLE_EQ(*d.v.value_at(4.0), -6.0);
    EXPECT_DOUBLE_EQ(*d.m.value_at(2.0), 6.0);  // qL²/8
    EXPECT_EQ(d.length, 4.0);
    // The end triple is (0, −6, 0), the sign of the section forces' last entries rather than the
    // end forces' +6.
    EXPECT_EQ(members->end_forces.at(1).end, (EndForces{0.0, -6.0, 0.0}));
    // M = 6x − 1.5x², θ = −0.5 + (3x² − x³/2)/8, v(2) = ∫₀² θ = −1 + (8 − 2)/8 = −0.25.
    EXPECT_NEAR(*members->shapes.at(1).transverse.value_at(2.0), -0.25, 1e-15);
    EXPECT_EQ(members->shapes.at(1).start, (core::Point{0.0, 0.0}));
}

TEST(MemberResultsForCase, MissingEndForcesOrEndPointsNameTheMember) {
    core::Model model = one_member(4.0, 0.0);
    const std::vector<fem::Element> elements = {frame_element(1, 4.0)};
    const fem::FemError missing{fem::FemError::MissingEntity{{core::EntityKind::member, 1}}};
    // With no end-force record at all, the error names member 1.
    EXPECT_EQ(member_results_for_case(model, elements, fem::Solution{}).error(), missing);
    fem::Solution solution;
    solution.end_forces.resize(1);
    solution.end_forces[0].member = 1;
    // A record for member 1 now exists, but without node 2 the member has no end point, and the
    // error still names the member, not the node.
    model.nodes.erase(2);
    EXPECT_EQ(member_results_for_case(model, elements, solution).error(), missing);
}

}  // namespace
}  // namespace kx::analysis
