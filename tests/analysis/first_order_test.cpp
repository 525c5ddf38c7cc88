// Tests of the first-order static driver against closed forms of beam theory.
#include "analysis/first_order.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "analysis/member_shape.hpp"
#include "refusal.hpp"
#include "support/builders.hpp"

namespace kx::analysis {
namespace {

using namespace kx::core::testing;
using core::EntityId;
using core::EntityKind;

std::expected<StaticResults, AnalysisError> analyze(const core::Model& model, std::vector<EntityId> cases,
                                                    std::vector<EntityId> combinations = {}) {
    return analyze_static(model, cases, combinations, false);
}

/// Cantilever along +X, L = 2, EI = 8, fixed at node 1, tip load −1 N at node 2 in load case 1.
core::Model cantilever() {
    core::Model model = one_member(2.0, 0.0, 1e6, 8.0);
    model.supports[1] = support(true, true, true);
    model.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, -1.0, 0.0);
    return model;
}

// Simply supported, L = 6, q = 10 kN/m down: reactions qL/2 = 30 kN, M(L/2) = qL²/8 = 45 kN·m.
TEST(AnalyzeStatic, SimplySupportedBeamUnderUniformLoad) {
    core::Model model = one_member(6.0, 0.0, 1e10, 2e7);
    model.supports[1] = support(true, true, false);
    model.supports[2] = support(false, true, false);
    model.member_loads[1] = member_load(1, 1, 1, core::LoadCoordSystem::global, core::Uniform{0.0, -10000.0});
    const auto results = analyze(model, {1});
    ASSERT_TRUE(results) << format_analysis_error(results.error());
    ASSERT_EQ(results->case_results.size(), 1u);
    const CaseResult& r = results->case_results.at(1);
    const MemberEndForces& forces = r.member_end_forces.at(1);
    EXPECT_NEAR(forces.start.n, 0.0, 1e-6);
    EXPECT_NEAR(forces.start.v, 30000.0, 1e-6);
    EXPECT_NEAR(forces.start.m, 0.0, 1e-6);
    EXPECT_NEAR(forces.end.n, 0.0, 1e-6);
    EXPECT_NEAR(forces.end.v, -30000.0, 1e-6);
    EXPECT_NEAR(forces.end.m, 0.0, 1e-6);
    const auto [x_max, m_max] = r.member_diagrams.at(1).m.maximum();
    EXPECT_NEAR(x_max, 3.0, 1e-9);
    EXPECT_NEAR(m_max, 45000.0, 1e-6);
    EXPECT_NEAR(*r.reactions.at(1).ry, 30000.0, 1e-6);
    EXPECT_NEAR(*r.reactions.at(2).ry, 30000.0, 1e-6);
    EXPECT_LE(r.equilibrium.relative_force, 1e-8);
    EXPECT_LE(r.equilibrium.relative_moment, 1e-8);
    EXPECT_EQ(r.equilibrium.moment_reference, (core::Point{3.0, 0.0}));
    // The deflected shape: v(L/2) = −5qL⁴/384EI, end rotations ∓qL³/24EI.
    const double v_mid = -5.0 * 10000.0 * 1296.0 / (384.0 * 2e7);
    EXPECT_NEAR(*r.member_shapes.at(1).transverse.value_at(3.0), v_mid, 1e-12);
    EXPECT_NEAR(*r.displacements.at(1).rz, -10000.0 * 216.0 / (24.0 * 2e7), 1e-12);
    EXPECT_EQ(r.order, core::AnalysisOrder::first_order);
    EXPECT_EQ(r.status, ResultStatus::current);
    EXPECT_FALSE(r.second_order);
    EXPECT_EQ(r.model_revision, model.revision);
}

// M(x) = −PL + Px = −2 + x, V = 1, N = 0; v(L) = −PL³/3EI = −1/3, θ(L) = −PL²/2EI = −1/4.
TEST(AnalyzeStatic, CantileverDiagramsShapeAndEndForces) {
    const auto results = analyze(cantilever(), {1});
    ASSERT_TRUE(results) << format_analysis_error(results.error());
    const CaseResult& r = results->case_results.at(1);
    const MemberDiagrams& d = r.member_diagrams.at(1);
    for (const double x : {0.0, 0.5, 2.0}) {
        EXPECT_NEAR(*d.m.value_at(x), -2.0 + x, 1e-12);
        EXPECT_NEAR(*d.v.value_at(x), 1.0, 1e-12);
        EXPECT_NEAR(*d.n.value_at(x), 0.0, 1e-12);
    }
    const MemberEndForces& forces = r.member_end_forces.at(1);
    EXPECT_EQ(forces.start.n, d.n.value_at_start());
    EXPECT_EQ(forces.start.v, d.v.value_at_start());
    EXPECT_EQ(forces.start.m, d.m.value_at_start());
    EXPECT_NEAR(forces.local[2], 2.0, 1e-12);
    const MemberShape& shape = r.member_shapes.at(1);
    EXPECT_NEAR(shape.transverse.value_at_end(), -1.0 / 3.0, 1e-12);
    EXPECT_NEAR(shape.transverse.value_at_end(), *r.displacements.at(2).uy, 1e-12);
    EXPECT_NEAR(*r.displacements.at(2).rz, -0.25, 1e-12);
    EXPECT_EQ(r.member_end_forces.size(), 1u);
    EXPECT_EQ(r.member_diagrams.size(), 1u);
    EXPECT_EQ(r.member_shapes.size(), 1u);
    EXPECT_NEAR(*r.reactions.at(1).ry, 1.0, 1e-12);
    EXPECT_NEAR(*r.reactions.at(1).mz, 2.0, 1e-12);
}

// Rectangle 1 × 2 with E = 12, ν = 0.25: EI = 12·(2³/12) = 8 and GA_s = 4.8·(5/6·2) = 8, so the shear adds
// −P·L/GA_s = −1/4: v(2) = −1/3 − 1/4 = −7/12.
TEST(AnalyzeStatic, TimoshenkoCantileverAddsTheShearDeflection) {
    core::Model model = cantilever();
    model.materials[1].young_modulus = 12.0;
    model.sections[1] = core::Section{.id = 1, .name = "R", .shape = core::Rectangular{1.0, 2.0}};
    model.members[1].theory = core::BeamTheory::timoshenko;
    const auto results = analyze(model, {1});
    ASSERT_TRUE(results) << format_analysis_error(results.error());
    const CaseResult& r = results->case_results.at(1);
    EXPECT_NEAR(r.member_shapes.at(1).transverse.value_at_end(), -7.0 / 12.0, 1e-12);
    EXPECT_NEAR(*r.displacements.at(2).uy, -7.0 / 12.0, 1e-12);
}

// 1.35 G + 1.5 Q with tip loads −1 and −2: uy = −(1.35 + 3)·L³/3EI.
TEST(AnalyzeStatic, CombinationRequestedAloneIsSuperposed) {
    core::Model model = cantilever();
    model.load_cases[2] = load_case(2, "Q");
    model.nodal_loads[2] = nodal_load(2, 2, 2, 0.0, -2.0, 0.0);
    model.load_combinations[4] = combination(4, "ULS", {{1, 1.35}, {2, 1.5}});
    const auto results = analyze(model, {}, {4});
    ASSERT_TRUE(results) << format_analysis_error(results.error());
    EXPECT_TRUE(results->case_results.empty());
    ASSERT_EQ(results->combination_results.size(), 1u);
    const CaseResult& r = results->combination_results.at(4);
    EXPECT_EQ(r.source, (ResultSource{ResultSource::Kind::load_combination, 4}));
    EXPECT_NEAR(*r.displacements.at(2).uy, -4.35 / 3.0, 1e-12);
    EXPECT_NEAR(*r.reactions.at(1).ry, 4.35, 1e-12);
    EXPECT_NEAR(*r.reactions.at(1).mz, 8.7, 1e-12);
    // The check sums 1.35·(−1) + 1.5·(−2) of load and the reaction 4.35 once.
    EXPECT_NEAR(r.equilibrium.force_y, 0.0, 1e-12);
    EXPECT_LE(r.equilibrium.relative_force, 1e-8);
}

TEST(AnalyzeStatic, RepeatedRequestsGiveOneResultEach) {
    core::Model model = cantilever();
    model.load_combinations[4] = combination(4, "ULS", {{1, 2.0}});
    const auto results = analyze(model, {1, 1}, {4, 4});
    ASSERT_TRUE(results) << format_analysis_error(results.error());
    EXPECT_EQ(results->case_results.size(), 1u);
    EXPECT_EQ(results->combination_results.size(), 1u);
    EXPECT_NEAR(*results->combination_results.at(4).displacements.at(2).uy, -2.0 / 3.0, 1e-12);
}

// Every load kind on an inclined frame: the loads summed from the Model balance the kernel's reactions.
TEST(AnalyzeStatic, EveryLoadKindPassesTheEquilibriumCheck) {
    core::Model model;
    model.nodes[1] = node(1, 0.0, 0.0);
    model.nodes[2] = node(2, 0.0, 4.0);
    model.nodes[3] = node(3, 5.0, 6.0);
    model.nodes[4] = node(4, 5.0, 0.0);
    model.members[1] = frame(1, 1, 2);
    model.members[2] = frame(2, 2, 3);
    model.members[3] = frame(3, 3, 4);
    model.materials[1] = unit_material(1, 7850.0);
    model.materials[1].young_modulus = 2e11;
    model.materials[1].thermal_expansion = 1.2e-5;
    model.sections[1] = core::Section{.id = 1, .name = "R", .shape = core::Rectangular{0.2, 0.4}};
    model.supports[1] = support(true, true, true);
    model.supports[4] = support(true, true, false);
    core::LoadCase all = load_case(1, "All");
    all.include_self_weight = true;
    model.load_cases[1] = all;
    using S = core::LoadCoordSystem;
    model.nodal_loads[1] = nodal_load(1, 1, 2, 3000.0, -1000.0, 500.0);
    model.member_loads[1] = member_load(1, 1, 1, S::local, core::Uniform{100.0, -2000.0});
    model.member_loads[2] = member_load(2, 1, 2, S::global_projected, core::Uniform{400.0, -5000.0});
    model.member_loads[3] = member_load(3, 1, 2, S::global, core::PartialUniform{1.0, 3.0, 200.0, -700.0});
    model.member_loads[4] = member_load(4, 1, 3, S::local, core::LinearlyVarying{0.5, 5.0, 10.0, -300.0, -20.0, 900.0});
    model.member_loads[5] = member_load(5, 1, 2, S::local, core::ConcentratedForce{2.5, 150.0, -4000.0});
    model.member_loads[6] = member_load(6, 1, 2, S::global_projected, core::ConcentratedForce{1.0, 800.0, -600.0});
    model.member_loads[7] = member_load(7, 1, 3, S::global, core::ConcentratedMoment{2.0, 1200.0});
    model.member_loads[8] = member_load(8, 1, 1, S::local, core::Thermal{25.0, 10.0});
    const auto results = analyze(model, {1});
    ASSERT_TRUE(results) << format_analysis_error(results.error());
    const EquilibriumReport& e = results->case_results.at(1).equilibrium;
    EXPECT_LE(e.relative_force, 1e-10);
    EXPECT_LE(e.relative_moment, 1e-10);
    EXPECT_EQ(e.moment_reference, (core::Point{2.5, 3.0}));
}

/// A column of `parts` equal members from (0, 0) up to (0, 10), E = 200 GPa, fixed at its foot.
core::Model fine_column(int parts, core::Section section) {
    core::Model model;
    for (int i = 0; i <= parts; ++i) model.nodes[i + 1] = node(i + 1, 0.0, 10.0 * i / parts);
    for (int i = 1; i <= parts; ++i) model.members[i] = frame(i, i, i + 1);
    model.materials[1] = material(1, 200e9, 0.3, 0.0, 1.2e-5);
    model.sections[1] = std::move(section);
    model.load_cases[1] = load_case(1, "Load");
    model.supports[1] = fixed();
    return model;
}

// The 10 m column (I = 5e-6 m⁴, A = 0.01 m²) with P = 1 kN across its top: δ = PL³/3EI = 1/3 m, reactions −P
// and PL. Rounding in the stiffness sums of its short members acts like springs to the ground that carry part
// of P away; the reactions no longer balance the loads, although the check of the relative values passes.
// At 1,000 members they balance within 1e-5 of the loads and the deflection is within 2e-5; at 5,000 some
// 1e-2 of P is lost and the deflection is 2 % off: refused, FEM008. Loads that balance themselves still
// pass on the fine mesh, with reactions that are rounding beside what the load would cause in a member held
// at both ends: a temperature gradient bends the free column to δ = κL²/2 (κ = αΔT/h; held: EA·αΔT and
// EI·κ), and a settlement of its foot turns it rigidly (held: 12EI/L³·δ and 6EI/L²·δ).
TEST(AnalyzeStatic, ReactionsThatRoundingUnbalancesAreRefused) {
    constexpr double p = 1000.0, ei = 200e9 * 5e-6, length = 10.0;
    constexpr double alpha = 1.2e-5, gradient = 10.0, uniform = 20.0, width = 0.2, depth = 0.4;
    constexpr double kappa = alpha * gradient / depth;
    constexpr double thermal_ea = 200e9 * width * depth, thermal_ei = 200e9 * width * depth * depth * depth / 12.0;
    constexpr double settlement = 1e-3;
    struct Case {
        const char* name;
        int parts;
        bool thermal, settled;
        double ux, uy, rz;     // expected at the top; NaN where the case is refused
        double rx, mz;         // expected at the foot
        double force, moment;  // the scales the reactions are compared with, 1e-4 of the first, 1e-3 of the others
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"1,000 members", 1000, false, false, p * length * length * length / (3.0 * ei), 0.0,
         -p * length * length / (2.0 * ei), -p, p * length, p, p * length},
        {"5,000 members", 5000, false, false, nan, nan, nan, nan, nan, p, p * length},
        {"temperature, 1,000 members", 1000, true, false, kappa * length * length / 2.0, alpha * uniform * length,
         -kappa * length, 0.0, 0.0, thermal_ea * alpha * uniform, thermal_ei * kappa},
        {"settlement, 1,000 members", 1000, false, true, settlement - settlement * length, 2.0 * settlement,
         settlement, 0.0, 0.0, 12.0 * ei * settlement / (length * length * length),
         6.0 * ei * settlement / (length * length)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::Model model = fine_column(c.parts, c.thermal ? rectangle(1, width, depth) : generic(1, 0.01, 5e-6));
        if (c.thermal) {
            for (int i = 1; i <= c.parts; ++i)
                model.member_loads[i] =
                    member_load(i, 1, i, core::LoadCoordSystem::local, core::Thermal{uniform, gradient});
        } else if (c.settled) {
            model.load_cases[1].support_displacements[1] =
                core::SupportDisplacement{settlement, 2.0 * settlement, settlement};
        } else {
            model.nodal_loads[1] = nodal_load(1, 1, c.parts + 1, p, 0.0, 0.0);
        }
        const auto results = analyze(model, {1});
        if (std::isnan(c.ux)) {
            ASSERT_FALSE(results) << "refused";
            EXPECT_TRUE(testing::refused_with(results.error(), core::DiagnosticCode::FEM008, testing::load_case_1,
                                              "load case 1: the reactions do not balance the loads"));
            continue;
        }
        ASSERT_TRUE(results) << format_analysis_error(results.error());
        const CaseResult& r = results->case_results.at(1);
        const NodeDisplacement& top = r.displacements.at(c.parts + 1);
        EXPECT_NEAR(*top.ux, c.ux, 2e-4 * std::abs(c.ux));
        EXPECT_NEAR(*top.uy, c.uy, 2e-4 * std::abs(c.ux));
        EXPECT_NEAR(*top.rz, c.rz, 2e-4 * std::abs(c.rz));
        const double share = c.thermal || c.settled ? 1e-3 : 1e-4;
        const NodeReaction& foot = r.reactions.at(1);
        EXPECT_NEAR(*foot.rx, c.rx, share * c.force);
        EXPECT_NEAR(*foot.ry, 0.0, share * c.force);
        EXPECT_NEAR(*foot.mz, c.mz, share * c.moment);
    }
}

/// The kinds of load on `fine_beam`.
enum class BeamLoad { roller_settles, gradient };

/// A beam from (0, 0) to (10, 0) in `parts` equal members, E = 200 GPa, rectangle 0.2 × 0.3 (EI = 9e7 N·m²),
/// α = 1.2e-5 /K, on the given supports at its ends (no support at the end when `end` is nothing). Load case
/// 1 settles the end node by 10 mm downwards, or puts a gradient of 10 K through the depth of every member
/// (κ = αΔT/h = 4e-4 /m).
core::Model fine_beam(int parts, core::Support start, std::optional<core::Support> end, BeamLoad load) {
    core::Model model;
    for (int i = 0; i <= parts; ++i) model.nodes[i + 1] = node(i + 1, 10.0 * i / parts, 0.0);
    for (int i = 1; i <= parts; ++i) model.members[i] = frame(i, i, i + 1);
    model.materials[1] = material(1, 200e9, 0.3, 0.0, 1.2e-5);
    model.sections[1] = rectangle(1, 0.2, 0.3);
    model.load_cases[1] = load_case(1, "Load");
    model.supports[1] = start;
    if (end) model.supports[parts + 1] = *end;
    if (load == BeamLoad::gradient) {
        for (int i = 1; i <= parts; ++i)
            model.member_loads[i] = member_load(i, 1, i, core::LoadCoordSystem::local, core::Thermal{0.0, 10.0});
    } else {
        model.load_cases[1].support_displacements[parts + 1] = core::SupportDisplacement{0.0, -0.01, 0.0};
    }
    return model;
}

/// One beam of `fine_beam` and what it answers; `none` (NaN) where it has no such value, or everywhere for a
/// case that is refused.
struct FineBeamCase {
    const char* name;
    int parts;
    core::Support start;
    std::optional<core::Support> end;
    BeamLoad load;
    double roller_ry;  // N, at the end node
    double tip_uy;     // m, at the end node; `none` marks a refused case
    double mid_uy;     // m, at mid-span
    double start_rz;   // rad, at the start node
};

const core::Support beam_pin = support(true, true, false);
const core::Support beam_roller = support(false, true, false);
const double none = std::nan("");

/// Each case answered within 1e-4 of the expected values, or refused with FEM008 and the remedy that
/// first order has: longer members, no subdivisions.
void check_fine_beams(std::span<const FineBeamCase> cases) {
    for (const FineBeamCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto results = analyze(fine_beam(c.parts, c.start, c.end, c.load), {1});
        if (std::isnan(c.tip_uy)) {
            ASSERT_FALSE(results) << "refused";
            EXPECT_TRUE(testing::refused_with(results.error(), core::DiagnosticCode::FEM008, testing::load_case_1,
                                              "load case 1: the reactions do not balance the loads"));
            const std::string message = format_analysis_error(results.error());
            EXPECT_NE(message.find("use fewer, longer members along the line"), std::string::npos) << message;
            EXPECT_EQ(message.find("member_subdivisions"), std::string::npos) << message;
            continue;
        }
        ASSERT_TRUE(results) << format_analysis_error(results.error());
        const CaseResult& r = results->case_results.at(1);
        const EntityId tip = c.parts + 1;
        EXPECT_NEAR(*r.displacements.at(tip).uy, c.tip_uy, 1e-4 * 0.02);
        if (!std::isnan(c.mid_uy)) {
            EXPECT_NEAR(*r.displacements.at(c.parts / 2 + 1).uy, c.mid_uy, 1e-4 * 0.005);
        }
        EXPECT_NEAR(*r.displacements.at(1).rz, c.start_rz, 1e-4 * 2e-3);
        // Reactions within 1e-4 of the 2,700 N a settlement of 10 mm, or the 5,400 N the gradient, makes.
        if (!std::isnan(c.roller_ry)) {
            EXPECT_NEAR(*r.reactions.at(tip).ry, c.roller_ry, 1e-4 * 2700.0);
        }
    }
}

// Settlements and temperature loads on the 10 m beam of `fine_beam`, L = 10, EI = 9e7, δ = 10 mm, κ = 4e-4:
// a propped cantilever whose roller settles carries 3EIδ/L³ = 2,700 N; a simply supported beam whose roller
// settles turns rigidly, δ/2 = 5 mm at mid-span and no reaction; under the gradient a cantilever's tip
// deflects κL²/2 = 20 mm, a propped cantilever's roller carries 3EIκ/2L = 5,400 N and a simply supported
// beam's ends turn by κL/2 = 2e-3 rad and it rises κL²/8 = 5 mm at mid-span. In 1,000 members each is
// answered within 1e-4. On finer meshes rounding in the stiffness of the short members loses part of what
// the beam carries, or makes reactions where there are none, and the result is off by percents: in 5,000
// members the roller carries 2,722.5 N, in 7,000 the cantilever's tip moves 18 mm. Refused, FEM008.
TEST(AnalyzeStatic, SettlementsAndTemperaturesOnFineBeams) {
    using enum BeamLoad;
    const std::optional<core::Support> free_end;
    const FineBeamCase cases[] = {
        {"propped, roller settles", 1000, fixed(), beam_roller, roller_settles, -2700.0, -0.01, none, 0.0},
        {"simply supported, roller settles", 1000, beam_pin, beam_roller, roller_settles, 0.0, -0.01, -0.005, -1e-3},
        {"cantilever, gradient", 1000, fixed(), free_end, gradient, none, -0.02, -0.005, 0.0},
        {"propped, gradient", 1000, fixed(), beam_roller, gradient, 5400.0, 0.0, none, 0.0},
        {"simply supported, gradient", 1000, beam_pin, beam_roller, gradient, 0.0, 0.0, 0.005, 2e-3},
        {"propped, roller settles, 5,000", 5000, fixed(), beam_roller, roller_settles, none, none, none, none},
        {"cantilever, gradient, 7,000", 7000, fixed(), free_end, gradient, none, none, none, none},
    };
    check_fine_beams(cases);
}

// The same on meshes of 10,000 to 20,000 members, where the simply supported beam whose roller settles
// shows reactions of hundreds of newtons, and the gradient leaves the propped cantilever's roller 2 % short
// and the simply supported beam's ends turned 17 % too far: refused, FEM008.
TEST(AnalyzeStaticSlow, SettlementsAndTemperaturesOnFinerBeams) {
    using enum BeamLoad;
    const FineBeamCase cases[] = {
        {"simply supported, roller settles, 10,000", 10000, beam_pin, beam_roller, roller_settles, none, none, none,
         none},
        {"simply supported, gradient, 14,500", 14500, beam_pin, beam_roller, gradient, none, none, none, none},
        {"propped, gradient, 20,000", 20000, fixed(), beam_roller, gradient, none, none, none, none},
    };
    check_fine_beams(cases);
}

// No Ux restraint anywhere: the structure slides along X.
TEST(AnalyzeStatic, BeamOnTwoRollersIsAMechanism) {
    core::Model model = one_member(6.0, 0.0, 1e6, 1e4);
    model.supports[1] = support(false, true, false);
    model.supports[2] = support(false, true, false);
    model.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, -1.0, 0.0);
    for (const std::vector<EntityId>& cases : {std::vector<EntityId>{1}, std::vector<EntityId>{}}) {
        SCOPED_TRACE(cases.size());
        const auto results = analyze(model, cases);
        ASSERT_FALSE(results);
        const auto* fem = std::get_if<AnalysisError::Fem>(&results.error().kind);
        ASSERT_NE(fem, nullptr);
        const auto* singular = std::get_if<fem::FemError::Singular>(&fem->error.kind);
        ASSERT_NE(singular, nullptr);
        EXPECT_EQ(singular->suspects, (std::vector<fem::Dof>{{1, fem::DofKind::Ux}, {2, fem::DofKind::Ux}}));
        const std::optional<ResultSource> expected_source =
            cases.empty() ? std::nullopt : std::optional(ResultSource{ResultSource::Kind::load_case, 1});
        EXPECT_EQ(fem->source, expected_source);
        const auto diagnostics = analysis_error_diagnostics(results.error());
        ASSERT_EQ(diagnostics.size(), 1u);
        EXPECT_EQ(diagnostics[0].code, core::DiagnosticCode::FEM002);
        EXPECT_EQ(diagnostics[0].subject, (core::EntityRef{EntityKind::node, 1}));
    }
}

