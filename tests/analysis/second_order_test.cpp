// Tests of the second-order static driver against a hand-written element reference and closed forms.
#include "analysis/second_order.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "analysis/buckling.hpp"
#include "analysis/first_order.hpp"
#include "refusal.hpp"
#include "support/builders.hpp"
#include "transverse_reference.hpp"

namespace kx::analysis {
namespace second_order_test {
namespace {

using namespace kx::core::testing;
using core::EntityId;
using testing::TransverseReference;
using core::EntityKind;

constexpr double pi = std::numbers::pi;
const double quarter_critical = pi * pi / 8.0;  // half the cantilever's Euler load π²EI/4L²

std::expected<StaticResults, AnalysisError> analyze(const core::Model& model, std::vector<EntityId> cases,
                                                    std::vector<EntityId> combinations = {}) {
    return analyze_static(model, cases, combinations, true);
}

/// Cantilever from (0, 0) to (dx, dy), EI = 1, EA = 1e8, fixed at node 1, load (fx, fy) at node 2.
core::Model cantilever(double dx, double dy, double fx, double fy) {
    core::Model model = one_member(dx, dy, 1e8, 1.0);
    model.supports[1] = support(true, true, true);
    model.nodal_loads[1] = nodal_load(1, 1, 2, fx, fy, 0.0);
    return model;
}

/// The tip of the horizontal cantilever by the reference, four elements, N = −π²/8, tip force H.
Eigen::VectorXd cantilever_reference(double tip_force) {
    return TransverseReference{.n = 4, .axial_force = -quarter_critical, .tip_force = tip_force}.solve();
}

double relative(double value, double expected) { return std::abs(value - expected) / std::abs(expected); }

/// The value at x of the segment of `p` that ends at x: the left-hand value at an inner cut.
double value_before(const fem::PiecewisePolynomial& p, double x) {
    for (const fem::Segment& segment : p.segments) {
        if (std::abs(segment.x1 - x) > 1e-12) continue;
        double value = 0.0;
        const double t = segment.x1 - segment.x0;
        for (auto c = segment.coefficients.rbegin(); c != segment.coefficients.rend(); ++c) value = value * t + *c;
        return value;
    }
    return std::nan("");
}

// Tip uy 0.006620851625 and base moment −(H·L + P·δ); the exact continuum value is 0.0066209594.
TEST(AnalyzeSecondOrder, HorizontalCantileverMatchesTheElementReference) {
    const core::Model model = cantilever(1.0, 0.0, -quarter_critical, 0.01);
    const auto results = analyze(model, {1});
    ASSERT_TRUE(results) << format_analysis_error(results.error());
    const CaseResult& r = results->case_results.at(1);

    const double delta = cantilever_reference(0.01)[8];
    EXPECT_LT(relative(delta, 0.006620851625), 1e-9);
    EXPECT_LT(relative(*r.displacements.at(2).uy, delta), 1e-8);
    EXPECT_LT(relative(*r.reactions.at(1).mz, -(0.01 + quarter_critical * delta)), 1e-8);
    EXPECT_LT(relative(r.equilibrium.second_order_moment, -quarter_critical * delta), 1e-8);
    EXPECT_LE(r.equilibrium.relative_moment, 1e-8);
    ASSERT_TRUE(r.second_order);
    EXPECT_EQ(r.second_order->iterations, 2u);
    EXPECT_EQ(r.second_order->member_subdivisions, 4u);
    EXPECT_EQ(r.order, core::AnalysisOrder::second_order);
    EXPECT_EQ(r.model_revision, model.revision);

    // Only the given nodes and member; the tip end of the member carries the diagram's values there.
    EXPECT_EQ(r.displacements.size(), 2u);
    EXPECT_TRUE(r.displacements.contains(1) && r.displacements.contains(2));
    EXPECT_EQ(r.member_end_forces.size(), 1u);
    EXPECT_EQ(r.member_diagrams.size(), 1u);
    EXPECT_EQ(r.member_shapes.size(), 1u);
    const MemberDiagrams& d = r.member_diagrams.at(1);
    EXPECT_EQ(d.length, 1.0);
    EXPECT_LT(relative(d.m.value_at_start(), 0.01 + quarter_critical * delta), 1e-8);  // sagging: v'' > 0
    EXPECT_EQ(r.member_end_forces.at(1).end.m, d.m.value_at_end());
    EXPECT_LT(relative(r.member_shapes.at(1).end_displacements[4], delta), 1e-8);
    for (const core::Diagnostic& diagnostic : r.diagnostics) EXPECT_NE(diagnostic.code, core::DiagnosticCode::FEM105);
}

// The same at fy = 1: linear in H, so the tip rotation is 100 times that at 0.01, 1.015 rad.
TEST(AnalyzeSecondOrder, LargeRotationWarnsOnTheGivenMember) {
    EXPECT_NEAR(cantilever_reference(1.0)[9], 1.015, 5e-4);
    const auto results = analyze(cantilever(1.0, 0.0, -quarter_critical, 1.0), {1});
    ASSERT_TRUE(results) << format_analysis_error(results.error());
    const std::vector<core::Diagnostic>& diagnostics = results->case_results.at(1).diagnostics;
    ASSERT_FALSE(diagnostics.empty());
    const core::Diagnostic& warning = diagnostics.back();
    EXPECT_EQ(warning.code, core::DiagnosticCode::FEM105);
    EXPECT_EQ(warning.severity, core::Severity::warning);
    EXPECT_EQ(warning.subject, (core::EntityRef{EntityKind::member, 1}));
    EXPECT_EQ(warning.message,
              "A rotation of 1.015 rad exceeds the 0.1 rad limit of second-order theory (moderate rotations); the "
              "results are outside its validity.");
}

// Sway 0.01 on the case turns the vertical load π²/8 into a companion H = 0.01·π²/8 at the tip.
TEST(AnalyzeSecondOrder, VerticalCantileverTakesItsSwayLoad) {
    core::Model model = cantilever(0.0, 1.0, 0.0, -quarter_critical);
    model.load_cases[1].sway_imperfection = 0.01;
    const auto results = analyze(model, {1});
    ASSERT_TRUE(results) << format_analysis_error(results.error());
    const double ux = *results->case_results.at(1).displacements.at(2).ux;
    EXPECT_LT(relative(ux, cantilever_reference(0.01 * quarter_critical)[8]), 1e-8);
    EXPECT_LT(relative(ux, 0.0081681483), 1e-8);
}

// Pinned at both ends, e0 = 0.01, P = π²/2 = Pcr/2: δ = e0·P/(Pcr − P) = e0 and M(L/2) = −P(e0 + δ).
TEST(AnalyzeSecondOrder, BowedStrutMatchesAmplificationWithoutW0InTheShape) {
    core::Model model = one_member(1.0, 0.0, 1e8, 1.0);
    model.supports[1] = support(true, true, false);
    model.supports[2] = support(false, true, false);
    model.members[1].bow_imperfection = 0.01;
    model.nodal_loads[1] = nodal_load(1, 1, 2, -pi * pi / 2.0, 0.0, 0.0);
    const auto results = analyze(model, {1});
    ASSERT_TRUE(results) << format_analysis_error(results.error());
    const CaseResult& r = results->case_results.at(1);

    const TransverseReference reference{
        .n = 4, .axial_force = -pi * pi / 2.0, .bow = 0.01, .clamped_start = false};
    const Eigen::VectorXd u = reference.solve();
    const double v_mid = *r.member_shapes.at(1).transverse.value_at(0.5);
    const double m_mid = *r.member_diagrams.at(1).m.value_at(0.5);
    EXPECT_LT(relative(v_mid, u[4]), 1e-8);
    EXPECT_LT(relative(m_mid, -reference.end_forces(u, 2)[1]), 1e-8);
    EXPECT_LT(relative(v_mid, 0.0099898), 1e-5);
    EXPECT_LT(relative(m_mid, -0.0986456), 1e-5);
    EXPECT_LT(relative(v_mid, 0.01), 2e-3);
    EXPECT_LT(relative(m_mid, -pi * pi / 2.0 * 0.02), 2e-3);
    EXPECT_NEAR(*r.member_shapes.at(1).transverse.value_at(0.0), 0.0, 1e-12);
    // The bow enters the deflection from the chord, which still vanishes at both ends of every sub-element:
    // M meets each element's end moment M2 on the left of a cut and −M1 on its right.
    const MemberDiagrams& d = r.member_diagrams.at(1);
    for (int e = 0; e < 4; ++e) {
        SCOPED_TRACE(e);
        const double end = 0.25 * (e + 1);
        EXPECT_NEAR(value_before(d.m, end), reference.end_forces(u, e)[3], 1e-8 * std::abs(m_mid));
        if (e < 3) {
            EXPECT_NEAR(*d.m.value_at(end), -reference.end_forces(u, e + 1)[1], 1e-8 * std::abs(m_mid));
        }
    }
}

/// A portal of two columns and a beam, loaded in case 1 (vertical and horizontal), sway 0.005.
core::Model portal(double factor) {
    core::Model model = one_member(0.0, 3.0, 1e6, 100.0);
    model.nodes[3] = node(3, 4.0, 3.0);
    model.nodes[4] = node(4, 4.0, 0.0);
    model.members[2] = frame(2, 2, 3);
    model.members[3] = frame(3, 3, 4);
    model.supports[1] = support(true, true, true);
    model.supports[4] = support(true, true, true);
    model.load_cases[1].sway_imperfection = 0.005;
    model.nodal_loads[1] = nodal_load(1, 1, 2, factor * 1.0, factor * -20.0, 0.0);
    model.member_loads[1] = member_load(1, 1, 2, core::LoadCoordSystem::global, core::Uniform{0.0, factor * -3.0});
    return model;
}

TEST(AnalyzeSecondOrder, CombinationEqualsItsFactoredCaseAndRepeatsAreAnalysedOnce) {
    core::Model model = portal(1.0);
    model.load_combinations[1] = combination(1, "ULS", {{1, 2.0}});
    model.load_combinations[1].sway_imperfection = 0.005;
    const auto combined = analyze(model, {}, {1});
    const auto doubled = analyze(portal(2.0), {1});
    ASSERT_TRUE(combined) << format_analysis_error(combined.error());
    ASSERT_TRUE(doubled) << format_analysis_error(doubled.error());
    EXPECT_TRUE(combined->case_results.empty());
    const CaseResult& c = combined->combination_results.at(1);
    const CaseResult& d = doubled->case_results.at(1);
    EXPECT_EQ(c.source, (ResultSource{ResultSource::Kind::load_combination, 1}));
    for (const EntityId node : {2, 3}) {
        EXPECT_LT(relative(*c.displacements.at(node).ux, *d.displacements.at(node).ux), 1e-10);
        EXPECT_LT(relative(*c.displacements.at(node).uy, *d.displacements.at(node).uy), 1e-10);
    }
    EXPECT_LT(relative(c.member_end_forces.at(1).start.m, d.member_end_forces.at(1).start.m), 1e-10);

    const auto once = analyze(model, {1}, {1});
    const auto twice = analyze(model, {1, 1}, {1, 1});
    ASSERT_TRUE(once && twice);
    EXPECT_EQ(twice->case_results.size(), 1u);
    EXPECT_EQ(*twice->case_results.at(1).displacements.at(2).ux, *once->case_results.at(1).displacements.at(2).ux);
    EXPECT_EQ(*twice->combination_results.at(1).displacements.at(3).ux,
              *once->combination_results.at(1).displacements.at(3).ux);
}

// Only the last sub-element (ID 4) carries the end-moment release; N = −600 makes its released rotation
// lose stiffness (4EI/h − 4·600·h/30 < 0 at h = 1/4), which names member 1.
TEST(AnalyzeSecondOrder, FailuresOfSubElementsNameTheGivenMember) {
    core::Model model = cantilever(1.0, 0.0, -600.0, 0.0);
    model.members[1].releases.end_moment = true;
    const auto results = analyze(model, {1});
    ASSERT_FALSE(results);
    const auto* fem = std::get_if<AnalysisError::Fem>(&results.error().kind);
    ASSERT_NE(fem, nullptr) << format_analysis_error(results.error());
    EXPECT_EQ(fem->source, (ResultSource{ResultSource::Kind::load_case, 1}));
    const std::string message = format_analysis_error(results.error());
    EXPECT_TRUE(message.starts_with("load case 1: FEM012: ")) << message;
    EXPECT_NE(message.find(" at member 1: "), std::string::npos) << message;
    const std::vector<core::Diagnostic> diagnostics = analysis_error_diagnostics(results.error());
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].code, core::DiagnosticCode::FEM012);
    EXPECT_EQ(diagnostics[0].subject, (core::EntityRef{EntityKind::member, 1}));
}

TEST(RemapRefinedFemError, NamesTheParentOfElementFailuresOnly) {
    RefinedModel refined;
    refined.pieces = {{1, {1, 3, 4}}, {2, {2}}};
    const ResultSource source{ResultSource::Kind::load_combination, 7};
    const auto element = [](EntityId member) {
        return fem::FemError{fem::FemError::Element{member, fem::ElementError{fem::ElementError::ReleaseMechanism{}}}};
    };
    const auto lost = [](std::optional<EntityId> member) {
        return fem::FemError{fem::FemError::LostPositiveDefiniteness{3, member}};
    };
    const fem::FemError missing{fem::FemError::MissingEntity{{EntityKind::member, 4}}};
    struct Case {
        const char* name;
        fem::FemError given, expected;
    };
    const Case cases[] = {{"inner piece", element(4), element(1)},
                          {"unsplit member", element(2), element(2)},
                          {"no list holds it", element(9), element(9)},
                          {"lost stiffness at a piece", lost(3), lost(1)},
                          {"lost stiffness without member", lost(std::nullopt), lost(std::nullopt)},
                          {"other errors unchanged", missing, missing}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnalysisError remapped = remap_refined_fem_error(source, refined, c.given);
        const auto* fem = std::get_if<AnalysisError::Fem>(&remapped.kind);
        ASSERT_NE(fem, nullptr);
        EXPECT_EQ(fem->source, source);
        EXPECT_EQ(fem->error, c.expected);
    }
}

/// A propped column: fixed at node 1 (0, 0), held against sway at node 2 (0, 4), EA = 2.1e9 N,
/// EI = 2.1e7 N·m², P = 1.5e6 N down at the top and a local uniform qy = −1e4 N/m (towards +X), cut into n.
core::Model propped_column(std::uint32_t n) {
    core::Model model = one_member(0.0, 4.0, 2.1e9, 2.1e7);
    model.supports[1] = support(true, true, true);
    model.supports[2] = support(true, false, false);
    model.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, -1.5e6, 0.0);
    model.member_loads[1] = member_load(1, 1, 1, core::LoadCoordSystem::local, core::Uniform{0.0, -1.0e4});
    model.analysis.second_order.member_subdivisions = n;
    return model;
}

