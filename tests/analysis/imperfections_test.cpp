// Imperfections: horizontal companions of the vertical loads for a sway, the tilted gravity, and the
// initial shapes of a bowed member's sub-elements.
#include "analysis/imperfections.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "support/builders.hpp"
#include "analysis/combined_case.hpp"
#include "core/model/member_load_geometry.hpp"
#include "core/model/store.hpp"

namespace kx::analysis {
namespace imperfections_test {
namespace {

using core::EntityId;
using core::EntityKind;
using core::LoadCoordSystem;
using core::ModelError;
using namespace kx::core::testing;

// Tests the imperfection routines. add_sway_loads writes into a refined model horizontal
// companions of −φ times each vertical load of a source case or combination, and tilts that case's
// gravity. bow_initial_shapes samples a sine bow e0·sin(πx/L) at the sub-element ends of each
// bowed frame member. Sway tests copy a small given model as the refined one, run the call, then
// compare the two. Bow tests refine a three-member model into n pieces per member and read six
// values per sub-element. case_1 names load case 1 as the result source that most sway tests use.
constexpr ResultSource case_1{ResultSource::Kind::load_case, 1};

/// Member 1 from (0, 0) to the given end, load case 1 with sway φ and no loads.
core::Model swaying_member(double end_x, double end_y, double phi) {
    // Only case 1 gets the sway value; combinations carry their own, as the combination test
    // shows.
    core::Model model = one_member(end_x, end_y);
    model.load_cases[1].sway_imperfection = phi;
    return model;
}

// Reports the formatted error without stopping the test, so the later expectations still run
// against the refined model.
void add_sway_or_fail(core::Model& refined, const core::Model& given, ResultSource source, EntityId analysed) {
    const auto added = add_sway_loads(refined, given, source, analysed);
    EXPECT_TRUE(added.has_value()) << core::format_model_error(added.error());
}

// Scaled by each expected magnitude, so large and small forces are held to the same number of
// digits.
constexpr double relative = 1e-9;

// The nodal_load arguments are id, case, node, fx, fy, mz, as the checks on load_case_id and
// node_id below show.
TEST(SwayImperfection, VerticalNodalLoadsGetHorizontalCompanions) {
    core::Model given = swaying_member(4.0, 0.0, 0.005);
    given.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, -10000.0, 300.0);
    given.nodal_loads[2] = nodal_load(2, 1, 2, 700.0, 0.0, 0.0);    // no vertical part: no companion
    given.load_cases[2] = load_case(2, "Other");
    given.nodal_loads[4] = nodal_load(4, 2, 1, 0.0, -500.0, 0.0);   // another case
    given.nodal_loads[3] = nodal_load(3, 1, 1, 20.0, 4000.0, 0.0);
    core::Model refined = given;
    add_sway_or_fail(refined, given, case_1, 1);

