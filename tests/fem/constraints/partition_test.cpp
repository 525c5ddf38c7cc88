// The partition by supports, springs and inclined axes, prescribed displacements and the load split.
#include "fem/constraints/partition.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/builders.hpp"
#include "fem/elements/build.hpp"

namespace kx::fem {
namespace {

using namespace kx::core::testing;

/// Two frame members 1–2–3 along x: equations (Ux, Uy, Rz) of nodes 1, 2, 3 are 0..8.
core::Model two_members() {
    core::Model model = one_member(2.0, 0.0);
    model.nodes[3] = node(3, 4.0, 0.0);
    model.members[2] = frame(2, 2, 3);
    return model;
}

// The element build has to succeed, since value() on a failed result ends the test before any
// partition is built.
DofMap dof_map_of(const core::Model& model) { return build_dof_map(build_elements(model).value()); }

TEST(Partition, RestraintsAndSprings) {
    core::Model model = two_members();
    // Node 1 fully restrained puts equations 0, 1 and 2 in the constrained list; the Uy restraint
    // of node 2 adds equation 4.
    model.supports[1] = support(true, true, true);
    core::Support spring_on_restraint = support(false, true, false);
    spring_on_restraint.ky = 500.0;
    model.supports[2] = spring_on_restraint;
    core::Support free_spring = support(false, false, false);
    free_spring.ky = 500.0;
    free_spring.krz = std::nan("");
    model.supports[3] = free_spring;
    const Partition p = build_partition(dof_map_of(model), model);
    // Both lists come out in ascending equation order and between them hold each of the nine
    // equations once.
    EXPECT_EQ(p.constrained, (std::vector<std::size_t>{0, 1, 2, 4}));
    EXPECT_EQ(p.free, (std::vector<std::size_t>{3, 5, 6, 7, 8}));
    // A spring on a restrained direction is not recorded; a NaN spring is.
    ASSERT_EQ(p.springs.size(), 2u);
    // Springs are listed by equation: the ky of node 3 on its Uy (7) comes before its krz on Rz
    // (8).
    EXPECT_EQ(p.springs[0], (std::pair<std::size_t, double>{7, 500.0}));
    EXPECT_EQ(p.springs[1].first, 8u);
    EXPECT_TRUE(std::isnan(p.springs[1].second));
    EXPECT_TRUE(p.rotations.empty());
}

TEST(Partition, InclinedSupportsRotateTheirPair) {
    core::Model model = two_members();
    core::Support inclined = support(false, false, false);
    inclined.angle = 0.5;
    model.supports[2] = inclined;
    // A zero angle on node 1 gives no rotation, so only the pair of node 2 appears below.
    core::Support flat = support(true, true, false);
    flat.angle = 0.0;
    model.supports[1] = flat;
    const Partition p = build_partition(dof_map_of(model), model);
    ASSERT_EQ(p.rotations.size(), 1u);
    // The pair is Ux and Uy of node 2, equations 3 and 4, stored with the cosine and sine of the
    // angle.
    EXPECT_EQ(p.rotations[0], (SupportRotation{3, 4, std::cos(0.5), std::sin(0.5)}));
    // With an empty map there are no equations to turn, so the inclined support in the model gives
    // no rotation.
    EXPECT_TRUE(build_partition(DofMap{}, model).rotations.empty());
}

TEST(Partition, RollerOnASlopeSplitsLoadsInSupportAxes) {
    const double angle = 0.5;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    core::Model model = two_members();
    model.supports[1] = support(true, true, true);
    core::Support roller = support(false, true, false);
    roller.angle = angle;
    model.supports[3] = roller;
    const DofMap dof_map = dof_map_of(model);
    const Partition p = build_partition(dof_map, model);
    // Node 3: Ux (equation 6) free, along the slope; Uy (7) constrained.
    EXPECT_EQ(p.free, (std::vector<std::size_t>{3, 4, 5, 6, 8}));
    DenseVector f = DenseVector::Zero(9);
    f[6] = 3.0;   // Fx
    f[7] = -7.0;  // Fy
    f[8] = 2.0;   // Mz, never turned
    // The loads are turned into support axes before the split; with nothing prescribed u_c is all
    // zero.
    const PartitionedLoads loads = split_with_zero_prescribed(f, p).value();
    // Index 3 of f_f is equation 6, the fourth free entry: along the slope c·Fx + s·Fy ≈ 0.878·3 −
    // 0.479·7 ≈ −0.72.
    EXPECT_NEAR(loads.f_f[3], c * 3.0 + s * -7.0, 1e-15);
    EXPECT_EQ(loads.f_f[4], 2.0);
    // Constrained equations are 0, 1, 2 and 7, so index 3 of f_c is Uy of node 3, the component
    // normal to the slope, −s·Fx + c·Fy.
    EXPECT_NEAR(loads.f_c[3], c * -7.0 - s * 3.0, 1e-15);
    EXPECT_TRUE(loads.u_c.isZero(0.0));

    // Into support axes and back returns the vector to rounding; Rz entries are never touched.
    DenseVector v(9);
    v << 1, 2, 3, 4, 5, 6, 7, 8, 9;
    // to_support_axes returns a turned copy, while from_support_axes below turns its argument in
    // place.
    DenseVector round_trip = to_support_axes(p, v);
    EXPECT_EQ(round_trip[8], 9.0);
    from_support_axes(p, round_trip);
    EXPECT_TRUE(round_trip.isApprox(v, 1e-15));
}

TEST(Partition, SplitChecksSizes) {
    core::Model model = two_members();
    model.supports[1] = support(true, true, true);
    const Partition p = build_partition(dof_map_of(model), model);
    // The mismatch gives the expected size before the one passed: nine equations against eight
    // entries.
    EXPECT_EQ(split_with_zero_prescribed(DenseVector::Zero(8), p).error(),
              (FemError{FemError::DimensionMismatch{"F length", 9, 8}}));
    // u_c must hold one value per constrained equation, three here with only node 1 restrained.
    EXPECT_EQ(split_free_constrained(DenseVector::Zero(9), p, DenseVector::Zero(2)).error(),
              (FemError{FemError::DimensionMismatch{"u_c length", 3, 2}}));
}

TEST(PrescribedDisplacements, OnlyOnRigidRestraints) {
    core::Model model = two_members();
    model.supports[1] = support(true, true, true);
    model.supports[3] = support(false, true, false);
    const DofMap dof_map = dof_map_of(model);
    const Partition p = build_partition(dof_map, model);
    model.load_cases[1].support_displacements[3] = core::SupportDisplacement{0.0, -0.01, 0.0};
    model.load_cases[1].support_displacements[1] = core::SupportDisplacement{0.0, 0.0, 0.002};
    // u_c follows the constrained list 0, 1, 2, 7, so the Rz of node 1 lands at index 2 and the Uy
    // of node 3 at index 3.
    const DenseVector u_c = prescribed_displacements(p, model, 1, dof_map).value();
    ASSERT_EQ(u_c.size(), 4);
    EXPECT_EQ(u_c[2], 0.002);   // Rz of node 1
    EXPECT_EQ(u_c[3], -0.01);   // Uy of node 3

    // An exact 0 on a free Dof is ignored; 0.001 there is refused, as is a non-finite value.
    model.load_cases[1].support_displacements[2] = core::SupportDisplacement{0.0, 0.0, 0.0};
    EXPECT_TRUE(prescribed_displacements(p, model, 1, dof_map).has_value());
    model.load_cases[1].support_displacements[2].ux = 0.001;
    const auto refused = prescribed_displacements(p, model, 1, dof_map);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(format_fem_error(refused.error()),
              "load case 1 prescribes a displacement of Ux of node 2, which is not a rigidly restrained degree of "
              "freedom of the structure");
    // Each bad entry is reset before the next is set, so every check below sees a single offender.
    model.load_cases[1].support_displacements[2].ux = 0.0;
    // A NaN on a restrained direction is reported with the same not-restrained error as a value on
    // a free one.
    model.load_cases[1].support_displacements[1].uy = std::nan("");
    EXPECT_EQ(prescribed_displacements(p, model, 1, dof_map).error(),
              (FemError{FemError::PrescribedDisplacementNotRestrained{1, {1, DofKind::Uy}}}));
    model.load_cases[1].support_displacements[1].uy = 0.0;
    // Node 9 is not in the model; its displacement is refused the same way, naming Ux of node 9.
    model.load_cases[1].support_displacements[9] = core::SupportDisplacement{0.1, 0.0, 0.0};
    EXPECT_EQ(prescribed_displacements(p, model, 1, dof_map).error(),
              (FemError{FemError::PrescribedDisplacementNotRestrained{1, {9, DofKind::Ux}}}));
    // An unknown load case number is a missing entity rather than an empty set of displacements.
    EXPECT_EQ(prescribed_displacements(p, model, 5, dof_map).error(),
              (FemError{FemError::MissingEntity{{core::EntityKind::load_case, 5}}}));
}

}  // namespace
}  // namespace kx::fem