// The base moment of the continuous beam-column, from stability functions with φ = L·√(P/EI): the
// fixed-end moment of a uniform load on a member held at both ends is qL²/12·χ, χ = 3(tan u − u)/(u² tan u),
// u = φ/2; freeing the top end's rotation carries c·qL²/12·χ to the base, c = (φ − sin φ)/(sin φ − φ cos φ).
// The moment at the pinned top is 0 for every subdivision, M is continuous at the cuts (no moment acts
// there), and the base moment approaches the closed form as the cuts refine.
TEST(AnalyzeSecondOrder, ProppedColumnMomentsMeetTheEndsAndApproachTheClosedForm) {
    const double length = 4.0, ei = 2.1e7, p = 1.5e6, q = 1.0e4;
    const double phi = length * std::sqrt(p / ei);
    const double u = phi / 2.0;
    const double chi = 3.0 * (std::tan(u) - u) / (u * u * std::tan(u));
    const double carry_over = (phi - std::sin(phi)) / (std::sin(phi) - phi * std::cos(phi));
    const double base_moment = q * length * length / 12.0 * chi * (1.0 + carry_over);  // 20804.7177 N·m
    EXPECT_LT(relative(base_moment, 20804.7177), 1e-8);

    struct Case {
        std::uint32_t n;
        double base_tolerance;  // relative, of the cubic elements with consistent geometric stiffness
    };
    double previous_error = INFINITY;
    for (const Case c : {Case{1, 2.5e-2}, Case{2, 2e-3}, Case{4, 1e-4}}) {
        SCOPED_TRACE(c.n);
        const auto results = analyze(propped_column(c.n), {1});
        ASSERT_TRUE(results) << format_analysis_error(results.error());
        const CaseResult& r = results->case_results.at(1);
        const MemberEndForces& forces = r.member_end_forces.at(1);
        const MemberDiagrams& d = r.member_diagrams.at(1);

        // Sagging is towards local +y; the load bends the column towards −y, so the base moment is negative.
        const double error = relative(-forces.start.m, base_moment);
        EXPECT_LT(error, c.base_tolerance);
        EXPECT_LT(error, previous_error);
        previous_error = error;
        EXPECT_EQ(forces.start.m, -forces.local[2]);
        EXPECT_NEAR(forces.end.m, 0.0, 1e-10 * base_moment);
        EXPECT_NEAR(forces.end.m, forces.local[5], 1e-10 * base_moment);
        EXPECT_EQ(forces.end.m, d.m.value_at_end());
        for (std::uint32_t k = 1; k < c.n; ++k) {
            const double cut = length * k / c.n;
            SCOPED_TRACE(cut);
            EXPECT_NEAR(value_before(d.m, cut), *d.m.value_at(cut), 1e-10 * base_moment);
        }
    }
}