    // Four given loads plus companions of loads 1 and 3. Load 2 has fy = 0 and load 4 is in case
    // 2. New ids continue after the highest id 4, in the order of the source ids.
    ASSERT_EQ(refined.nodal_loads.size(), 6u);
    const core::NodalLoad& first = refined.nodal_loads.at(5);
    EXPECT_EQ(first.load_case_id, 1u);
    EXPECT_EQ(first.node_id, 2u);
    // The moment 300 of load 1 is not carried over; a companion has only fx.
    EXPECT_NEAR(first.fx, 50.0, 50.0 * relative);  // −0.005·(−10000)
    EXPECT_EQ(first.fy, 0.0);
    EXPECT_EQ(first.mz, 0.0);
    const core::NodalLoad& second = refined.nodal_loads.at(6);
    EXPECT_EQ(second.node_id, 1u);
    EXPECT_NEAR(second.fx, -20.0, 20.0 * relative);  // −0.005·4000
    EXPECT_EQ(second.fy, 0.0);
    // The given model is read only; companions go into the refined copy.
    EXPECT_EQ(given.nodal_loads.size(), 4u);
}

// One member load on member 1 with φ = 0.01: the companion of its kind in global axes.
struct CompanionCase {
    const char* name;
    double end_x, end_y;
    core::MemberLoadKind load;
    LoadCoordSystem system;
    std::optional<core::MemberLoadKind> expected;
};

TEST(SwayImperfection, MemberLoadsGetCompanionsOfTheirVerticalComponent) {
    // x30 = 2√3 ≈ 3.464, so the end is (3.464, 2), the length is 4 and the member lies at 30° to
    // the x axis.
    const double c30 = std::sqrt(3.0) / 2.0;  // member at 30°: end (2√3, 2), length 4
    const double x30 = 4.0 * c30;
    const CompanionCase cases[] = {
        // cos α = 0: the local qy is horizontal, V = 0 and the companion is zero.
        {"vertical member, local uniform", 0.0, 4.0, core::Uniform{.qx = 0.0, .qy = 2000.0}, LoadCoordSystem::local,
         core::Uniform{.qx = 0.0, .qy = 0.0}},
        // V = −1000·|cos 30°|
        {"projected uniform at 30°", x30, 2.0, core::Uniform{.qx = 0.0, .qy = -1000.0},
         LoadCoordSystem::global_projected, core::Uniform{.qx = 8.660254037844386, .qy = 0.0}},
        // V = 100·sin 30° − 1000·cos 30° = 50 − 866.0254038
        {"local partial at 30°", x30, 2.0, core::PartialUniform{.start = 0.5, .end = 2.5, .qx = 100.0, .qy = -1000.0},
         LoadCoordSystem::local, core::PartialUniform{.start = 0.5, .end = 2.5, .qx = 8.160254037844386, .qy = 0.0}},
        {"global linear, each end", x30, 2.0,
         core::LinearlyVarying{.start = 1.0, .end = 3.0, .qx_start = 7.0, .qy_start = -1000.0, .qx_end = 0.0,
                               .qy_end = -3000.0},
         LoadCoordSystem::global,
         core::LinearlyVarying{.start = 1.0, .end = 3.0, .qx_start = 10.0, .qy_start = 0.0, .qx_end = 30.0,
                               .qy_end = 0.0}},
        // V = 400·sin 30° − 1000·cos 30°, the same rule as a local intensity.
        {"local linear at 30°", x30, 2.0,
         core::LinearlyVarying{.start = 0.0, .end = 4.0, .qx_start = 400.0, .qy_start = 0.0, .qx_end = 0.0,
                               .qy_end = -1000.0},
         LoadCoordSystem::local,
         core::LinearlyVarying{.start = 0.0, .end = 4.0, .qx_start = -2.0, .qy_start = 0.0, .qx_end = 8.660254037844386,
                               .qy_end = 0.0}},
        // A projected point force is taken as global: V = fy, not fy·|cos α|.
        {"projected force at 30°", x30, 2.0, core::ConcentratedForce{.position = 1.5, .fx = 40.0, .fy = -5000.0},
         LoadCoordSystem::global_projected, core::ConcentratedForce{.position = 1.5, .fx = 50.0, .fy = 0.0}},
        {"local force at 30°", x30, 2.0, core::ConcentratedForce{.position = 3.0, .fx = 0.0, .fy = -1000.0},
         LoadCoordSystem::local, core::ConcentratedForce{.position = 3.0, .fx = 8.660254037844386, .fy = 0.0}},
        {"thermal", 4.0, 0.0, core::Thermal{.delta_t_uniform = 30.0, .delta_t_gradient = 5.0}, LoadCoordSystem::local,
         std::nullopt},
        {"moment", 4.0, 0.0, core::ConcentratedMoment{.position = 2.0, .mz = 1000.0}, LoadCoordSystem::global,
         std::nullopt},
    };
    // Flattens any load variant into its component values in a fixed order, so expected and actual
    // companions compare value by value.
    const auto values = [](const core::MemberLoadKind& kind) {
        std::vector<double> v;
        for (const core::MemberLoadComponent& c : core::member_load_components(kind)) v.push_back(c.value);
        return v;
    };
    for (const CompanionCase& c : cases) {
        SCOPED_TRACE(c.name);
        core::Model given = swaying_member(c.end_x, c.end_y, 0.01);
        given.member_loads[3] = member_load(3, 1, 1, c.system, c.load);
        core::Model refined = given;
        add_sway_or_fail(refined, given, case_1, 1);
        if (!c.expected) {
            EXPECT_EQ(refined.member_loads, given.member_loads);
            continue;
        }
        // The companion takes the next free id 4. It lies in global axes whatever the source
        // system, and keeps the source's positions. Example for the local partial load: V =
        // 100·0.5 − 1000·0.866 = −816.03, giving qx = 8.16.
        ASSERT_EQ(refined.member_loads.size(), 2u);
        const core::MemberLoad& added = refined.member_loads.at(4);
        EXPECT_EQ(added.load_case_id, 1u);
        EXPECT_EQ(added.member_id, 1u);
        EXPECT_EQ(added.coordinate_system, LoadCoordSystem::global);
        ASSERT_EQ(added.load.index(), c.expected->index());
        const std::vector<double> got = values(added.load);
        const std::vector<double> want = values(*c.expected);
        // The 1e-12 floor is needed because many expected values are exactly zero, where a purely
        // relative tolerance would be zero.
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], std::abs(want[i]) * relative + 1e-12) << "value " << i;
    }
}

