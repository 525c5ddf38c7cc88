// Model refinement: sub-elements and inner nodes with their IDs, releases carried to the outer ends,
// member loads cut over the sub-elements, members left whole, and failures that leave nothing behind.
#include "analysis/refine.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/builders.hpp"
#include "core/model/store.hpp"

namespace kx::analysis {
namespace {

using core::EntityId;
using core::EntityKind;
using core::LoadCoordSystem;
using core::ModelError;
using namespace kx::core::testing;

// Largest possible ID: an entity stored under it leaves no higher ID for the entities refinement
// must add, which the failure cases rely on.
constexpr EntityId max_id = std::numeric_limits<EntityId>::max();

/// Member 1 from (0, 0) to (4, 0) between nodes 1 and 2; node 7 and truss member 5 (2 → 7) lift the
/// largest IDs above those of the frame.
core::Model frame_with_truss() {
    // Member 1 runs on nodes 1 and 2; node 7 and member 5 then make the next free IDs node 8 and
    // member 6.
    core::Model model = one_member(4.0, 0.0);
    model.nodes[7] = node(7, 4.0, 3.0);
    model.members[5] = truss(5, 2, 7);
    // Starting revision; the tests count one step per store change from here, for example 40 + 7 =
    // 47.
    model.revision = 40;
    return model;
}

// On failure it records a non-fatal failure with the formatted store error and returns a default
// RefinedModel, so the calling test goes on.
RefinedModel refined_or_fail(const core::Model& model, std::uint32_t n) {
    auto refined = refine_model(model, n);
    EXPECT_TRUE(refined.has_value()) << core::format_model_error(refined.error());
    return refined.value_or(RefinedModel{});
}

std::vector<EntityId> ids_of(const std::vector<core::MemberLoad>& loads) {
    std::vector<EntityId> ids;
    for (const core::MemberLoad& load : loads) ids.push_back(load.id);
    return ids;
}

// Loads come in the container's iteration order; the checks below expect that order to be
// ascending by ID.
std::vector<core::MemberLoad> loads_in(const core::Model& model) {
    std::vector<core::MemberLoad> loads;
    for (const auto& [id, load] : model.member_loads) loads.push_back(load);
    return loads;
}

TEST(RefineModel, FrameMemberGainsInnerNodesAndSubElementsAboveTheLargestIds) {
    core::Model model = frame_with_truss();
    core::Member& m = model.members[1];
    // Four of the six releases are set, so each one can be checked to reach only the outer end it
    // belongs to.
    m.releases = core::EndReleases{.start_axial = false, .start_shear = true, .start_moment = true,
                                   .end_axial = true, .end_shear = false, .end_moment = true};
    m.bow_imperfection = 0.01;
    m.label = "Beam";
    m.theory = core::BeamTheory::timoshenko;
    m.profile_id = 3;
    // Kept to show that refine_model reads the given model without changing it.
    const core::Model before = model;

    const RefinedModel refined = refined_or_fail(model, 4);
    EXPECT_EQ(model, before);

    const core::Model& r = refined.model;
    // Nodes 1, 2 and 7 plus three inner nodes 8, 9 and 10, at x = 1, 2 and 3 for four equal parts
    // of length 4.
    ASSERT_EQ(r.nodes.size(), 6u);
    const double expected_x[] = {1.0, 2.0, 3.0};
    for (EntityId id = 8; id <= 10; ++id) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(r.nodes.contains(id));
        const core::Node& inner = r.nodes.at(id);
        EXPECT_EQ(inner.x, expected_x[id - 8]);
        EXPECT_EQ(inner.y, 0.0);
        EXPECT_FALSE(inner.label.has_value());
        EXPECT_TRUE(inner.metadata.empty());
    }

