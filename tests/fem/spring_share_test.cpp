// The springs' share of the softest direction of K_ff, against hand-solved bars on springs.
#include "fem/spring_share.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/builders.hpp"

namespace kx::fem {
namespace spring_share_test {
namespace {

using namespace kx::core::testing;

/// Truss bars of EA = 1000 and 2 m (EA/L = a = 500) in a line from node 1 at the origin, which is fixed;
/// every other node is held across the line (Uy), and the last node stands on a spring kx = k along it.
core::Model bars_on_a_spring(int bars, double k) {
    core::Model model = one_member(2.0, 0.0, 1000.0, 1.0);
    model.members[1] = truss(1, 1, 2);
    for (int i = 2; i <= bars; ++i) {
        model.nodes[i + 1] = node(i + 1, 2.0 * i, 0.0);
        model.members[i] = truss(i, i, i + 1);
    }
    model.supports[1] = support(true, true, false);
    for (int i = 2; i <= bars + 1; ++i) model.supports[i] = support(false, true, false);
    model.supports[bars + 1].kx = k;
    return model;
}

std::optional<double> share_of(const core::Model& model) {
    auto problem = build_problem(model);
    EXPECT_TRUE(problem.has_value()) << format_fem_error(problem.error());
    return spring_share_of_softest_direction(*problem);
}

// One bar: K_ff = [a + k] and the share is k / (a + k).
TEST(SpringShare, OneBarGivesTheSpringsShareOfItsStiffness) {
    constexpr double a = 500.0;
    for (const double k : {1e-3, 5.0, 500.0, 5e4}) {
        SCOPED_TRACE(k);
        const auto share = share_of(bars_on_a_spring(1, k));
        ASSERT_TRUE(share);
        EXPECT_NEAR(*share, k / (a + k), 1e-12);
    }
}

// Two bars: K_ff = [[2a, −a], [−a, a + k]] against D = diag(2a, a + k). det(K − λD) = 0 gives
// (1 − λ)² = a / (2(a + k)); the lower root λ = 1 − r, r = √(a / (2(a + k))), has v = (1, 2r), and the
// share is k (2r)² / (λ vᵀDv). The direction is not the start's: inverse iteration has to find it, and the
// part of the other direction (λ₂ = 1 + r) left after ten steps, (λ/λ₂)¹⁰, bounds what the share is off.
TEST(SpringShare, TwoBarsFollowTheLowestDirectionAgainstTheDiagonal) {
    constexpr double a = 500.0;
    for (const double k : {1e-3, 5.0, 500.0}) {
        SCOPED_TRACE(k);
        const double r = std::sqrt(a / (2.0 * (a + k)));
        const double lambda = 1.0 - r, v2 = 2.0 * r;
        const double expected = k * v2 * v2 / (lambda * (2.0 * a + (a + k) * v2 * v2));
        const auto share = share_of(bars_on_a_spring(2, k));
        ASSERT_TRUE(share);
        EXPECT_NEAR(*share, expected, std::pow(lambda / (1.0 + r), softest_direction_iterations) * expected);
    }
}

// Without springs the share is 0; a structure that does not factorize has none.
TEST(SpringShare, NoSpringIsNoShareAndNoFactorizationNoAnswer) {
    core::Model held = bars_on_a_spring(2, 0.0);
    held.supports[3].ux = true;
    EXPECT_EQ(share_of(held), 0.0);

    core::Model loose = bars_on_a_spring(2, 5.0);
    loose.supports[2] = core::Support{};  // node 2 free across the bars: no stiffness there
    EXPECT_FALSE(share_of(loose));
}

}  // namespace
}  // namespace spring_share_test
}  // namespace kx::fem