// gx = φ·9.80665 = 0.005·9.80665 = 0.04903325. gy stays the same, and description and
// include_self_weight must survive.
TEST(SwayImperfection, GravityOfTheAnalysedCaseTilts) {
    core::Model given = swaying_member(4.0, 0.0, 0.005);
    given.load_cases[1].include_self_weight = true;
    given.load_cases[1].description = "kept";
    core::Model refined = given;
    add_sway_or_fail(refined, given, case_1, 1);
    core::LoadCase expected = given.load_cases.at(1);
    expected.gravity = core::Gravity{.gx = 0.04903325, .gy = -9.80665};
    const core::LoadCase& got = refined.load_cases.at(1);
    EXPECT_NEAR(got.gravity.gx, 0.04903325, 0.04903325 * relative);
    // The rounded gx is copied over, so the equality below checks every other field of the case
    // exactly.
    expected.gravity.gx = got.gravity.gx;
    EXPECT_EQ(got, expected);
}

// With φ = 0 nothing is written: no zero-valued companions and no gravity change, even with
// self-weight on.
TEST(SwayImperfection, ZeroSwayAddsNothing) {
    core::Model given = swaying_member(4.0, 0.0, 0.0);
    given.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, -10000.0, 0.0);
    given.member_loads[1] = member_load(1, 1, 1, LoadCoordSystem::global, core::Uniform{.qx = 0.0, .qy = -5.0});
    given.load_cases[1].include_self_weight = true;
    core::Model refined = given;
    add_sway_or_fail(refined, given, case_1, 1);
    EXPECT_EQ(refined, given);
}

// The sway comes from combination 2 and lands on the combined case built from the refined model.
// The companion is −0.004·(1.5·−1000) = 6.
TEST(SwayImperfection, CombinationSwayActsOnTheFactoredLoadsOfItsCombinedCase) {
    core::Model given = swaying_member(4.0, 0.0, 0.01);
    given.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, -1000.0, 0.0);
    given.load_combinations[2] = combination(2, "ULS", {{1, 1.5}});
    given.load_combinations[2].sway_imperfection = 0.004;
    auto refined = refine_model(given, 2);
    ASSERT_TRUE(refined.has_value());
    const auto combined = make_combined_load_case(refined->model, 2);
    ASSERT_TRUE(combined.has_value());
    add_sway_or_fail(refined->model, given, ResultSource{ResultSource::Kind::load_combination, 2}, *combined);

    // Case 1's own φ = 0.01 plays no part: 0.004·1.5·1000 = 6 on the combined case only.
    const auto& loads = refined->model.nodal_loads;
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads.at(3).load_case_id, *combined);
    EXPECT_NEAR(loads.at(3).fx, 6.0, 6.0 * relative);
    EXPECT_EQ(loads.at(3).fy, 0.0);
}

