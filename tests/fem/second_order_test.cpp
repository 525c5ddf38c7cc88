// Second-order iteration of one load case and the mean axial forces of elements. Reference values come
// from a hand-written dense model of the same elements (transverse DOFs only, the axial force taken as
// exact) and from the closed forms of the continuous columns, EI = 1, L = 1, EA = 1e8.
#include "fem/second_order.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "support/builders.hpp"

namespace kx::fem {
namespace second_order_test {
namespace {

using namespace kx::core::testing;
using core::EntityId;
using core::EntityKind;
using std::numbers::pi;

constexpr double stiff_ea = 1e8;

/// A straight member along x from 0 to 1 cut into `parts` members (nodes 1 .. parts + 1, members 1 .. parts),
/// EI = 1, with a nodal load (fx, fy) at the far end in load case 1.
core::Model column(int parts, double fx, double fy, double ea = stiff_ea) {
    core::Model model;
    model.materials[1] = unit_material();
    model.sections[1] = generic(1, ea, 1.0);
    model.load_cases[1] = load_case(1, "Load");
    for (int i = 0; i <= parts; ++i) model.nodes[i + 1] = node(i + 1, static_cast<double>(i) / parts, 0.0);
    for (int i = 1; i <= parts; ++i) model.members[i] = frame(i, i, i + 1);
    const auto tip = static_cast<EntityId>(parts + 1);
    if (fx != 0.0 || fy != 0.0) model.nodal_loads[1] = nodal_load(1, 1, tip, fx, fy, 0.0);
    return model;
}

/// The column fixed at node 1: a cantilever.
core::Model cantilever(int parts, double fx, double fy) {
    core::Model model = column(parts, fx, fy);
    model.supports[1] = support(true, true, true);
    return model;
}

core::SecondOrderSettings default_settings() { return core::SecondOrderSettings{}; }

double displacement(const Solution& solution, EntityId node_id, DofKind kind) {
    const auto value = solution.displacement(node_id, kind);
    EXPECT_TRUE(value.has_value());
    return value.value_or(NAN);
}

// Half the critical load π²EI/(4L²) and a unit tip load across. The axial force is exact after the first
// solve, so the third solve repeats the second and is accepted.
TEST(SecondOrderCase, CantileverAtHalfItsCriticalLoad) {
    const auto outcome = solve_second_order_case_default(cantilever(4, -pi * pi / 8.0, 1.0), 1, default_settings());
    ASSERT_TRUE(outcome.has_value()) << format_fem_error(outcome.error());
    const double uy = displacement(outcome->solution, 5, DofKind::Uy);
    EXPECT_NEAR(uy, 0.6620851625, 1e-8 * 0.6620851625);
    // The continuous column: (tan kL − kL) / (P k), k = √(P/EI).
    const double p = pi * pi / 8.0, k = std::sqrt(p);
    EXPECT_NEAR(uy, (std::tan(k) - k) / (p * k), 2e-5);
    EXPECT_NEAR(displacement(outcome->solution, 5, DofKind::Rz), 1.0149555, 1e-7);
    EXPECT_EQ(outcome->iterations, 2u);
    EXPECT_LE(outcome->displacement_change, 1e-14);
    EXPECT_LE(outcome->out_of_balance, 1e-8);
    ASSERT_EQ(outcome->elements.size(), 4u);
    for (const Element& element : outcome->elements) {
        EXPECT_NEAR(std::get<Element::Frame>(element.kind).section.axial_force, -p, 1e-9 * p);
    }
}

// A bow e0 sin(πx/L) under half the Euler load π²EI/L² of a pinned column grows by (P/Pcr)/(1 − P/Pcr).
TEST(SecondOrderCase, PinnedColumnWithABowAtHalfTheEulerLoad) {
    core::Model model = column(4, -pi * pi / 2.0, 0.0);
    model.supports[1] = support(true, true, false);
    model.supports[5] = support(false, true, false);
    constexpr double e0 = 0.01;
    InitialShapes bow;
    for (EntityId m = 1; m <= 4; ++m) {
        const double x1 = static_cast<double>(m - 1) / 4.0, x2 = static_cast<double>(m) / 4.0;
        bow[m] = {0.0, e0 * std::sin(pi * x1), e0 * pi * std::cos(pi * x1),
                  0.0, e0 * std::sin(pi * x2), e0 * pi * std::cos(pi * x2)};
    }
    const auto outcome = solve_second_order_case(model, 1, default_settings(), bow, SparseCholeskySolver{});
    ASSERT_TRUE(outcome.has_value()) << format_fem_error(outcome.error());
    const double midspan = displacement(outcome->solution, 3, DofKind::Uy);
    EXPECT_NEAR(midspan, 0.0099897778, 1e-8 * 0.0099897778);
    EXPECT_NEAR(midspan, e0 * 0.5 / (1.0 - 0.5), 0.002 * e0);
    // The elements keep the bow without its axial components.
    const auto& section = std::get<Element::Frame>(outcome->elements[1].kind).section;
    EXPECT_EQ(section.initial_displacements[0], 0.0);
    EXPECT_EQ(section.initial_displacements[4], bow[2][4]);
}

// Without axial forces the second solve repeats the first exactly.
TEST(SecondOrderCase, AcceptsTheSecondSolveWhenNothingChanges) {
    const auto transverse = solve_second_order_case_default(cantilever(2, 0.0, -3.0), 1, default_settings());
    ASSERT_TRUE(transverse.has_value());
    EXPECT_EQ(transverse->iterations, 1u);
    EXPECT_EQ(transverse->displacement_change, 0.0);
    EXPECT_LE(transverse->out_of_balance, 1e-12);
    EXPECT_NEAR(displacement(transverse->solution, 3, DofKind::Uy), -3.0 / 3.0, 1e-12);  // P L³ / (3 EI)

    const auto unloaded = solve_second_order_case_default(cantilever(2, 0.0, 0.0), 1, default_settings());
    ASSERT_TRUE(unloaded.has_value());
    EXPECT_EQ(unloaded->iterations, 1u);
    EXPECT_EQ(unloaded->displacement_change, 0.0);
    EXPECT_EQ(unloaded->out_of_balance, 0.0);
}

TEST(SecondOrderCase, NotConvergedReportsTheIterationLimit) {
    core::SecondOrderSettings settings;
    settings.max_iterations = 0;
    const auto refused = solve_second_order_case_default(cantilever(4, -pi * pi / 8.0, 1.0), 1, settings);
    ASSERT_FALSE(refused.has_value());
    const auto* not_converged = std::get_if<FemError::NotConverged>(&refused.error().kind);
    ASSERT_NE(not_converged, nullptr);
    EXPECT_EQ(not_converged->iterations, 0u);
    EXPECT_TRUE(std::isinf(not_converged->displacement_change));
    EXPECT_TRUE(format_fem_error(refused.error())
                    .starts_with("FEM011: second-order analysis did not converge in 0 iterations (relative "
                                 "displacement change inf, out-of-balance "));

    // One iteration is not enough when the axial force changes the stiffness: the second solve differs.
    settings.max_iterations = 1;
    const auto one = solve_second_order_case_default(cantilever(4, -pi * pi / 8.0, 1.0), 1, settings);
    ASSERT_FALSE(one.has_value());
    ASSERT_TRUE(std::holds_alternative<FemError::NotConverged>(one.error().kind));
    EXPECT_EQ(std::get<FemError::NotConverged>(one.error().kind).iterations, 1u);
    EXPECT_GT(std::get<FemError::NotConverged>(one.error().kind).displacement_change, 0.1);

    // A NaN tolerance accepts nothing, not even an unloaded structure that never moves.
    settings.max_iterations = 3;
    settings.displacement_tolerance = NAN;
    const auto never = solve_second_order_case_default(cantilever(2, 0.0, 0.0), 1, settings);
    ASSERT_FALSE(never.has_value());
    EXPECT_EQ(never.error(), (FemError{FemError::NotConverged{3, 0.0, 0.0}}));
    // Nor at the rounding floor, however long the change has stood still.
    settings.max_iterations = 20;
    const auto still = solve_second_order_case_default(cantilever(2, 0.0, 0.0), 1, settings);
    ASSERT_FALSE(still.has_value());
    EXPECT_EQ(still.error(), (FemError{FemError::NotConverged{20, 0.0, 0.0}}));
}

TEST(SecondOrderCase, LossOfStabilityAndSingularStructures) {
    // Above the critical load 2.46748 of the four-element cantilever the tangent stiffness is indefinite.
    const auto buckled = solve_second_order_case_default(cantilever(4, -3.0, 1.0), 1, default_settings());
    ASSERT_FALSE(buckled.has_value());
    EXPECT_EQ(format_fem_error(buckled.error()),
              "FEM012: the tangent stiffness lost positive definiteness in second-order iteration 1: the loads "
              "reach or exceed the elastic buckling load");

    // Without supports the first, linear solve is singular: that is a mechanism, not buckling.
    const auto loose = solve_second_order_case_default(column(2, 0.0, 1.0), 1, default_settings());
    ASSERT_FALSE(loose.has_value());
    EXPECT_TRUE(std::holds_alternative<FemError::Singular>(loose.error().kind));
    EXPECT_TRUE(format_fem_error(loose.error()).starts_with("FEM002: "));
}

// Start moment released: the released rotational stiffness 4EI/L + 4NL/30 vanishes at N = −30 EI/L².
TEST(SecondOrderCase, ReleasedEndLosingItsStiffnessNamesTheMember) {
    core::Model model = column(1, -40.0, 0.0, 1000.0);
    model.members[1].releases.start_moment = true;
    model.supports[1] = support(true, true, false);
    model.supports[2] = support(false, true, true);
    const auto refused = solve_second_order_case_default(model, 1, default_settings());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), (FemError{FemError::LostPositiveDefiniteness{1, 1}}));
    EXPECT_EQ(format_fem_error(refused.error()),
              "FEM012: the tangent stiffness lost positive definiteness in second-order iteration 1 at member 1: "
              "the loads reach or exceed the elastic buckling load");

