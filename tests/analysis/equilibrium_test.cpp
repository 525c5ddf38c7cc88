// Tests of the equilibrium check's load sums, reference point, scaling and pass test, against resultants
// worked out by hand.
#include "analysis/equilibrium.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "analysis/first_order.hpp"
#include "analysis/refine.hpp"
#include "fem/problem.hpp"
#include "support/builders.hpp"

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

/// Member 1 of `one_member` along +X, L = 5, in steel with the given section, carrying one temperature load.
core::Model heated_member(core::Section section, core::Thermal thermal) {
    core::Model model = one_member(5.0, 0.0);
    model.materials[1] = steel();
    model.materials[2] = material(2, 70e9, 0.33, 2700.0, 2.3e-5);
    model.sections[1] = std::move(section);
    model.member_loads[1] = member_load(1, 1, 1, core::LoadCoordSystem::local, thermal);
    return model;
}

core::SectionPart plate(double offset_y, std::optional<EntityId> material_id) {
    core::SectionPart part;
    part.shape = core::Rectangular{0.1, 0.1};
    part.offset_y = offset_y;
    part.material_id = material_id;
    return part;
}

// A temperature load has no resultant; its magnitudes are the fixed-end forces it would cause on the
// member held at both ends, |w·EA·εT| and |w·EI·κT|.
TEST(EquilibriumLoadSums, TemperatureCountsItsFixedEndForcesAsMagnitudes) {
    struct Case {
        const char* name;
        core::Model model;
        double factor;
        double force_magnitude, moment_magnitude;
    };
    core::Model truss_bar = heated_member(core::testing::rectangle(), core::Thermal{20.0, 0.0});
    truss_bar.members[1].type = core::ElementKind::truss2d;
    // Two 0.1 × 0.1 plates, steel below the axis and E = 70 GPa, α = 2.3e-5 above: EA = 2.8e9,
    // z̄ = (2.1e9·(−0.05) + 0.7e9·0.05)/2.8e9 = −0.025. A uniform change ΔT stretches the section by
    // Σ EᵢAᵢαᵢ·ΔT / EA and bends it by Σ EᵢAᵢαᵢ(zᵢ − z̄)·ΔT / EI: per kelvin 25200 + 16100 = 41300 N and
    // −630 + 1207.5 = 577.5 N·m.
    const core::Section bimetal{.id = 1, .name = "B", .shape = core::BuiltUp{{plate(-0.05, {}), plate(0.05, 2)}}};
    const Case cases[] = {
        // 0.2 × 0.4: EA = 1.68e10, EI = 2.24e8; ε = 1.2e-5·20, κ = 1.2e-5·30/0.4; factor −1.5.
        {"rectangle, uniform and gradient", heated_member(core::testing::rectangle(), core::Thermal{20.0, 30.0}),
         -1.5, 1.5 * 1.68e10 * 2.4e-4, 1.5 * 2.24e8 * 9e-4},
        {"truss bar, uniform only", truss_bar, 1.0, 1.68e10 * 2.4e-4, 0.0},
        {"two materials bend under a uniform change", heated_member(bimetal, core::Thermal{20.0, 0.0}), 1.0,
         20.0 * 41300.0, 20.0 * 577.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EquilibriumSums sums = sums_of(c.model, {{1, c.factor}}, {0.0, 0.0});
        EXPECT_EQ(sums.force_x, 0.0);
        EXPECT_EQ(sums.force_y, 0.0);
        EXPECT_EQ(sums.moment_z, 0.0);
        EXPECT_NEAR(sums.force_magnitude, c.force_magnitude, 1e-9 * c.force_magnitude);
        EXPECT_NEAR(sums.moment_magnitude, c.moment_magnitude, 1e-9 * c.moment_magnitude);
    }

    // A material without expansion coefficient: the kernel refuses the load, and the check cannot count it.
    core::Model cold = heated_member(core::testing::rectangle(), core::Thermal{20.0, 0.0});
    cold.materials[1].thermal_expansion = 0.0;
    const EquilibriumSums refused = sums_of(cold, {{1, 1.0}}, {0.0, 0.0});
    EXPECT_TRUE(std::isnan(refused.force_y));
    EXPECT_TRUE(std::isnan(refused.moment_z));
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

/// Two cantilevers of 2 m from fixed supports at x = 0 and x = 8, joined by a 4 m member with both end
/// moments released, steel 0.2 × 0.4, and a 30 K gradient on the middle member: it bends freely, so no
/// force arises anywhere.
core::Model gradient_between_cantilevers() {
    core::Model model;
    for (const auto& [id, x] : {std::pair<EntityId, double>{1, 0.0}, {2, 2.0}, {3, 6.0}, {4, 8.0}})
        model.nodes[id] = node(id, x, 0.0);
    for (const EntityId id : {1, 2, 3}) model.members[id] = frame(id, id, id + 1);
    model.members[2].releases.start_moment = true;
    model.members[2].releases.end_moment = true;
    model.materials[1] = steel();
    model.sections[1] = rectangle();
    model.supports[1] = fixed();
    model.supports[4] = fixed();
    model.load_cases[1] = load_case(1, "Temperature");
    model.member_loads[1] = member_load(1, 1, 2, core::LoadCoordSystem::local, core::Thermal{0.0, 30.0});
    return model;
}

/// Simply supported, L = 6, q = −10 kN/m.
core::Model simple_beam() {
    core::Model model = one_member(6.0, 0.0, 1e10, 2e7);
    model.supports[1] = support(true, true, false);
    model.supports[2] = support(false, true, false);
    model.member_loads[1] = member_load(1, 1, 1, core::LoadCoordSystem::global, core::Uniform{0.0, -10000.0});
    return model;
}

// The check passes the exact answer and fails a reaction changed by 1e-6 of the force or moment scale,
// with scales worked out by hand.
// Gradient: κ = 1.2e-5·30/0.4 = 9e-4, EI = 2.24e8, so B = EI·κ = 201600 N·m and, on the extent L = 8, the
// force scale B/L = 25200 N; the loads and reactions are rounding alone.
// Beam: A = qL + two reactions qL/2 = 120000 N, the kernel's moment scale qL²/12 = 30000 N·m at the free
// end rotations: force scale 120000 + 30000/6 = 125000 N, moment scale 6·120000 + 30000 = 750000 N·m.
TEST(EquilibriumCheck, TemperatureOnAFreeMemberPassesAndAnImbalanceStillFails) {
    struct Case {
        const char* name;
        core::Model model;
        double force_scale, moment_scale;  // N, N·m
        EntityId force_node, moment_node;  // a Uy reaction and an Rz (or Uy) reaction to change
    };
    const Case cases[] = {
        {"gradient", gradient_between_cantilevers(), 25200.0, 201600.0, 4, 1},
        {"plain beam", simple_beam(), 125000.0, 750000.0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto problem = fem::build_problem(c.model);
        ASSERT_TRUE(problem);
        const auto solution = fem::solve_load_case(*problem, c.model, 1);
        ASSERT_TRUE(solution);
        const EquilibriumReport report = check_load_case_equilibrium(c.model, 1, *solution);
        EXPECT_TRUE(equilibrium_passed(report));
        EXPECT_NEAR(report.moment_scale, c.moment_scale, 1e-9 * c.moment_scale);

        // A vertical reaction raised by 1e-6 of the force scale: relative force 1e-6.
        fem::Solution off = *solution;
        for (fem::Reaction& r : off.reactions)
            if (r.node == c.force_node && r.kind == fem::DofKind::Uy) r.value += 1e-6 * c.force_scale;
        const EquilibriumReport forced = check_load_case_equilibrium(c.model, 1, off);
        EXPECT_NEAR(forced.relative_force, 1e-6, 1e-9);
        EXPECT_FALSE(equilibrium_passed(forced));

        // A moment reaction, or for the beam a vertical one at L/2 from the reference, raised so that the
        // moment is off by 1e-6 of the moment scale.
        off = *solution;
        for (fem::Reaction& r : off.reactions) {
            if (r.node != c.moment_node) continue;
            if (r.kind == fem::DofKind::Rz) r.value += 1e-6 * c.moment_scale;
            if (r.kind == fem::DofKind::Uy && c.moment_node == 2) r.value += 1e-6 * c.moment_scale / 3.0;
        }
        const EquilibriumReport turned = check_load_case_equilibrium(c.model, 1, off);
        EXPECT_NEAR(turned.relative_moment, 1e-6, 1e-9);
        EXPECT_FALSE(equilibrium_passed(turned));
    }

    // The whole analysis of the gradient: no reaction, no end force, to rounding.
    const auto results = analyze_static(gradient_between_cantilevers(), std::vector<EntityId>{1}, {}, false);
    ASSERT_TRUE(results) << format_analysis_error(results.error());
    for (const auto& [node, reaction] : results->case_results.at(1).reactions) {
        SCOPED_TRACE(node);
        for (const std::optional<double>& value : {reaction.rx, reaction.ry, reaction.mz}) {
            if (value) {
                EXPECT_NEAR(*value, 0.0, 1e-9 * 201600.0);
            }
        }
    }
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
    const EquilibriumReport report = equilibrium_report(sums, {{1.0, 2.0}, 2.0}, {50.0, 40.0}, 1e-15);
    EXPECT_EQ(report.moment_reference, (core::Point{1.0, 2.0}));
    EXPECT_DOUBLE_EQ(report.relative_force, 5.0 / 120.0);
    EXPECT_DOUBLE_EQ(report.relative_moment, 10.0 / 240.0);
    EXPECT_EQ(report.moment_scale, 240.0);
    EXPECT_EQ(report.algebraic_relative, 1e-15);
    EXPECT_EQ(report.second_order_moment, 0.0);
    EXPECT_EQ(report.tolerance, 1e-8);

    // L = 0: the scales are F* and M* alone; a NaN magnitude gives way to the kernel's scale.
    sums.force_magnitude = nan;
    const EquilibriumReport flat = equilibrium_report(sums, {{0.0, 0.0}, 0.0}, {50.0, 40.0}, 0.0);
    EXPECT_DOUBLE_EQ(flat.relative_force, 5.0 / 50.0);
    EXPECT_DOUBLE_EQ(flat.relative_moment, 10.0 / 40.0);

    // Nothing at all: zero relative values, which pass.
    const EquilibriumReport empty = equilibrium_report(EquilibriumSums{}, {{0.0, 0.0}, 3.0}, {}, 0.0);
    EXPECT_EQ(empty.relative_force, 0.0);
    EXPECT_EQ(empty.relative_moment, 0.0);
    EXPECT_TRUE(equilibrium_passed(empty));
}

// The stiffness products' rounding, u·Σ|k||d| divided by the tolerance (u = 2⁻⁵³), is a floor under F* and
// M*: it changes nothing where it is below the loads, and sets the scale where it is above them.
TEST(EquilibriumReport, RoundingOfTheStiffnessProductsIsAFloorUnderTheScales) {
    const EquilibriumSums sums{3.0, 4.0, 10.0, 100.0, 20.0};
    const EquilibriumFrame frame{{1.0, 2.0}, 2.0};
    const auto floor_of = [](double terms) { return terms * 0x1p-53 / 1e-8; };
    const EquilibriumReport loads_only = equilibrium_report(sums, frame, {50.0, 40.0}, 0.0);

    struct Case {
        const char* name;
        double force_terms, moment_terms;
        double f_star, m_star;  // F* and M* of the loads (100, 40) or the floor
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"below the loads", 1e6, 1e6, 100.0, 40.0},
        {"force floor", 1e12, 0.0, floor_of(1e12), 40.0},
        {"moment floor", 0.0, 1e11, 100.0, floor_of(1e11)},
        {"not finite", inf, nan, 100.0, 40.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KernelMagnitudes kernel{50.0, 40.0, c.force_terms, c.moment_terms};
        const EquilibriumReport report = equilibrium_report(sums, frame, kernel, 0.0);
        EXPECT_DOUBLE_EQ(report.relative_force, 5.0 / (c.f_star + c.m_star / 2.0));
        EXPECT_DOUBLE_EQ(report.relative_moment, 10.0 / (2.0 * c.f_star + c.m_star));
        EXPECT_DOUBLE_EQ(report.moment_scale, 2.0 * c.f_star + c.m_star);
        if (c.f_star == 100.0 && c.m_star == 40.0) {
            // Bit for bit the report of the loads alone.
            EXPECT_EQ(report.relative_force, loads_only.relative_force);
            EXPECT_EQ(report.relative_moment, loads_only.relative_moment);
            EXPECT_EQ(report.moment_scale, loads_only.moment_scale);
        }
    }
    // A NaN magnitude still fails the check, whatever the floor.
    EquilibriumSums broken = sums;
    broken.force_magnitude = nan;
    EXPECT_FALSE(equilibrium_passed(equilibrium_report(broken, frame, {nan, 40.0, 1e12, 1e12}, 0.0)));
}

// The share is taken of what the structure carries: with L = 2, the loads as they act on the nodes (the
// kernel's Σ|F| 60 N and Σ|M| 8 N·m), the reactions (30 N, 5 N·m) and what the settlements would cause
// (400 N, 100 N·m, or none) give F = 90 or 490 and M = 13 or 113, so F + M/L and L·F + M, whatever the
// stiffness products, the model's load terms (100, 20) or the kernel's load scales (50, 40, which hold the
// settlement terms K·u_c). Those count in the allowance alone: 16u times Σf + Σm/L (force) and L·Σf + Σm
// (moment), with Σf = 100 + 50 + 1e3 (the translation reaction rows) and Σm = 20 + 40 + 5e2.
TEST(EquilibriumReport, ShareIsOfWhatTheStructureCarries) {
    const EquilibriumFrame frame{{1.0, 2.0}, 2.0};
    const double u = 0x1p-53;
    struct Case {
        const char* name;
        double settlement_force, settlement_moment;
        double force_scale, moment_scale;
    };
    const Case cases[] = {
        {"loads and reactions", 0.0, 0.0, 90.0 + 13.0 / 2.0, 2.0 * 90.0 + 13.0},
        {"with settlements", 400.0, 100.0, 490.0 + 113.0 / 2.0, 2.0 * 490.0 + 113.0},
    };
    for (const Case& c : cases) {
        for (const double terms : {0.0, 1e6, 1e14}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(terms);
            const EquilibriumSums sums{3.0, 4.0, 10.0, 100.0, 20.0, 30.0, 5.0, c.settlement_force, c.settlement_moment};
            const KernelMagnitudes kernel{50.0, 40.0, terms, terms, 1e3, 5e2, 60.0, 8.0};
            const EquilibriumReport report = equilibrium_report(sums, frame, kernel, 0.0);
            EXPECT_DOUBLE_EQ(report.load_force_scale, c.force_scale);
            EXPECT_DOUBLE_EQ(report.load_moment_scale, c.moment_scale);
            EXPECT_DOUBLE_EQ(report.force_allowance, 16.0 * u * (1150.0 + 560.0 / 2.0));
            EXPECT_DOUBLE_EQ(report.moment_allowance, 16.0 * u * (2.0 * 1150.0 + 560.0));
            EXPECT_DOUBLE_EQ(load_relative_force(report), 5.0 / c.force_scale);
            EXPECT_DOUBLE_EQ(load_relative_moment(report), 10.0 / c.moment_scale);
        }
    }
    // Without extent the force scale is F alone and the force allowance 16u·Σf; without anything the bare
    // values stand.
    const EquilibriumSums sums{3.0, 4.0, 10.0, 100.0, 20.0, 30.0, 5.0};
    const EquilibriumReport flat =
        equilibrium_report(sums, {{0.0, 0.0}, 0.0}, {50.0, 40.0, 0.0, 0.0, 0.0, 0.0, 60.0, 8.0}, 0.0);
    EXPECT_EQ(flat.load_force_scale, 90.0);
    EXPECT_EQ(flat.load_moment_scale, 13.0);
    EXPECT_DOUBLE_EQ(flat.force_allowance, 16.0 * u * 150.0);
    const EquilibriumReport empty = equilibrium_report(EquilibriumSums{}, frame, {}, 0.0);
    EXPECT_EQ(load_relative_force(empty), 0.0);
    EXPECT_TRUE(balanced_against_loads(empty));
}

// What settlements would cause on the members at their nodes were each as long as the structure and held
// at both ends. Node 2 of a frame member (EI = 8e6 N·m²) and a truss bar (EA = 4e8 N) settles by (3, −4) mm
// and turns by 2 mrad, in a case taken with factor −1.5, on L = 5: force 1.5·(12EI/L³ + EA/L)·7 mm,
// moment 1.5·(6EI/L²·7 mm + 4EI/L·2 mrad). Nothing on L = 0 or without settlements.
TEST(EquilibriumSettlements, HeldMembersAsLongAsTheStructure) {
    core::Model model = one_member(4.0, 0.0, 1e9, 8e6);
    model.nodes[3] = node(3, 4.0, 3.0);
    model.sections[2] = generic(2, 4e8, 1.0);  // E = 1 Pa: EA = 4e8 N
    model.members[2] = truss(2, 2, 3, 2);
    model.load_cases[1].support_displacements[2] = core::SupportDisplacement{3e-3, -4e-3, 2e-3};
    const LoadCaseFactor factor{1, -1.5};
    EquilibriumSums sums;
    add_settlement_magnitudes(sums, model, std::span(&factor, 1), 5.0);
    const double ei = 8e6, ea = 4e8, l = 5.0;
    EXPECT_NEAR(sums.settlement_force_magnitude, 1.5 * (12.0 * ei / (l * l * l) + ea / l) * 7e-3, 1e-9);
    EXPECT_NEAR(sums.settlement_moment_magnitude, 1.5 * (6.0 * ei / (l * l) * 7e-3 + 4.0 * ei / l * 2e-3), 1e-9);
    EXPECT_EQ(sums.force_magnitude, 0.0);

    EquilibriumSums none;
    add_settlement_magnitudes(none, model, std::span(&factor, 1), 0.0);
    EXPECT_EQ(none.settlement_force_magnitude, 0.0);
    model.load_cases[1].support_displacements.clear();
    add_settlement_magnitudes(none, model, std::span(&factor, 1), 5.0);
    EXPECT_EQ(none.settlement_force_magnitude, 0.0);
    EXPECT_EQ(none.settlement_moment_magnitude, 0.0);
}

// A result passes while its out-of-balance force and moment are each at most 1e-4 of the loads' own scales
// plus the allowance; NaN anywhere fails.
TEST(BalancedAgainstLoads, ShareOfTheLoadsPlusTheRoundingAllowance) {
    EquilibriumReport base;
    base.load_force_scale = 1e4;   // bound 1 N
    base.load_moment_scale = 1e5;  // bound 10 N·m
    base.force_x = 0.6;
    base.force_y = 0.8;  // |F| = 1
    base.moment_z = -10.0;
    EXPECT_TRUE(balanced_against_loads(base));
    struct Case {
        const char* name;
        double EquilibriumReport::*field;
        double value;
        bool balanced;
    };
    const Case cases[] = {
        {"force above the share", &EquilibriumReport::force_y, 0.81, false},
        {"moment above the share", &EquilibriumReport::moment_z, 10.01, false},
        {"force allowance", &EquilibriumReport::force_allowance, 0.1, true},
        {"moment allowance", &EquilibriumReport::moment_allowance, 0.1, true},
        {"force NaN", &EquilibriumReport::force_x, nan, false},
        {"moment scale NaN", &EquilibriumReport::load_moment_scale, nan, false},
        {"allowance infinite", &EquilibriumReport::force_allowance, std::numeric_limits<double>::infinity(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EquilibriumReport report = base;
        report.*c.field = c.value;
        if (c.field == &EquilibriumReport::force_allowance) report.force_y = 0.8 + 0.09;
        if (c.field == &EquilibriumReport::moment_allowance) report.moment_z = 10.09;
        EXPECT_EQ(balanced_against_loads(report), c.balanced);
    }
}

// A cantilever of L = 4 m (EI = 2e7 N·m², EA = 4e9 N) cut into 100 elements of 4 cm, under P = 10 kN across
// its tip. Its nodal displacements are those of the beam, v = Px²(3L − x)/6EI and θ = Px(2L − x)/2EI, so the
// stiffness products of every element follow by hand (rows of 12EI/h³, 6EI/h², 4EI/h and 2EI/h times |v| and
// |θ| at both ends; no axial displacement). Over the translation rows their rounding u·Σ|k||d|/1e-8 comes to
// 6.75 P against the loads' 2P: it sets F*, the correct result passes, and a reaction changed by 1e-6 of the
// loads' scales (force 2P + PL/L = 3P, moment 2PL + PL = 3PL) still fails.
TEST(EquilibriumCheck, HundredSubdivisionsPassAndAnImbalanceStillFails) {
    constexpr double length = 4.0, ei = 2e7, p = 1e4;
    constexpr int parts = 100;
    core::Model model = one_member(length, 0.0, 4e9, ei);
    model.supports[1] = fixed();
    model.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, p, 0.0);
    const auto refined = refine_model(model, parts);
    ASSERT_TRUE(refined.has_value());
    auto problem = fem::build_problem(refined->model);
    ASSERT_TRUE(problem.has_value());
    const auto solution = fem::solve_load_case(*problem, refined->model, 1);
    ASSERT_TRUE(solution.has_value()) << fem::format_fem_error(solution.error());

    const double h = length / parts;
    const auto v = [&](double x) { return p * x * x * (3.0 * length - x) / (6.0 * ei); };
    const auto theta = [&](double x) { return p * x * (2.0 * length - x) / (2.0 * ei); };
    double force_terms = 0.0, moment_terms = 0.0;
    for (int e = 0; e < parts; ++e) {
        const double va = std::abs(v(e * h)), vb = std::abs(v((e + 1) * h));
        const double ta = std::abs(theta(e * h)), tb = std::abs(theta((e + 1) * h));
        const double k12 = 12.0 * ei / (h * h * h), k6 = 6.0 * ei / (h * h), k4 = 4.0 * ei / h, k2 = 2.0 * ei / h;
        force_terms += 2.0 * (k12 * va + k6 * ta + k12 * vb + k6 * tb);
        moment_terms += (k6 * va + k4 * ta + k6 * vb + k2 * tb) + (k6 * va + k2 * ta + k6 * vb + k4 * tb);
    }
    EXPECT_NEAR(solution->force_terms, force_terms, 1e-6 * force_terms);
    EXPECT_NEAR(solution->moment_terms, moment_terms, 1e-6 * moment_terms);

    const double f_star = force_terms * 0x1p-53 / 1e-8;
    const double m_star = std::max(p * length, moment_terms * 0x1p-53 / 1e-8);
    ASSERT_GT(f_star, 3.0 * p);  // the floor, not the loads' 2P, sets F*
    ASSERT_LT(f_star + m_star / length, 100.0 * 3.0 * p);  // so that 1e-6 of the loads' scale is above 1e-8 of it
    const EquilibriumReport report = check_load_case_equilibrium(refined->model, 1, *solution);
    EXPECT_TRUE(equilibrium_passed(report)) << report.relative_force << " " << report.relative_moment;
    EXPECT_TRUE(balanced_against_loads(report)) << load_relative_force(report) << " " << load_relative_moment(report);
    EXPECT_NEAR(report.moment_scale, length * f_star + m_star, 1e-6 * report.moment_scale);

    fem::Solution off = *solution;
    for (fem::Reaction& r : off.reactions)
        if (r.node == 1 && r.kind == fem::DofKind::Uy) r.value += 1e-6 * 3.0 * p;
    EXPECT_FALSE(equilibrium_passed(check_load_case_equilibrium(refined->model, 1, off)));
    off = *solution;
    for (fem::Reaction& r : off.reactions)
        if (r.node == 1 && r.kind == fem::DofKind::Rz) r.value += 1e-6 * 3.0 * p * length;
    EXPECT_FALSE(equilibrium_passed(check_load_case_equilibrium(refined->model, 1, off)));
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