    // The first sub-element keeps the parent's ID 1; the others take the next free member IDs 6, 7
    // and 8 in order along the member.
    EXPECT_EQ(refined.pieces.at(1), (std::vector<EntityId>{1, 6, 7, 8}));
    EXPECT_EQ(refined.pieces.at(5), (std::vector<EntityId>{5}));
    // Node chain from start to end: sub-element k runs from chain[k] to chain[k + 1].
    const EntityId chain[] = {1, 8, 9, 10, 2};
    const EntityId sub_ids[] = {1, 6, 7, 8};
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        // Everything of the parent, bow included, but its own nodes and releases only at the outer ends.
        core::Member expected = m;
        expected.id = sub_ids[k];
        expected.start_node = chain[k];
        expected.end_node = chain[k + 1];
        // Start releases stay on the first sub-element only and end releases on the last only, so
        // the inner joints are continuous.
        expected.releases = core::EndReleases{.start_axial = false, .start_shear = k == 0, .start_moment = k == 0,
                                              .end_axial = k == 3, .end_shear = false, .end_moment = k == 3};
        EXPECT_EQ(r.members.at(sub_ids[k]), expected);
    }
    // The truss member 5 is not split and keeps its nodes.
    EXPECT_EQ(r.members.at(5), model.members.at(5));
    // Three nodes added, the member replaced, three sub-elements added.
    EXPECT_EQ(r.revision, 47u);
}

