// Combined load cases: the case's own fields, gravity and support displacements summed with the factors,
// factored copies of every load in term order, and failures before anything is added.
#include "analysis/combined_case.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

/// One member with load cases 1 and 2 "Live" and no loads; combination 3 "ULS" of the given terms.
core::Model two_cases(std::vector<core::CombinationFactor> terms) {
    // Combinations are kept apart from load cases, so combination 3 does not stop a combined case
    // from taking load case id 3.
    core::Model model = one_member(5.0, 0.0);
    model.load_cases[2] = load_case(2, "Live");
    model.load_combinations[3] = combination(3, "ULS", std::move(terms));
    return model;
}

// Reports a failed call with its formatted model error and yields 0, an id no load case has here,
// so the lookups that follow fail as well.
EntityId combined_or_fail(core::Model& model, EntityId combination_id) {
    const auto id = make_combined_load_case(model, combination_id);
    EXPECT_TRUE(id.has_value()) << core::format_model_error(id.error());
    return id.value_or(0);
}

// Bound on sums of factored products, scaled by each expected value's magnitude.
constexpr double relative = 1e-12;

TEST(CombinedLoadCase, SelfWeightComponentsSumTheirFactoredGravity) {
    // Case 1 is named twice, the second time with factor 0, which must add nothing to the gravity
    // sum.
    core::Model model = two_cases({{1, 1.35}, {2, 1.5}, {1, 0.0}});
    model.load_cases[1].include_self_weight = true;
    model.load_cases[2].include_self_weight = true;
    // Sway imperfections of a component (0.01) and of the combination (0.004) are both set, yet
    // the combined case ends with 0.
    model.load_cases[1].sway_imperfection = 0.01;
    // A component without self weight adds nothing, whatever its own gravity.
    model.load_cases[4] = load_case(4, "Other");
    model.load_cases[4].gravity = core::Gravity{.gx = 3.0, .gy = -20.0};
    model.load_combinations[3].factors.push_back({4, 2.0});
    model.load_combinations[3].sway_imperfection = 0.004;
    // No loads exist, so adding the case is the only change and the revision rises by exactly one.
    const std::uint64_t revision = model.revision;

    const EntityId id = combined_or_fail(model, 3);
    // Load cases 1, 2 and 4 exist, so the new id is 5, one past the largest, not the gap at 3.
    EXPECT_EQ(id, 5u);
    const core::LoadCase& c = model.load_cases.at(id);
    EXPECT_EQ(c.id, 5u);
    EXPECT_EQ(c.name, "ULS (combined)");
    EXPECT_EQ(c.description, "");
    EXPECT_FALSE(c.category.has_value());
    EXPECT_TRUE(c.active);
    // Self weight is on because components with it take part; the empty case below, with none,
    // leaves it off.
    EXPECT_TRUE(c.include_self_weight);
    // Case 4's gx = 3 is skipped along with its gy, since it carries no self weight, so gx stays
    // 0.
    EXPECT_EQ(c.gravity.gx, 0.0);
    // (1.35 + 1.5 + 0)·9.80665
    EXPECT_NEAR(c.gravity.gy, -27.9489525, 27.9489525 * relative);
    EXPECT_TRUE(c.support_displacements.empty());
    EXPECT_EQ(c.sway_imperfection, 0.0);
    EXPECT_EQ(model.revision, revision + 1);
}

TEST(CombinedLoadCase, WithoutLoadsOrSelfWeightTheCaseIsEmpty) {
    // Even the gravity is zero here: with no component including self weight, nothing is summed
    // into it.
    core::Model model = two_cases({{1, 1.0}, {2, 1.0}});
    const EntityId id = combined_or_fail(model, 3);
    const core::LoadCase& c = model.load_cases.at(id);
    EXPECT_FALSE(c.include_self_weight);
    EXPECT_EQ(c.gravity, (core::Gravity{.gx = 0.0, .gy = 0.0}));
    EXPECT_TRUE(model.nodal_loads.empty());
    EXPECT_TRUE(model.member_loads.empty());
}