    // Below that force the same member converges, with the axial force of the load.
    model.nodal_loads[1].fx = -20.0;
    const auto carried = solve_second_order_case_default(model, 1, default_settings());
    ASSERT_TRUE(carried.has_value()) << format_fem_error(carried.error());
    EXPECT_NEAR(std::get<Element::Frame>(carried->elements[0].kind).section.axial_force, -20.0, 1e-9);
}

TEST(SecondOrderCase, InitialDisplacementsAreChecked) {
    // A truss member takes none: its bow changes nothing.
    core::Model model = cantilever(2, -1.0, 1.0);
    model.nodes[9] = node(9, 0.0, 1.0);
    model.members[3] = frame(3, 9, 3);
    model.members[3].type = core::ElementKind::truss2d;
    model.supports[9] = support(true, true, false);
    const auto plain = solve_second_order_case_default(model, 1, default_settings());
    const auto bowed = solve_second_order_case(model, 1, default_settings(), {{3, {0.0, 0.1, 0.2, 0.0, 0.3, 0.4}}},
                                               SparseCholeskySolver{});
    ASSERT_TRUE(plain.has_value()) << format_fem_error(plain.error());
    ASSERT_TRUE(bowed.has_value());
    EXPECT_TRUE((plain->solution.displacements.array() == bowed->solution.displacements.array()).all());

    const auto missing = solve_second_order_case(model, 1, default_settings(), {{7, {}}}, SparseCholeskySolver{});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), (FemError{FemError::MissingEntity{{EntityKind::member, 7}}}));

    const auto not_finite = solve_second_order_case(model, 1, default_settings(),
                                                    {{2, {0.0, 0.0, NAN, 0.0, 0.0, 0.0}}}, SparseCholeskySolver{});
    ASSERT_FALSE(not_finite.has_value());
    EXPECT_EQ(not_finite.error(),
              (FemError{FemError::Element{2, ElementError{ElementError::NonFiniteCoordinate{}}}}));
}