// A compressed column with a hinge at mid-height: member 1 from the fixed base to the hinge (its end moment
// released), member 2 from the hinge to the top, which is held against sway. The moment is 0 at the hinge
// on both sides and at the top, to rounding, while the base carries the whole bending.
TEST(AnalyzeSecondOrder, HingeCarriesNoMoment) {
    core::Model model = one_member(0.0, 2.0, 2.1e9, 2.1e7);
    model.nodes[3] = node(3, 0.0, 4.0);
    model.members[2] = frame(2, 2, 3);
    model.members[1].releases.end_moment = true;
    model.supports[1] = support(true, true, true);
    model.supports[3] = support(true, false, false);
    model.nodal_loads[1] = nodal_load(1, 1, 3, 0.0, -1.5e6, 0.0);
    for (const EntityId member : {1, 2}) {
        model.member_loads[member] =
            member_load(member, 1, member, core::LoadCoordSystem::local, core::Uniform{0.0, -1.0e4});
    }
    const auto results = analyze(model, {1});
    ASSERT_TRUE(results) << format_analysis_error(results.error());
    const CaseResult& r = results->case_results.at(1);
    const double base = std::abs(r.member_end_forces.at(1).start.m);
    EXPECT_GT(base, 1e4);
    EXPECT_NEAR(r.member_end_forces.at(1).end.m, 0.0, 1e-10 * base);
    EXPECT_NEAR(r.member_diagrams.at(1).m.value_at_end(), 0.0, 1e-10 * base);
    EXPECT_NEAR(r.member_end_forces.at(2).start.m, 0.0, 1e-10 * base);
    EXPECT_NEAR(r.member_end_forces.at(2).end.m, 0.0, 1e-10 * base);
    // The upper member is a pinned strut under its share of q: nearly qL²/8 = 5000 N·m, raised by P.
    EXPECT_GT(std::abs(*r.member_diagrams.at(2).m.value_at(1.0)), 5000.0);
}