// Every row must fail and leave the refined model untouched, so all lookups happen before any
// write.
TEST(SwayImperfection, MissingEntitiesFailBeforeAnythingIsAdded) {
    struct MissingCase {
        const char* name;
        ResultSource source;
        EntityId analysed;
        // A captureless lambda that breaks the model before the call; most rows leave it whole.
        void (*change)(core::Model&);
        ModelError expected;
    };
    const MissingCase cases[] = {
        {"source case", {ResultSource::Kind::load_case, 8}, 1, [](core::Model&) {},
         ModelError{ModelError::NotFound{{EntityKind::load_case, 8}}}},
        {"source combination", {ResultSource::Kind::load_combination, 8}, 1, [](core::Model&) {},
         ModelError{ModelError::NotFound{{EntityKind::load_combination, 8}}}},
        {"analysed case", case_1, 6, [](core::Model&) {},
         ModelError{ModelError::NotFound{{EntityKind::load_case, 6}}}},
        {"node of a loaded member", case_1, 1, [](core::Model& m) { m.members[1].end_node = 9; },
         ModelError{ModelError::NotFound{{EntityKind::node, 9}}}},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.name);
        core::Model given = swaying_member(4.0, 0.0, 0.01);
        given.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, -1000.0, 0.0);
        given.member_loads[1] = member_load(1, 1, 1, LoadCoordSystem::global, core::Uniform{.qx = 0.0, .qy = -5.0});
        c.change(given);
        core::Model refined = given;
        const auto added = add_sway_loads(refined, given, c.source, c.analysed);
        ASSERT_FALSE(added.has_value());
        EXPECT_EQ(added.error(), c.expected);
        // Equality with the given model shows that a failed call adds no partial loads.
        EXPECT_EQ(refined, given);
    }
}

/// Member 1 from (0, 0) to (3, 4), L = 5, with bow e0 = 0.01; truss member 2 with a bow and member 3
/// without one.
core::Model bowed_members() {
    // one_member gives node 1 at (0, 0) and node 2 at (3, 4). Member 2 is a truss from node 2 to
    // node 3 at (6, 0); member 3 is a frame from node 1 to node 3 with no bow.
    core::Model model = one_member(3.0, 4.0);
    model.nodes[3] = node(3, 6.0, 0.0);
    model.members[1].bow_imperfection = 0.01;
    model.members[2] = truss(2, 2, 3);
    model.members[2].bow_imperfection = 0.02;
    model.members[3] = frame(3, 1, 3);
    return model;
}

// On any failure it returns an empty map, so the callers' size assertions fail instead of reading
// missing entries.
InitialShapes shapes_or_fail(const core::Model& given, std::uint32_t n) {
    const auto refined = refine_model(given, n);
    EXPECT_TRUE(refined.has_value());
    if (!refined) return {};
    const auto shapes = bow_initial_shapes(given, *refined);
    EXPECT_TRUE(shapes.has_value()) << core::format_model_error(shapes.error());
    return shapes.value_or(InitialShapes{});
}

