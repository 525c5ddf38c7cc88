// The search for connected groups of members that nothing restrains.
#include "core/validation/connectivity.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "validation_fixtures.hpp"

namespace kx::core {
namespace {

using namespace kx::core::testing;
using Groups = std::vector<std::pair<EntityId, std::size_t>>;

// Reduces each group from free_structures to its first node and node count, keeping the returned
// order, so one EXPECT_EQ checks the groups, their sizes and their order together.
Groups groups_of(const Model& model) {
    Groups groups;
    for (const FreeStructure& g : free_structures(model)) groups.emplace_back(g.first_node, g.node_count);
    return groups;
}

// Each pair becomes a frame member, numbered from 1 in list order. Every node sits at the origin
// because grouping here depends only on which nodes members join. A node named twice is simply
// assigned again. No supports are added, so every group is free until a test adds one.
Model chain(std::initializer_list<std::pair<EntityId, EntityId>> members) {
    Model model;
    EntityId id = 1;
    for (const auto& [a, b] : members) {
        model.nodes[a] = node(a, 0.0, 0.0);
        model.nodes[b] = node(b, 0.0, 0.0);
        model.members[id] = frame(id, a, b);
        ++id;
    }
    return model;
}

TEST(FreeStructures, GroupsInAscendingOrderOfTheirSmallestNode) {
    // Groups {3, 8, 20}, {5, 6}, {1, 30}; node 2 is reached by no member.
    Model model = chain({{20, 8}, {6, 5}, {8, 3}, {30, 1}});
    model.nodes[2] = node(2, 0.0, 0.0);
    // {1, 2} is the two-node group {1, 30}, not node 2. Node 2 forms no group at all. The list
    // runs 1, 3, 5 by smallest node, although the members name 20 and 6 before 1.
    EXPECT_EQ(groups_of(model), (Groups{{1, 2}, {3, 3}, {5, 2}}));
    // A rotation flag alone restrains the group {3, 8, 20}, so that group drops out.
    model.supports[8] = Support{.rz = true};
    model.supports[2] = Support{.ux = true};  // holds nothing that a member reaches
    EXPECT_EQ(groups_of(model), (Groups{{1, 2}, {5, 2}}));
}

TEST(FreeStructures, WhatCountsAsARestraint) {
    struct Case {
        const char* name;
        Support support;
        bool restrained;
    };
    // Only a flag or a finite, strictly positive spring restrains. Even 1e-300 counts, while
    // negative, infinite and NaN stiffnesses leave the group free.
    const Case cases[] = {
        {"flag", {.uy = true}, true},
        {"positive spring", {.krz = 1e-300}, true},
        {"negative spring", {.kx = -5.0}, false},
        {"infinite spring", {.ky = std::numeric_limits<double>::infinity()}, false},
        {"NaN spring", {.kx = std::numeric_limits<double>::quiet_NaN()}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nodes 1 to 3 form one group with its support on end node 3, so "restrained" shows as an
        // empty list.
        Model model = chain({{1, 2}, {2, 3}});
        model.supports[3] = c.support;
        EXPECT_EQ(groups_of(model).empty(), c.restrained);
    }
}

TEST(FreeStructures, MembersWithAMissingNodeJoinNothing) {
    Model model = chain({{1, 2}, {3, 4}});
    // Node 99 does not exist, so node 2 stays joined only to node 1.
    model.members[3] = frame(3, 2, 99);  // contributes nothing
    model.members[4] = frame(4, 4, 4);   // a loop keeps its node in its own group
    // Node 77 does not exist either, so node 3 stays grouped with 4 only.
    model.members[5] = frame(5, 77, 3);
    EXPECT_EQ(groups_of(model), (Groups{{1, 2}, {3, 2}}));
    // Member 6 bridges the two groups into one of exactly four nodes. This shows that nodes 77 and
    // 99 were never counted.
    model.members[6] = frame(6, 2, 3);
    EXPECT_EQ(groups_of(model), (Groups{{1, 4}}));
}

TEST(FreeStructures, LongChainNeedsNoRecursion) {
    Model model;
    const EntityId count = 200'000;
    for (EntityId id = 1; id <= count; ++id) model.nodes[id] = node(id, static_cast<double>(id), 0.0);
    // Each member runs from the higher id back to the lower one, and the whole chain is one group
    // of 200,000 nodes. A traversal that recursed once per node would nest that deep.
    for (EntityId id = 1; id < count; ++id) model.members[id] = frame(id, id + 1, id);
    EXPECT_EQ(groups_of(model), (Groups{{1, count}}));
}

}  // namespace
}  // namespace kx::core
