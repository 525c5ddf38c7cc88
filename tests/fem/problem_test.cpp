// Load-case solutions of small structures against closed forms, and the once-only factorization.
#include "fem/problem.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/builders.hpp"

namespace kx::fem {
namespace {

using namespace kx::core::testing;
using core::LoadCoordSystem;

Solution solve(const core::Model& model, core::EntityId load_case = 1) {
    auto problem = build_problem(model);
    EXPECT_TRUE(problem.has_value()) << format_fem_error(problem.error());
    auto solution = solve_load_case(*problem, model, load_case);
    EXPECT_TRUE(solution.has_value()) << format_fem_error(solution.error());
    return std::move(*solution);
}

void expect_end_forces(const ElementEndForces& actual, const std::array<double, 6>& expected, double tolerance) {
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(actual.end_forces[i], expected[i], tolerance) << "at " << i;
}

/// Cantilever along x, L = 2, EI = 8, fixed at node 1, Fy = −1 at node 2.
core::Model cantilever() {
    core::Model model = one_member(2.0, 0.0, 1000.0, 8.0);
    model.supports[1] = support(true, true, true);
    model.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, -1.0, 0.0);
    return model;
}

TEST(SolveLoadCase, CantileverWithTipLoad) {
    // δ = PL³/(3EI) = 1/3, θ = PL²/(2EI) = 1/4, base reactions (0, P, PL).
    const Solution s = solve(cantilever());
    EXPECT_NEAR(*s.displacement(2, DofKind::Uy), -1.0 / 3.0, 1e-12);
    EXPECT_NEAR(*s.displacement(2, DofKind::Rz), -0.25, 1e-12);
    EXPECT_NEAR(*s.reaction(1, DofKind::Ux), 0.0, 1e-12);
    EXPECT_NEAR(*s.reaction(1, DofKind::Uy), 1.0, 1e-12);
    EXPECT_NEAR(*s.reaction(1, DofKind::Rz), 2.0, 1e-12);
    EXPECT_EQ(s.reactions.size(), 3u);
    // Forces of the nodes on the element: the base pushes up with 1 and turns it with +2.
    expect_end_forces(s.end_forces[0], {0, 1, 2, 0, -1, 0}, 1e-12);
    EXPECT_LT(s.residual, 1e-14);
    EXPECT_EQ(s.force_scale, 1.0);
}

TEST(SolveLoadCase, TimoshenkoCantileverIsExactWithOneElement) {
    // A rectangle b = 1, h = 2 of E = 12, ν = 0.25: EI = 12·2/3 = 8, GA_s = 4.8·(5/6)·2 = 8.
    // δ = PL³/(3EI) + PL/GA_s = 1/3 + 1/4 = 7/12.
    core::Model model = cantilever();
    model.sections[1] = core::Section{.id = 1, .name = "R", .shape = core::Rectangular{1.0, 2.0}};
    model.materials[1].young_modulus = 12.0;
    model.members[1].theory = core::BeamTheory::timoshenko;
    const Solution s = solve(model);
    EXPECT_NEAR(*s.displacement(2, DofKind::Uy), -7.0 / 12.0, 1e-12);
}

TEST(SolveLoadCase, SimplySupportedUniformLoad) {
    // q = −10, L = 4, EI = 100: end rotations ∓qL³/(24EI) = ∓0.266667, reactions qL/2 = 20 each.
    core::Model model = one_member(4.0, 0.0, 1000.0, 100.0);
    model.supports[1] = support(true, true, false);
    model.supports[2] = support(false, true, false);
    model.member_loads[1] = member_load(1, 1, 1, LoadCoordSystem::global, core::Uniform{0.0, -10.0});
    const Solution s = solve(model);
    EXPECT_NEAR(*s.displacement(1, DofKind::Rz), -10.0 * 64.0 / 2400.0, 1e-12);
    EXPECT_NEAR(*s.displacement(2, DofKind::Rz), 10.0 * 64.0 / 2400.0, 1e-12);
    EXPECT_NEAR(*s.reaction(1, DofKind::Uy), 20.0, 1e-12);
    EXPECT_NEAR(*s.reaction(2, DofKind::Uy), 20.0, 1e-12);
    // End forces include the fixed-end terms: no end moments at the pins.
    expect_end_forces(s.end_forces[0], {0, 20, 0, 0, 20, 0}, 1e-11);
}

TEST(SolveLoadCase, FixedFixedEndSettlement) {
    // Δ = −0.01 at the end: shears ∓12EIΔ/L³ = ±0.1875, moments −6EIΔ/L² = 0.375 at both ends.
    core::Model model = one_member(4.0, 0.0, 1000.0, 100.0);
    model.supports[1] = support(true, true, true);
    model.supports[2] = support(true, true, true);
    model.load_cases[1].support_displacements[2] = core::SupportDisplacement{0.0, -0.01, 0.0};
    const Solution s = solve(model);
    EXPECT_EQ(*s.displacement(2, DofKind::Uy), -0.01);
    expect_end_forces(s.end_forces[0], {0, 0.1875, 0.375, 0, -0.1875, 0.375}, 1e-12);
    EXPECT_NEAR(s.end_forces[0].end_displacements[4], -0.01, 1e-15);
}

TEST(SolveLoadCase, TrussBarWithASpring) {
    // EA/L = 1000 and kx = 1000 in series with the load Fx = 100: u = 100 / 2000 = 0.05; the support at
    // the start and the spring each take −50.
    core::Model model = one_member(1.0, 0.0, 1000.0, 1.0);
    model.members[1].type = core::ElementKind::truss2d;
    model.supports[1] = support(true, true, false);
    core::Support roller = support(false, true, false);
    roller.kx = 1000.0;
    model.supports[2] = roller;
    model.nodal_loads[1] = nodal_load(1, 1, 2, 100.0, 0.0, 0.0);
    const Solution s = solve(model);
    EXPECT_NEAR(*s.displacement(2, DofKind::Ux), 0.05, 1e-15);
    // Partition order: the restraints, then the spring.
    ASSERT_EQ(s.reactions.size(), 4u);
    EXPECT_EQ(s.reactions[0].node, 1u);
    EXPECT_NEAR(s.reactions[0].value, -50.0, 1e-12);
    EXPECT_NEAR(s.reactions[1].value, 0.0, 1e-12);
    EXPECT_NEAR(s.reactions[2].value, 0.0, 1e-12);
    EXPECT_EQ(s.reactions[3], (Reaction{-50.0, 2, DofKind::Ux}));
    EXPECT_NEAR(s.end_forces[0].end_forces[3], 50.0, 1e-12);  // tension 50
}

TEST(SolveLoadCase, RollerOnA30DegreeSlope) {
    // The end rolls along a 30° slope; Fy = −10 there. The slope's normal reaction R with R·cos 30° = 10
    // gives global (−R·sin 30°, 10) = (−5.7735, 10) at the end and (+5.7735, 0) at the start.
    core::Model model = one_member(2.0, 0.0, 1000.0, 1.0);
    model.members[1].type = core::ElementKind::truss2d;
    model.supports[1] = support(true, true, false);
    core::Support slope = support(false, true, false);
    slope.angle = std::numbers::pi / 6;
    model.supports[2] = slope;
    model.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, -10.0, 0.0);
    const Solution s = solve(model);
    const double horizontal = 10.0 * std::tan(std::numbers::pi / 6);
    EXPECT_NEAR(*s.reaction(2, DofKind::Ux), -horizontal, 1e-9);
    EXPECT_NEAR(*s.reaction(2, DofKind::Uy), 10.0, 1e-9);
    EXPECT_NEAR(*s.reaction(1, DofKind::Ux), horizontal, 1e-9);
    EXPECT_NEAR(*s.reaction(1, DofKind::Uy), 0.0, 1e-9);
    // Equation order: node 1 Ux, Uy, then node 2 Ux, Uy.
    ASSERT_EQ(s.reactions.size(), 4u);
    EXPECT_EQ(s.reactions[0].node, 1u);
    EXPECT_EQ(s.reactions[2].kind, DofKind::Ux);
    // The end moves along the slope.
    EXPECT_NEAR(*s.displacement(2, DofKind::Uy) / *s.displacement(2, DofKind::Ux), std::tan(std::numbers::pi / 6),
                1e-12);
}