// A solver that factorizes every pass afresh and counts the factorizations.
struct FreshSolver final : LinearSolver {
    mutable int factorizations = 0;
    std::string debug_text() const override { return "FreshSolver"; }
    std::expected<std::unique_ptr<Factorization>, SolverError> factorize(const SparseMatrix& k) const override {
        ++factorizations;
        return SparseCholeskySolver{}.factorize(k);
    }
};

// The default solver keeps the ordering and symbolic analysis between passes; a solver that analyses every
// matrix afresh must give the same numbers bit for bit, after one solve per pass.
TEST(SecondOrderCase, PatternReuseChangesNoBit) {
    const core::Model model = cantilever(4, -pi * pi / 8.0, 1.0);
    FreshSolver fresh;
    const auto reused = solve_second_order_case_default(model, 1, default_settings());
    const auto analysed = solve_second_order_case(model, 1, default_settings(), {}, fresh);
    ASSERT_TRUE(reused.has_value());
    ASSERT_TRUE(analysed.has_value());
    EXPECT_EQ(fresh.factorizations, 3);  // passes 0, 1 and 2; pass 3 only accepts pass 2
    EXPECT_TRUE((reused->solution.displacements.array() == analysed->solution.displacements.array()).all());
    EXPECT_EQ(reused->displacement_change, analysed->displacement_change);
    EXPECT_EQ(reused->out_of_balance, analysed->out_of_balance);
}

