// Tests of the equilibrium check's load sums, reference point, scaling and pass test, against resultants
// worked out by hand.
#include "analysis/equilibrium.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../core/model/builders.hpp"

namespace kx::analysis {
namespace {

using namespace kx::core::testing;
using core::EntityId;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

EquilibriumSums sums_of(const core::Model& model, std::vector<LoadCaseFactor> cases, core::Point reference) {
    return applied_load_sums(model, cases, reference);
}

TEST(EquilibriumLoadSums, MemberLoadResultantsMatchHandCalculation) {
    const double root_half = std::sqrt(0.5);
    struct Case {
        const char* name;
        double dx, dy;
        core::LoadCoordSystem system;
        core::MemberLoadKind load;
        double factor;
        double fx, fy, mz, magnitude;  // about the reference (0, 0), the member start
    };
    using S = core::LoadCoordSystem;
    const Case cases[] = {
        // 45° member of length 2: the projected qy acts per metre of the horizontal projection, √2.
        {"projected uniform at 45°", 2.0 * root_half, 2.0 * root_half, S::global_projected, core::Uniform{0.0, -3.0},
         1.0, 0.0, -3.0 * 2.0 * root_half, -3.0 * 2.0 * root_half * root_half, 3.0 * 2.0 * root_half},
        // Horizontal member L = 6, q = −10 N/m: R = −60 at x = 3.
        {"global uniform", 6.0, 0.0, S::global, core::Uniform{0.0, -10.0}, 1.0, 0.0, -60.0, -180.0, 60.0},
        // Local qy = −10 on a vertical member L = 4 points along +X: R = (40, 0) at height 2.
        {"local uniform on a vertical member", 0.0, 4.0, S::local, core::Uniform{0.0, -10.0}, 1.0, 40.0, 0.0, -80.0,
         40.0},
        // Partial [1, 3] of q = −5 on L = 6 with factor 2: R = −20 at x = 2.
        {"partial uniform with factor", 6.0, 0.0, S::global, core::PartialUniform{1.0, 3.0, 0.0, -5.0}, 2.0, 0.0,
         -20.0, -40.0, 20.0},
        // Triangle 0 → −6 over [0, 2]: R = −6 at x = 4/3.
        {"linearly varying", 2.0, 0.0, S::local, core::LinearlyVarying{0.0, 2.0, 0.0, 0.0, 0.0, -6.0}, 1.0, 0.0,
         -6.0, -8.0, 6.0},
        // Local (0, −10) at 1.5 on a vertical member: global (10, 0) at height 1.5.
        {"local point force", 0.0, 3.0, S::local, core::ConcentratedForce{1.5, 0.0, -10.0}, 1.0, 10.0, 0.0, -15.0,
         10.0},
        // A projected point force is taken as global, unscaled.
        {"projected point force", 2.0 * root_half, 2.0 * root_half, S::global_projected,
         core::ConcentratedForce{2.0, 0.0, -4.0}, 1.0, 0.0, -4.0, -4.0 * 2.0 * root_half, 4.0},
        {"thermal adds nothing", 5.0, 0.0, S::local, core::Thermal{30.0, 10.0}, 1.0, 0.0, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::Model model = one_member(c.dx, c.dy);
        model.member_loads[1] = member_load(1, 1, 1, c.system, c.load);
        const EquilibriumSums sums = sums_of(model, {{1, c.factor}}, {0.0, 0.0});
        EXPECT_NEAR(sums.force_x, c.fx, 1e-12);
        EXPECT_NEAR(sums.force_y, c.fy, 1e-12);
        EXPECT_NEAR(sums.moment_z, c.mz, 1e-12);
        EXPECT_NEAR(sums.force_magnitude, c.magnitude, 1e-12);
        EXPECT_EQ(sums.moment_magnitude, 0.0);
    }
}

TEST(EquilibriumLoadSums, ConcentratedMomentCountsWhereverItSits) {
    for (const double position : {0.0, 1.3, 4.0}) {
        SCOPED_TRACE(position);
        core::Model model = one_member(4.0, 3.0);
        model.member_loads[1] = member_load(1, 1, 1, core::LoadCoordSystem::global, core::ConcentratedMoment{position, 7.0});
        const EquilibriumSums sums = sums_of(model, {{1, 1.5}}, {10.0, -20.0});
        EXPECT_EQ(sums.force_x, 0.0);
        EXPECT_EQ(sums.force_y, 0.0);
        EXPECT_DOUBLE_EQ(sums.moment_z, 1.5 * 7.0);
        EXPECT_DOUBLE_EQ(sums.moment_magnitude, 1.5 * 7.0);
    }
}

TEST(EquilibriumLoadSums, NodalLoadsAboutTheReference) {
    core::Model model = one_member(4.0, 0.0);
    model.nodal_loads[1] = nodal_load(1, 1, 2, 3.0, -10.0, 5.0);
    // About (2, 1): node 2 at (4, 0): Mz = (4 − 2)·(−10) − (0 − 1)·3 + 5 = −12.
    const EquilibriumSums sums = sums_of(model, {{1, 1.0}}, {2.0, 1.0});
    EXPECT_DOUBLE_EQ(sums.force_x, 3.0);
    EXPECT_DOUBLE_EQ(sums.force_y, -10.0);
    EXPECT_DOUBLE_EQ(sums.moment_z, -12.0);
    EXPECT_DOUBLE_EQ(sums.force_magnitude, 13.0);
    EXPECT_DOUBLE_EQ(sums.moment_magnitude, 5.0);
}

TEST(EquilibriumLoadSums, CombinationSumsEachCaseWithItsFactor) {
    core::Model model = one_member(6.0, 0.0);
    model.load_cases[2] = load_case(2, "Live");
    model.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, -10.0, 0.0);
    model.member_loads[1] = member_load(1, 2, 1, core::LoadCoordSystem::global, core::Uniform{0.0, -2.0});
    const EquilibriumSums sums = sums_of(model, {{1, 1.35}, {2, 1.5}}, {0.0, 0.0});
    // 1.35·(−10) at x = 6 and 1.5·(−12) at x = 3.
    EXPECT_DOUBLE_EQ(sums.force_y, -13.5 - 18.0);
    EXPECT_DOUBLE_EQ(sums.moment_z, -13.5 * 6.0 - 18.0 * 3.0);
    EXPECT_DOUBLE_EQ(sums.force_magnitude, 13.5 + 18.0);
}

TEST(EquilibriumLoadSums, SelfWeightIsMassPerLengthTimesGravity) {
    core::Model model = one_member(4.0, 0.0, 0.01, 1.0);
    model.materials[1] = unit_material(1, 7850.0);
    model.load_cases[1].include_self_weight = true;
    const EquilibriumSums sums = sums_of(model, {{1, 2.0}}, {0.0, 0.0});
    const double weight = 2.0 * 7850.0 * 0.01 * 9.80665 * 4.0;  // N, factor 2
    EXPECT_NEAR(sums.force_y, -weight, 1e-9 * weight);
    EXPECT_NEAR(sums.moment_z, -weight * 2.0, 1e-9 * weight);
    EXPECT_EQ(sums.force_x, 0.0);
}

TEST(EquilibriumLoadSums, MissingLoadCaseOrMemberMakesTheSumsNaN) {
    core::Model model = one_member(4.0, 0.0);
    EXPECT_TRUE(std::isnan(sums_of(model, {{9, 1.0}}, {0.0, 0.0}).force_y));
    model.member_loads[1] = member_load(1, 1, 7, core::LoadCoordSystem::global, core::Uniform{0.0, -1.0});
    const EquilibriumSums sums = sums_of(model, {{1, 1.0}}, {0.0, 0.0});
    EXPECT_TRUE(std::isnan(sums.force_y));
    EXPECT_TRUE(std::isnan(sums.moment_z));
}

TEST(BoundingBoxOfNodes, SkipsMissingNodesAndRefusesNonFiniteOnes) {
    core::Model model;
    model.nodes[1] = node(1, 0.0, 0.0);
    model.nodes[2] = node(2, 4.0, -1.0);
    model.nodes[3] = node(3, nan, 0.0);
    const std::vector<EntityId> two = {2, 9, 1};
    EXPECT_EQ(bounding_box_of_nodes(two, model), (core::NodeBounds{0.0, -1.0, 4.0, 0.0}));
    EXPECT_FALSE(bounding_box_of_nodes(std::vector<EntityId>{}, model));
    EXPECT_FALSE(bounding_box_of_nodes(std::vector<EntityId>{9}, model));
    EXPECT_FALSE(bounding_box_of_nodes(std::vector<EntityId>{1, 3}, model));
}

TEST(EquilibriumFrame, ReferenceFromTheListedNodesElseAllNodes) {
    core::Model model;
    model.nodes[1] = node(1, 0.0, 0.0);
    model.nodes[2] = node(2, 0.0, 6.0);
    model.nodes[3] = node(3, 100.0, 100.0);  // reached by no element: not in the list
    const EquilibriumFrame vertical = equilibrium_frame(std::vector<EntityId>{1, 1, 2}, model);
    EXPECT_EQ(vertical.reference, (core::Point{0.0, 3.0}));
    EXPECT_EQ(vertical.extent, 6.0);
    const EquilibriumFrame all = equilibrium_frame(std::vector<EntityId>{}, model);
    EXPECT_EQ(all.reference, (core::Point{50.0, 50.0}));
    EXPECT_EQ(all.extent, 100.0);
    const EquilibriumFrame none = equilibrium_frame(std::vector<EntityId>{}, core::Model{});
    EXPECT_EQ(none.reference, (core::Point{0.0, 0.0}));
    EXPECT_EQ(none.extent, 0.0);
}

TEST(EquilibriumReport, ScalesTheOutOfBalanceByTheMagnitudesInvolved) {
    EquilibriumSums sums{3.0, 4.0, 10.0, 100.0, 20.0};
    // L = 2: F* = max(100, 50) = 100, M* = max(20, 40) = 40; force scale 100 + 40/2 = 120,
    // moment scale 2·100 + 40 = 240.
    const EquilibriumReport report = equilibrium_report(sums, {{1.0, 2.0}, 2.0}, 50.0, 40.0, 1e-15);
    EXPECT_EQ(report.moment_reference, (core::Point{1.0, 2.0}));
    EXPECT_DOUBLE_EQ(report.relative_force, 5.0 / 120.0);
    EXPECT_DOUBLE_EQ(report.relative_moment, 10.0 / 240.0);
    EXPECT_EQ(report.moment_scale, 240.0);
    EXPECT_EQ(report.algebraic_relative, 1e-15);
    EXPECT_EQ(report.second_order_moment, 0.0);
    EXPECT_EQ(report.tolerance, 1e-8);

    // L = 0: the scales are F* and M* alone; a NaN magnitude gives way to the kernel's scale.
    sums.force_magnitude = nan;
    const EquilibriumReport flat = equilibrium_report(sums, {{0.0, 0.0}, 0.0}, 50.0, 40.0, 0.0);
    EXPECT_DOUBLE_EQ(flat.relative_force, 5.0 / 50.0);
    EXPECT_DOUBLE_EQ(flat.relative_moment, 10.0 / 40.0);

    // Nothing at all: zero relative values, which pass.
    const EquilibriumReport empty = equilibrium_report(EquilibriumSums{}, {{0.0, 0.0}, 3.0}, 0.0, 0.0, 0.0);
    EXPECT_EQ(empty.relative_force, 0.0);
    EXPECT_EQ(empty.relative_moment, 0.0);
    EXPECT_TRUE(equilibrium_passed(empty));
}

TEST(EquilibriumPassed, EachRelativeValueMustBeFiniteAndWithinTolerance) {
    EquilibriumReport at_tolerance;
    at_tolerance.relative_force = 1e-8;
    at_tolerance.relative_moment = 1e-8;
    at_tolerance.algebraic_relative = 1e-8;
    EXPECT_TRUE(equilibrium_passed(at_tolerance));
    struct Case {
        const char* name;
        double EquilibriumReport::*field;
        double value;
    };
    const Case failing[] = {
        {"force above", &EquilibriumReport::relative_force, 1.1e-8},
        {"moment NaN", &EquilibriumReport::relative_moment, nan},
        {"algebraic infinite", &EquilibriumReport::algebraic_relative, std::numeric_limits<double>::infinity()},
        {"tolerance NaN", &EquilibriumReport::tolerance, nan},
    };
    for (const Case& c : failing) {
        SCOPED_TRACE(c.name);
        EquilibriumReport report = at_tolerance;
        report.*c.field = c.value;
        EXPECT_FALSE(equilibrium_passed(report));
    }
}

}  // namespace
}  // namespace kx::analysis