TEST(RefineModel, InnerNodesLieOnTheChordOfAnInclinedMember) {
    core::Model model = frame_with_truss();
    // With node 2 moved to (3, 1) and n = 3, nodes 8 and 9 lie at one and two thirds of the chord:
    // (1, 1/3) and (2, 2/3).
    model.nodes[2] = node(2, 3.0, 1.0);
    const RefinedModel refined = refined_or_fail(model, 3);
    EXPECT_DOUBLE_EQ(refined.model.nodes.at(8).x, 1.0);
    EXPECT_DOUBLE_EQ(refined.model.nodes.at(8).y, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(refined.model.nodes.at(9).x, 2.0);
    EXPECT_DOUBLE_EQ(refined.model.nodes.at(9).y, 2.0 / 3.0);
}

TEST(RefineModel, OneOrNoSubdivisionLeavesAnEqualCopy) {
    core::Model model = frame_with_truss();
    model.member_loads[3] = member_load(3, 1, 1, LoadCoordSystem::local, core::Uniform{.qx = 0.0, .qy = -1000.0});
    // Zero and one both mean no cut: the model comes back equal, its load and revision included,
    // and each member maps to itself alone.
    for (const std::uint32_t n : {0u, 1u}) {
        SCOPED_TRACE(n);
        const RefinedModel refined = refined_or_fail(model, n);
        EXPECT_EQ(refined.model, model);
        EXPECT_EQ(refined.pieces.size(), 2u);
        EXPECT_EQ(refined.pieces.at(1), (std::vector<EntityId>{1}));
        EXPECT_EQ(refined.pieces.at(5), (std::vector<EntityId>{5}));
    }
}

TEST(RefineModel, AxialBarsStayWholeWithTheirLoads) {
    core::Model model = frame_with_truss();
    // Member 1 becomes a pinned-pinned frame member without bending stiffness: an axial bar.
    model.sections[2] = generic(2, 0.01, 0.0);
    model.members[1].section_id = 2;
    model.members[1].releases = core::EndReleases{.start_axial = false, .start_shear = false, .start_moment = true,
                                                  .end_axial = false, .end_shear = false, .end_moment = true};
    // Load 2 acts on member 1 and load 4 on the truss member 5; neither member is split, so
    // neither load is cut.
    model.member_loads[2] = member_load(2, 1, 1, LoadCoordSystem::local, core::Uniform{.qx = 5.0, .qy = 0.0});
    model.member_loads[4] =
        member_load(4, 1, 5, LoadCoordSystem::local, core::ConcentratedForce{.position = 2.5, .fx = 1.0, .fy = 0.0});
    const RefinedModel refined = refined_or_fail(model, 4);
    EXPECT_EQ(refined.model, model);
    EXPECT_EQ(refined.pieces.at(1), (std::vector<EntityId>{1}));
    EXPECT_EQ(refined.pieces.at(5), (std::vector<EntityId>{5}));
}

TEST(RefineModel, LowerMemberIdTakesTheLowerNewIds) {
    core::Model model = frame_with_truss();
    model.nodes[3] = node(3, 0.0, 2.0);
    model.nodes[4] = node(4, 4.0, 2.0);
    // Member 9 is stored first in the test but has the higher ID.
    model.members[9] = frame(9, 3, 4);
    model.members[2] = frame(2, 1, 3);
    const RefinedModel refined = refined_or_fail(model, 2);
    EXPECT_EQ(refined.pieces.at(1), (std::vector<EntityId>{1, 10}));
    EXPECT_EQ(refined.pieces.at(2), (std::vector<EntityId>{2, 11}));
    EXPECT_EQ(refined.pieces.at(9), (std::vector<EntityId>{9, 12}));
    EXPECT_EQ(refined.model.members.at(10).start_node, 8u);
    EXPECT_EQ(refined.model.members.at(11).start_node, 9u);
    EXPECT_EQ(refined.model.members.at(12).start_node, 10u);
    EXPECT_DOUBLE_EQ(refined.model.nodes.at(9).y, 1.0);   // midpoint of member 2 (x = 0)
    EXPECT_DOUBLE_EQ(refined.model.nodes.at(10).y, 2.0);  // midpoint of member 9
}

// One load on member 1 ((0, 0)–(4, 0), sub-elements 1, 6, 7, 8 of length 1): where its pieces go.
struct PieceCase {
    const char* name;
    core::MemberLoadKind load;
    // Expected pairs are listed in ascending ID order. A partial load over [0.5, 1.5] becomes
    // [0.5, 1] on sub-element 1 and [0, 0.5] on sub-element 6, each in its sub-element's own
    // coordinate. Thermal goes unchanged to all four sub-elements.
    std::vector<std::pair<EntityId, core::MemberLoadKind>> pieces;  // sub-element, piece
};

TEST(RefineModel, LoadPiecesGoToTheSubElementsTheyAct) {
    using core::ConcentratedForce;
    using core::ConcentratedMoment;
    // Sub-element 6 spans [1, 2] and 7 spans [2, 3]. A force at the cut 2.0 goes to 7 at its
    // start, and so does one 5e-10 short of the cut. A force at the end node 4.0 stays on 8 at its
    // end, 1.0, and a moment at 1.25 goes to 6 at 0.25.
    const PieceCase cases[] = {
        {"force_at_cut", ConcentratedForce{.position = 2.0, .fx = 1.0, .fy = -2.0},
         {{7, ConcentratedForce{.position = 0.0, .fx = 1.0, .fy = -2.0}}}},
        {"force_just_before_cut", ConcentratedForce{.position = 2.0 - 5e-10, .fx = 1.0, .fy = -2.0},
         {{7, ConcentratedForce{.position = 0.0, .fx = 1.0, .fy = -2.0}}}},
        {"force_at_end_node", ConcentratedForce{.position = 4.0, .fx = 0.0, .fy = -3.0},
         {{8, ConcentratedForce{.position = 1.0, .fx = 0.0, .fy = -3.0}}}},
        {"moment_inside", ConcentratedMoment{.position = 1.25, .mz = 7.0},
         {{6, ConcentratedMoment{.position = 0.25, .mz = 7.0}}}},
        // Touching sub-elements 1 and 3 only at the cuts: only sub-element 2, as a load over its whole length.
        {"partial_half_to_three_quarters", core::PartialUniform{.start = 2.0, .end = 3.0, .qx = 1.0, .qy = -4.0},
         {{7, core::Uniform{.qx = 1.0, .qy = -4.0}}}},
        {"partial_across_a_cut", core::PartialUniform{.start = 0.5, .end = 1.5, .qx = 0.0, .qy = -4.0},
         {{1, core::PartialUniform{.start = 0.5, .end = 1.0, .qx = 0.0, .qy = -4.0}},
          {6, core::PartialUniform{.start = 0.0, .end = 0.5, .qx = 0.0, .qy = -4.0}}}},
        // q(x) = −x over [1, 3]: −1 … −2 on sub-element 6, −2 … −3 on sub-element 7.
        {"linear_over_two_parts",
         core::LinearlyVarying{
             .start = 1.0, .end = 3.0, .qx_start = 0.0, .qy_start = -1.0, .qx_end = 0.0, .qy_end = -3.0},
         {{6, core::LinearlyVarying{.start = 0.0, .end = 1.0, .qx_start = 0.0, .qy_start = -1.0, .qx_end = 0.0,
                                    .qy_end = -2.0}},
          {7, core::LinearlyVarying{.start = 0.0, .end = 1.0, .qx_start = 0.0, .qy_start = -2.0, .qx_end = 0.0,
                                    .qy_end = -3.0}}}},
        {"thermal_everywhere", core::Thermal{.delta_t_uniform = 20.0, .delta_t_gradient = -5.0},
         {{1, core::Thermal{.delta_t_uniform = 20.0, .delta_t_gradient = -5.0}},
          {6, core::Thermal{.delta_t_uniform = 20.0, .delta_t_gradient = -5.0}},
          {7, core::Thermal{.delta_t_uniform = 20.0, .delta_t_gradient = -5.0}},
          {8, core::Thermal{.delta_t_uniform = 20.0, .delta_t_gradient = -5.0}}}},
    };
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.name);
        core::Model model = frame_with_truss();
        // The parent load refers to load case 4, so that case must exist.
        model.load_cases[4] = load_case(4, "Wind");
        // The global_projected coordinate system must reach every piece unchanged.
        model.member_loads[1] = member_load(1, 4, 1, LoadCoordSystem::global_projected, c.load);
        const RefinedModel refined = refined_or_fail(model, 4);
        const std::vector<core::MemberLoad> loads = loads_in(refined.model);
        ASSERT_EQ(loads.size(), c.pieces.size());
        for (std::size_t i = 0; i < loads.size(); ++i) {
            // The parent is the only member load, so once it is removed the pieces number from 1.
            EXPECT_EQ(loads[i].id, i + 1);
            EXPECT_EQ(loads[i].member_id, c.pieces[i].first);
            EXPECT_EQ(loads[i].load_case_id, 4u);
            EXPECT_EQ(loads[i].coordinate_system, LoadCoordSystem::global_projected);
            EXPECT_EQ(loads[i].load, c.pieces[i].second);
        }
    }
}