// A factorization whose solutions are off by a relative δ that changes from solve to solve, as rounding is
// on a fine mesh: δ = `size` times the next value of a list in [−1, 1].
struct NoisyFactorization final : Factorization {
    std::unique_ptr<Factorization> exact;
    double error = 0.0;
    std::string debug_text() const override { return "NoisyFactorization"; }
    std::size_t dimension() const override { return exact->dimension(); }
    std::expected<Eigen::VectorXd, SolverError> solve(const Eigen::VectorXd& b) const override {
        auto x = exact->solve(b);
        if (x) *x *= 1.0 + error;
        return x;
    }
};

struct NoisySolver final : LinearSolver {
    NoisySolver(double size, std::vector<double> pattern) : size(size), pattern(std::move(pattern)) {}
    double size;
    std::vector<double> pattern;
    mutable std::size_t solves = 0;
    std::string debug_text() const override { return "NoisySolver"; }
    std::expected<std::unique_ptr<Factorization>, SolverError> factorize(const SparseMatrix& k) const override {
        auto exact = SparseCholeskySolver{}.factorize(k);
        if (!exact) return std::unexpected(exact.error());
        auto noisy = std::make_unique<NoisyFactorization>();
        noisy->exact = std::move(*exact);
        noisy->error = size * pattern[solves++ % pattern.size()];
        return noisy;
    }
};

// The cantilever at half its critical load converges in two iterations with exact solves. With solves off by
// a few 1e-7 the change between passes cannot fall below some 1e-7, far above the tolerance 1e-8: the
// iteration ends at that floor, once the change has made no new low for five passes, and reports the change
// it reached. A change that stands still at 6e-5, above the floor's bound of 1e-5, fails as before.
TEST(SecondOrderCase, EndsAtTheRoundingFloorAndNotAboveIt) {
    const core::Model model = cantilever(4, -pi * pi / 8.0, 1.0);
    const NoisySolver floor(3e-7, {0.31, -0.84, 0.52, 0.93, -0.17, -0.66, 0.08, 0.71, -0.45, 0.86, -0.97, 0.24});
    const auto settled = solve_second_order_case(model, 1, default_settings(), {}, floor);
    ASSERT_TRUE(settled.has_value()) << format_fem_error(settled.error());
    EXPECT_GE(settled->iterations, 6u);  // a low in pass 1 at the earliest, then five passes without one
    EXPECT_LT(settled->iterations, 50u);
    EXPECT_GT(settled->displacement_change, 1e-8);
    EXPECT_LE(settled->displacement_change, 2.0 * 3e-7);
    EXPECT_LE(settled->out_of_balance, 1e-8);
    EXPECT_NEAR(displacement(settled->solution, 5, DofKind::Uy), 0.6620851625, 1e-6 * 0.6620851625);

    // Under a load across alone nothing feeds the error back through the axial force: a change of 6e-5 in
    // every pass.
    const NoisySolver swinging(3e-5, {1.0, -1.0});
    const auto refused = solve_second_order_case(cantilever(4, 0.0, 1.0), 1, default_settings(), {}, swinging);
    ASSERT_FALSE(refused.has_value());
    const auto* not_converged = std::get_if<FemError::NotConverged>(&refused.error().kind);
    ASSERT_NE(not_converged, nullptr) << format_fem_error(refused.error());
    EXPECT_EQ(not_converged->iterations, 50u);
    EXPECT_GT(not_converged->displacement_change, 1e-5);
    EXPECT_LE(not_converged->out_of_balance, 1e-8);
}

// A nearly straight tie of two bars (sag 1 mm over 2 m, EA = 1e6) pulled down at its middle by 100 N: its
// stiffness across comes almost wholly from the tension that the deflection itself makes, so each pass
// overshoots the other way: the first, without tension, deflects 50 m, the next 1 mm, then 25 m, 2 mm, and
// so on towards 0.22 m. The change stays near 1 and the iteration ends at its limit with FEM011, as before.
TEST(SecondOrderCase, SwingingIterationStillFails) {
    core::Model model;
    model.materials[1] = unit_material();
    model.sections[1] = generic(1, 1e6, 1.0);
    model.load_cases[1] = load_case(1, "Load");
    model.nodes[1] = node(1, 0.0, 0.0);
    model.nodes[2] = node(2, 1.0, -0.001);
    model.nodes[3] = node(3, 2.0, 0.0);
    model.members[1] = truss(1, 1, 2);
    model.members[2] = truss(2, 2, 3);
    model.supports[1] = support(true, true, false);
    model.supports[3] = support(true, true, false);
    model.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, -100.0, 0.0);
    const auto refused = solve_second_order_case_default(model, 1, default_settings());
    ASSERT_FALSE(refused.has_value());
    const auto* not_converged = std::get_if<FemError::NotConverged>(&refused.error().kind);
    ASSERT_NE(not_converged, nullptr) << format_fem_error(refused.error());
    EXPECT_EQ(not_converged->iterations, 50u);
    EXPECT_GT(not_converged->displacement_change, 0.5);
}

