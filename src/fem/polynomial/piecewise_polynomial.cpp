// fem/polynomial/piecewise_polynomial.cpp: evaluation, extremes, roots and piecewise transformations.
#include "fem/polynomial/piecewise_polynomial.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <functional>
#include <limits>
#include <span>

#include "base/nan.hpp"
#include "fem/polynomial/roots.hpp"

namespace kx::fem {

namespace {

using base::nan;

double segment_value(const Segment& s, double x) { return horner(s.coefficients, x - s.x0); }

/// Every candidate of an extreme in order: each piece's ends, then its stationary points.
template <class Consider>
void for_each_extreme_candidate(const std::vector<Segment>& segments, Consider consider) {
    // Stationary points of pieces with up to 16 coefficients go into the array. A larger piece
    // uses on_heap, which is reused across pieces. Both are sized to the coefficient count, which
    // gives derivative_roots room for every root.
    std::array<double, 16> in_place;
    std::vector<double> on_heap;
    for (const Segment& s : segments) {
        consider(s.x0, segment_value(s, s.x0));
        consider(s.x1, segment_value(s, s.x1));
        std::span<double> roots(in_place);
        if (s.coefficients.size() > in_place.size()) {
            on_heap.resize(s.coefficients.size());
            roots = on_heap;
        }
        // Roots come back in local t, strictly inside the piece, and are shifted by x0 before
        // evaluation.
        const std::size_t count = derivative_roots(s.coefficients, s.x1 - s.x0, roots);
        for (double t : roots.first(count)) consider(t + s.x0, segment_value(s, t + s.x0));
    }
}

/// Keeps the first candidate and every later one that is `better`.
template <class Better>
struct BestCandidate {
    // best starts as NaN, so the isnan test accepts the first candidate. Because Better is strict,
    // a later equal value never replaces it.
    std::pair<double, double> best{nan, nan};
    void consider(double x, double value) {
        if (std::isnan(best.second) || Better{}(value, best.second)) best = {x, value};
    }
};

using Largest = BestCandidate<std::greater<>>;
using Smallest = BestCandidate<std::less<>>;

template <class Best>
std::pair<double, double> extreme(const std::vector<Segment>& segments) {
    Best best;
    for_each_extreme_candidate(segments, [&](double x, double value) { best.consider(x, value); });
    return best.best;
}

// Each piece keeps its bounds, and only its coefficients are replaced by transform.
template <class Transform>
PiecewisePolynomial map_segments(const std::vector<Segment>& segments, Transform transform) {
    PiecewisePolynomial result;
    result.segments.reserve(segments.size());
    for (const Segment& s : segments) result.segments.push_back(Segment{transform(s), s.x0, s.x1});
    return result;
}

}  // namespace

PiecewisePolynomial PiecewisePolynomial::single_segment(std::vector<double> coefficients, double length) {
    PiecewisePolynomial p;
    p.segments.push_back(Segment{std::move(coefficients), 0.0, length});
    return p;
}

double PiecewisePolynomial::value_at_start() const {
    if (segments.empty()) return nan;
    return horner(segments.front().coefficients, 0.0);
}

double PiecewisePolynomial::value_at_end() const {
    if (segments.empty()) return nan;
    const Segment& last = segments.back();
    return horner(last.coefficients, last.x1 - last.x0);
}

// The exact end test comes first because the half-open test below would miss the last piece's own
// end. At an inner breakpoint, the half-open test picks the piece that starts there. A NaN x fails
// every comparison and returns nothing.
std::optional<double> PiecewisePolynomial::value_at(double x) const {
    if (segments.empty()) return std::nullopt;
    if (x == segments.back().x1) return segment_value(segments.back(), x);
    for (const Segment& s : segments)
        if (s.x0 <= x && x < s.x1) return segment_value(s, x);
    return std::nullopt;
}

// An empty polynomial has no last piece, so value_at_end returns NaN.
double PiecewisePolynomial::integral() const { return antiderivative(0.0).value_at_end(); }

std::pair<double, double> PiecewisePolynomial::maximum() const { return extreme<Largest>(segments); }

std::pair<double, double> PiecewisePolynomial::minimum() const { return extreme<Smallest>(segments); }

// Feeds each candidate to both trackers in one pass, so each piece's stationary points are
// searched once.
Extremes PiecewisePolynomial::extremes() const {
    Smallest smallest;
    Largest largest;
    for_each_extreme_candidate(segments, [&](double x, double value) {
        smallest.consider(x, value);
        largest.consider(x, value);
    });
    return {smallest.best, largest.best};
}

// A root is kept only if it is strictly greater than the last kept one. This drops duplicates and
// any out-of-order root from a later piece.
std::vector<double> PiecewisePolynomial::roots() const {
    std::vector<double> result;
    for (const Segment& s : segments) {
        for (double t : real_roots(s.coefficients, s.x1 - s.x0)) {
            const double x = t + s.x0;
            if (result.empty() || x > result.back()) result.push_back(x);
        }
    }
    return result;
}

// The last point is set to x1 exactly, rather than computed, to avoid rounding. A shared
// breakpoint appears twice: once as the end of the left piece and once as the start of the right
// piece. With n = 2 on [0, 4], the points are 0, 2 and 4.
std::vector<std::pair<double, double>> PiecewisePolynomial::sample(std::uint32_t n) const {
    const std::uint32_t steps = std::max<std::uint32_t>(n, 1);
    std::vector<std::pair<double, double>> points;
    points.reserve(segments.size() * (static_cast<std::size_t>(steps) + 1));
    for (const Segment& s : segments) {
        for (std::uint32_t j = 0; j <= steps; ++j) {
            const double x = j == steps ? s.x1 : (s.x1 - s.x0) * (static_cast<double>(j) / steps) + s.x0;
            points.emplace_back(x, segment_value(s, x));
        }
    }
    return points;
}

// A piece with zero or one coefficient differentiates to the constant 0.
PiecewisePolynomial PiecewisePolynomial::derivative() const {
    return map_segments(segments, [](const Segment& s) {
        const std::vector<double>& c = s.coefficients;
        if (c.size() < 2) return std::vector<double>{0.0};
        std::vector<double> d;
        d.reserve(c.size() - 1);
        for (std::size_t i = 1; i < c.size(); ++i) d.push_back(static_cast<double>(i) * c[i]);
        return d;
    });
}

// running passes each piece's end value to the next piece as its constant, which makes the result
// continuous. Across a gap, the value stays unchanged.
PiecewisePolynomial PiecewisePolynomial::antiderivative(double start_value) const {
    double running = start_value;
    return map_segments(segments, [&](const Segment& s) {
        std::vector<double> integrated = integrate_coefficients(s.coefficients, running);
        running = horner(integrated, s.x1 - s.x0);
        return integrated;
    });
}

PiecewisePolynomial PiecewisePolynomial::scale(double factor) const {
    return map_segments(segments, [factor](const Segment& s) {
        std::vector<double> c = s.coefficients;
        for (double& v : c) v *= factor;
        return c;
    });
}

// Since a + b·x = (a + b·x0) + b·t, the constant gains a + b·x0 and the linear term gains b. For
// x0 = 2, a = 1 and b = 3, c0 grows by 7 and c1 by 3.
PiecewisePolynomial PiecewisePolynomial::add_linear(double a, double b) const {
    return map_segments(segments, [a, b](const Segment& s) {
        std::vector<double> c = s.coefficients;
        if (c.size() < 2) c.resize(2, 0.0);
        c[0] = (s.x0 * b + a) + c[0];
        c[1] = c[1] + b;
        return c;
    });
}

// Breakpoints from both polynomials are sorted by std::strong_order, and duplicates are removed
// with ==, which also merges −0.0 and +0.0. Each interval reads both operands at its midpoint, so
// the piece covering the interval is chosen even where pieces meet.
PiecewisePolynomial PiecewisePolynomial::add_scaled(const PiecewisePolynomial& q, double factor) const {
    std::vector<double> breakpoints;
    breakpoints.reserve(2 * (segments.size() + q.segments.size()));
    for (const PiecewisePolynomial* p : {this, &q})
        for (const Segment& s : p->segments) {
            breakpoints.push_back(s.x0);
            breakpoints.push_back(s.x1);
        }
    std::sort(breakpoints.begin(), breakpoints.end(),
              [](double l, double r) { return std::strong_order(l, r) < 0; });
    breakpoints.erase(std::unique(breakpoints.begin(), breakpoints.end(), [](double l, double r) { return l == r; }),
                      breakpoints.end());

    PiecewisePolynomial result;
    for (std::size_t k = 0; k + 1 < breakpoints.size(); ++k) {
        const double b0 = breakpoints[k];
        const double b1 = breakpoints[k + 1];
        // Skips zero-width intervals, and NaN bounds as well.
        if (!(b1 > b0)) continue;
        const double mid = (b1 + b0) * 0.5;
        const std::vector<double> a = shifted_coefficients_at(mid, b0);
        const std::vector<double> b = q.shifted_coefficients_at(mid, b0);
        // When neither operand covers the interval, both lists are empty and so is c.
        std::vector<double> c(std::max(a.size(), b.size()), 0.0);
        for (std::size_t i = 0; i < c.size(); ++i) {
            const double ai = i < a.size() ? a[i] : 0.0;
            const double bi = i < b.size() ? b[i] : 0.0;
            c[i] = ai + bi * factor;
        }
        result.segments.push_back(Segment{std::move(c), b0, b1});
    }
    return result;
}

// The nested loops shift the polynomial by h = origin − x0, so that c ends up holding p(s + h) in
// powers of s. For c = {1, 2, 3} and h = 1: j = 0 gives c1 = 5 and then c0 = 6; j = 1 gives c1 =
// 8. The result is {6, 8, 3}, and 1 + 2(s + 1) + 3(s + 1)² = 6 + 8s + 3s².
std::vector<double> PiecewisePolynomial::shifted_coefficients_at(double x, double origin) const {
    for (const Segment& s : segments) {
        if (!(s.x0 <= x && x <= s.x1)) continue;
        std::vector<double> c = s.coefficients;
        const double h = origin - s.x0;
        if (h == 0.0) return c;
        const std::size_t n = c.size();
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = n - 1; k > j; --k) c[k - 1] += c[k] * h;
        return c;
    }
    return {};
}

}  // namespace kx::fem
