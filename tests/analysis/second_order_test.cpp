// Tests of the second-order static driver against a hand-written element reference and closed forms.
#include "analysis/second_order.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "analysis/first_order.hpp"
#include "../core/model/builders.hpp"
#include "transverse_reference.hpp"

namespace kx::analysis {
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

// No deformation gives no warning; with nothing requested the result is empty.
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
}  // namespace kx::analysis