// No deformation gives no warning; with nothing requested the result is empty.
/// A 10 m column of `members` equal members up from (0, 0), E = 200 GPa, I = 5e-6 m⁴, A = 0.01 m², cut into
/// `subdivisions` pieces each, under P = 1 kN down at its top and H = 1 kN across at node `loaded`.
core::Model fine_column(int members, std::uint32_t subdivisions, EntityId loaded) {
    core::Model model;
    for (int i = 0; i <= members; ++i) model.nodes[i + 1] = node(i + 1, 0.0, 10.0 * i / members);
    for (int i = 1; i <= members; ++i) model.members[i] = frame(i, i, i + 1);
    model.materials[1] = material(1, 200e9, 0.3, 0.0, 0.0);
    model.sections[1] = generic(1, 0.01, 5e-6);
    model.load_cases[1] = load_case(1, "Load");
    model.nodal_loads[1] = nodal_load(1, 1, members + 1, 0.0, -1000.0, 0.0);
    model.nodal_loads[2] = nodal_load(2, 1, loaded, 1000.0, 0.0, 0.0);
    model.analysis.second_order.member_subdivisions = subdivisions;
    return model;
}

// The column pinned at its foot and held across at its top, H at mid-height. The beam-column gives
// δ = H/(2Pk)·(tan u − u), u = kL/2, k = √(P/EI). At 100 members of 4 pieces the result meets it; at 50
// pieces (5,000 elements) rounding on the short pieces unbalances the loads by some 1e-3 and moves δ by
// 4e-3, which the check of the relative values lets pass: refused, FEM008.
TEST(AnalyzeSecondOrder, ReactionsThatRoundingUnbalancesAreRefused) {
    constexpr double p = 1000.0, h = 1000.0, ei = 200e9 * 5e-6, length = 10.0;
    const double k = std::sqrt(p / ei), u = k * length / 2.0;
    const double deflection = h / (2.0 * p * k) * (std::tan(u) - u);
    for (const std::uint32_t subdivisions : {4u, 50u}) {
        SCOPED_TRACE(subdivisions);
        core::Model model = fine_column(100, subdivisions, 51);
        model.supports[1] = support(true, true, false);
        model.supports[101] = support(true, false, false);
        const auto results = analyze(model, {1});
        if (subdivisions == 4) {
            ASSERT_TRUE(results) << format_analysis_error(results.error());
            EXPECT_LT(relative(*results->case_results.at(1).displacements.at(51).ux, deflection), 1e-5);
            continue;
        }
        ASSERT_FALSE(results) << "refused";
        EXPECT_TRUE(testing::refused_with(results.error(), core::DiagnosticCode::FEM008, testing::load_case_1,
                                          "load case 1: the reactions do not balance the loads"));
    }
}