TEST(AnalyzeStatic, NothingRequestedGivesTwoEmptyMaps) {
    const auto results = analyze(cantilever(), {});
    ASSERT_TRUE(results) << format_analysis_error(results.error());
    EXPECT_TRUE(results->case_results.empty());
    EXPECT_TRUE(results->combination_results.empty());
}

TEST(AnalyzeStatic, ValidationErrorsStopTheAnalysisWithTheWholeList) {
    const auto missing_case = analyze(cantilever(), {7});
    ASSERT_FALSE(missing_case);
    const auto* validation = std::get_if<AnalysisError::Validation>(&missing_case.error().kind);
    ASSERT_NE(validation, nullptr);
    EXPECT_TRUE(core::has_errors(validation->diagnostics));
    EXPECT_EQ(format_analysis_error(missing_case.error()), "model validation failed with 1 error(s)");
}

TEST(AnalyzeStaticAsConfigured, FollowsTheModelsAnalysisOrder) {
    for (const core::AnalysisOrder order : {core::AnalysisOrder::first_order, core::AnalysisOrder::second_order}) {
        SCOPED_TRACE(order == core::AnalysisOrder::first_order ? "first order" : "second order");
        core::Model model = cantilever();
        model.analysis.order = order;
        const std::vector<EntityId> cases{1};
        const auto results = analyze_static_as_configured(model, cases, {});
        ASSERT_TRUE(results) << format_analysis_error(results.error());
        const CaseResult& result = results->case_results.at(1);
        EXPECT_EQ(result.order, order);
        EXPECT_EQ(result.second_order.has_value(), order == core::AnalysisOrder::second_order);
    }
}

