// Buckling eigenproblem of a solved reference state. Horizontal columns, EI = 1, L = 1, EA = 1e8, unit
// compression, cut into n members. Reference values come from a hand-written dense model of the same cubic
// elements (transverse DOFs only) and from the closed forms of the continuous columns.
#include "fem/buckling/buckling.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "support/builders.hpp"
#include "fem/problem.hpp"

namespace kx::fem {
namespace {

using namespace kx::core::testing;
using core::EntityId;
using std::numbers::pi;

enum class Ends { pinned_pinned, cantilever, fixed_fixed, fixed_pinned };

/// Nodes 1 .. n + 1 along x from 0 to 1, members 1 .. n, tip load (fx, 0) at node n + 1 in case 1.
core::Model column(int parts, Ends ends, double fx = -1.0) {
    core::Model model;
    model.materials[1] = unit_material();
    model.sections[1] = generic(1, 1e8, 1.0);
    model.load_cases[1] = load_case(1, "Load");
    for (int i = 0; i <= parts; ++i) model.nodes[i + 1] = node(i + 1, static_cast<double>(i) / parts, 0.0);
    for (int i = 1; i <= parts; ++i) model.members[i] = frame(i, i, i + 1);
    const auto tip = static_cast<EntityId>(parts + 1);
    model.nodal_loads[1] = nodal_load(1, 1, tip, fx, 0.0, 0.0);
    switch (ends) {
    case Ends::pinned_pinned:
        model.supports[1] = support(true, true, false);
        model.supports[tip] = support(false, true, false);
        break;
    case Ends::cantilever: model.supports[1] = support(true, true, true); break;
    case Ends::fixed_fixed:
        model.supports[1] = support(true, true, true);
        model.supports[tip] = support(false, true, true);
        break;
    case Ends::fixed_pinned:
        model.supports[1] = support(true, true, true);
        model.supports[tip] = support(false, true, false);
        break;
    }
    return model;
}

struct Analysed {
    FemProblem problem;
    BucklingSolution buckling;
};

Analysed analyse(const core::Model& model, std::size_t modes = 2) {
    FemProblem problem = build_problem(model).value();
    const Solution reference = solve_load_case(problem, model, 1).value();
    auto buckling = buckling_analysis(problem, reference, modes, true);
    EXPECT_TRUE(buckling.has_value()) << format_fem_error(buckling.error());
    return {std::move(problem), std::move(buckling).value_or(BucklingSolution{})};
}

double shape_at(const BucklingSolution& solution, const BucklingEigenpair& mode, EntityId node, DofKind kind) {
    const auto equation = solution.dof_map.index({node, kind});
    EXPECT_TRUE(equation.has_value());
    return equation ? mode.shape[*equation] : NAN;
}

TEST(BucklingAnalysis, PinnedColumnLoadFactorsAndNormalizedMode) {
    // One element: det(K_e + λ K_g) on (θ1, θ2), K_e = [[4, 2], [2, 4]], K_g = −[[4, −1], [−1, 4]]/30:
    // the symmetric mode gives 2 = 5λ/30, the antisymmetric 6 = 3λ/30.
    const Analysed one = analyse(column(1, Ends::pinned_pinned));
    ASSERT_EQ(one.buckling.modes.size(), 2u);
    EXPECT_NEAR(one.buckling.modes[0].load_factor, 12.0, 12.0 * 1e-10);
    EXPECT_NEAR(one.buckling.modes[1].load_factor, 60.0, 60.0 * 1e-10);

    const Analysed four = analyse(column(4, Ends::pinned_pinned));
    const BucklingSolution& b = four.buckling;
    ASSERT_EQ(b.modes.size(), 2u);
    EXPECT_NEAR(b.modes[0].load_factor, 9.874659, 9.874659 * 1e-8);
    EXPECT_NEAR(b.modes[1].load_factor, 39.775387, 39.775387 * 1e-8);
    const BucklingEigenpair& mode = b.modes[0];
    EXPECT_NEAR(shape_at(b, mode, 2, DofKind::Uy), std::sqrt(0.5), 1e-8);
    EXPECT_NEAR(shape_at(b, mode, 3, DofKind::Uy), 1.0, 1e-12);
    EXPECT_NEAR(shape_at(b, mode, 4, DofKind::Uy), std::sqrt(0.5), 1e-8);
    EXPECT_NEAR(shape_at(b, mode, 1, DofKind::Rz), 3.14151153, 1e-7);
    EXPECT_NEAR(shape_at(b, mode, 5, DofKind::Rz), -3.14151153, 1e-7);
    EXPECT_LT(mode.residual, 1e-8);
    // End displacements are the normalized shape in member axes (horizontal: w = uy).
    ASSERT_EQ(mode.end_displacements.size(), 4u);
    EXPECT_EQ(mode.end_displacements[1].member, 2u);
    EXPECT_NEAR(mode.end_displacements[1].displacements[4], 1.0, 1e-12);
    EXPECT_NEAR(mode.end_displacements[0].displacements[2], 3.14151153, 1e-7);
    ASSERT_EQ(b.reference_axial_forces.size(), 4u);
    EXPECT_EQ(b.reference_axial_forces[3].first, 4u);
    EXPECT_NEAR(b.reference_axial_forces[3].second, -1.0, 1e-9);
    EXPECT_EQ(b.dofs, four.problem.dof_map.dofs);
}

TEST(BucklingAnalysis, SupportConditionsAgainstDiscreteAndContinuousColumns) {
    struct Case {
        const char* name;
        Ends ends;
        double discrete;    // four cubic elements, six decimals
        double continuous;  // the Euler column
    };
    const Case cases[] = {{"cantilever", Ends::cantilever, 2.467482, pi * pi / 4.0},
                          {"fixed_fixed", Ends::fixed_fixed, 39.775387, 4.0 * pi * pi},
                          {"fixed_pinned", Ends::fixed_pinned, 20.232213, 20.1907}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Analysed a = analyse(column(4, c.ends), 1);
        ASSERT_EQ(a.buckling.modes.size(), 1u);
        const double lambda = a.buckling.modes[0].load_factor;
        EXPECT_NEAR(lambda, c.discrete, 5e-7);
        EXPECT_NEAR(lambda, c.continuous, c.continuous * 0.01);
    }
}

/// A problem of the model whose frames carry the shear flexibility s = EI / GA_s.
FemProblem timoshenko_problem(const core::Model& model, double shear_flexibility) {
    FemProblem problem = build_problem(model).value();
    for (Element& element : problem.elements)
        std::get<Element::Frame>(element.kind).section.shear_flexibility = shear_flexibility;
    problem.blocks = assemble_blocks(problem.elements, problem.dof_map, problem.partition).value();
    return problem;
}

TEST(BucklingAnalysis, TimoshenkoColumnConvergesToEngesser) {
    // GA_s = 100: P_E / (1 + P_E / GA_s) = 8.983016. The reference axial force does not depend on s.
    struct Case {
        int parts;
        double expected;
    };
    for (const Case& c : {Case{4, 9.023815}, Case{64, 8.983164}}) {
        SCOPED_TRACE(c.parts);
        const core::Model model = column(c.parts, Ends::pinned_pinned);
        FemProblem bending = build_problem(model).value();
        const Solution reference = solve_load_case(bending, model, 1).value();
        FemProblem problem = timoshenko_problem(model, 0.01);
        const auto buckling = buckling_analysis(problem, reference, 1, true).value();
        ASSERT_EQ(buckling.modes.size(), 1u);
        EXPECT_NEAR(buckling.modes[0].load_factor, c.expected, c.expected * 1e-6);
        EXPECT_NEAR(buckling.modes[0].load_factor, pi * pi / (1.0 + pi * pi / 100.0), 0.05);
    }
}

TEST(BucklingAnalysis, ReleasedEndMomentBecomesAHingeVariable) {
    // Fixed base, roller top: the top moment is zero anyway, so releasing it changes nothing.
    core::Model model = column(4, Ends::fixed_pinned);
    const Analysed plain = analyse(model, 1);
    model.members[4].releases.end_moment = true;
    const Analysed released = analyse(model, 1);
    ASSERT_EQ(released.buckling.modes.size(), 1u);
    EXPECT_FALSE(released.problem.dof_map.index({5, DofKind::Rz}).has_value());
    const double lambda = released.buckling.modes[0].load_factor;
    EXPECT_NEAR(lambda, 20.232213, 20.232213 * 1e-10 + 1e-6);
    EXPECT_NEAR(lambda, plain.buckling.modes[0].load_factor, plain.buckling.modes[0].load_factor * 1e-10);
    // The hinge rotation is the top rotation of the unreleased column.
    const double top_rotation = shape_at(plain.buckling, plain.buckling.modes[0], 5, DofKind::Rz);
    EXPECT_NEAR(released.buckling.modes[0].end_displacements[3].displacements[5], top_rotation,
                1e-8 * std::abs(top_rotation));
}

TEST(BucklingAnalysis, NothingInCompressionGivesNoMode) {
    const Analysed a = analyse(column(2, Ends::pinned_pinned, +1.0), 3);
    EXPECT_TRUE(a.buckling.modes.empty());
    ASSERT_EQ(a.buckling.reference_axial_forces.size(), 2u);
    EXPECT_NEAR(a.buckling.reference_axial_forces[0].second, 1.0, 1e-9);
    EXPECT_EQ(a.buckling.dof_map, a.problem.dof_map);

    const Analysed none = analyse(column(2, Ends::pinned_pinned), 0);
    EXPECT_TRUE(none.buckling.modes.empty());
}

TEST(BucklingAnalysis, RefusesAReferenceOfAnotherProblem) {
    const core::Model model = column(2, Ends::pinned_pinned);
    core::Model renumbered = model;  // same Dof count, another node ID
    renumbered.nodes.erase(3);
    renumbered.nodes[7] = node(7, 1.0, 0.0);
    renumbered.members[2].end_node = 7;
    renumbered.supports.erase(3);
    renumbered.supports[7] = support(false, true, false);
    renumbered.nodal_loads[1].node_id = 7;
    FemProblem other = build_problem(renumbered).value();
    const Solution foreign = solve_load_case(other, renumbered, 1).value();
    FemProblem problem = build_problem(model).value();
    const auto refused = buckling_analysis(problem, foreign, 1, true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(format_fem_error(refused.error()), "DOF map of the reference solution is 9, expected 9");
}

TEST(BucklingAnalysis, SingularUnreleasedStiffnessIsReportedWithTheHingeDetail) {
    // The problem's own K_ff is taken from a stable column, but its partition is that of a column without
    // its roller: the unreleased system is a mechanism, even when no mode is asked for.
    const core::Model stable = column(2, Ends::pinned_pinned);
    FemProblem source = build_problem(stable).value();
    const Solution reference = solve_load_case(source, stable, 1).value();
    core::Model loose = stable;
    loose.supports.erase(3);
    for (const std::size_t modes : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(modes);
        FemProblem problem = build_problem(loose).value();
        problem.blocks = source.blocks;
        const auto refused = buckling_analysis(problem, reference, modes, true);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(format_fem_error(refused.error()),
                  "FEM002: the stiffness matrix is singular or nearly singular (the elastic stiffness with hinge "
                  "rotations as unknowns is singular). The cause could not be localized; check supports, "
                  "connectivity and possible mechanisms.");
    }
}

TEST(BucklingAnalysis, TheProblemsOwnFactorizationErrorComesFirst) {
    core::Model loose = column(2, Ends::pinned_pinned);
    const core::Model stable = loose;
    loose.supports.erase(3);
    FemProblem source = build_problem(stable).value();
    const Solution reference = solve_load_case(source, stable, 1).value();
    FemProblem problem = build_problem(loose).value();
    const auto refused = buckling_analysis(problem, reference, 1, true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(std::holds_alternative<FemError::Singular>(refused.error().kind));
    EXPECT_NE(format_fem_error(refused.error()).find("FEM002"), std::string::npos);
}

TEST(BucklingAnalysis, InclinedRollerModeShowsBothGlobalComponents) {
    // Portal: fixed column 1-2 (vertical, loaded at its top), beam 2-3 to a roller that slides along a
    // slope of 0.3 rad. The sway moves node 3 along the slope, so its Ux and Uy are in the ratio tan 0.3.
    core::Model model;
    model.materials[1] = unit_material();
    model.sections[1] = generic(1, 1e8, 1.0);
    model.load_cases[1] = load_case(1, "Load");
    model.nodes[1] = node(1, 0.0, 0.0);
    model.nodes[2] = node(2, 0.0, 1.0);
    model.nodes[3] = node(3, 1.0, 1.0);
    model.members[1] = frame(1, 1, 2);
    model.members[2] = frame(2, 2, 3);
    model.supports[1] = support(true, true, true);
    core::Support roller = support(false, true, false);
    roller.angle = 0.3;
    model.supports[3] = roller;
    model.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, -1.0, 0.0);
    const Analysed a = analyse(model, 1);
    ASSERT_EQ(a.buckling.modes.size(), 1u);
    const BucklingEigenpair& mode = a.buckling.modes[0];
    const double ux = shape_at(a.buckling, mode, 3, DofKind::Ux);
    const double uy = shape_at(a.buckling, mode, 3, DofKind::Uy);
    EXPECT_GT(std::abs(ux), 0.1);
    EXPECT_NEAR(uy / ux, std::tan(0.3), 1e-6);
}

}  // namespace
}  // namespace kx::fem