TEST(BowImperfection, SubElementEndsSampleTheSineAndItsSlope) {
    const core::Model given = bowed_members();
    const InitialShapes shapes = shapes_or_fail(given, 4);
    // Sub-elements of member 1 are 1, 4, 5, 6 (member 3 takes 7, 8, 9); the truss and member 3 get none.
    ASSERT_EQ(shapes.size(), 4u);
    // 0.01·π/5. The quarter point x = L/4 = 1.25 gives sin(π/4), so the offset is e0·sin 45° and
    // the slope is e0·(π/L)·cos 45°.
    const double slope = 0.0062831853071795865;    // e0·π/L
    const double offset_45 = 0.0070710678118654757;  // e0·sin 45°
    const double slope_45 = 0.0044428829381583663;   // e0·(π/L)·cos 45°
    // Indices 0–2 hold the start values and 3–5 the end values; offset and slope sit at 1, 2 and
    // 4, 5.
    const std::array<double, 6> first = shapes.at(1);
    const std::array<double, 6> expected_first = {0.0, 0.0, slope, 0.0, offset_45, slope_45};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(first[i], expected_first[i], 1e-15) << "value " << i;

    // The middle node x = 2.5: offset e0, slope cos(π/2)·e0·π/L, zero to rounding.
    const std::array<double, 6> second = shapes.at(4);
    EXPECT_NEAR(second[4], 0.01, 1e-17);
    EXPECT_LT(std::abs(second[5]), 1e-18);
    const std::array<double, 6> third = shapes.at(5);
    // Adjacent sub-elements share a node, so the end of one equals the start of the next exactly.
    EXPECT_EQ(third[1], second[4]);
    EXPECT_EQ(third[2], second[5]);
    EXPECT_NEAR(third[4], offset_45, 1e-15);
    // Past midspan cos(πx/L) is negative, so at x = 3.75 the slope is −e0·(π/L)·cos 45°.
    EXPECT_NEAR(third[5], -slope_45, 1e-15);

    const std::array<double, 6> last = shapes.at(6);
    EXPECT_EQ(last[0], 0.0);
    EXPECT_EQ(last[3], 0.0);
    // At x = L, e0·sin π is about 1.2e-18 in floating point rather than exactly zero.
    EXPECT_LT(std::abs(last[4]), 1e-17);
    EXPECT_NEAR(last[5], -slope, 1e-15);
}

TEST(BowImperfection, OneElementPerMemberSpansTheWholeSine) {
    // With one piece the sub-element ends are the member ends, x = 0 and x = L.
    const InitialShapes shapes = shapes_or_fail(bowed_members(), 1);
    ASSERT_EQ(shapes.size(), 1u);
    const std::array<double, 6> whole = shapes.at(1);
    const double slope = 0.0062831853071795865;
    EXPECT_EQ(whole[0], 0.0);
    EXPECT_EQ(whole[1], 0.0);
    EXPECT_NEAR(whole[2], slope, 1e-15);
    EXPECT_EQ(whole[3], 0.0);
    EXPECT_LT(std::abs(whole[4]), 1e-17);  // e0·sin π
    EXPECT_NEAR(whole[5], -slope, 1e-15);
}

// The refined model stays valid in both blocks, so each error comes from the one part that is
// broken.
TEST(BowImperfection, FailsForAMemberWithoutPiecesOrLength) {
    const core::Model given = bowed_members();
    auto refined = refine_model(given, 2);
    ASSERT_TRUE(refined.has_value());
    {
        SCOPED_TRACE("no pieces");
        RefinedModel without = *refined;
        without.pieces.erase(1);
        const auto shapes = bow_initial_shapes(given, without);
        ASSERT_FALSE(shapes.has_value());
        EXPECT_EQ(shapes.error(), (ModelError{ModelError::NotFound{{EntityKind::member, 1}}}));
    }
    {
        SCOPED_TRACE("missing node");
        core::Model broken = given;
        // Node 12 does not exist, so the given model's lookup of the start node fails.
        broken.members[1].start_node = 12;
        const auto shapes = bow_initial_shapes(broken, *refined);
        ASSERT_FALSE(shapes.has_value());
        EXPECT_EQ(shapes.error(), (ModelError{ModelError::NotFound{{EntityKind::node, 12}}}));
    }
}

}  // namespace
}  // namespace imperfections_test
}  // namespace kx::analysis
