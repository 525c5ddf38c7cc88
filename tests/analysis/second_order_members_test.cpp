// Tests of the second-order member results against the hand-written element reference.
#include "analysis/second_order_members.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "analysis/refine.hpp"
#include "support/builders.hpp"
#include "fem/second_order.hpp"
#include "transverse_reference.hpp"

namespace kx::analysis {
namespace {

using namespace kx::core::testing;
using core::EntityId;
using testing::TransverseReference;

constexpr double pi = std::numbers::pi;

/// Cantilever along +X, L = 1, EI = 1, EA = 1e8, tip load (−π²/8, 0.01), cut into `n` sub-elements and
/// iterated; the member results of the outcome.
MemberResults cantilever_results(std::uint32_t n) {
    core::Model model = one_member(1.0, 0.0, 1e8, 1.0);
    model.supports[1] = support(true, true, true);
    model.nodal_loads[1] = nodal_load(1, 1, 2, -pi * pi / 8.0, 0.01, 0.0);
    const auto refined = refine_model(model, n);
    EXPECT_TRUE(refined);
    const auto outcome = fem::solve_second_order_case_default(refined->model, 1, model.analysis.second_order);
    EXPECT_TRUE(outcome);
    auto results = second_order_member_results(model, *refined, outcome->elements, outcome->solution);
    EXPECT_TRUE(results);
    return std::move(*results);
}

// End forces of the reference's elements acting on them: (V1, M1, V2, M2).
TEST(SecondOrderMemberResults, LocalForcesFromTheEndsAndMomentsAtTheCuts) {
    const TransverseReference reference{.n = 4, .axial_force = -pi * pi / 8.0, .tip_force = 0.01};
    const Eigen::VectorXd u = reference.solve();
    const MemberResults results = cantilever_results(4);
    ASSERT_EQ(results.end_forces.size(), 1u);
    const MemberEndForces& forces = results.end_forces.at(1);
    const double tolerance = 1e-8 * 0.02;
    EXPECT_NEAR(forces.local[1], reference.end_forces(u, 0)[0], tolerance);
    EXPECT_NEAR(forces.local[2], reference.end_forces(u, 0)[1], tolerance);
    EXPECT_NEAR(forces.local[4], reference.end_forces(u, 3)[2], tolerance);
    EXPECT_NEAR(forces.local[5], reference.end_forces(u, 3)[3], tolerance);
    EXPECT_NEAR(forces.local[0], pi * pi / 8.0, 1e-9);

    // At the start of every sub-element δ = 0, so M there is the chord moment −Mz1 of that element.
    const MemberDiagrams& d = results.diagrams.at(1);
    for (int e = 0; e < 4; ++e) {
        SCOPED_TRACE(e);
        EXPECT_NEAR(*d.m.value_at(0.25 * e), -reference.end_forces(u, e)[1], tolerance);
    }
    EXPECT_EQ(forces.start.m, d.m.value_at_start());
    EXPECT_EQ(forces.end.v, d.v.value_at_end());
    EXPECT_NEAR(*d.n.value_at(0.6), -pi * pi / 8.0, 1e-9);

    // Each sub-element's shape starts at the reference's deflection of its start node; the member's end
    // displacements are those of its end nodes.
    const MemberShape& shape = results.shapes.at(1);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(*shape.transverse.value_at(0.25 * i), u[2 * i], 1e-8 * 0.01);
    EXPECT_NEAR(shape.end_displacements[4], u[8], 1e-8 * 0.01);
    EXPECT_NEAR(shape.end_displacements[5], u[9], 1e-8 * 0.01);
    EXPECT_EQ(shape.length, 1.0);
    EXPECT_FALSE(shape.truss);
}

// One element per member: the member's own diagrams; the moment between the ends still carries N·δ.
TEST(SecondOrderMemberResults, UnsplitMemberKeepsItsOwnElement) {
    const TransverseReference reference{.n = 1, .axial_force = -pi * pi / 8.0, .tip_force = 0.01};
    const Eigen::VectorXd u = reference.solve();
    const MemberResults results = cantilever_results(1);
    const MemberDiagrams& d = results.diagrams.at(1);
    ASSERT_EQ(d.m.segments.size(), 1u);
    EXPECT_NEAR(d.m.value_at_start(), -reference.end_forces(u, 0)[1], 1e-10);
    EXPECT_NEAR(results.end_forces.at(1).local[5], reference.end_forces(u, 0)[3], 1e-10);
    EXPECT_NEAR(results.shapes.at(1).end_displacements[4], u[2], 1e-10);
}

}  // namespace
}  // namespace kx::analysis