/// The parts of two results that the analysis computes, compared exactly: the same request gives the same bits.
void expect_same_result(const CaseResult& a, const CaseResult& b) {
    EXPECT_EQ(a.source, b.source);
    EXPECT_EQ(a.order, b.order);
    EXPECT_EQ(a.second_order.has_value(), b.second_order.has_value());
    EXPECT_EQ(a.displacements, b.displacements);
    EXPECT_EQ(a.reactions, b.reactions);
    EXPECT_EQ(a.member_end_forces, b.member_end_forces);
    EXPECT_EQ(a.diagnostics, b.diagnostics);
    EXPECT_EQ(a.model_revision, b.model_revision);
}

// One or several load cases to the order the settings choose: what `analyze_static` gives for the same IDs;
// an unknown ID fails validation before anything is solved.
TEST(AnalyzeLoadCases, EqualTheStaticResultsOfTheSameCases) {
    for (const core::AnalysisOrder order : {core::AnalysisOrder::first_order, core::AnalysisOrder::second_order}) {
        const bool second = order == core::AnalysisOrder::second_order;
        SCOPED_TRACE(second ? "second order" : "first order");
        core::Model model = cantilever();
        model.analysis.order = order;
        model.load_cases[2] = load_case(2, "Side");
        model.nodal_loads[2] = nodal_load(2, 2, 2, -1.0, 0.05, 0.0);  // compression below the Euler load 4.93 N
        const auto all = analyze_static(model, std::vector<EntityId>{1, 2}, {}, second);
        ASSERT_TRUE(all) << format_analysis_error(all.error());

        const auto one = analyze_load_case(model, 2);
        ASSERT_TRUE(one) << format_analysis_error(one.error());
        EXPECT_EQ(one->order, order);
        expect_same_result(*one, all->case_results.at(2));

        const auto several = analyze_load_cases(model, std::vector<EntityId>{2, 1, 2});
        ASSERT_TRUE(several) << format_analysis_error(several.error());
        ASSERT_EQ(several->size(), 2u);
        for (const EntityId id : {1, 2}) {
            SCOPED_TRACE(id);
            expect_same_result(several->at(id), all->case_results.at(id));
        }

        const auto unknown = analyze_load_case(model, 7);
        ASSERT_FALSE(unknown);
        EXPECT_TRUE(std::holds_alternative<AnalysisError::Validation>(unknown.error().kind));
        EXPECT_EQ(format_analysis_error(unknown.error()), "model validation failed with 1 error(s)");
        const auto unknown_among = analyze_load_cases(model, std::vector<EntityId>{1, 7});
        ASSERT_FALSE(unknown_among);
        EXPECT_TRUE(std::holds_alternative<AnalysisError::Validation>(unknown_among.error().kind));
    }
}

