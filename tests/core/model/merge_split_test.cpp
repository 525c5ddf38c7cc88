// Tests of member merge and split: the checks in their order, the carried-over loads, and that every
// failure leaves the model, its revision included, exactly as it was.
#include "core/model/merge_split.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "core/model/store.hpp"
#include "support/builders.hpp"

namespace kx::core {
namespace merge_split_test {
namespace {

constexpr EntityId max_id = std::numeric_limits<EntityId>::max();

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// Node and member fields compared bit for bit, so that a NaN left in place counts as unchanged.
bool same_node(const Node& a, const Node& b) {
    return a.id == b.id && bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && a.label == b.label &&
           a.metadata == b.metadata;
}
bool same_member(const Member& a, const Member& b) {
    Member a_without_bow = a;
    Member b_without_bow = b;
    a_without_bow.bow_imperfection = b_without_bow.bow_imperfection = 0.0;
    return a_without_bow == b_without_bow && bits(a.bow_imperfection) == bits(b.bow_imperfection);
}

void expect_same_model(const Model& actual, const Model& expected) {
    EXPECT_EQ(actual.revision, expected.revision);
    EXPECT_TRUE(std::ranges::equal(actual.nodes, expected.nodes, [](const auto& a, const auto& b) {
        return a.first == b.first && same_node(a.second, b.second);
    }));
    EXPECT_TRUE(std::ranges::equal(actual.members, expected.members, [](const auto& a, const auto& b) {
        return a.first == b.first && same_member(a.second, b.second);
    }));
    EXPECT_EQ(actual.materials, expected.materials);
    EXPECT_EQ(actual.sections, expected.sections);
    EXPECT_EQ(actual.member_profiles, expected.member_profiles);
    EXPECT_EQ(actual.supports, expected.supports);
    EXPECT_EQ(actual.load_cases, expected.load_cases);
    EXPECT_EQ(actual.nodal_loads, expected.nodal_loads);
    EXPECT_EQ(actual.member_loads, expected.member_loads);
    EXPECT_EQ(actual.load_combinations, expected.load_combinations);
    EXPECT_EQ(actual.analysis, expected.analysis);
}

void node(Model& model, EntityId id, double x, double y) {
    ASSERT_TRUE(add_node(model, testing::node(id, x, y)).has_value());
}

void member(Model& model, EntityId id, EntityId start, EntityId end) {
    ASSERT_TRUE(add_member(model, testing::frame(id, start, end)).has_value());
}

void member_load(Model& model, EntityId id, EntityId member_id, MemberLoadKind load,
                 LoadCoordSystem system = LoadCoordSystem::local, EntityId load_case = 1) {
    MemberLoad l;
    l.id = id;
    l.load_case_id = load_case;
    l.member_id = member_id;
    l.coordinate_system = system;
    l.load = load;
    ASSERT_TRUE(add_member_load(model, l).has_value());
}

// Nodes 1 (0, 0), 2 (2, 0), 3 (4, 0); member 1 runs 1→2 and member 2 runs 2→3.
Model two_in_line() {
    Model model;
    node(model, 1, 0, 0);
    node(model, 2, 2, 0);
    node(model, 3, 4, 0);
    member(model, 1, 1, 2);
    member(model, 2, 2, 3);
    return model;
}

// Nodes lie in a line at x = 0, 2 and 4. Member 1 keeps its ID and takes over member 2's far node
// 3. The returned ID is 2, which here is both the removed member and the removed node.
TEST(MergeMembers, JoinsTwoMembersAndRemovesTheNodeBetween) {
    Model model = two_in_line();
    const std::uint64_t revision = model.revision;
    const auto merged = merge_members(model, 1, 2);
    ASSERT_TRUE(merged.has_value()) << format_merge_error(merged.error());
    EXPECT_EQ(*merged, 2u);
    ASSERT_EQ(model.members.size(), 1u);
    EXPECT_EQ(model.members.at(1).start_node, 1u);
    EXPECT_EQ(model.members.at(1).end_node, 3u);
    EXPECT_FALSE(model.nodes.contains(2));
    // Replace member 1, remove member 2, remove node 2.
    EXPECT_EQ(model.revision, revision + 3);
}

// Member 2 runs 3→2, so it has to be turned before joining. Its start release at node 3 becomes
// the merged member's end release, while the merged member keeps member 1's label and start
// release.
TEST(MergeMembers, ReversesTheSecondMemberAndCarriesItsLoadsOver) {
    Model model;
    node(model, 1, 0, 0);
    node(model, 2, 2, 0);
    node(model, 3, 4, 0);
    Member first = testing::frame(1, 1, 2);
    first.releases.start_moment = true;
    first.label = "left";
    ASSERT_TRUE(add_member(model, first).has_value());
    Member second = testing::frame(2, 3, 2);  // runs against member 1
    second.releases.start_axial = true;    // at node 3, the far end
    second.label = "right";
    ASSERT_TRUE(add_member(model, second).has_value());
    member_load(model, 1, 2, Uniform{.qx = 0.0, .qy = -1000.0});
    member_load(model, 2, 2, PartialUniform{.start = 0.5, .end = 1.5, .qx = 0.0, .qy = -300.0});
    const std::uint64_t revision = model.revision;

    ASSERT_TRUE(merge_members(model, 1, 2).has_value());
    const Member& merged = model.members.at(1);
    EXPECT_EQ(merged.start_node, 1u);
    EXPECT_EQ(merged.end_node, 3u);
    EXPECT_EQ(merged.label, std::optional<std::string>("left"));
    EXPECT_EQ(merged.releases, (EndReleases{.start_moment = true, .end_axial = true}));

    // Reversed: local qy −1000 becomes +1000 (and qx 0 stays +0), then a partial load over member 2's stretch.
    const auto& uniform = std::get<PartialUniform>(model.member_loads.at(1).load);
    // Member 2 is 2 m long and begins 2 m along the merged 4 m member, so its full-length uniform
    // load becomes a partial load from 2 to 4 m.
    EXPECT_EQ(uniform, (PartialUniform{.start = 2.0, .end = 4.0, .qx = 0.0, .qy = 1000.0}));
    // The turned qx has to be +0 rather than the −0.0 a plain negation gives, and == alone cannot
    // tell the two apart.
    EXPECT_EQ(bits(uniform.qx), bits(0.0));
    // 0.5 to 1.5 from node 3 is 0.5 to 1.5 from node 2, then 2.5 to 3.5 on the merged member.
    EXPECT_EQ(model.member_loads.at(2).load,
              MemberLoadKind(PartialUniform{.start = 2.5, .end = 3.5, .qx = 0.0, .qy = 300.0}));
    EXPECT_EQ(model.member_loads.at(1).member_id, 1u);
    EXPECT_EQ(model.member_loads.at(2).member_id, 1u);
    // Reverse (member + 2 loads), write back 2 loads, remove member 2, replace member 1, remove node 2.
    EXPECT_EQ(model.revision, revision + 8);
}

// Member 2 is kept and member 1 comes before it. Member 2's loads move forward by member 1's 2 m
// (0.5 → 2.5, and 0–2 → 2–4), member 1's moment stays at 1.5, and the global coordinate system is
// kept.
TEST(MergeMembers, SecondMemberFirstShiftsTheFirstMembersLoads) {
    Model model = two_in_line();
    member_load(model, 1, 2, ConcentratedForce{.position = 0.5, .fx = 0.0, .fy = -10.0}, LoadCoordSystem::global);
    member_load(model, 2, 1, ConcentratedMoment{.position = 1.5, .mz = 7.0});
    member_load(model, 3, 2,
                LinearlyVarying{.start = 0.0, .end = 2.0, .qx_start = 1, .qy_start = 2, .qx_end = 3, .qy_end = 4});
    // Member 2 is the one kept; member 1 comes first along it.
    ASSERT_TRUE(merge_members(model, 2, 1).has_value());
    ASSERT_EQ(model.members.size(), 1u);
    EXPECT_EQ(model.members.at(2).start_node, 1u);
    EXPECT_EQ(model.members.at(2).end_node, 3u);
    EXPECT_EQ(model.member_loads.at(1).load, MemberLoadKind(ConcentratedForce{.position = 2.5, .fx = 0, .fy = -10}));
    EXPECT_EQ(model.member_loads.at(1).coordinate_system, LoadCoordSystem::global);
    EXPECT_EQ(model.member_loads.at(2).load, MemberLoadKind(ConcentratedMoment{.position = 1.5, .mz = 7.0}));
    EXPECT_EQ(model.member_loads.at(3).load,
              MemberLoadKind(
                  LinearlyVarying{.start = 2.0, .end = 4.0, .qx_start = 1, .qy_start = 2, .qx_end = 3, .qy_end = 4}));
    // Every load on either member ends up on the kept member 2.
    for (const auto& [id, load] : model.member_loads) EXPECT_EQ(load.member_id, 2u) << id;
}

// Two full-length uniform loads become one when their value and load case match. The survivor
// keeps the first ID, 5, and stays a full-length Uniform. Changing the value or the load case
// leaves two PartialUniform loads, one over each 2 m stretch.
TEST(MergeMembers, TwinUniformLoadsBecomeOne) {
    struct Case {
        const char* name;
        double second_qy;
        EntityId second_case;
        bool twins;
    };
    const Case cases[] = {
        {"same load, same case", -1000.0, 1, true},
        {"other value", -900.0, 1, false},
        {"other load case", -1000.0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh model, so loads from one case never reach the next.
        Model model = two_in_line();
        member_load(model, 5, 1, Uniform{.qx = 0.0, .qy = -1000.0}, LoadCoordSystem::global);
        member_load(model, 6, 2, Uniform{.qx = 0.0, .qy = c.second_qy}, LoadCoordSystem::global, c.second_case);
        ASSERT_TRUE(merge_members(model, 1, 2).has_value());
        if (c.twins) {
            ASSERT_EQ(model.member_loads.size(), 1u);
            EXPECT_EQ(model.member_loads.at(5).load, MemberLoadKind(Uniform{.qx = 0.0, .qy = -1000.0}));
            EXPECT_EQ(model.member_loads.at(5).member_id, 1u);
        } else {
            ASSERT_EQ(model.member_loads.size(), 2u);
            EXPECT_EQ(model.member_loads.at(5).load,
                      MemberLoadKind(PartialUniform{.start = 0, .end = 2, .qx = 0, .qy = -1000}));
            EXPECT_EQ(model.member_loads.at(6).load,
                      MemberLoadKind(PartialUniform{.start = 2, .end = 4, .qx = 0, .qy = c.second_qy}));
            EXPECT_EQ(model.member_loads.at(6).load_case_id, c.second_case);
        }
    }
}

TEST(MergeMembers, ThermalLoadsNeedATwin) {
    // Twins after the second member is turned: its gradient flips with its local y axis.
    Model model;
    node(model, 1, 0, 0);
    node(model, 2, 2, 0);
    node(model, 3, 4, 0);
    member(model, 1, 1, 2);
    member(model, 2, 3, 2);
    member_load(model, 1, 1, Thermal{.delta_t_uniform = 5, .delta_t_gradient = 10});
    member_load(model, 2, 2, Thermal{.delta_t_uniform = 5, .delta_t_gradient = -10});
    // When member 2 is turned, its gradient of −10 flips to +10 and matches member 1's. Only one
    // thermal load is left, under ID 1.
    ASSERT_TRUE(merge_members(model, 1, 2).has_value());
    ASSERT_EQ(model.member_loads.size(), 1u);
    EXPECT_EQ(model.member_loads.at(1).load, MemberLoadKind(Thermal{.delta_t_uniform = 5, .delta_t_gradient = 10}));

    // A thermal load on only one member, or two loads with unequal gradients, refuses the whole
    // merge.
    struct Case {
        const char* name;
        std::optional<Thermal> on_first;
        std::optional<Thermal> on_second;
    };
    const Case cases[] = {
        {"only on the first", Thermal{5, 10}, std::nullopt},
        {"only on the second", std::nullopt, Thermal{5, 10}},
        {"other gradient", Thermal{5, 10}, Thermal{5, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model failing = two_in_line();
        member_load(failing, 1, 1, Uniform{.qx = 0, .qy = -5});  // its twin search must not leave a trace
        member_load(failing, 2, 2, Uniform{.qx = 0, .qy = -5});
        if (c.on_first) member_load(failing, 3, 1, *c.on_first);
        if (c.on_second) member_load(failing, 4, 2, *c.on_second);
        // The snapshot is taken after every load is added, so the comparison covers only what
        // merge_members did.
        const Model before = failing;
        const auto merged = merge_members(failing, 1, 2);
        ASSERT_FALSE(merged.has_value());
        EXPECT_EQ(format_merge_error(merged.error()), "members 1 and 2 carry different thermal loads");
        expect_same_model(failing, before);
    }
}

// Node 2 would be removed by the merge, so any other use of it refuses: a third member, a support,
// a nodal load, or a support displacement prescribed in a load case.
TEST(MergeMembers, RefusesWhenTheSharedNodeIsUsed) {
    struct Case {
        const char* name;
        void (*add_use)(Model&);
    };
    const Case cases[] = {
        {"third member", [](Model& m) {
             node(m, 4, 2, 3);
             member(m, 3, 2, 4);
         }},
        {"support", [](Model& m) { set_support(m, 2, Support{.uy = true}); }},
        {"nodal load", [](Model& m) { ASSERT_TRUE(add_nodal_load(m, NodalLoad{.id = 1, .load_case_id = 1, .node_id = 2, .fy = -1}).has_value()); }},
        {"prescribed displacement", [](Model& m) {
             LoadCase lc;
             lc.id = 1;
             lc.name = "settlement";
             // The prescribed displacement reaches node 2 only through this map key inside the
             // load case.
             lc.support_displacements[2] = SupportDisplacement{.uy = -0.01};
             ASSERT_TRUE(add_load_case(m, lc).has_value());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = two_in_line();
        c.add_use(model);
        const Model before = model;
        const auto merged = merge_members(model, 1, 2);
        ASSERT_FALSE(merged.has_value());
        EXPECT_EQ(format_merge_error(merged.error()), "node 2 is used by another member, a support or a load");
        expect_same_model(model, before);
    }
}

// Each case changes one property of one member. Kind, material, section, profile and theory share
// one message. Releases at the shared node (member 1's end, member 2's start) have another. Any
// bow, even a NaN one, has a third.
TEST(MergeMembers, RefusesMembersThatDoNotMatch) {
    struct Case {
        const char* name;
        void (*change)(Member& first, Member& second);
        const char* message;
    };
    const Case cases[] = {
        {"material", [](Member&, Member& b) { b.material_id = 2; },
         "members 1 and 2 differ in kind, material, section, profile or beam theory"},
        {"section", [](Member&, Member& b) { b.section_id = 2; },
         "members 1 and 2 differ in kind, material, section, profile or beam theory"},
        {"profile on one only", [](Member& a, Member&) { a.profile_id = 1; },
         "members 1 and 2 differ in kind, material, section, profile or beam theory"},
        {"kind", [](Member&, Member& b) { b.type = ElementKind::truss2d; },
         "members 1 and 2 differ in kind, material, section, profile or beam theory"},
        {"frame theory", [](Member&, Member& b) { b.theory = BeamTheory::timoshenko; },
         "members 1 and 2 differ in kind, material, section, profile or beam theory"},
        {"moment release of the first at the node", [](Member& a, Member&) { a.releases.end_moment = true; },
         "members 1 and 2 are not rigidly connected at node 2"},
        {"shear release of the second at the node", [](Member&, Member& b) { b.releases.start_shear = true; },
         "members 1 and 2 are not rigidly connected at node 2"},
        {"bow on the second", [](Member&, Member& b) { b.bow_imperfection = 0.004; },
         "members 1 and 2 have a bow imperfection"},
        {"NaN bow", [](Member& a, Member&) { a.bow_imperfection = std::numeric_limits<double>::quiet_NaN(); },
         "members 1 and 2 have a bow imperfection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = two_in_line();
        Member a = model.members.at(1);
        Member b = model.members.at(2);
        c.change(a, b);
        // replace_member raises the revision too, so the snapshot is taken only after both
        // replacements.
        ASSERT_TRUE(replace_member(model, a).has_value());
        ASSERT_TRUE(replace_member(model, b).has_value());
        const Model before = model;
        const auto merged = merge_members(model, 1, 2);
        ASSERT_FALSE(merged.has_value());
        EXPECT_EQ(format_merge_error(merged.error()), c.message);
        expect_same_model(model, before);
    }
}

// For truss2d members, moment releases at the shared node and differing theories do not block the
// merge, and a −0.0 bow counts as none. The merged member keeps member 1's start release and
// member 2's end release.
TEST(MergeMembers, TrussesIgnoreReleasesAndTheoryAndNegativeZeroBowIsNone) {
    Model model = two_in_line();
    for (EntityId id : {1, 2}) {
        Member m = model.members.at(id);
        m.type = ElementKind::truss2d;
        m.releases.start_moment = m.releases.end_moment = true;
        if (id == 2) m.theory = BeamTheory::timoshenko;
        m.bow_imperfection = -0.0;
        ASSERT_TRUE(replace_member(model, m).has_value());
    }
    ASSERT_TRUE(merge_members(model, 1, 2).has_value());
    EXPECT_EQ(model.members.at(1).releases, (EndReleases{.start_moment = true, .end_moment = true}));
}

// Node 2 is lifted by y2 and node 3 is moved. Folding back puts node 3 at x = 1, over member 1. A
// lift of 5e-10 m is accepted and 2e-9 m is refused, so the straightness tolerance lies between
// them.
TEST(MergeMembers, RefusesMembersNotOnOneStraightLine) {
    struct Case {
        const char* name;
        double x3, y3, y2;
        bool accepted;
    };
    const Case cases[] = {
        {"right angle", 2, 2, 0, false},
        {"folding back over the first", 1, 0, 0, false},
        {"kink of 5e-10 m is straight", 4, 0, 5e-10, true},
        {"kink of 2e-9 m is not", 4, 0, 2e-9, false},
        {"NaN coordinate", std::numeric_limits<double>::quiet_NaN(), 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        node(model, 1, 0, 0);
        node(model, 2, 2, c.y2);
        node(model, 3, c.x3, c.y3);
        member(model, 1, 1, 2);
        member(model, 2, 2, 3);
        const Model before = model;
        const auto merged = merge_members(model, 1, 2);
        // An accepted merge changes the model, so only its success is checked.
        if (c.accepted) {
            EXPECT_TRUE(merged.has_value());
            continue;
        }
        ASSERT_FALSE(merged.has_value());
        EXPECT_EQ(format_merge_error(merged.error()), "members 1 and 2 are not on one straight line");
        expect_same_model(model, before);
    }
}

// One model and one snapshot serve all cases, so each refused call has to leave the model exactly
// as it was built. Merging a member with itself, and merging two members that join the same two
// nodes, both count as not sharing exactly one node.
TEST(MergeMembers, NeedsTwoExistingMembersWithExactlyOneSharedNode) {
    struct Case {
        const char* name;
        EntityId first, second;
        const char* message;
    };
    Model model = two_in_line();
    node(model, 4, 6, 0);
    node(model, 5, 8, 0);
    member(model, 3, 4, 5);  // shares nothing with member 1
    member(model, 4, 1, 2);  // joins the same two nodes as member 1
    const Case cases[] = {
        {"missing first", 9, 1, "member 9 does not exist"},
        {"missing second", 1, 8, "member 8 does not exist"},
        {"same member", 4, 4, "members 4 and 4 do not share exactly one node"},
        {"disjoint", 1, 3, "members 1 and 3 do not share exactly one node"},
        {"two shared nodes", 1, 4, "members 1 and 4 do not share exactly one node"},
    };
    const Model before = model;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto merged = merge_members(model, c.first, c.second);
        ASSERT_FALSE(merged.has_value());
        EXPECT_EQ(format_merge_error(merged.error()), c.message);
        expect_same_model(model, before);
    }
}

// Member 2's far end is set to node 9, which does not exist; replace_member accepts this here. The
// merge reports it as a wrapped store error, not as a merge-specific one.
TEST(MergeMembers, MissingFarNodeIsAStoreError) {
    Model model = two_in_line();
    Member b = model.members.at(2);
    b.end_node = 9;
    ASSERT_TRUE(replace_member(model, b).has_value());
    const Model before = model;
    const auto merged = merge_members(model, 1, 2);
    ASSERT_FALSE(merged.has_value());
    // The error kind has to be the store-error wrapper, not one of the merge's own alternatives.
    EXPECT_TRUE(std::holds_alternative<MergeError::Model>(merged.error().kind));
    EXPECT_EQ(format_merge_error(merged.error()), "node 9 does not exist");
    expect_same_model(model, before);
}

// shared_node returns the one node two members have in common, at whichever end it sits. It
// returns nullopt when the IDs are equal, when both nodes are shared, when a member starts and
// ends on the same node, or when nothing is shared.
TEST(SharedNode, IsTheOneCommonEndNode) {
    EXPECT_EQ(shared_node(testing::frame(1, 1, 2), testing::frame(2, 2, 3)), std::optional<EntityId>(2));
    EXPECT_EQ(shared_node(testing::frame(1, 1, 2), testing::frame(2, 3, 1)), std::optional<EntityId>(1));
    EXPECT_EQ(shared_node(testing::frame(1, 1, 2), testing::frame(1, 2, 3)), std::nullopt);  // same ID
    EXPECT_EQ(shared_node(testing::frame(1, 1, 2), testing::frame(2, 2, 1)), std::nullopt);  // both nodes
    EXPECT_EQ(shared_node(testing::frame(1, 2, 2), testing::frame(2, 2, 3)), std::nullopt);  // closed first member
    EXPECT_EQ(shared_node(testing::frame(1, 1, 2), testing::frame(2, 3, 4)), std::nullopt);
}

// reverse_member_load(load, length, local) with length 5. A position p becomes 5 − p, and a span
// [s, e] becomes [5 − e, 5 − s], so a partial load from 1 to 3 becomes 2 to 4. In local
// coordinates the force and load components are negated. Starts and positions that fall below 0
// are clamped to 0: a force at 6 goes to −1 and then 0, and NaN goes to 0. An end beyond the
// length is kept, so −1 to 6 becomes 0 to 6.
TEST(ReverseMemberLoad, MirrorsPositionsAndLocalComponents) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        MemberLoadKind load;
        bool local;
        MemberLoadKind expected;
    };
    // LinearlyVarying swaps its start and end intensities along with its positions. Start (1, 2)
    // and end (3, 4) become start (3, 4) and end (1, 2), negated when local. A moment keeps the
    // sign of mz even when local, while a thermal gradient flips in either system.
    const Case cases[] = {
        {"uniform local", Uniform{1, -2}, true, Uniform{-1, 2}},
        {"uniform global", Uniform{1, -2}, false, Uniform{1, -2}},
        {"partial local", PartialUniform{1, 3, 5, 0}, true, PartialUniform{2, 4, -5, 0}},
        {"partial beyond the end keeps its end unclamped", PartialUniform{-1, 6, 1, 1}, false,
         PartialUniform{0, 6, 1, 1}},
        {"linear swaps its ends", LinearlyVarying{0, 1, 1, 2, 3, 4}, true, LinearlyVarying{4, 5, -3, -4, -1, -2}},
        {"linear global", LinearlyVarying{0, 1, 1, 2, 3, 4}, false, LinearlyVarying{4, 5, 3, 4, 1, 2}},
        {"force local", ConcentratedForce{1, 2, -3}, true, ConcentratedForce{4, -2, 3}},
        {"force beyond the end is clamped", ConcentratedForce{6, 2, -3}, false, ConcentratedForce{0, 2, -3}},
        {"force at NaN goes to 0", ConcentratedForce{nan, 2, -3}, false, ConcentratedForce{0, 2, -3}},
        {"thermal gradient flips in global too", Thermal{5, 10}, false, Thermal{5, -10}},
        {"moment keeps its value", ConcentratedMoment{1, 7}, true, ConcentratedMoment{4, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reverse_member_load(c.load, 5.0, c.local), c.expected);
    }
    // A negated zero is +0, whatever its sign before.
    const auto mirrored = std::get<Uniform>(reverse_member_load(Uniform{0.0, -0.0}, 5.0, true));
    EXPECT_EQ(bits(mirrored.qx), bits(0.0));
    EXPECT_EQ(bits(mirrored.qy), bits(0.0));
    // A zero gradient that is flipped also comes out as +0.
    const auto thermal = std::get<Thermal>(reverse_member_load(Thermal{1, 0.0}, 5.0, false));
    EXPECT_EQ(bits(thermal.delta_t_gradient), bits(0.0));
}

// reverse_member swaps the end nodes and the start and end releases, negates the bow, and turns
// only the loads on that member. On the 2 m member, the force at 0.5 m moves to 1.5 m and local fy
// −10 becomes +10. The revision rises by 2: once for the member and once for its one load.
TEST(ReverseMember, TurnsTheMemberWithItsReleasesBowAndLoads) {
    Model model = two_in_line();
    Member m = model.members.at(1);
    m.releases = EndReleases{.start_axial = true, .end_moment = true};
    m.bow_imperfection = 0.002;
    ASSERT_TRUE(replace_member(model, m).has_value());
    member_load(model, 1, 1, ConcentratedForce{0.5, 0, -10});
    member_load(model, 2, 2, ConcentratedForce{0.5, 0, -10});  // on another member: untouched
    const std::uint64_t revision = model.revision;
    ASSERT_TRUE(reverse_member(model, 1).has_value());
    const Member& turned = model.members.at(1);
    EXPECT_EQ(turned.start_node, 2u);
    EXPECT_EQ(turned.end_node, 1u);
    EXPECT_EQ(turned.releases, (EndReleases{.start_moment = true, .end_axial = true}));
    EXPECT_EQ(turned.bow_imperfection, -0.002);
    EXPECT_EQ(model.member_loads.at(1).load, MemberLoadKind(ConcentratedForce{1.5, 0.0, 10}));
    EXPECT_EQ(model.member_loads.at(2).load, MemberLoadKind(ConcentratedForce{0.5, 0, -10}));
    EXPECT_EQ(model.revision, revision + 2);

    const Model before = model;
    // A missing member ID is refused.
    EXPECT_FALSE(reverse_member(model, 7).has_value());
    // An infinite x on node 1 makes the length non-finite. The refusal has to leave the model,
    // revision included, as it was after this edit.
    Node far = model.nodes.at(1);
    far.x = std::numeric_limits<double>::infinity();
    ASSERT_TRUE(replace_node(model, far).has_value());
    const Model with_infinite_node = model;
    const auto reversed = reverse_member(model, 1);
    ASSERT_FALSE(reversed.has_value());
    EXPECT_EQ(format_model_error(reversed.error()), "member 1 has zero or non-finite length");
    expect_same_model(model, with_infinite_node);
}

// A 3 m member from (0, 0) to (3, 0) with ID 4 between nodes 1 and 5, beside another node 2.
Model three_metre_member() {
    Model model;
    node(model, 1, 0, 0);
    node(model, 2, 0, 5);
    node(model, 5, 3, 0);
    Member m = testing::frame(4, 1, 5);
    // Both ends carry releases, and the member also has a bow, a label, a profile and a
    // non-default theory. This lets the split tests see which of these are copied, divided between
    // the ends, or dropped.
    m.releases = EndReleases{.start_moment = true, .end_axial = true, .end_moment = true};
    m.bow_imperfection = 0.003;
    m.label = "beam";
    m.profile_id = 3;
    m.theory = BeamTheory::timoshenko;
    EXPECT_TRUE(add_member(model, m).has_value());
    return model;
}

// Member 6 on node 2 raises the highest member ID, so the new parts take IDs 7 and 8 while the
// first part keeps ID 4. The new nodes take IDs 6 and 7, after node 5. For three parts of the 3 m
// member, the cuts fall at x = 1 and x = 2.
TEST(SplitMember, CutsIntoEqualPartsWithNewNodesAndMembers) {
    Model model = three_metre_member();
    member(model, 6, 2, 1);
    const Member original = model.members.at(4);
    const std::uint64_t revision = model.revision;
    const auto split = split_member(model, 4, 3);
    ASSERT_TRUE(split.has_value()) << format_split_error(split.error());
    EXPECT_EQ(split->new_nodes, (std::vector<EntityId>{6, 7}));
    EXPECT_EQ(split->parts, (std::vector<EntityId>{4, 7, 8}));
    EXPECT_EQ(model.nodes.at(6).x, 1.0);
    EXPECT_EQ(model.nodes.at(6).y, 0.0);
    EXPECT_EQ(model.nodes.at(7).x, 2.0);
    EXPECT_FALSE(model.nodes.at(6).label.has_value());

    // The parts run in order from the old start node, through the new nodes, to the old end node.
    // Each part keeps the original's label, profile, theory and material, but its bow is reset to
    // 0.
    const EntityId chain[] = {1, 6, 7, 5};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Member& part = model.members.at(split->parts[k]);
        EXPECT_EQ(part.start_node, chain[k]);
        EXPECT_EQ(part.end_node, chain[k + 1]);
        EXPECT_EQ(part.bow_imperfection, 0.0);
        EXPECT_EQ(part.label, original.label);
        EXPECT_EQ(part.profile_id, original.profile_id);
        EXPECT_EQ(part.theory, original.theory);
        EXPECT_EQ(part.material_id, original.material_id);
    }
    // The start releases stay on the first part, the end releases go to the last part, and the
    // middle part has none.
    EXPECT_EQ(model.members.at(4).releases, (EndReleases{.start_moment = true}));
    EXPECT_EQ(model.members.at(7).releases, EndReleases{});
    EXPECT_EQ(model.members.at(8).releases, (EndReleases{.end_axial = true, .end_moment = true}));
    // Two nodes added, member 4 replaced, two members added.
    EXPECT_EQ(model.revision, revision + 5);
}

// With two parts, the cut is at the midpoint, 1.5 m. Each part is either the first or the last, so
// each takes the releases of one end.
TEST(SplitMember, TwoPartsKeepStartAndEndReleases) {
    Model model = three_metre_member();
    const auto split = split_member(model, 4, 2);
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(model.members.at(4).releases, (EndReleases{.start_moment = true}));
    EXPECT_EQ(model.members.at(split->parts[1]).releases, (EndReleases{.end_axial = true, .end_moment = true}));
    EXPECT_EQ(model.nodes.at(split->new_nodes[0]).x, 1.5);
}

// The parts cover 0–1, 1–2 and 2–3 m. The highest load ID, 13, sets where new load IDs begin: 14
// and 15 go to load 10's copies, and 16 goes to load 13's second piece.
TEST(SplitMember, CutsTheLoadsOverTheParts) {
    Model model = three_metre_member();
    member_load(model, 10, 4, Uniform{.qx = 0, .qy = -2}, LoadCoordSystem::global, 3);
    member_load(model, 11, 4, ConcentratedForce{.position = 2.5, .fx = 1, .fy = -4});
    member_load(model, 12, 4, PartialUniform{.start = 5, .end = 6, .qx = 0, .qy = -1});  // off the member
    member_load(model, 13, 4, PartialUniform{.start = 0.5, .end = 1.5, .qx = 0, .qy = -1});
    const std::uint64_t revision = model.revision;
    const auto split = split_member(model, 4, 3);
    ASSERT_TRUE(split.has_value());
    // Uniform: the first piece keeps ID 10, two more take the next free IDs 14 and 15.
    EXPECT_EQ(model.member_loads.at(10).member_id, 4u);
    EXPECT_EQ(model.member_loads.at(10).load, MemberLoadKind(Uniform{.qx = 0, .qy = -2}));
    for (EntityId id : {14, 15}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(model.member_loads.contains(id));
        EXPECT_EQ(model.member_loads.at(id).load, MemberLoadKind(Uniform{.qx = 0, .qy = -2}));
        EXPECT_EQ(model.member_loads.at(id).load_case_id, 3u);
        EXPECT_EQ(model.member_loads.at(id).coordinate_system, LoadCoordSystem::global);
    }
    EXPECT_EQ(model.member_loads.at(14).member_id, split->parts[1]);
    EXPECT_EQ(model.member_loads.at(15).member_id, split->parts[2]);
    // The force at 2.5 m moves to part 2 at 0.5 m under its own ID.
    EXPECT_EQ(model.member_loads.at(11).member_id, split->parts[2]);
    EXPECT_NEAR(std::get<ConcentratedForce>(model.member_loads.at(11).load).position, 0.5, 1e-12);
    // A load that falls on no part is removed.
    EXPECT_FALSE(model.member_loads.contains(12));
    // The partial load from 0.5 to 1.5 m: 0.5 to 1 on part 0, 0 to 0.5 on part 1 (new ID 16).
    EXPECT_EQ(model.member_loads.at(13).member_id, 4u);
    EXPECT_EQ(model.member_loads.at(13).load, MemberLoadKind(PartialUniform{.start = 0.5, .end = 1, .qx = 0, .qy = -1}));
    ASSERT_TRUE(model.member_loads.contains(16));
    EXPECT_EQ(model.member_loads.at(16).member_id, split->parts[1]);
    const auto& second_piece = std::get<PartialUniform>(model.member_loads.at(16).load);
    EXPECT_NEAR(second_piece.start, 0.0, 1e-12);
    EXPECT_NEAR(second_piece.end, 0.5, 1e-12);
    // Six loads remain: 10, 14, 15, 11, 13 and 16.
    EXPECT_EQ(model.member_loads.size(), 6u);
    // 2 nodes, 1 replaced and 2 added members, then: 10 replaced + 2 added, 11 replaced, 12 removed,
    // 13 replaced + 1 added.
    EXPECT_EQ(model.revision, revision + 5 + 3 + 1 + 1 + 2);
}

// Load ID 1 stays on the first part. The copies take IDs 2, 3 and 4, one for each later part, in
// order.
TEST(SplitMember, UniformLoadOverFourParts) {
    Model model = three_metre_member();
    member_load(model, 1, 4, Uniform{.qx = 0, .qy = -1000});
    const auto split = split_member(model, 4, 4);
    ASSERT_TRUE(split.has_value());
    ASSERT_EQ(model.member_loads.size(), 4u);
    EXPECT_EQ(model.member_loads.at(1).member_id, 4u);
    for (EntityId id = 2; id <= 4; ++id) EXPECT_EQ(model.member_loads.at(id).member_id, split->parts[id - 1]);
}

// The part count has to be 2 to 100, and it is checked before the member is looked up: member 9
// with 0 parts reports the count. Parts of 3e-10 m, and even of just under 1e-9 m, are refused. A
// zero-length member is reported as parts of 0 m, not as a zero length.
TEST(SplitMember, RefusesAndLeavesTheModelAsItWas) {
    struct Case {
        const char* name;
        void (*prepare)(Model&);
        EntityId member;
        std::uint64_t parts;
        const char* message;
    };
    const Case cases[] = {
        {"one part", [](Model&) {}, 4, 1, "a member can be split into 2 to 100 parts, not 1"},
        {"101 parts", [](Model&) {}, 4, 101, "a member can be split into 2 to 100 parts, not 101"},
        {"part count before the member", [](Model&) {}, 9, 0, "a member can be split into 2 to 100 parts, not 0"},
        {"missing member", [](Model&) {}, 9, 2, "member 9 does not exist"},
        {"missing end node", [](Model& m) { ASSERT_TRUE(remove_node(m, 2).has_value());
                                            // Node 2 was removed above, so the member's new end
                                            // node no longer exists.
                                            Member b = m.members.at(4);
                                            b.end_node = 2;
                                            ASSERT_TRUE(replace_member(m, b).has_value()); },
         4, 2, "node 2 does not exist"},
        {"infinite coordinate", [](Model& m) { Node n = m.nodes.at(5);
                                               n.y = std::numeric_limits<double>::infinity();
                                               ASSERT_TRUE(replace_node(m, n).has_value()); },
         4, 2, "member 4 has zero or non-finite length"},
        {"parts of 3e-10 m", [](Model& m) { Node n = m.nodes.at(5);
                                             n.x = 3e-8;
                                             ASSERT_TRUE(replace_node(m, n).has_value()); },
         4, 100, "member 4 would be split into parts of 0.0000000003 m, too short"},
        // 1e-7 / 100 is 9.999999999999999e-10, not above 1e-9.
        {"parts of 1e-9 m", [](Model& m) { Node n = m.nodes.at(5);
                                           n.x = 1e-7;
                                           ASSERT_TRUE(replace_node(m, n).has_value()); },
         4, 100, "member 4 would be split into parts of 0.0000000009999999999999999 m, too short"},
        {"zero length", [](Model& m) { Node n = m.nodes.at(5);
                                       n.x = 0;
                                       ASSERT_TRUE(replace_node(m, n).has_value()); },
         4, 2, "member 4 would be split into parts of 0 m, too short"},
        {"node at a cut", [](Model& m) { node(m, 9, 2.0, 1e-9); node(m, 8, 2.0, -5e-10); node(m, 7, 1.0, 2e-9); },
         4, 3, "node 8 already lies where member 4 would be split"},
        {"first cut first", [](Model& m) { node(m, 3, 2.0, 0.0); node(m, 9, 1.0, 0.0); },
         4, 3, "node 9 already lies where member 4 would be split"},
        {"no free node ID", [](Model& m) { node(m, max_id, 10, 10); },
         4, 2, "node 18446744073709551615 already exists"},
        {"no free member ID", [](Model& m) { member(m, max_id, 1, 2); },
         4, 3, "member 18446744073709551615 already exists"},
        {"no free member load ID", [](Model& m) {
             member_load(m, max_id, 4, Uniform{.qx = 0, .qy = -1});
         },
         4, 2, "member load 18446744073709551615 already exists"},
    };
    // For three parts the cuts are at x = 1 and x = 2. Node 8, 5e-10 m off the second cut, is in
    // the way. Node 7, 2e-9 m off the first cut, is not reported. When nodes sit on both cuts, the
    // one at the first cut along the member is reported, even though node 3 has the lower ID. An
    // occupied largest node, member or member-load ID leaves the split no new ID to hand out, so
    // it refuses.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh member, so one case's preparation never reaches the next.
        Model model = three_metre_member();
        c.prepare(model);
        const Model before = model;
        const auto split = split_member(model, c.member, c.parts);
        ASSERT_FALSE(split.has_value());
        EXPECT_EQ(format_split_error(split.error()), c.message);
        expect_same_model(model, before);
    }
}

// After the first merge, member 1 runs from node 1 to node 3 and is 4 m long. Splitting it in two
// cuts at 2 m, so the force at 3 m moves to part 1 at 1 m. Merging back shifts the force by the
// first part's 2 m, returning it to 3 m, and removes the cut node.
TEST(MergeAndSplit, SplitThenMergeRestoresTheLoadsPositions) {
    Model model = two_in_line();
    ASSERT_TRUE(merge_members(model, 1, 2).has_value());
    member_load(model, 1, 1, ConcentratedForce{.position = 3.0, .fx = 0, .fy = -1});
    const auto split = split_member(model, 1, 2);
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(model.member_loads.at(1).member_id, split->parts[1]);
    EXPECT_EQ(model.member_loads.at(1).load, MemberLoadKind(ConcentratedForce{.position = 1.0, .fx = 0, .fy = -1}));
    ASSERT_TRUE(merge_members(model, 1, split->parts[1]).has_value());
    EXPECT_EQ(model.member_loads.at(1).load, MemberLoadKind(ConcentratedForce{.position = 3.0, .fx = 0, .fy = -1}));
    EXPECT_EQ(model.members.size(), 1u);
    EXPECT_EQ(model.nodes.size(), 2u);
}

// Each error alternative is formatted on its own, without a model. MergeError::Model and
// SplitError::Model print the wrapped store error unchanged.
TEST(MergeSplitErrors, MessagesWordForWord) {
    const ModelError missing{ModelError::NotFound{EntityRef{EntityKind::member, 4}}};
    EXPECT_EQ(format_merge_error(MergeError{MergeError::Model{missing}}), "member 4 does not exist");
    EXPECT_EQ(format_merge_error(MergeError{MergeError::NoSharedNode{4, 5}}),
              "members 4 and 5 do not share exactly one node");
    EXPECT_EQ(format_merge_error(MergeError{MergeError::SharedNodeInUse{7}}),
              "node 7 is used by another member, a support or a load");
    EXPECT_EQ(format_merge_error(MergeError{MergeError::NotCollinear{4, 5}}),
              "members 4 and 5 are not on one straight line");
    EXPECT_EQ(format_merge_error(MergeError{MergeError::Incompatible{4, 5}}),
              "members 4 and 5 differ in kind, material, section, profile or beam theory");
    EXPECT_EQ(format_merge_error(MergeError{MergeError::NotRigid{4, 5, 7}}),
              "members 4 and 5 are not rigidly connected at node 7");
    EXPECT_EQ(format_merge_error(MergeError{MergeError::BowImperfection{4, 5}}),
              "members 4 and 5 have a bow imperfection");
    EXPECT_EQ(format_merge_error(MergeError{MergeError::ThermalMismatch{4, 5}}),
              "members 4 and 5 carry different thermal loads");
    EXPECT_EQ(format_split_error(SplitError{SplitError::Model{missing}}), "member 4 does not exist");
    EXPECT_EQ(format_split_error(SplitError{SplitError::InvalidPartCount{1}}),
              "a member can be split into 2 to 100 parts, not 1");
    EXPECT_EQ(format_split_error(SplitError{SplitError::PartTooShort{4, 0.0}}),
              "member 4 would be split into parts of 0 m, too short");
    EXPECT_EQ(format_split_error(SplitError{SplitError::NodeInTheWay{4, 9}}),
              "node 9 already lies where member 4 would be split");
}

}  // namespace
}  // namespace merge_split_test
}  // namespace kx::core
