// fem/polynomial/piecewise_polynomial.hpp: functions along a member made of polynomial pieces:
// load functions, internal-force diagrams and displacement functions. Every operation returns a new value;
// the empty polynomial (no piece) answers with NaN or nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kx::fem {

/// One piece: c0 + c1·t + c2·t² + … with t = x − x0, on [x0, x1]. An empty list is 0 everywhere.
struct Segment {
    std::vector<double> coefficients;
    double x0 = 0.0;
    double x1 = 0.0;
    friend bool operator==(const Segment&, const Segment&) = default;
};

/// The smallest and the largest value of a function, each as (position, value).
struct Extremes {
    std::pair<double, double> minimum;
    std::pair<double, double> maximum;
    friend bool operator==(const Extremes&, const Extremes&) = default;
};

/// Pieces in ascending order, each starting where the previous one ends (not checked).
struct PiecewisePolynomial {
    std::vector<Segment> segments;

    /// One piece with the given coefficients on [0, length].
    static PiecewisePolynomial single_segment(std::vector<double> coefficients, double length);

    /// The first piece at its start; NaN for the empty polynomial.
    double value_at_start() const;
    /// The last piece at its end; NaN for the empty polynomial.
    double value_at_end() const;
    /// The piece that starts at or before x (right-hand value at inner breakpoints, the last piece at its
    /// own end); nothing outside every piece, in a gap, for NaN or for the empty polynomial.
    std::optional<double> value_at(double x) const;
    /// ∫ over all pieces; NaN for the empty polynomial.
    double integral() const;
    /// (position, value) of the largest value; ties keep the earlier candidate; (NaN, NaN) when empty.
    std::pair<double, double> maximum() const;
    /// (position, value) of the smallest value; ties keep the earlier candidate; (NaN, NaN) when empty.
    std::pair<double, double> minimum() const;
    /// `minimum()` and `maximum()` at the cost of one: each piece's stationary points are found once.
    Extremes extremes() const;
    /// Sign changes inside the pieces, strictly increasing; jumps across zero at breakpoints are not roots.
    std::vector<double> roots() const;
    /// n + 1 evenly spaced (x, value) pairs per piece, both ends included (n = 0 counts as 1).
    std::vector<std::pair<double, double>> sample(std::uint32_t n) const;

    PiecewisePolynomial derivative() const;
    /// Continuous from piece to piece, starting at `start_value`; carried unchanged across gaps.
    PiecewisePolynomial antiderivative(double start_value) const;
    PiecewisePolynomial scale(double factor) const;
    /// p(x) + a + b·x, with x the abscissa, not the local t.
    PiecewisePolynomial add_linear(double a, double b) const;
    /// p + factor·q on the union of both sets of breakpoints; pieces neither covers have no coefficients.
    PiecewisePolynomial add_scaled(const PiecewisePolynomial& q, double factor) const;
    /// The coefficients of the first piece containing x (ends included), rewritten in s = x − origin;
    /// empty when no piece contains x.
    std::vector<double> shifted_coefficients_at(double x, double origin) const;

    friend bool operator==(const PiecewisePolynomial&, const PiecewisePolynomial&) = default;
};

}  // namespace kx::fem