// A 10 m beam (EI = 9e7 N·m²) fixed at x = 0, its roller at x = 10 settling by δ = 10 mm: no axial force,
// so second order gives the propped cantilever's 3EIδ/L³ = 2,700 N at the roller. At 10 members of 100
// pieces it does, within 1e-4; at 200 members of 100 pieces rounding on the 5 mm pieces makes the roller
// carry several times that, while the check of the relative values passes: refused, FEM008, advising
// fewer subdivisions, which second order has.
TEST(AnalyzeSecondOrder, SettlementThatRoundingUnbalancesIsRefused) {
    for (const int members : {10, 200}) {
        SCOPED_TRACE(members);
        core::Model model;
        for (int i = 0; i <= members; ++i) model.nodes[i + 1] = node(i + 1, 10.0 * i / members, 0.0);
        for (int i = 1; i <= members; ++i) model.members[i] = frame(i, i, i + 1);
        model.materials[1] = material(1, 200e9, 0.3, 0.0, 0.0);
        model.sections[1] = rectangle(1, 0.2, 0.3);
        model.load_cases[1] = load_case(1, "Settlement");
        model.supports[1] = fixed();
        model.supports[members + 1] = support(false, true, false);
        model.load_cases[1].support_displacements[members + 1] = core::SupportDisplacement{0.0, -0.01, 0.0};
        model.analysis.second_order.member_subdivisions = 100;
        const auto results = analyze(model, {1});
        if (members == 10) {
            ASSERT_TRUE(results) << format_analysis_error(results.error());
            EXPECT_NEAR(*results->case_results.at(1).reactions.at(members + 1).ry, -2700.0, 1e-4 * 2700.0);
            continue;
        }
        ASSERT_FALSE(results) << "refused";
        EXPECT_TRUE(testing::refused_with(results.error(), core::DiagnosticCode::FEM008, testing::load_case_1,
                                          "use fewer members or fewer subdivisions (member_subdivisions)"));
    }
}