TEST(CombinedLoadCase, SupportDisplacementsAddUpPerNode) {
    core::Model model = two_cases({{1, 2.0}, {2, -0.5}});
    model.load_cases[1].support_displacements[1] = {.ux = 0.001, .uy = -0.002, .rz = 0.0};
    model.load_cases[2].support_displacements[1] = {.ux = 0.004, .uy = 0.0, .rz = 0.01};
    model.load_cases[2].support_displacements[2] = {.ux = 0.0, .uy = 0.02, .rz = 0.0};
    combined_or_fail(model, 3);
    const auto& shifts = model.load_cases.at(3).support_displacements;
    ASSERT_EQ(shifts.size(), 2u);
    EXPECT_NEAR(shifts.at(1).ux, 0.0, 1e-18);  // 2·0.001 − 0.5·0.004
    // uy = 2·(−0.002) − 0.5·0 = −0.004 and rz = 2·0 − 0.5·0.01 = −0.005.
    EXPECT_NEAR(shifts.at(1).uy, -0.004, 0.004 * relative);
    EXPECT_NEAR(shifts.at(1).rz, -0.005, 0.005 * relative);
    // Node 2 appears only in case 2: uy = −0.5·0.02 = −0.01, a single product, so exact equality
    // holds.
    EXPECT_EQ(shifts.at(2), (core::SupportDisplacement{.ux = 0.0, .uy = -0.01, .rz = 0.0}));
}

TEST(CombinedLoadCase, EveryLoadOfEveryTermIsCopiedWithItsFactor) {
    // Case 2 is inactive and named twice; its loads come once per term, nodal loads before member loads.
    core::Model model = two_cases({{2, 2.0}, {1, 1.5}, {2, -1.0}});
    model.load_cases[2].active = false;
    // Ids 7, 3, 5 are given out of order; within a case the copies follow id order, so load 3 is
    // copied before load 7.
    model.nodal_loads[7] = nodal_load(7, 2, 2, 10.0, -20.0, 4.0);
    model.nodal_loads[3] = nodal_load(3, 2, 1, 0.0, -8.0, 0.0);
    model.nodal_loads[5] = nodal_load(5, 1, 2, 6.0, 0.0, 0.0);
    model.member_loads[2] = member_load(2, 1, 1, LoadCoordSystem::local, core::Uniform{.qx = 0.0, .qy = -1000.0});
    model.member_loads[6] =
        member_load(6, 2, 1, LoadCoordSystem::global, core::Thermal{.delta_t_uniform = 10.0, .delta_t_gradient = -4.0});

    const EntityId id = combined_or_fail(model, 3);
    // Copies start one past each map's largest id: nodal loads at 8 (after 7), member loads at 7
    // (after 6).
    ASSERT_EQ(id, 3u);
    const std::vector<core::NodalLoad> nodal = {
        nodal_load(8, 3, 1, 0.0, -16.0, 0.0),   // case 2 × 2: load 3
        nodal_load(9, 3, 2, 20.0, -40.0, 8.0),  //             load 7
        nodal_load(10, 3, 2, 9.0, 0.0, 0.0),    // case 1 × 1.5: load 5
        nodal_load(11, 3, 1, -0.0, 8.0, -0.0),  // case 2 × −1: load 3
        nodal_load(12, 3, 2, -10.0, 20.0, -4.0),
    };
    // Each expected copy sits in case 3 with the original's node and every component times its
    // term's factor.
    for (const core::NodalLoad& expected : nodal) {
        SCOPED_TRACE(expected.id);
        ASSERT_TRUE(model.nodal_loads.contains(expected.id));
        EXPECT_EQ(model.nodal_loads.at(expected.id), expected);
    }
    EXPECT_EQ(model.nodal_loads.size(), 3u + nodal.size());
    // Member copies keep their coordinate system; thermal load 6 comes twice, ×2 then ×−1, around
    // load 2 ×1.5, following term order.
    const std::vector<core::MemberLoad> member = {
        member_load(7, 3, 1, LoadCoordSystem::global, core::Thermal{.delta_t_uniform = 20.0, .delta_t_gradient = -8.0}),
        member_load(8, 3, 1, LoadCoordSystem::local, core::Uniform{.qx = 0.0, .qy = -1500.0}),
        member_load(9, 3, 1, LoadCoordSystem::global, core::Thermal{.delta_t_uniform = -10.0, .delta_t_gradient = 4.0}),
    };
    for (const core::MemberLoad& expected : member) {
        SCOPED_TRACE(expected.id);
        ASSERT_TRUE(model.member_loads.contains(expected.id));
        EXPECT_EQ(model.member_loads.at(expected.id), expected);
    }
    EXPECT_EQ(model.member_loads.size(), 2u + member.size());
    // One case, five nodal loads, three member loads.
    EXPECT_EQ(model.revision, 9u);
}

