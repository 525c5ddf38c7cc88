// Superposition of solved load cases against the solution of the summed loads.
#include "fem/superpose.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/builders.hpp"

namespace kx::fem {
namespace {

using namespace kx::core::testing;
using core::LoadCoordSystem;

/// A propped portal: two columns and a beam, a pinned base and an inclined roller, with a settlement,
/// member loads and a nodal load in cases 1 (G) and 2 (Q), and their sum 1.35 G + 1.5 Q as case 3.
core::Model portal() {
    core::Model model = one_member(0.0, 3.0, 1e4, 50.0);
    model.nodes[3] = node(3, 4.0, 3.0);
    model.nodes[4] = node(4, 4.0, 0.0);
    model.members[2] = frame(2, 2, 3);
    model.members[3] = frame(3, 4, 3);
    model.supports[1] = support(true, true, true);
    core::Support inclined = support(false, true, false);
    inclined.angle = 0.3;
    model.supports[4] = inclined;
    model.load_cases[2] = load_case(2, "Q");
    model.load_cases[3] = load_case(3, "G + Q");
    // Member load IDs are 10·c + 1 to 10·c + 3, so the three cases never share one: case 1 gets
    // 11, 12 and 13, case 3 gets 31, 32 and 33. Every value is linear in g and q, so case 3 is
    // term by term 1.35 × case 1 + 1.5 × case 2. For example, the uniform load is −4·1.35 − 2·1.5
    // = −8.4.
    const auto add_case = [&](core::EntityId c, double g, double q) {
        model.member_loads[10 * c + 1] =
            member_load(10 * c + 1, c, 2, LoadCoordSystem::global, core::Uniform{0.0, -4.0 * g - 2.0 * q});
        model.member_loads[10 * c + 2] =
            member_load(10 * c + 2, c, 1, LoadCoordSystem::local, core::ConcentratedForce{1.0, 0.0, 3.0 * q});
        model.member_loads[10 * c + 3] =
            member_load(10 * c + 3, c, 3, LoadCoordSystem::local, core::ConcentratedMoment{1.5, 2.0 * g});
        // The nodal load takes the case's own ID and acts on node 2 with 1·q in its first
        // component, so it is zero in case 1.
        model.nodal_loads[c] = nodal_load(c, c, 2, 1.0 * q, 0.0, 0.0);
        // Each case writes a settlement entry at node 1, scaled by g alone. Case 2 therefore
        // carries an entry of zeros, and case 3 carries −0.00135.
        model.load_cases[c].support_displacements[1] = core::SupportDisplacement{0.0, -0.001 * g, 0.0};
    };
    add_case(1, 1.0, 0.0);
    add_case(2, 0.0, 1.0);
    add_case(3, 1.35, 1.5);
    return model;
}

TEST(Superpose, FactoredCasesEqualTheSummedLoads) {
    const core::Model model = portal();
    // All three cases are solved on one built problem, because superpose compares each component
    // against the problem it is given.
    FemProblem problem = build_problem(model).value();
    const Solution g = solve_load_case(problem, model, 1).value();
    const Solution q = solve_load_case(problem, model, 2).value();
    const Solution direct = solve_load_case(problem, model, 3).value();
    // Each entry holds the case ID, its factor and that case's solution. Case 3 itself is not
    // listed and serves only as the reference.
    const SuperposedCase cases[] = {{1, 1.35, g}, {2, 1.5, q}};
    const auto combined = superpose(problem, model, cases);
    ASSERT_TRUE(combined.has_value()) << format_fem_error(combined.error());
    // The largest displacement is printed only when the comparison fails, to show the size the
    // relative tolerance applied to.
    const double scale = direct.displacements.cwiseAbs().maxCoeff();
    EXPECT_TRUE(combined->displacements.isApprox(direct.displacements, 1e-10)) << scale;
    ASSERT_EQ(combined->reactions.size(), direct.reactions.size());
    for (std::size_t i = 0; i < direct.reactions.size(); ++i) {
        EXPECT_EQ(combined->reactions[i].node, direct.reactions[i].node);
        EXPECT_EQ(combined->reactions[i].kind, direct.reactions[i].kind);
        EXPECT_NEAR(combined->reactions[i].value, direct.reactions[i].value, 1e-9);
    }
    for (std::size_t e = 0; e < direct.end_forces.size(); ++e)
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_NEAR(combined->end_forces[e].end_forces[i], direct.end_forces[e].end_forces[i], 1e-9);
    // The result gathers the member loads of its components, three from each of the two cases,
    // rather than case 3's own three.
    EXPECT_EQ(combined->member_loads.size(), 6u);
    EXPECT_LT(combined->residual, 1e-12);
}

TEST(Superpose, EmptyListGivesZeros) {
    const core::Model model = portal();
    FemProblem problem = build_problem(model).value();
    // With no components every field stays zero, including both scales and the residual.
    const Solution s = superpose(problem, model, {}).value();
    EXPECT_TRUE(s.displacements.isZero(0.0));
    for (const Reaction& r : s.reactions) EXPECT_EQ(r.value, 0.0);
    for (const ElementEndForces& f : s.end_forces)
        for (double v : f.end_forces) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(s.force_scale, 0.0);
    EXPECT_EQ(s.moment_scale, 0.0);
    EXPECT_EQ(s.residual, 0.0);
}

TEST(Superpose, RefusedComponents) {
    const core::Model model = portal();
    FemProblem problem = build_problem(model).value();
    const Solution g = solve_load_case(problem, model, 1).value();
    // A non-finite factor makes the first right-hand-side entry non-finite, and the whole
    // combination is refused with that message.
    for (double factor : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        const SuperposedCase cases[] = {{1, factor, g}};
        const auto refused = superpose(problem, model, cases);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(format_fem_error(refused.error()), "numerical failure: right-hand side entry 0 is not finite");
    }
    // A solution of another numbering with as many Dofs: the two counts are equal.
    Solution renumbered = g;
    // Swapping two DOFs keeps the count, so the error reports n against n: the maps are compared
    // entry by entry, not only by size.
    std::swap(renumbered.dof_map.dofs[0], renumbered.dof_map.dofs[1]);
    const SuperposedCase other[] = {{1, 1.0, renumbered}};
    const std::size_t n = g.dof_map.size();
    EXPECT_EQ(superpose(problem, model, other).error(),
              (FemError{FemError::DimensionMismatch{"DOF map of a superposed solution", n, n}}));
    core::Model edited = model;
    // Raising the revision marks the problem as built from an older model. The error carries the
    // built revision first and the given one second.
    ++edited.revision;
    EXPECT_EQ(superpose(problem, edited, {}).error(), (FemError{FemError::ModelChanged{model.revision, model.revision + 1}}));
}

// Factors that cancel leave the displacements small but not the rounding of what each component was made
// of: 1.5 G − G keeps 1.5 + 1 = 2.5 times G's stiffness products, not the 0.5 times of its own displacements.
TEST(Superpose, CancellingFactorsKeepTheComponentsRounding) {
    const core::Model model = portal();
    FemProblem problem = build_problem(model).value();
    const Solution g = solve_load_case(problem, model, 1).value();
    ASSERT_GT(g.force_terms, 0.0);
    ASSERT_GT(g.moment_terms, 0.0);
    // The same solution enters twice. The rounding terms add the absolute factors, 1.5 + |−1| =
    // 2.5, while the displacements add the signed factors, 1.5 − 1 = 0.5.
    const SuperposedCase cases[] = {{1, 1.5, g}, {1, -1.0, g}};
    const Solution half = superpose(problem, model, cases).value();
    EXPECT_TRUE(half.displacements.isApprox(0.5 * g.displacements, 1e-12));
    EXPECT_DOUBLE_EQ(half.force_terms, 2.5 * g.force_terms);
    EXPECT_DOUBLE_EQ(half.moment_terms, 2.5 * g.moment_terms);
    ASSERT_GT(g.reaction_force_terms, 0.0);
    ASSERT_GT(g.reaction_moment_terms, 0.0);
    EXPECT_DOUBLE_EQ(half.reaction_force_terms, 2.5 * g.reaction_force_terms);
    EXPECT_DOUBLE_EQ(half.reaction_moment_terms, 2.5 * g.reaction_moment_terms);
}

TEST(Superpose, OneComponentWithFactorOneReproducesIt) {
    const core::Model model = portal();
    FemProblem problem = build_problem(model).value();
    const Solution g = solve_load_case(problem, model, 1).value();
    const SuperposedCase cases[] = {{1, 1.0, g}};
    const Solution s = superpose(problem, model, cases).value();
    EXPECT_TRUE(s.displacements.isApprox(g.displacements, 1e-14));
    // The scale is compared exactly, so a factor of 1 must leave it bit for bit unchanged.
    EXPECT_EQ(s.force_scale, g.force_scale);
}

}  // namespace
}  // namespace kx::fem
