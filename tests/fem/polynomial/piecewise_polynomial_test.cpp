// Piecewise polynomials: evaluation at breakpoints, extremes, roots, sums and the empty polynomial.
#include "fem/polynomial/piecewise_polynomial.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>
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

/// The root search written plainly: each sign change between neighbouring points (the ends and the
/// derivative's roots) narrowed alone, halving until the midpoint no longer lies strictly inside.
std::vector<double> plain_real_roots(const std::vector<double>& coefficients, double length) {
    std::size_t n = coefficients.size();
    double weight_sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) weight_sum += std::abs(coefficients[i]) * std::pow(length, static_cast<int>(i));
    if (!(length > 0.0) || !(weight_sum > 0.0) || !std::isfinite(weight_sum) || n < 2) return {};
    const double tolerance = 1e-12 * weight_sum;
    while (n >= 2 && !(std::abs(coefficients[n - 1]) * std::pow(length, static_cast<int>(n - 1)) > tolerance)) --n;
    if (n < 2) return {};
    const std::vector<double> p(coefficients.begin(), coefficients.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<double> derivative;
    for (std::size_t i = 1; i < n; ++i) derivative.push_back(static_cast<double>(i) * p[i]);
    std::vector<double> points = {0.0};
    for (const double x : plain_real_roots(derivative, length)) points.push_back(x);
    points.push_back(length);

    const auto halve_alone = [&](double lo, double hi) {
        const bool lo_positive = horner(p, lo) > 0.0;
        for (int evaluations = 0; evaluations < 200; ++evaluations) {
            const double mid = (lo + hi) * 0.5;
            if (lo >= mid || mid >= hi) return mid;
            const double value = horner(p, mid);
            if (value == 0.0) return mid;
            ((value > 0.0) == lo_positive ? lo : hi) = mid;
        }
        return (hi + lo) * 0.5;
    };
    std::vector<double> roots;
    std::optional<std::pair<double, bool>> previous;  // point and sign
    std::optional<double> zero_run_start;
    for (const double x : points) {
        const double value = horner(p, x);
        if (std::abs(value) <= tolerance) {
            if (!zero_run_start) zero_run_start = x;
            continue;
        }
        if (previous && (value > 0.0) != previous->second) {
            const double root = zero_run_start ? *zero_run_start : halve_alone(previous->first, x);
            if (1e-9 * length < root && root < length - 1e-9 * length) roots.push_back(root);
        }
        previous = {x, value > 0.0};
        zero_run_start.reset();
    }
    return roots;
}

/// The coefficients of scale · Π (t − r), lowest first.
std::vector<double> with_roots(double scale, const std::vector<double>& roots) {
    std::vector<double> c = {scale};
    for (const double r : roots) {
        std::vector<double> next(c.size() + 1, 0.0);
        for (std::size_t i = 0; i < c.size(); ++i) {
            next[i + 1] += c[i];
            next[i] -= r * c[i];
        }
        c = next;
    }
    return c;
}

TEST(RealRoots, BracketsNarrowedSideBySideGiveThePlainHalvingsValues) {
    // Sign changes are narrowed two at a time; each must end exactly where narrowing it alone ends, and
    // near the closed-form roots. Near a multiple root the computed values are noise over a wide range, so
    // there the result depends on every single step.
    struct Case {
        const char* name;
        std::vector<double> coefficients;
        double length;
        std::vector<double> expected;
        double within;
    };
    const Case cases[] = {
        {"two roots, one pair", with_roots(1.0, {1.0, 3.0}), 4.0, {1.0, 3.0}, 1e-12},
        {"three roots, a pair and one alone", with_roots(1.0, {1.0, 2.0, 3.0}), 4.0, {1.0, 2.0, 3.0}, 1e-12},
        {"six roots, three pairs", with_roots(-2.0, {0.5, 1.0, 1.5, 2.0, 2.5, 3.0}), 3.5,
         {0.5, 1.0, 1.5, 2.0, 2.5, 3.0}, 1e-12},
        {"close roots", with_roots(1.0, {1.0, 1.001}), 2.0, {1.0, 1.001}, 1e-12},
        {"a double root beside a simple one", with_roots(1.0, {1.0, 1.0, 2.5}), 3.0, {2.5}, 1e-12},
        {"a triple root beside a simple one", with_roots(1.0, {0.9, 0.9, 0.9, 2.2}), 3.0, {0.9, 2.2}, 1e-4},
        {"a cluster of three", with_roots(1.0, {0.7, 0.7000001, 0.7000002}), 2.0, {0.7}, 1e-4},
        {"one of the pair inside the end margin", with_roots(1.0, {1e-10, 2.0}), 3.0, {2.0}, 1e-12},
        {"small coefficients of a slope", with_roots(1e-4, {0.7, 2.9}), 3.5, {0.7, 2.9}, 1e-12},
        {"roots that are not dyadic", with_roots(3.0, {0.1, 0.3, 2.0 / 3.0}), 1.0, {0.1, 0.3, 2.0 / 3.0}, 1e-12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> roots = real_roots(c.coefficients, c.length);
        EXPECT_EQ(roots, plain_real_roots(c.coefficients, c.length));
        ASSERT_EQ(roots.size(), c.expected.size());
        for (std::size_t i = 0; i < roots.size(); ++i) EXPECT_NEAR(roots[i], c.expected[i], c.within);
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