TEST(RefineModel, PiecesTakeTheNextFreeLoadIdsInParentOrder) {
    const core::Uniform q{.qx = 0.0, .qy = -1000.0};
    {
        SCOPED_TRACE("a larger load ID exists elsewhere");
        core::Model model = frame_with_truss();
        model.member_loads[1] = member_load(1, 1, 1, LoadCoordSystem::local, q);
        const core::ConcentratedForce near_end{.position = 3.5, .fx = 0.0, .fy = -1.0};
        model.member_loads[2] = member_load(2, 1, 1, LoadCoordSystem::local, near_end);
        model.member_loads[9] = member_load(9, 1, 5, LoadCoordSystem::local, core::Uniform{.qx = 1.0, .qy = 0.0});
        // Load 9 on the truss stays. Loads 1 and 2 on member 1 are replaced by pieces numbered
        // after 9 in parent order: four uniform pieces 10 to 13, then 14 for the force at 3.5,
        // which lands on sub-element 8 at 0.5.
        const RefinedModel refined = refined_or_fail(model, 4);
        EXPECT_EQ(ids_of(loads_in(refined.model)), (std::vector<EntityId>{9, 10, 11, 12, 13, 14}));
        const auto& loads = refined.model.member_loads;
        EXPECT_EQ(loads.at(9), model.member_loads.at(9));
        const EntityId on[] = {1, 6, 7, 8};
        for (EntityId id = 10; id <= 13; ++id) {
            EXPECT_EQ(loads.at(id).member_id, on[id - 10]);
            EXPECT_EQ(loads.at(id).load, core::MemberLoadKind{q});
        }
        EXPECT_EQ(loads.at(14).member_id, 8u);
        EXPECT_EQ(loads.at(14).load,
                  core::MemberLoadKind(core::ConcentratedForce{.position = 0.5, .fx = 0.0, .fy = -1.0}));
        // 3 nodes, 1 replace, 3 adds; two loads removed and five pieces added.
        EXPECT_EQ(refined.model.revision, 40u + 7u + 2u + 5u);
    }
    {
        SCOPED_TRACE("the parent holds the largest load ID");
        core::Model model = frame_with_truss();
        model.member_loads[3] = member_load(3, 1, 5, LoadCoordSystem::local, core::Uniform{.qx = 1.0, .qy = 0.0});
        model.member_loads[5] = member_load(5, 1, 1, LoadCoordSystem::local, q);
        const RefinedModel refined = refined_or_fail(model, 4);
        // After load 5 is removed the largest ID is 3, so the pieces are 4 … 7.
        EXPECT_EQ(ids_of(loads_in(refined.model)), (std::vector<EntityId>{3, 4, 5, 6, 7}));
        // ID 5 is reused: it now names the second piece, on sub-element 6, not the removed parent.
        EXPECT_EQ(refined.model.member_loads.at(5).member_id, 6u);
    }
    {
        SCOPED_TRACE("the parent is the only load");
        core::Model model = frame_with_truss();
        model.member_loads[1] = member_load(1, 1, 1, LoadCoordSystem::local, q);
        const RefinedModel refined = refined_or_fail(model, 4);
        EXPECT_EQ(ids_of(loads_in(refined.model)), (std::vector<EntityId>{1, 2, 3, 4}));
        // The first piece lies on sub-element 1, which keeps the parent's own member ID.
        EXPECT_EQ(refined.model.member_loads.at(1).member_id, 1u);
    }
}