TEST(ElementAxialForces, MeanOverTheElementUnderAnAxialLoad) {
    // Uniform axial load q = 10 N/m on a member of L = 2 fixed at its start: N(x) = q (L − x), mean qL/2.
    core::Model model = column(1, 0.0, 0.0);
    model.nodes[2].x = 2.0;
    model.supports[1] = support(true, true, true);
    model.member_loads[1] = member_load(1, 1, 1, core::LoadCoordSystem::local, core::Uniform{10.0, 0.0});
    const auto outcome = solve_second_order_case_default(model, 1, default_settings());
    ASSERT_TRUE(outcome.has_value()) << format_fem_error(outcome.error());
    const auto forces = element_axial_forces(outcome->elements, outcome->solution);
    ASSERT_TRUE(forces.has_value());
    ASSERT_EQ(forces->size(), 1u);
    EXPECT_NEAR((*forces)[0], 10.0, 1e-9);
}

TEST(ElementAxialForces, FindsRecordsOutOfPlaceAndRefusesMissingOrNonFiniteOnes) {
    // Two members in tension: 5 N in member 1 (x from 0 to 1), 2 N in member 2 beyond it.
    core::Model model = column(2, 2.0, 0.0);
    model.supports[1] = support(true, true, true);
    model.nodal_loads[2] = nodal_load(2, 1, 2, 3.0, 0.0, 0.0);
    const auto outcome = solve_second_order_case_default(model, 1, default_settings());
    ASSERT_TRUE(outcome.has_value());
    Solution solution = outcome->solution;
    std::swap(solution.end_forces[0], solution.end_forces[1]);
    const auto forces = element_axial_forces(outcome->elements, solution);
    ASSERT_TRUE(forces.has_value());
    EXPECT_NEAR((*forces)[0], 5.0, 1e-9);
    EXPECT_NEAR((*forces)[1], 2.0, 1e-9);

    solution.end_forces.pop_back();
    EXPECT_EQ(element_axial_forces(outcome->elements, solution).error(),
              (FemError{FemError::MissingEntity{{EntityKind::member, 1}}}));

    solution = outcome->solution;
    solution.end_forces[1].end_forces[0] = INFINITY;
    const auto refused = element_axial_forces(outcome->elements, solution);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(format_fem_error(refused.error()), "member 2: axial force -inf N is not finite");
}

TEST(SecondOrderSolverError, LaterPassesTurnSingularityIntoLossOfStability) {
    const DofMap dof_map{{Dof{1, DofKind::Ux}, Dof{1, DofKind::Uy}}};
    Partition partition;
    partition.free = {0, 1};
    const SolverError singular{SolverError::Singular{{1}, near_zero_pivot_detail, true}};
    const SolverError residual{SolverError::ResidualTooLarge{1e-3, 1e-10}};
    const SolverError not_finite{SolverError::NonFiniteRhs{0}};

    const FemError lost{FemError::LostPositiveDefiniteness{2, {}}};
    EXPECT_EQ(map_second_order_solver_error(2, singular, dof_map, partition), lost);
    EXPECT_EQ(map_second_order_solver_error(2, residual, dof_map, partition), lost);
    EXPECT_EQ(map_second_order_solver_error(2, not_finite, dof_map, partition),
              (FemError{FemError::Numerical{not_finite, Dof{1, DofKind::Ux}}}));
    EXPECT_EQ(map_second_order_solver_error(0, singular, dof_map, partition),
              (FemError{FemError::Singular{{Dof{1, DofKind::Uy}}, near_zero_pivot_detail, true}}));
    EXPECT_EQ(map_second_order_solver_error(0, residual, dof_map, partition),
              (FemError{FemError::Numerical{residual, std::nullopt}}));
}

}  // namespace
}  // namespace second_order_test
}  // namespace kx::fem