/// Two members 1–2–3 fixed at both ends, rectangle 0.1 × 0.2 with α = 1e-5.
core::Model fixed_fixed_thermal(double uniform, double gradient) {
    core::Model model = one_member(2.0, 0.0);
    model.nodes[3] = node(3, 4.0, 0.0);
    model.members[2] = frame(2, 2, 3);
    model.sections[1] = core::Section{.id = 1, .name = "R", .shape = core::Rectangular{0.1, 0.2}};
    model.materials[1].young_modulus = 2e11;
    model.materials[1].thermal_expansion = 1e-5;
    model.supports[1] = support(true, true, true);
    model.supports[3] = support(true, true, true);
    for (core::EntityId m : {1, 2})
        model.member_loads[m] = member_load(m, 1, m, LoadCoordSystem::local, core::Thermal{uniform, gradient});
    return model;
}

TEST(SolveLoadCase, ThermalLoadsOnAFixedFixedMember) {
    const double ea = 2e11 * 0.02;
    const double ei = 2e11 * 0.1 * 0.008 / 12.0;
    const double alpha = 1e-5;
    // Gradient ΔT_g = 20 over h = 0.2: no displacement, m1 = −EIαΔT_g/h, m2 = +EIαΔT_g/h.
    const Solution bent = solve(fixed_fixed_thermal(0.0, 20.0));
    EXPECT_NEAR(bent.displacements.norm(), 0.0, 1e-15);
    const double moment = ei * alpha * 20.0 / 0.2;
    expect_end_forces(bent.end_forces[0], {0, 0, -moment, 0, 0, moment}, 1e-9 * moment);
    // Uniform ΔT = 30: the supports hold the expansion, Fx1 = EAαΔT (compression).
    const Solution pushed = solve(fixed_fixed_thermal(30.0, 0.0));
    EXPECT_NEAR(pushed.end_forces[1].end_forces[0], ea * alpha * 30.0, 1e-9 * ea * alpha * 30.0);
    EXPECT_NEAR(pushed.end_forces[1].section_forces[0], -ea * alpha * 30.0, 1e-9 * ea * alpha * 30.0);
}