// The column fixed at its foot in 20 members, H at the top: δ = H/(Pk)·(tan kL − kL). At 50 pieces per
// member the result meets it; at 100 the 2,000 pieces leave a near-zero pivot that the 20 members do not
// have, which second order and buckling report as FEM009 naming the 100 elements per member, not as a
// mechanism. A column whose foot is only pinned is a mechanism at every subdivision: FEM002.
TEST(AnalyzeSecondOrder, APivotLostToSubdivisionIsNoMechanism) {
    constexpr double p = 1000.0, h = 1000.0, ei = 200e9 * 5e-6, length = 10.0;
    const double k = std::sqrt(p / ei);
    const ResultSource source{ResultSource::Kind::load_case, 1};

    core::Model model = fine_column(20, 50, 21);
    model.supports[1] = fixed();
    const auto results = analyze(model, {1});
    ASSERT_TRUE(results) << format_analysis_error(results.error());
    const double deflection = h * (std::tan(k * length) - k * length) / (k * p);
    EXPECT_LT(relative(*results->case_results.at(1).displacements.at(21).ux, deflection), 1e-4);

    model.analysis.second_order.member_subdivisions = 100;
    const auto second_order = analyze(model, {1});
    const auto buckling = analyze_buckling(model, source, 1);
    for (const AnalysisError* error :
         {second_order ? nullptr : &second_order.error(), buckling ? nullptr : &buckling.error()}) {
        ASSERT_NE(error, nullptr) << "refused";
        EXPECT_TRUE(testing::refused_with(
            *error, core::DiagnosticCode::FEM009, testing::load_case_1,
            "load case 1: the model cannot be analysed with 100 elements per member: subdivided, its stiffness "
            "matrix is nearly singular (near-zero pivot during factorization) though the model itself is not, "
            "because rounding takes over on elements that short; use fewer subdivisions (member_subdivisions below "
            "100)"));
    }

    model.supports[1] = support(true, true, false);
    for (const std::uint32_t subdivisions : {4u, 100u}) {
        SCOPED_TRACE(subdivisions);
        model.analysis.second_order.member_subdivisions = subdivisions;
        const auto mechanism = analyze(model, {1});
        ASSERT_FALSE(mechanism) << "a mechanism";
        EXPECT_TRUE(testing::refused_with(mechanism.error(), core::DiagnosticCode::FEM002, std::nullopt,
                                          "load case 1: the stiffness matrix is singular or nearly singular"));
    }
}

