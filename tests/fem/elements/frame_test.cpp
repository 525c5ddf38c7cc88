// Frame and truss element matrices and fixed-end forces against closed forms.
#include "fem/elements/frame.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fem/element_builders.hpp"
#include "fem/elements/frame_matrices.hpp"
#include "fem/elements/truss.hpp"

namespace kx::fem {
namespace {

using namespace kx::fem::testing;

// The five coefficients as they sit in the matrix.
struct Coefficients {
    double alpha, beta, gamma, delta, epsilon;
};

void expect_pattern(const Mat6& k, const Coefficients& c, double tolerance) {
    const Mat6 expected = (Mat6() << c.alpha, 0, 0, -c.alpha, 0, 0,                 //
                           0, c.beta, c.gamma, 0, -c.beta, c.gamma,                //
                           0, c.gamma, c.delta, 0, -c.gamma, c.epsilon,            //
                           -c.alpha, 0, 0, c.alpha, 0, 0,                          //
                           0, -c.beta, -c.gamma, 0, c.beta, -c.gamma,              //
                           0, c.gamma, c.epsilon, 0, -c.gamma, c.delta)
                              .finished();
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(k(i, j), expected(i, j), tolerance) << "at (" << i << ", " << j << ")";
}

void expect_vector(const Vec6& actual, const Vec6& expected, double tolerance) {
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "at " << i;
}

TEST(FrameElement, LocalStiffnessWithAndWithoutAxialForce) {
    // L = 2, EI = 8, EA = 4: α = EA/L, β = 12EI/L³, γ = 6EI/L², δ = 4EI/L, ε = 2EI/L. With N = ±15,
    // G = N/(30L) = ±0.25 adds 36G, 3LG, 4L²G and −L²G.
    struct Case {
        const char* name;
        double axial_force;
        Coefficients expected;
    };
    const Case cases[] = {{"no axial force", 0.0, {2, 12, 12, 16, 8}},
                          {"tension 15", 15.0, {2, 21, 13.5, 20, 7}},
                          {"compression 15", -15.0, {2, 3, 10.5, 12, 9}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameSection section = frame_section(2.0, 4.0, 8.0);
        section.axial_force = c.axial_force;
        expect_pattern(frame_local_stiffness(section), c.expected, 1e-12);
    }
}

TEST(FrameElement, TimoshenkoWithPhiOne) {
    // s = L²/12 gives φ = 1, D = EI/2: β = 6EI/L³, γ = 3EI/L², δ = 2.5EI/L, ε = 0.5EI/L.
    const double length = 2.0;
    const double ei = 8.0;
    FrameSection section = frame_section(length, 4.0, ei);
    section.shear_flexibility = length * length / 12.0;
    expect_pattern(frame_local_stiffness(section), {2, 6 * ei / 8, 3 * ei / 4, 2.5 * ei / 2, 0.5 * ei / 2}, 1e-12);
}

TEST(FrameElement, GeometricStiffnessAlone) {
    // N = 15 on L = 2: G = 0.25; the same terms as the difference above, α = 0.
    const FrameSection section = frame_section(2.0, 4.0, 8.0);
    expect_pattern(frame_geometric_stiffness(section, 15.0), {0, 9, 1.5, 4, -1}, 1e-12);
}

TEST(FrameElement, NanAxialForceFormsGeometricTerms) {
    FrameSection section = frame_section(2.0, 4.0, 8.0);
    section.axial_force = std::nan("");
    EXPECT_TRUE(std::isnan(frame_local_stiffness(section)(1, 1)));
    EXPECT_EQ(frame_local_stiffness(section)(0, 0), 2.0);
}

TEST(FrameElement, GlobalStiffnessOfHorizontalAndVerticalElements) {
    const FrameSection horizontal = frame_section(2.0, 4.0, 8.0);
    EXPECT_TRUE(frame_global_stiffness(horizontal).isApprox(frame_local_stiffness(horizontal), 1e-14));

    const FrameSection vertical = frame_section(2.0, 4.0, 8.0, 0.0, 1.0);
    const Mat6 k = frame_global_stiffness(vertical);
    EXPECT_NEAR(k(1, 1), 2.0, 1e-12);   // α at (Uy, Uy)
    EXPECT_NEAR(k(4, 4), 2.0, 1e-12);
    EXPECT_NEAR(k(0, 0), 12.0, 1e-12);  // β at (Ux, Ux)
    EXPECT_NEAR(k(3, 3), 12.0, 1e-12);
    EXPECT_NEAR(k(0, 2), -12.0, 1e-12);  // −γ at (start Ux, start Rz)
}

TEST(FrameElement, EndForcesOfARigidRotationVanish) {
    // A rigid-body rotation θ about the start node: u = (0, 0, θ, 0, θL, θ) moves no strain.
    const FrameSection section = frame_section(2.0, 4.0, 8.0);
    const Vec6 u(0.0, 0.0, 0.01, 0.0, 0.02, 0.01);
    expect_vector(frame_end_forces(section, u), Vec6::Zero(), 1e-14);
    // Pure axial stretch δ: fx1 = −EAδ/L, fx2 = +EAδ/L.
    const Vec6 stretch(0.0, 0.0, 0.0, 0.5, 0.0, 0.0);
    expect_vector(frame_end_forces(section, stretch), Vec6(-1.0, 0, 0, 1.0, 0, 0), 1e-14);
}

TEST(FrameElement, FixedEndForcesOfTransverseLoads) {
    const double length = 4.0;
    const double q = -3.0;
    const double p = 10.0;
    const double m = 6.0;
    FrameSection timoshenko = frame_section(length, 4.0, 8.0);
    timoshenko.shear_flexibility = length * length / 12.0;
    const FrameSection euler = frame_section(length, 4.0, 8.0);
    struct Case {
        const char* name;
        FrameSection section;
        FemMemberLoad load;
        Vec6 expected;
    };
    const Case cases[] = {
        {"uniform q, Euler-Bernoulli", euler, uniform_load(length, 0.0, q),
         Vec6(0, -q * length / 2, -q * length * length / 12, 0, -q * length / 2, q * length * length / 12)},
        {"uniform q, Timoshenko", timoshenko, uniform_load(length, 0.0, q),
         Vec6(0, -q * length / 2, -q * length * length / 12, 0, -q * length / 2, q * length * length / 12)},
        {"P at midspan", euler, point_force(length / 2, 0.0, p),
         Vec6(0, -p / 2, -p * length / 8, 0, -p / 2, p * length / 8)},
        {"couple at midspan, Euler-Bernoulli", euler, point_moment(length / 2, m),
         Vec6(0, 1.5 * m / length, m / 4, 0, -1.5 * m / length, m / 4)},
        {"couple at midspan, Timoshenko", timoshenko, point_moment(length / 2, m),
         Vec6(0, 0.75 * m / length, -m / 8, 0, -0.75 * m / length, -m / 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Element element{Element::Frame{frame_dofs(1, 2), 1, c.section}};
        expect_vector(element_fixed_end_forces(element, diagrams_of(length, {c.load})), c.expected, 1e-12);
    }
}

TEST(FrameElement, ThermalLoadsOnAFixedFixedFrame) {
    // Restrained expansion: fx1 = EA·ε (the start pushes back), fx2 = −EA·ε; curvature κ: m1 = EIκ, m2 = −EIκ.
    const FrameSection section = frame_section(2.0, 4.0, 8.0);
    const Element element{Element::Frame{frame_dofs(1, 2), 1, section}};
    expect_vector(element_fixed_end_forces(element, diagrams_of(2.0, {thermal_strain(1e-3, 0.5)})),
                  Vec6(4e-3, 0, 4.0, -4e-3, 0, -4.0), 1e-14);
}

TEST(TrussElement, StiffnessAndEndForces) {
    // EA = 10, L = 2 at 30°: k_global = EA/L [c², cs; cs, s²] blocks.
    const double c = std::cos(std::numbers::pi / 6);
    const double s = std::sin(std::numbers::pi / 6);
    const TrussSection section = truss_section(2.0, 10.0, c, s);
    const Mat4 k = truss_stiffness(section);
    EXPECT_NEAR(k(0, 0), 5.0 * c * c, 1e-12);
    EXPECT_NEAR(k(0, 1), 5.0 * c * s, 1e-12);
    EXPECT_NEAR(k(1, 1), 5.0 * s * s, 1e-12);
    EXPECT_NEAR(k(0, 2), -5.0 * c * c, 1e-12);
    // No transverse stiffness without an axial force.
    const Mat4 local = truss_local_stiffness(section);
    EXPECT_TRUE(local.row(1).isZero(0.0) && local.row(3).isZero(0.0));
    // End moved 0.1 along the bar: tension EA·0.1/L = 0.5, fx1 = −0.5, fx2 = +0.5.
    const Vec4 f = truss_end_forces(section, Vec4(0, 0, 0.1 * c, 0.1 * s));
    EXPECT_NEAR(f[0], -0.5, 1e-12);
    EXPECT_NEAR(f[2], 0.5, 1e-12);
    EXPECT_NEAR(f[1], 0.0, 1e-15);
    // The string stiffness N/L with N = 4: transverse terms ±2.
    TrussSection tensioned = section;
    tensioned.axial_force = 4.0;
    EXPECT_EQ(truss_local_stiffness(tensioned)(1, 1), 2.0);
    EXPECT_EQ(truss_local_stiffness(tensioned)(1, 3), -2.0);
}

TEST(TrussElement, FixedEndForces) {
    const double length = 2.0;
    const double q = 3.0;
    const TrussSection section = truss_section(length, 10.0);
    struct Case {
        const char* name;
        FemMemberLoad load;
        Vec4 expected;
    };
    const Case cases[] = {
        {"uniform axial q", uniform_load(length, q, 0.0), Vec4(-q * length / 2, 0, -q * length / 2, 0)},
        {"thermal strain 1e-3", thermal_strain(1e-3, 7.0), Vec4(0.01, 0, -0.01, 0)},
        {"transverse P at L/4", point_force(length / 4, 0.0, 8.0), Vec4(0, -6.0, 0, -2.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec4 f = truss_fixed_end_forces(section, diagrams_of(length, {c.load}));
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(f[i], c.expected[i], 1e-12) << "at " << i;
    }
    const Element element{Element::Truss{truss_dofs(1, 2), 1, section}};
    expect_vector(element_fixed_end_forces(element, diagrams_of(length, {thermal_strain(1e-3, 0.0)})),
                  Vec6(0.01, 0, 0, -0.01, 0, 0), 1e-15);
}

}  // namespace
}  // namespace kx::fem
