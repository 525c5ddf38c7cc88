// Load functions of a member: running loads, moment of the loads, breakpoints and totals.
#include "fem/member_loads/member_loads.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "fem/element_builders.hpp"

namespace kx::fem {
namespace {

using namespace kx::fem::testing;

TEST(MemberLoadDiagrams, NoLoadsGiveZeroPiecesOnTheWholeMember) {
    const MemberLoadDiagrams d = diagrams_of(3.0, {});
    EXPECT_EQ(d.axial, PiecewisePolynomial::single_segment({0, 0, 0}, 3.0));
    EXPECT_EQ(d.transverse, PiecewisePolynomial::single_segment({0, 0, 0}, 3.0));
    EXPECT_EQ(d.moment, PiecewisePolynomial::single_segment({0, 0, 0, 0}, 3.0));
    EXPECT_EQ(d.axial_total, 0.0);
    EXPECT_EQ(d.moment_total, 0.0);
}

TEST(MemberLoadDiagrams, UniformTransverseLoad) {
    // B(x) = q·x, D(x) = q·x²/2; totals qL and qL²/2.
    const double q = 3.0;
    const double length = 4.0;
    const MemberLoadDiagrams d = diagrams_of(length, {uniform_load(length, 0.0, q)});
    for (double x : {0.0, 1.0, 2.5, 4.0}) {
        EXPECT_NEAR(*d.transverse.value_at(x), q * x, 1e-12);
        EXPECT_NEAR(*d.moment.value_at(x), q * x * x / 2, 1e-12);
    }
    EXPECT_NEAR(d.transverse_total, q * length, 1e-12);
    EXPECT_NEAR(d.moment_total, q * length * length / 2, 1e-12);
}

TEST(MemberLoadIntegrals, UniformLoadsAndNoLoads) {
    // q1 = 2, q2 = 3 on L = 4: ∫A = q1L²/2, ∫B = q2L²/2, ∫D = q2L³/6, ∫∫D = q2L⁴/24; no loads give +0 exactly
    // for any length, so an element without loads can take zero integrals without its diagrams.
    const double length = 4.0;
    const MemberLoadIntegrals i = member_load_integrals(diagrams_of(length, {uniform_load(length, 2.0, 3.0)}));
    EXPECT_NEAR(i.axial, 2.0 * 16.0 / 2.0, 1e-12);
    EXPECT_NEAR(i.transverse, 3.0 * 16.0 / 2.0, 1e-12);
    EXPECT_NEAR(i.moment, 3.0 * 64.0 / 6.0, 1e-12);
    EXPECT_NEAR(i.moment_twice, 3.0 * 256.0 / 24.0, 1e-11);
    EXPECT_NEAR(i.axial_total, 8.0, 1e-12);
    EXPECT_NEAR(i.transverse_total, 12.0, 1e-12);
    EXPECT_NEAR(i.moment_total, 3.0 * 16.0 / 2.0, 1e-12);
    for (const double l : {1e-9, 0.3, 4.0, 1e7}) {
        const MemberLoadIntegrals none = member_load_integrals(diagrams_of(l, {}));
        for (const double v : {none.axial, none.transverse, none.moment, none.moment_twice, none.axial_total,
                               none.transverse_total, none.moment_total, none.thermal_strain, none.thermal_curvature}) {
            EXPECT_EQ(v, 0.0);
            EXPECT_FALSE(std::signbit(v));
        }
    }
}

TEST(MemberLoadDiagrams, PointMomentAndPointForces) {
    const double length = 2.0;
    // A counterclockwise moment m at midspan drops D by m from there on.
    const MemberLoadDiagrams moment = diagrams_of(length, {point_moment(1.0, 5.0)});
    EXPECT_EQ(*moment.moment.value_at(0.5), 0.0);
    EXPECT_EQ(*moment.moment.value_at(1.0), -5.0);
    EXPECT_EQ(moment.moment_total, -5.0);

    // Forces 1e-13·L apart share the first one's breakpoint and add up.
    const MemberLoadDiagrams close =
        diagrams_of(length, {point_force(1.0, 1.0, 2.0), point_force(1.0 + 1e-13 * length, 3.0, 4.0)});
    ASSERT_EQ(close.axial.segments.size(), 2u);
    EXPECT_EQ(close.axial.segments[1].x0, 1.0);
    EXPECT_EQ(*close.axial.value_at(1.5), 4.0);
    EXPECT_EQ(*close.transverse.value_at(1.5), 6.0);
    // D at L: the transverse force 6 acting over the lever 1.
    EXPECT_NEAR(close.moment_total, 6.0, 1e-12);

    // A force at L counts only in the totals.
    const MemberLoadDiagrams at_end = diagrams_of(length, {point_force(length, 1.0, 2.0)});
    EXPECT_EQ(at_end.transverse.segments.size(), 1u);
    EXPECT_EQ(*at_end.transverse.value_at(length), 0.0);
    EXPECT_EQ(at_end.transverse_total, 2.0);
    EXPECT_EQ(at_end.axial_total, 1.0);
    EXPECT_EQ(at_end.moment_total, 0.0);
}

TEST(MemberLoadDiagrams, LinearlyVaryingPartialLoad) {
    // q2 from 0 at x = 1 to 6 at x = 4 on L = 4: B(4) = 9, D(4) = 9 · (4 − 3) = 9 (resultant at x = 3).
    const MemberLoadDiagrams d = diagrams_of(4.0, {FemMemberLoad{FemMemberLoad::Linear{1.0, 4.0, 0, 0, 0, 6}}});
    ASSERT_EQ(d.transverse.segments.size(), 2u);
    EXPECT_EQ(*d.transverse.value_at(0.5), 0.0);
    EXPECT_NEAR(*d.transverse.value_at(2.5), 0.5 * 1.5 * 3.0, 1e-12);
    EXPECT_NEAR(d.transverse_total, 9.0, 1e-12);
    EXPECT_NEAR(d.moment_total, 9.0, 1e-12);
    // Thermal loads sum.
    const MemberLoadDiagrams t = diagrams_of(1.0, {thermal_strain(1e-3, 2.0), thermal_strain(2e-3, -1.0)});
    EXPECT_DOUBLE_EQ(t.thermal_strain, 3e-3);
    EXPECT_EQ(t.thermal_curvature, 1.0);
}

TEST(MemberLoads, ScaleKeepsPositions) {
    EXPECT_EQ(scale_member_load(FemMemberLoad{FemMemberLoad::Linear{1, 2, 3, 4, 5, 6}}, 2.0),
              (FemMemberLoad{FemMemberLoad::Linear{1, 2, 6, 8, 10, 12}}));
    EXPECT_EQ(scale_member_load(point_force(1.5, 2, 3), -1.0), point_force(1.5, -2, -3));
    EXPECT_EQ(scale_member_load(point_moment(1.5, 2), 3.0), point_moment(1.5, 6));
    EXPECT_EQ(scale_member_load(thermal_strain(1, 2), 0.5), thermal_strain(0.5, 1));
}

TEST(MemberLoads, BreakpointsAndInteriorPositions) {
    const std::vector<FemMemberLoad> loads = {point_force(3.0, 0, 1), point_force(1e-13, 0, 1),
                                              FemMemberLoad{FemMemberLoad::Linear{1.0, 4.0, 0, 0, 0, 1}},
                                              thermal_strain(1, 1)};
    EXPECT_EQ(member_load_breakpoints(4.0, loads), (std::vector<double>{0.0, 1.0, 3.0, 4.0}));
    EXPECT_FALSE(is_interior_position(4.0, 4.0 * 1e-12));
    EXPECT_FALSE(is_interior_position(4.0, 4.0));
    EXPECT_TRUE(is_interior_position(4.0, 2.0));
    EXPECT_FALSE(member_load_is_finite(point_force(1.0, std::nan(""), 0.0)));
    EXPECT_TRUE(member_load_is_finite(point_force(1.0, 2.0, 0.0)));
}

}  // namespace
}  // namespace kx::fem