TEST(RefineModel, FailuresReturnTheStoreErrorAndLeaveTheGivenModel) {
    struct FailureCase {
        const char* name;
        // A plain function pointer, which each captureless lambda below converts to.
        void (*change)(core::Model&);
        ModelError expected;
    };
    // A missing end node is reported as not found, and an infinite coordinate as a zero length of
    // member 1. An entity stored under max_id of a kind refinement must add (nodes, members, or
    // member loads once a load on member 1 must be cut) is reported as that ID already existing.
    const FailureCase cases[] = {
        {"missing end node", [](core::Model& m) { m.members[1].end_node = 4; },
         ModelError{ModelError::NotFound{{EntityKind::node, 4}}}},
        {"length not finite", [](core::Model& m) { m.nodes[2].x = std::numeric_limits<double>::infinity(); },
         ModelError{ModelError::ZeroLength{1}}},
        {"node IDs used up", [](core::Model& m) { m.nodes[max_id] = node(max_id, 9.0, 9.0); },
         ModelError{ModelError::AlreadyExists{{EntityKind::node, max_id}}}},
        {"member IDs used up", [](core::Model& m) { m.members[max_id] = truss(max_id, 2, 7); },
         ModelError{ModelError::AlreadyExists{{EntityKind::member, max_id}}}},
        {"member load IDs used up",
         [](core::Model& m) {
             m.member_loads[1] = member_load(1, 1, 1, LoadCoordSystem::local, core::Uniform{.qx = 0.0, .qy = -1.0});
             m.member_loads[max_id] =
                 member_load(max_id, 1, 5, LoadCoordSystem::local, core::Uniform{.qx = 1.0, .qy = 0.0});
         },
         ModelError{ModelError::AlreadyExists{{EntityKind::member_load, max_id}}}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        core::Model model = frame_with_truss();
        c.change(model);
        // Taken after the change, so only refine_model could make the model differ from it.
        const core::Model before = model;
        const auto refined = refine_model(model, 4);
        ASSERT_FALSE(refined.has_value());
        EXPECT_EQ(refined.error(), c.expected) << core::format_model_error(refined.error());
        // A failing refinement must leave no added node, member or load in the given model, and no
        // counted revision.
        EXPECT_EQ(model.revision, before.revision);
        EXPECT_EQ(model.nodes, before.nodes);
        EXPECT_EQ(model.members, before.members);
        EXPECT_EQ(model.member_loads, before.member_loads);
    }
}

}  // namespace
}  // namespace kx::analysis