TEST(AnalyzeCombination, MissingCombinationOrComponentSolution) {
    core::Model model = cantilever();
    model.load_combinations[4] = combination(4, "ULS", {{1, 1.0}});
    auto problem = fem::build_problem(model);
    ASSERT_TRUE(problem);
    const std::map<EntityId, fem::Solution> none;
    const auto missing_combination = analyze_combination(model, *problem, 9, none, {});
    ASSERT_FALSE(missing_combination);
    EXPECT_EQ(format_analysis_error(missing_combination.error()),
              "load combination 9: load combination 9 does not exist");
    const auto missing_solution = analyze_combination(model, *problem, 4, none, {});
    ASSERT_FALSE(missing_solution);
    EXPECT_EQ(format_analysis_error(missing_solution.error()), "load combination 4: load case 1 does not exist");
}

// A fixed-base portal frame, 4 m high and 6 m wide, steel, a horizontal load P at the top of the left column; the
// columns are of section 1 (A = 5.38e-3 m², I = 3.69e-5 m⁴), the beam (member 2) of section 2.
core::Model portal_frame(core::Section beam) {
    core::Model model;
    model.nodes[1] = node(1, 0.0, 0.0);
    model.nodes[2] = node(2, 0.0, 4.0);
    model.nodes[3] = node(3, 6.0, 4.0);
    model.nodes[4] = node(4, 6.0, 0.0);
    model.members[1] = frame(1, 1, 2);
    model.members[2] = frame(2, 2, 3, 2);
    model.members[3] = frame(3, 4, 3);
    model.materials[1] = steel();
    model.sections[1] = generic(1, 5.38e-3, 3.69e-5);
    beam.id = 2;
    model.sections[2] = std::move(beam);
    model.supports[1] = fixed();
    model.supports[4] = fixed();
    model.load_cases[1] = load_case(1, "Wind");
    model.nodal_loads[1] = nodal_load(1, 1, 2, 15e3, 0.0, 0.0);
    return model;
}