/// A solver that counts its factorizations.
struct CountingSolver final : LinearSolver {
    mutable int factorizations = 0;
    SparseCholeskySolver inner;
    std::string debug_text() const override { return "CountingSolver"; }
    std::expected<std::unique_ptr<Factorization>, SolverError> factorize(const SparseMatrix& k) const override {
        ++factorizations;
        return inner.factorize(k);
    }
};

TEST(FemProblem, MechanismIsReportedOnceAndCopiedAfterwards) {
    // Nothing holds node 2 along y: K_ff is singular at Uy of node 2 or Rz.
    core::Model model = one_member(2.0, 0.0);
    model.members[1].type = core::ElementKind::truss2d;
    model.supports[1] = support(true, true, false);
    model.nodal_loads[1] = nodal_load(1, 1, 2, 1.0, 0.0, 0.0);
    FemProblem problem = build_problem(model).value();
    auto counting = std::make_unique<CountingSolver>();
    const CountingSolver& solver = *counting;
    problem.solver = std::move(counting);
    const auto first = solve_load_case(problem, model, 1);
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error().kind.index(), 15u);  // Singular
    const auto second = solve_load_case(problem, model, 1);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), first.error());
    EXPECT_EQ(ensure_factorized(problem).error(), first.error());
    EXPECT_EQ(solver.factorizations, 1);
}

TEST(FemProblem, AReleasedFactorizationIsBuiltAgainWhenNeeded) {
    FemProblem problem = build_problem(cantilever()).value();
    auto counting = std::make_unique<CountingSolver>();
    const CountingSolver& solver = *counting;
    problem.solver = std::move(counting);
    const core::Model model = cantilever();
    ASSERT_TRUE(solve_load_case(problem, model, 1).has_value());
    problem.release_factorization();
    const auto again = solve_load_case(problem, model, 1);
    ASSERT_TRUE(again.has_value());
    EXPECT_NEAR(*again->displacement(2, DofKind::Uy), -1.0 / 3.0, 1e-12);  // PL³/(3EI)
    EXPECT_EQ(solver.factorizations, 2);
}

TEST(FemProblem, SolvingAfterAnEditFails) {
    core::Model model = cantilever();
    model.revision = 7;
    FemProblem problem = build_problem(model).value();
    model.revision = 8;
    const auto solved = solve_load_case(problem, model, 1);
    ASSERT_FALSE(solved.has_value());
    EXPECT_EQ(format_fem_error(solved.error()), "the model changed (revision 7 -> 8) since the problem was built");
}

TEST(MapSolverError, PositionsBecomeDofsThroughTheFreeList) {
    DofMap dof_map;
    dof_map.dofs = {{1, DofKind::Ux}, {1, DofKind::Uy}, {2, DofKind::Ux}, {2, DofKind::Uy}};
    Partition partition;
    partition.free = {1, 3};
    partition.constrained = {0, 2};
    const FemError singular = map_solver_error(SolverError{SolverError::Singular{{1, 5}, zero_stiffness_detail, true}},
                                               dof_map, partition);
    EXPECT_EQ(singular, (FemError{FemError::Singular{{{2, DofKind::Uy}}, zero_stiffness_detail, true}}));
    // Every suspect dropped: the unlocalized text.
    const FemError dropped = map_solver_error(SolverError{SolverError::Singular{{7}, zero_stiffness_detail, true}},
                                              dof_map, partition);
    EXPECT_NE(format_fem_error(dropped).find("could not be localized"), std::string::npos);
    EXPECT_EQ(map_solver_error(SolverError{SolverError::NotSymmetric{0, 1}}, dof_map, partition),
              (FemError{FemError::Numerical{SolverError{SolverError::NotSymmetric{0, 1}}, Dof{1, DofKind::Uy}}}));
    EXPECT_EQ(map_solver_error(SolverError{SolverError::NonFiniteRhs{4}}, dof_map, partition),
              (FemError{FemError::Numerical{SolverError{SolverError::NonFiniteRhs{4}}, std::nullopt}}));
    EXPECT_EQ(map_solver_error(SolverError{SolverError::ResidualTooLarge{1.0, 2.0}}, dof_map, partition),
              (FemError{FemError::Numerical{SolverError{SolverError::ResidualTooLarge{1.0, 2.0}}, std::nullopt}}));
}

}  // namespace
}  // namespace kx::fem
