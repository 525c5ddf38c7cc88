// Piecewise polynomials: evaluation at breakpoints, extremes, roots, sums and the empty polynomial.
#include "fem/polynomial/piecewise_polynomial.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fem/polynomial/roots.hpp"

namespace kx::fem {
namespace {

PiecewisePolynomial pieces(std::vector<Segment> segments) { return PiecewisePolynomial{std::move(segments)}; }

TEST(PiecewisePolynomial, EmptyPolynomialHasNoValues) {
    const PiecewisePolynomial empty;
    EXPECT_TRUE(std::isnan(empty.value_at_start()));
    EXPECT_TRUE(std::isnan(empty.value_at_end()));
    EXPECT_TRUE(std::isnan(empty.integral()));
    EXPECT_FALSE(empty.value_at(0.0).has_value());
    EXPECT_TRUE(std::isnan(empty.maximum().first) && std::isnan(empty.maximum().second));
    EXPECT_TRUE(std::isnan(empty.minimum().first) && std::isnan(empty.minimum().second));
    EXPECT_TRUE(empty.roots().empty());
    EXPECT_TRUE(empty.sample(4).empty());
    EXPECT_TRUE(empty.derivative().segments.empty());
    EXPECT_TRUE(empty.scale(2.0).segments.empty());
    EXPECT_TRUE(empty.add_linear(1.0, 2.0).segments.empty());
    EXPECT_TRUE(empty.antiderivative(3.0).segments.empty());
    EXPECT_TRUE(empty.add_scaled(empty, 2.0).segments.empty());
}

TEST(PiecewisePolynomial, ValuesAtAndBetweenBreakpoints) {
    // 1 + t on [0, 2]: 1 at 0, 3 at 2, ∫ = 2 + 2 = 4.
    const PiecewisePolynomial line = PiecewisePolynomial::single_segment({1.0, 1.0}, 2.0);
    EXPECT_EQ(line.value_at(0.0), 1.0);
    EXPECT_EQ(line.value_at(2.0), 3.0);
    EXPECT_FALSE(line.value_at(2.5).has_value());
    EXPECT_EQ(line.value_at_end(), 3.0);
    EXPECT_DOUBLE_EQ(line.integral(), 4.0);

    // Inner breakpoints give the right-hand piece, the very end the last piece.
    const PiecewisePolynomial steps = pieces({{{0.0}, 0.0, 1.0}, {{5.0}, 1.0, 2.0}});
    EXPECT_EQ(steps.value_at(1.0), 5.0);
    EXPECT_EQ(steps.value_at(2.0), 5.0);
    EXPECT_FALSE(steps.value_at(std::nan("")).has_value());
}

TEST(PiecewisePolynomial, ExtremesKeepTheEarlierCandidateOnTies) {
    const PiecewisePolynomial constant = PiecewisePolynomial::single_segment({4.0}, 2.0);
    EXPECT_EQ(constant.maximum(), std::make_pair(0.0, 4.0));
    // 2t − t² on [0, 2]: maximum 1 at the stationary point t = 1; minimum 0 at both ends, x0 kept.
    const PiecewisePolynomial arch = PiecewisePolynomial::single_segment({0.0, 2.0, -1.0}, 2.0);
    const auto [max_x, max_value] = arch.maximum();
    EXPECT_NEAR(max_x, 1.0, 1e-12);
    EXPECT_NEAR(max_value, 1.0, 1e-12);
    EXPECT_EQ(arch.minimum(), std::make_pair(0.0, 0.0));
}

// Both extremes at once are the two found apart, bit for bit, ties and the empty polynomial included.
TEST(PiecewisePolynomial, ExtremesTogetherAreMinimumAndMaximum) {
    const std::vector<PiecewisePolynomial> functions = {
        PiecewisePolynomial::single_segment({4.0}, 2.0),
        PiecewisePolynomial::single_segment({0.0, 2.0, -1.0}, 2.0),
        // A quintic, as a deflection is.
        PiecewisePolynomial::single_segment({0.0, 0.3, -1.7, 1.1, -0.2, 0.01}, 3.0),
        pieces({{{1.0, -2.0, 1.0}, 0.0, 1.5}, {{0.25, 1.0}, 1.5, 4.0}, {{2.75}, 4.0, 5.0}}),
    };
    for (const PiecewisePolynomial& f : functions) {
        const Extremes both = f.extremes();
        EXPECT_EQ(both.minimum, f.minimum());
        EXPECT_EQ(both.maximum, f.maximum());
    }
    const Extremes empty = PiecewisePolynomial{}.extremes();
    EXPECT_TRUE(std::isnan(empty.minimum.first) && std::isnan(empty.maximum.second));
}

TEST(PiecewisePolynomial, RootsAreSignChangesInsidePieces) {
    // A jump across zero at a breakpoint is not a root.
    EXPECT_TRUE(pieces({{{1.0}, 0.0, 1.0}, {{-1.0}, 1.0, 2.0}}).roots().empty());
    // t − 0.5 on [1, 2] (shifted by x0 = 1): root at x = 1.5.
    const std::vector<double> roots = pieces({{{-0.5, 1.0}, 1.0, 2.0}}).roots();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_DOUBLE_EQ(roots[0], 1.5);
}

TEST(RealRoots, EdgeCases) {
    struct Case {
        const char* name;
        std::vector<double> coefficients;
        double length;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"exact zero at the first midpoint", {-0.5, 1.0}, 1.0, {0.5}},
        {"touching zero (t − 1)²", {1.0, -2.0, 1.0}, 2.0, {}},
        {"zero at the start", {0.0, 1.0}, 1.0, {}},
        {"constant zero", {0.0}, 1.0, {}},
        {"constant", {3.0}, 1.0, {}},
        {"all zero", {0.0, 0.0, 0.0}, 1.0, {}},
        {"no coefficients", {}, 1.0, {}},
        {"zero length", {-0.5, 1.0}, 0.0, {}},
        // (t − 1)(t − 2)(t − 3) = −6 + 11t − 6t² + t³ on [0, 4].
        {"three simple roots", {-6.0, 11.0, -6.0, 1.0}, 4.0, {1.0, 2.0, 3.0}},
        // A top term far below 1e-12 of the weighted sum is dropped: t − 0.5 stays linear.
        {"negligible top term", {-0.5, 1.0, 1e-15}, 1.0, {0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> roots = real_roots(c.coefficients, c.length);
        ASSERT_EQ(roots.size(), c.expected.size());
        for (std::size_t i = 0; i < roots.size(); ++i) EXPECT_NEAR(roots[i], c.expected[i], 1e-12);
    }
}

TEST(DerivativeRoots, RepeatedAndRelatedSearchesKeepTheirOwnRoots) {
    // Derivatives (t − 1)(t − 3) = 3 − 4t + t² and, a constant apart, (t − 1.5)(t − 2.5) = 3.75 − 4t + t²:
    // one second derivative, as a deflection and the deflection from its chord have, asked for in turn,
    // on two lengths, and again.
    struct Search {
        std::vector<double> coefficients;
        double length;
        std::vector<double> expected;
    };
    const std::vector<Search> searches = {
        {{0.0, 3.0, -2.0, 1.0 / 3.0}, 4.0, {1.0, 3.0}},
        {{5.0, 3.75, -2.0, 1.0 / 3.0}, 4.0, {1.5, 2.5}},
        {{0.0, 3.0, -2.0, 1.0 / 3.0}, 2.0, {1.0}},
        {{0.0, 3.0, -2.0, 1.0 / 3.0}, 4.0, {1.0, 3.0}},
        {{5.0, 3.75, -2.0, 1.0 / 3.0}, 2.0, {1.5}},
    };
    std::vector<std::vector<double>> found;
    for (const Search& search : searches) {
        found.push_back(derivative_roots(search.coefficients, search.length));
        ASSERT_EQ(found.back().size(), search.expected.size());
        for (std::size_t i = 0; i < search.expected.size(); ++i)
            EXPECT_NEAR(found.back()[i], search.expected[i], 1e-12);
        // The form that writes into the caller's room gives the same values.
        std::vector<double> room(search.coefficients.size());
        room.resize(derivative_roots(search.coefficients, search.length, room));
        EXPECT_EQ(room, found.back());
    }
    EXPECT_EQ(found[3], found[0]);
}

TEST(PiecewisePolynomial, SampleListsBothEndsOfEveryPiece) {
    const PiecewisePolynomial p = pieces({{{0.0, 1.0}, 0.0, 1.0}, {{5.0}, 1.0, 3.0}});
    EXPECT_EQ(p.sample(0), p.sample(1));
    const auto points = p.sample(2);
    const std::vector<std::pair<double, double>> expected = {{0.0, 0.0}, {0.5, 0.5}, {1.0, 1.0},
                                                             {1.0, 5.0}, {2.0, 5.0}, {3.0, 5.0}};
    EXPECT_EQ(points, expected);
}

TEST(PiecewisePolynomial, TransformationsKeepThePieces) {
    // d/dt of 1 + 2t + 3t² is 2 + 6t; a constant becomes [0].
    const PiecewisePolynomial p = pieces({{{1.0, 2.0, 3.0}, 0.0, 1.0}, {{7.0}, 1.0, 2.0}});
    EXPECT_EQ(p.derivative(), pieces({{{2.0, 6.0}, 0.0, 1.0}, {{0.0}, 1.0, 2.0}}));
    // Antiderivative from 1: first piece 1 + t + t² + t³ ends at 4; the second starts there.
    EXPECT_EQ(p.antiderivative(1.0), pieces({{{1.0, 1.0, 1.0, 1.0}, 0.0, 1.0}, {{4.0, 7.0}, 1.0, 2.0}}));
    EXPECT_DOUBLE_EQ(p.integral(), 3.0 + 7.0);
    EXPECT_EQ(p.scale(2.0), pieces({{{2.0, 4.0, 6.0}, 0.0, 1.0}, {{14.0}, 1.0, 2.0}}));
    // + 1 + 2x on the second piece (x0 = 1): 7 + (1 + 2) = 10, slope 2.
    EXPECT_EQ(p.add_linear(1.0, 2.0), pieces({{{2.0, 4.0, 3.0}, 0.0, 1.0}, {{10.0, 2.0}, 1.0, 2.0}}));
}

TEST(PiecewisePolynomial, AddScaledFillsGapsWithEmptyPieces) {
    const PiecewisePolynomial p = pieces({{{1.0, 1.0}, 0.0, 1.0}});
    const PiecewisePolynomial q = pieces({{{2.0}, 2.0, 3.0}});
    EXPECT_EQ(p.add_scaled(q, 3.0), pieces({{{1.0, 1.0}, 0.0, 1.0}, {{}, 1.0, 2.0}, {{6.0}, 2.0, 3.0}}));
    // Overlapping spans: x on [0, 2] plus 2·(1 on [1, 2]) gives x on [0, 1] and 1 + t + 2 on [1, 2].
    const PiecewisePolynomial ramp = PiecewisePolynomial::single_segment({0.0, 1.0}, 2.0);
    const PiecewisePolynomial step = pieces({{{1.0}, 1.0, 2.0}});
    EXPECT_EQ(ramp.add_scaled(step, 2.0), pieces({{{0.0, 1.0}, 0.0, 1.0}, {{3.0, 1.0}, 1.0, 2.0}}));
}

TEST(PiecewisePolynomial, ShiftedCoefficientsUseTheEarlierPieceAtABreakpoint) {
    const PiecewisePolynomial p = pieces({{{0.0, 1.0}, 0.0, 1.0}, {{9.0}, 1.0, 2.0}});
    // t on [0, 1] about origin 1: 1 + s.
    EXPECT_EQ(p.shifted_coefficients_at(1.0, 1.0), (std::vector<double>{1.0, 1.0}));
    EXPECT_TRUE(p.shifted_coefficients_at(5.0, 0.0).empty());
    // (t)² about origin 2: (s + 2)² = 4 + 4s + s².
    const PiecewisePolynomial square = PiecewisePolynomial::single_segment({0.0, 0.0, 1.0}, 3.0);
    EXPECT_EQ(square.shifted_coefficients_at(2.5, 2.0), (std::vector<double>{4.0, 4.0, 1.0}));
}

TEST(Coefficients, HornerAndIntegration) {
    EXPECT_EQ(horner({}, 3.0), 0.0);
    EXPECT_EQ(horner(std::vector<double>{1.0, 2.0, 3.0}, 2.0), 1.0 + 4.0 + 12.0);
    EXPECT_EQ(integrate_coefficients(std::vector<double>{2.0, 6.0}, 5.0), (std::vector<double>{5.0, 2.0, 3.0}));
}

}  // namespace
}  // namespace kx::fem