// A beam whose EA or EI is so small (subnormal) that dividing by it overflows: its deflection and axial displacement,
// and in second order its moment, come out NaN. Validation and the kernel take any positive finite stiffness, so the
// analysis refuses the result and names the member instead of reporting NaN as a value. A beam as thin but with a
// stiffness that can still be divided by (I = 1e-300 m⁴) is analysed: it carries no moment, so each column is a
// cantilever (k_c = 3EI/h³) and the beam an axial spring (k_b = EA/L) between their tops, and the loaded top moves
// P·(k_b + k_c) / (k_c·(2k_b + k_c)).
TEST(AnalyzeStatic, ResultsThatAreNotFiniteAreRefusedNamingTheMember) {
    struct Case {
        const char* name;
        core::Section beam;
        bool second_order;
        bool refused;
    };
    const Case cases[] = {
        {"I = 5e-324", generic(2, 5.38e-3, 5e-324), false, true},
        {"I = 1e-320", generic(2, 5.38e-3, 1e-320), false, true},
        {"A = 5e-324", generic(2, 5e-324, 8.36e-5), false, true},
        {"a rectangle 1e-80 m wide and high (I = 8.3e-322)", rectangle(2, 1e-80, 1e-80), false, true},
        {"I = 5e-324, second order on undivided members", generic(2, 5.38e-3, 5e-324), true, true},
        {"I = 1e-300", generic(2, 5.38e-3, 1e-300), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::Model model = portal_frame(c.beam);
        model.analysis.second_order.member_subdivisions = 1;
        const auto results = analyze_static(model, std::vector<EntityId>{1}, {}, c.second_order);
        if (c.refused) {
            ASSERT_FALSE(results) << "refused";
            EXPECT_TRUE(testing::refused_with(
                results.error(), core::DiagnosticCode::FEM009, core::EntityRef{EntityKind::member, 2},
                "load case 1: member 2: the displacements or internal forces along the member are not finite: its "
                "stiffness (EA, EI or GA_s) is too small to divide by"));
            continue;
        }
        ASSERT_TRUE(results) << format_analysis_error(results.error());
        const double k_c = 3.0 * 210e9 * 3.69e-5 / (4.0 * 4.0 * 4.0);
        const double k_b = 210e9 * 5.38e-3 / 6.0;
        const CaseResult& r = results->case_results.at(1);
        EXPECT_NEAR(*r.displacements.at(2).ux, 15e3 * (k_b + k_c) / (k_c * (2.0 * k_b + k_c)), 1e-9 * 15e3 / k_c);
        for (const auto& [member, shape] : r.member_shapes) {
            for (const auto& sample : sample_deflected_shape(shape, 8)) {
                EXPECT_TRUE(std::isfinite(sample.displacement.first) && std::isfinite(sample.displacement.second))
                    << "member " << member;
            }
        }
    }
}

}  // namespace
}  // namespace kx::analysis
