// Tests of member displacement functions against beam theory worked by hand, and of joining and sampling.
#include "analysis/member_shape.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kx::analysis {
namespace {

using fem::PiecewisePolynomial;

// Builds a one-segment polynomial with the single coefficient `value`, so it is constant on [0,
// length]; the tests use it for constant N, V and M.
PiecewisePolynomial constant(double value, double length) { return PiecewisePolynomial::single_segment({value}, length); }

// Cantilever along +x, fixed at x = 0, L = 2, EI = 8, tip load −1: M(x) = −2 + x, V = 1, N = 0.
// Euler-Bernoulli: v(x) = (−x² + x³/6)/8, v(2) = −1/3; with GA_s = 8 the shear adds −V·x/GA_s: v(2) = −7/12.
TEST(MemberDisplacementFunctions, CantileverTipDeflectionWithAndWithoutShear) {
    const double length = 2.0;
    const PiecewisePolynomial n = constant(0.0, length);
    const PiecewisePolynomial v = constant(1.0, length);
    const PiecewisePolynomial m = PiecewisePolynomial::single_segment({-2.0, 1.0}, length);
    // End displacements in the order (u1, v1, θ1, u2, v2, θ2), as the other cases here also use
    // them: the start is held, v2 = −1/3 and θ2 = v′(2) = (−2·2 + 2²/2)/8 = −0.25 from the hand
    // solution.
    const std::array<double, 6> fixed_start{0.0, 0.0, 0.0, 0.0, -1.0 / 3.0, -0.25};
    MemberStiffnessTerms terms{.ea = 100.0, .ei = 8.0};
    const auto [u_eb, v_eb] = member_displacement_functions(n, v, m, terms, fixed_start, length);
    EXPECT_NEAR(v_eb.value_at_end(), -1.0 / 3.0, 1e-15);
    // Inner point of the same curve: v(1) = (−1 + 1/6)/8 = −5/48.
    EXPECT_NEAR(*v_eb.value_at(1.0), (-1.0 + 1.0 / 6.0) / 8.0, 1e-15);
    EXPECT_NEAR(*v_eb.derivative().value_at(2.0), -0.25, 1e-15);
    // N = 0 with u1 = u2 = 0 leaves the axial function at exactly zero, so equality is required.
    EXPECT_EQ(u_eb.value_at_end(), 0.0);

    // shear_term is 1/GA_s = 1/8 here; the extra −V·x/GA_s at x = 2 is −2/8, and −1/3 − 1/4 =
    // −7/12.
    terms.shear_term = 1.0 / 8.0;
    const auto [u_t, v_t] = member_displacement_functions(n, v, m, terms, fixed_start, length);
    EXPECT_NEAR(v_t.value_at_end(), -7.0 / 12.0, 1e-15);
}

TEST(MemberDisplacementFunctions, AxialFromForceAndThermalStrainStartingAtU1) {
    // N = 10 over EA = 1000 and εT = 1e-3 on L = 4: u(x) = 0.5 + (0.01 + 0.001)·x.
    const MemberStiffnessTerms terms{.ea = 1000.0, .ei = 1.0, .thermal_strain = 1e-3};
    const auto [u, v] = member_displacement_functions(constant(10.0, 4.0), constant(0.0, 4.0), constant(0.0, 4.0),
                                                      terms, {0.5, 0.0, 0.0, 0.0, 0.0, 0.0}, 4.0);
    // 0.5 + 0.011·4 = 0.544.
    EXPECT_NEAR(u.value_at_end(), 0.5 + 0.011 * 4.0, 1e-15);
    // κT alone bends a free member into a parabola: v = κT·x²/2.
    const MemberStiffnessTerms curved{.ea = 1.0, .ei = 1.0, .thermal_curvature = 0.02};
    // The empty brace list makes all six end displacements zero.
    const auto [u2, v2] = member_displacement_functions(constant(0.0, 3.0), constant(0.0, 3.0), constant(0.0, 3.0),
                                                        curved, {}, 3.0);
    // 0.02·3²/2 = 0.09.
    EXPECT_NEAR(v2.value_at_end(), 0.02 * 9.0 / 2.0, 1e-15);
}

TEST(MemberDisplacementFunctions, TrussDeflectionIsTheStraightLineBetweenItsEnds) {
    const MemberStiffnessTerms terms{.ea = 1.0, .truss = true};
    // Nonzero V and M (5 − 3x + 2x²) are passed so that the truss flag is seen to keep them from
    // bending the member.
    const PiecewisePolynomial loaded = PiecewisePolynomial::single_segment({5.0, -3.0, 2.0}, 2.0);
    const auto [u, v] =
        member_displacement_functions(constant(0.0, 2.0), loaded, loaded, terms, {0.0, 0.1, 0.0, 0.0, 0.5, 0.0}, 2.0);
    // The chord from v1 = 0.1 to v2 = 0.5 over L = 2: v = 0.1 + (0.5 − 0.1)/2·x.
    EXPECT_EQ(v, PiecewisePolynomial::single_segment({0.1, 0.2}, 2.0));
}

TEST(ElementDisplacementPolynomials, HermiteAndLinearInterpolation) {
    // A unit end deflection v2 alone on ℓ = 1 gives the cubic Hermite shape, and u stays zero.
    const auto [u, v] = element_displacement_polynomials(false, {0.0, 0.0, 0.0, 0.0, 1.0, 0.0}, 1.0);
    EXPECT_EQ(v, PiecewisePolynomial::single_segment({0.0, 0.0, 3.0, -2.0}, 1.0));  // 3x² − 2x³
    EXPECT_EQ(u, PiecewisePolynomial::single_segment({0.0, 0.0}, 1.0));
    // End rotation θ2 = 1 on ℓ = 2 alone: v = −x²/2 + x³/4, so v(2) = 0 and v′(2) = 1.
    const auto [u2, v2] = element_displacement_polynomials(false, {1.0, 0.0, 0.0, 3.0, 0.0, 1.0}, 2.0);
    // u interpolates linearly from u1 = 1 to u2 = 3 over ℓ = 2: 1 + x.
    EXPECT_EQ(u2, PiecewisePolynomial::single_segment({1.0, 1.0}, 2.0));
    EXPECT_NEAR(v2.value_at_end(), 0.0, 1e-15);
    EXPECT_NEAR(*v2.derivative().value_at(2.0), 1.0, 1e-15);
    // With the first argument true the rotations of 7 play no part and v is the chord 1 + (3 −
    // 1)/2·x.
    const auto [u3, v3] = element_displacement_polynomials(true, {0.0, 1.0, 7.0, 0.0, 3.0, 7.0}, 2.0);
    EXPECT_EQ(v3, PiecewisePolynomial::single_segment({1.0, 1.0}, 2.0));
}

TEST(JoinSubelementPolynomials, PiecesMovedToTheirPlacesLastEndingAtL) {
    // Three copies of one piece on [0, 1/3]; joined over L = 1 they must land one after another.
    const std::vector<PiecewisePolynomial> pieces(3, PiecewisePolynomial::single_segment({1.0, 2.0}, 1.0 / 3.0));
    const PiecewisePolynomial joined = join_subelement_polynomials(1.0, pieces);
    ASSERT_EQ(joined.segments.size(), 3u);
    EXPECT_EQ(joined.segments[0].x0, 0.0);
    EXPECT_EQ(joined.segments[1].x0, 1.0 / 3.0);
    EXPECT_EQ(joined.segments[2].x0, 2.0 / 3.0);
    EXPECT_EQ(joined.segments[2].x1, 1.0);
    // Coefficients are in each segment's own local coordinate, so moving a piece along x leaves
    // them unchanged.
    EXPECT_EQ(joined.segments[1].coefficients, (std::vector<double>{1.0, 2.0}));

    PiecewisePolynomial odd;
    odd.segments = {{{4.0}, 0.5, 0.75}};
    const std::vector<PiecewisePolynomial> one = {odd};
    // A single piece comes back as it is, though it spans [0.5, 0.75] and L is 9.
    EXPECT_EQ(join_subelement_polynomials(9.0, one), odd);  // one piece: a copy, not moved
    // No pieces give a polynomial with no segments.
    EXPECT_TRUE(join_subelement_polynomials(1.0, std::span<const PiecewisePolynomial>{}).segments.empty());
}

// Direction (0.6, 0.8) is a unit vector; at x = 5, u = 0.1 + 0.02·5 = 0.2 and v = 0.01·5² = 0.25.
MemberShape inclined_shape() {
    MemberShape shape;
    shape.length = 5.0;
    shape.start = {1.0, 2.0};
    shape.direction = {0.6, 0.8};
    shape.axial = PiecewisePolynomial::single_segment({0.1, 0.02}, 5.0);
    shape.transverse = PiecewisePolynomial::single_segment({0.0, 0.0, 0.01}, 5.0);
    return shape;
}

TEST(MemberDisplacementAt, ClampedToTheMemberAndTurnedToGlobalAxes) {
    const MemberShape shape = inclined_shape();
    // Positions outside [0, length] are clamped to the nearer end.
    EXPECT_EQ(member_local_displacement_at(shape, -1.0), member_local_displacement_at(shape, 0.0));
    EXPECT_EQ(member_local_displacement_at(shape, 6.0), member_local_displacement_at(shape, 5.0));
    const auto [u, v] = member_local_displacement_at(shape, 5.0);
    EXPECT_DOUBLE_EQ(u, 0.2);
    EXPECT_DOUBLE_EQ(v, 0.25);
    const auto [ux, uy] = member_global_displacement_at(shape, 5.0);
    // Local (u, v) turned by the direction (c, s) = (0.6, 0.8): ux = u·c − v·s = −0.08 and uy =
    // u·s + v·c = 0.31.
    EXPECT_DOUBLE_EQ(ux, 0.2 * 0.6 - 0.25 * 0.8);
    EXPECT_DOUBLE_EQ(uy, 0.2 * 0.8 + 0.25 * 0.6);
    // A NaN position yields NaN rather than an end value, and a default shape with no segments
    // yields NaN as well.
    EXPECT_TRUE(std::isnan(member_local_displacement_at(shape, std::nan("")).first));
    EXPECT_TRUE(std::isnan(member_local_displacement_at(MemberShape{}, 0.0).second));
}

TEST(SampleDeflectedShape, StationCountAndExactEnd) {
    MemberShape shape = inclined_shape();
    // Only the length shrinks while the polynomials still span [0, 5], so the stations follow
    // length and not the segments.
    shape.length = 0.3;
    // Zero intervals still give both ends as stations.
    const auto two = sample_deflected_shape(shape, 0);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].position, 0.0);
    EXPECT_EQ(two[1].position, 0.3);
    // Four intervals give five stations 0.075 apart, so station 2 is at 0.15.
    const auto five = sample_deflected_shape(shape, 4);
    ASSERT_EQ(five.size(), 5u);
    EXPECT_EQ(five[4].position, 0.3);
    EXPECT_DOUBLE_EQ(five[2].position, 0.15);
    // Station points lie on the undeformed axis: start + direction·0.3 = (1.18, 2.24).
    EXPECT_DOUBLE_EQ(five[4].point.x, 1.0 + 0.6 * 0.3);
    EXPECT_DOUBLE_EQ(five[4].point.y, 2.0 + 0.8 * 0.3);
    EXPECT_EQ(five[4].displacement, member_global_displacement_at(shape, 0.3));
}

}  // namespace
}  // namespace kx::analysis