/// A 6 m beam of 10 members along x from node 1, E = 200 GPa, A = 0.01 m², I = 1e-4 m⁴, in pieces of
/// 0.15 m (4 per member), pushed along its line by 1 kN at node 11, on the given supports at its ends.
core::Model beam_of_ten(const core::Support& start, const core::Support& end) {
    core::Model model;
    for (int i = 0; i <= 10; ++i) model.nodes[i + 1] = node(i + 1, 0.6 * i, 0.0);
    for (int i = 1; i <= 10; ++i) model.members[i] = frame(i, i, i + 1);
    model.materials[1] = material(1, 200e9, 0.3, 0.0, 0.0);
    model.sections[1] = generic(1, 0.01, 1e-4);
    model.load_cases[1] = load_case(1, "Load");
    model.nodal_loads[1] = nodal_load(1, 1, 11, -1000.0, 0.0, 0.0);
    model.supports[1] = start;
    model.supports[11] = end;
    return model;
}

// A structure that soft springs hold nearly alone is nearly a mechanism at every subdivision: its pieces
// only push the pivot past the test. The beam on springs of 1 N/m at both ends moves as a rigid body
// against them, the pinned beam on 1e-3 N/m at its far end turns about its pin: FEM002, as for any
// structure nearly singular, in second order and buckling. Where the elements carry a real share of the
// softest motion the pieces are what fails: the 10 m column in 20 members of 100 pieces fixed at its foot
// and held at its top by 10 kN/m, three times its own 3EI/L³, or pinned at its foot and held by 1 kN/m
// (its buckling load as a rigid rotation, kL = 10 kN, a tenth of Euler's π²EI/L²): FEM009 naming the pieces.
TEST(AnalyzeSecondOrder, SoftSpringsAreNoShortElements) {
    const auto springs = [](double kx, double ky) { return core::Support{.kx = kx, .ky = ky}; };
    const auto propped_column = [](const core::Support& foot, double k) {
        core::Model model = fine_column(20, 100, 21);
        model.supports[1] = foot;
        model.supports[21] = core::Support{.kx = k};
        return model;
    };
    const std::string pieces_text = "load case 1: the model cannot be analysed with 100 elements per member";
    const std::string singular_text =
        "load case 1: the stiffness matrix is singular or nearly singular (near-zero pivot during factorization). "
        "Likely an unrestrained or mechanism motion involving ";
    struct Case {
        const char* name;
        core::Model model;
        core::DiagnosticCode code;
        std::string text;
    };
    const Case cases[] = {
        {"beam on 1 N/m", beam_of_ten(springs(1.0, 1.0), springs(1.0, 1.0)), core::DiagnosticCode::FEM002,
         singular_text},
        {"pinned beam on 1e-3 N/m", beam_of_ten(support(true, true, false), springs(0.0, 1e-3)),
         core::DiagnosticCode::FEM002, singular_text},
        {"fixed column held by 10 kN/m", propped_column(fixed(), 1e4), core::DiagnosticCode::FEM009, pieces_text},
        {"pinned column held by 1 kN/m", propped_column(support(true, true, false), 1e3),
         core::DiagnosticCode::FEM009, pieces_text},
    };
    const ResultSource source{ResultSource::Kind::load_case, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto second_order = analyze(c.model, {1});
        const auto buckling = analyze_buckling(c.model, source, 1);
        for (const AnalysisError* error :
             {second_order ? nullptr : &second_order.error(), buckling ? nullptr : &buckling.error()}) {
            ASSERT_NE(error, nullptr) << "refused";
            EXPECT_TRUE(testing::refused_with(*error, c.code, std::nullopt, c.text));
        }
    }
}

TEST(AnalyzeSecondOrder, NothingRequestedAndNoRotation) {
    const auto empty = analyze(cantilever(1.0, 0.0, -1.0, 0.0), {});
    ASSERT_TRUE(empty) << format_analysis_error(empty.error());
    EXPECT_TRUE(empty->case_results.empty() && empty->combination_results.empty());
    const auto unloaded = analyze(cantilever(1.0, 0.0, 0.0, 0.0), {1});
    ASSERT_TRUE(unloaded) << format_analysis_error(unloaded.error());
    for (const core::Diagnostic& d : unloaded->case_results.at(1).diagnostics)
        EXPECT_NE(d.code, core::DiagnosticCode::FEM105);
}

}  // namespace
}  // namespace second_order_test
}  // namespace kx::analysis
