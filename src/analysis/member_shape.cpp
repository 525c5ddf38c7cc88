// analysis/member_shape.cpp: displacement functions of members and elements, evaluation and sampling.
#include "analysis/member_shape.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/nan.hpp"

namespace kx::analysis {
namespace {

using base::nan;

// A point that no segment covers gives NaN instead of an empty optional, so callers always get a
// plain pair of doubles and a missing value carries through any arithmetic on it as NaN.
double value_or_nan(const fem::PiecewisePolynomial& p, double x) { return p.value_at(x).value_or(nan); }

}  // namespace

// The diagrams are integrated once from the start values: u from N/EA plus the thermal strain, θ
// from M/EI plus the thermal curvature, then v from θ less the shear term times V. The end values
// u2 and θ2 are results of that integration, never inputs, so the function's value at L comes from
// the diagrams and not from the kernel's end displacements.
std::pair<fem::PiecewisePolynomial, fem::PiecewisePolynomial> member_displacement_functions(
    const fem::PiecewisePolynomial& n, const fem::PiecewisePolynomial& v, const fem::PiecewisePolynomial& m,
    const MemberStiffnessTerms& terms, const std::array<double, 6>& end_displacements, double length) {
    // Only the start values (and a truss's end deflection) enter: the rest follows from the integration.
    const double u1 = end_displacements[0];
    const double v1 = end_displacements[1];
    const double theta1 = end_displacements[2];
    const double v2 = end_displacements[4];
    fem::PiecewisePolynomial axial = n.scale(1.0 / terms.ea).add_linear(terms.thermal_strain, 0.0).antiderivative(u1);
    // A truss has no bending terms, so v is the chord between its end deflections. For example, v1
    // = 0, v2 = 0.01 m and L = 2 m give the slope 0.005.
    if (terms.truss) {
        return {std::move(axial), fem::PiecewisePolynomial::single_segment({v1, (v2 - v1) / length}, length)};
    }
    // Divides by EI, which is why a truss, whose EI is 0, must leave through the branch above.
    const fem::PiecewisePolynomial rotation =
        m.scale(1.0 / terms.ei).add_linear(terms.thermal_curvature, 0.0).antiderivative(theta1);
    // Shear deformation tilts the section against the deflection line: v' = θ − V/GA_s.
    const fem::PiecewisePolynomial slope = rotation.add_scaled(v, -terms.shear_term);
    // v starts from v1 at x = 0; the axial function does not depend on the bending part.
    return {std::move(axial), slope.antiderivative(v1)};
}

// Uses only the six end values, not the loads: v is the cubic whose value and slope match v1, θ1
// at 0 and v2, θ2 at ℓ.
std::pair<fem::PiecewisePolynomial, fem::PiecewisePolynomial> element_displacement_polynomials(
    bool truss, const std::array<double, 6>& end_displacements, double length) {
    const auto [u1, v1, theta1, u2, v2, theta2] = end_displacements;
    const double l = length;
    fem::PiecewisePolynomial axial = fem::PiecewisePolynomial::single_segment({u1, (u2 - u1) / l}, l);
    if (truss) return {std::move(axial), fem::PiecewisePolynomial::single_segment({v1, (v2 - v1) / l}, l)};
    // Worked example: v1 = v2 = 0, θ1 = θ2 = 0.01, ℓ = 1 gives c2 = −0.03 and c3 = 0.02, so v(1) =
    // 0.01 − 0.03 + 0.02 = 0 and v'(1) = 0.01 − 0.06 + 0.06 = 0.01.
    const double c2 = (3.0 * (v2 - v1) - (2.0 * theta1 + theta2) * l) / (l * l);
    const double c3 = (2.0 * (v1 - v2) + (theta1 + theta2) * l) / (l * l * l);
    return {std::move(axial), fem::PiecewisePolynomial::single_segment({v1, theta1, c2, c3}, l)};
}

// Each piece's segments are shifted by the piece's start i·L/n. The first segment is pinned to
// that start and the last to the next piece's start, so rounding in a piece's own bounds leaves no
// gap or overlap at a joint.
fem::PiecewisePolynomial join_subelement_polynomials(double length, std::span<const fem::PiecewisePolynomial> pieces) {
    if (pieces.empty()) return {};
    if (pieces.size() == 1) return pieces.front();
    fem::PiecewisePolynomial joined;
    const double count = static_cast<double>(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::vector<fem::Segment>& segments = pieces[i].segments;
        // A piece without segments adds nothing, and its interval stays uncovered.
        if (segments.empty()) continue;
        const double p = static_cast<double>(i) * length / count;
        // The last piece ends exactly at L, since n·(L/n) computed in floating point may differ
        // from L.
        const double q = i + 1 == pieces.size() ? length : static_cast<double>(i + 1) * length / count;
        for (std::size_t k = 0; k < segments.size(); ++k) {
            fem::Segment moved = segments[k];  // coefficients are relative to the segment start: unchanged
            moved.x0 = k == 0 ? p : segments[k].x0 + p;
            // Inner segment ends are capped at q, so a segment cannot reach into the next piece's
            // interval.
            moved.x1 = k + 1 == segments.size() ? q : std::min(segments[k].x1 + p, q);
            joined.segments.push_back(std::move(moved));
        }
    }
    return joined;
}

std::pair<double, double> member_local_displacement_at(const MemberShape& shape, double x) {
    // A NaN position stays NaN and so reads NaN. Any other x is clamped, so x = −0.1 reads the
    // start value and x = L + 0.1 the end value.
    const double at = std::isnan(x) ? x : std::clamp(x, 0.0, shape.length);
    return {value_or_nan(shape.axial, at), value_or_nan(shape.transverse, at)};
}

std::pair<double, double> member_global_displacement_at(const MemberShape& shape, double x) {
    const auto [u, v] = member_local_displacement_at(shape, x);
    const double c = shape.direction.cos;
    const double s = shape.direction.sin;
    // Rotation by the member direction. For a vertical member (cos 0, sin 1), (u, v) becomes (−v,
    // u).
    return {u * c - v * s, u * s + v * c};
}

std::vector<DeflectionSample> sample_deflected_shape(const MemberShape& shape, std::uint32_t n) {
    // n = 0 is treated as 1, so there are always at least the two end stations. For example, n = 4
    // and L = 2 m give stations at 0, 0.5, 1, 1.5 and 2 m.
    const std::uint32_t steps = std::max<std::uint32_t>(n, 1);
    std::vector<DeflectionSample> samples;
    samples.reserve(static_cast<std::size_t>(steps) + 1);
    for (std::uint32_t i = 0; i <= steps; ++i) {
        const double x = i == steps ? shape.length : static_cast<double>(i) * shape.length / steps;
        const core::Point point{shape.start.x + shape.direction.cos * x, shape.start.y + shape.direction.sin * x};
        samples.push_back(DeflectionSample{point, member_global_displacement_at(shape, x), x});
    }
    return samples;
}

}  // namespace kx::analysis