TEST(CombinedLoadCase, EveryMemberLoadKindScalesItsValuesAndKeepsItsPositions) {
    struct KindCase {
        const char* name;
        core::MemberLoadKind load;
        core::MemberLoadKind expected;  // × −2.5
    };
    // Each value is multiplied by −2.5, e.g. qy_end 0.4 → −1.0, while start, end and position stay
    // as given.
    const KindCase cases[] = {
        {"uniform", core::Uniform{.qx = 2.0, .qy = -4.0}, core::Uniform{.qx = -5.0, .qy = 10.0}},
        {"partial", core::PartialUniform{.start = 0.5, .end = 1.5, .qx = 2.0, .qy = -4.0},
         core::PartialUniform{.start = 0.5, .end = 1.5, .qx = -5.0, .qy = 10.0}},
        {"linear",
         core::LinearlyVarying{
             .start = 1.0, .end = 3.0, .qx_start = 2.0, .qy_start = -4.0, .qx_end = 8.0, .qy_end = 0.4},
         core::LinearlyVarying{.start = 1.0, .end = 3.0, .qx_start = -5.0, .qy_start = 10.0, .qx_end = -20.0,
                               .qy_end = -1.0}},
        {"force", core::ConcentratedForce{.position = 2.5, .fx = 100.0, .fy = -40.0},
         core::ConcentratedForce{.position = 2.5, .fx = -250.0, .fy = 100.0}},
        {"thermal", core::Thermal{.delta_t_uniform = 12.0, .delta_t_gradient = -2.0},
         core::Thermal{.delta_t_uniform = -30.0, .delta_t_gradient = 5.0}},
        {"moment", core::ConcentratedMoment{.position = 4.0, .mz = 8.0},
         core::ConcentratedMoment{.position = 4.0, .mz = -20.0}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model per kind, so the only copy is member load 2 in the new case, with
        // global_projected kept as its system.
        core::Model model = two_cases({{1, -2.5}});
        model.member_loads[1] = member_load(1, 1, 1, LoadCoordSystem::global_projected, c.load);
        const EntityId id = combined_or_fail(model, 3);
        ASSERT_TRUE(model.member_loads.contains(2));
        EXPECT_EQ(model.member_loads.at(2),
                  member_load(2, id, 1, LoadCoordSystem::global_projected, c.expected));
    }
}

TEST(CombinedLoadCase, TwoCallsGiveConsecutiveIds) {
    core::Model model = two_cases({{1, 1.0}});
    // SLS takes only case 2, which has no loads, so its combined case adds none.
    model.load_combinations[8] = combination(8, "SLS", {{2, 1.0}});
    model.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, -5.0, 0.0);
    // Combination 8 is built first and gets case 3; ids follow the order of calls, not the
    // combinations' own ids.
    EXPECT_EQ(combined_or_fail(model, 8), 3u);
    EXPECT_EQ(combined_or_fail(model, 3), 4u);
    EXPECT_EQ(model.load_cases.at(3).name, "SLS (combined)");
    EXPECT_EQ(model.load_cases.at(4).name, "ULS (combined)");
    // The first combined case's copies are not loads of case 1: only load 1 is copied again.
    EXPECT_EQ(model.nodal_loads.size(), 2u);
    EXPECT_EQ(model.nodal_loads.at(2), nodal_load(2, 4, 2, 0.0, -5.0, 0.0));
}

TEST(CombinedLoadCase, MissingCombinationOrComponentChangesNothing) {
    struct MissingCase {
        const char* name;
        EntityId combination;
        ModelError expected;
    };
    const MissingCase cases[] = {
        {"combination", 9, ModelError{ModelError::NotFound{{EntityKind::load_combination, 9}}}},
        // The missing case is the second term: the first one's loads must not have been added.
        {"component", 3, ModelError{ModelError::NotFound{{EntityKind::load_case, 6}}}},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Term 6 names no load case.
        core::Model model = two_cases({{1, 1.0}, {6, 1.0}});
        model.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, -5.0, 0.0);
        // A full copy, so any partial change, even a revision bump or a first-term load, shows as
        // inequality.
        const core::Model before = model;
        const auto id = make_combined_load_case(model, c.combination);
        ASSERT_FALSE(id.has_value());
        EXPECT_EQ(id.error(), c.expected);
        EXPECT_EQ(model, before);
    }
}

TEST(CombinedLoadCase, FailedAddIsReturnedAsItIs) {
    constexpr EntityId max_id = std::numeric_limits<EntityId>::max();
    core::Model model = two_cases({{1, 1.0}});
    model.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, -5.0, 0.0);
    // This load belongs to case 2, which the combination does not name; it only occupies the
    // largest EntityId.
    model.nodal_loads[max_id] = nodal_load(max_id, 2, 2, 0.0, -5.0, 0.0);
    // Copying load 1 then fails with AlreadyExists on that largest id, and the error comes back
    // unchanged instead of being wrapped.
    const auto id = make_combined_load_case(model, 3);
    ASSERT_FALSE(id.has_value());
    EXPECT_EQ(id.error(), (ModelError{ModelError::AlreadyExists{{EntityKind::nodal_load, max_id}}}));
}

}  // namespace
}  // namespace kx::analysis
