// End releases by static condensation: propped-member stiffness and fixed-end forces, recovered end
// rotations, and the mechanism tests at N = 0 and under compression.
#include "fem/elements/releases.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "fem/element_builders.hpp"
#include "fem/elements/frame_matrices.hpp"

namespace kx::fem {
namespace {

using namespace kx::fem::testing;

constexpr std::size_t start_moment = 2;
constexpr std::size_t end_moment = 5;

FrameSection released(FrameSection section, std::initializer_list<std::size_t> positions) {
    for (std::size_t p : positions) section.releases[p] = true;
    return section;
}

TEST(ReleaseCondensation, NoReleaseLeavesTheElementAsItIs) {
    const FrameSection section = frame_section(3.0, 5.0, 7.0);
    EXPECT_FALSE(release_condensation(section).value().has_value());
    EXPECT_EQ(condensed_local_stiffness(section), frame_local_stiffness(section));
    const MemberLoadDiagrams diagrams = diagrams_of(3.0, {uniform_load(3.0, 1.0, -2.0)});
    EXPECT_EQ(release_fixed_end_forces(section, diagrams), element_load_terms(section, diagrams));
    const Vec6 u(0.1, 0.2, 0.3, 0.4, 0.5, 0.6);
    EXPECT_EQ(recover_released_displacements(section, u, diagrams), frame_rotation(1.0, 0.0) * u);
}

TEST(ReleaseCondensation, StartMomentReleasedGivesAProppedMember) {
    const double length = 3.0;
    const double ei = 7.0;
    const FrameSection section = released(frame_section(length, 5.0, ei), {start_moment});
    const Mat6 k = condensed_local_stiffness(section);
    const double l3 = length * length * length;
    EXPECT_NEAR(k(1, 1), 3 * ei / l3, 1e-12);
    EXPECT_NEAR(k(1, 5), 3 * ei / (length * length), 1e-12);
    EXPECT_NEAR(k(5, 5), 3 * ei / length, 1e-12);
    EXPECT_NEAR(k(1, 4), -3 * ei / l3, 1e-12);
    EXPECT_NEAR(k(0, 0), 5.0 / length, 1e-12);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(k(2, j), 0.0);
    EXPECT_EQ(k, k.transpose());

    // Uniform q on a propped cantilever pinned at the start: R1 = 3qL/8, R2 = 5qL/8, M2 = qL²/8.
    const double q = -4.0;
    const Vec6 f = release_fixed_end_forces(section, diagrams_of(length, {uniform_load(length, 0.0, q)}));
    EXPECT_NEAR(f[1], -3 * q * length / 8, 1e-12);
    EXPECT_EQ(f[2], 0.0);
    EXPECT_NEAR(f[4], -5 * q * length / 8, 1e-12);
    EXPECT_NEAR(f[5], q * length * length / 8, 1e-12);
}

TEST(ReleaseCondensation, ReleasedRotationIsRecoveredFromTheOtherEnd) {
    // No load, w1 = w2 = 0, end rotation θ2: the pinned end turns by θ1 = −θ2/2, whatever the node does.
    const FrameSection section = released(frame_section(3.0, 5.0, 7.0), {start_moment});
    const MemberLoadDiagrams none = diagrams_of(3.0, {});
    for (double rz1 : {0.0, 5.0, -2.0}) {
        SCOPED_TRACE(rz1);
        const Vec6 d = recover_released_displacements(section, Vec6(0, 0, rz1, 0, 0, 0.02), none);
        EXPECT_NEAR(d[2], -0.01, 1e-14);
        EXPECT_EQ(d[5], 0.02);
    }
    // Uniform q on a member pinned at the start and held at the end (a propped cantilever): the pinned end
    // turns by θ1 = qL³/(48EI), clockwise under a downward load.
    const double q = -4.0;
    const double length = 3.0;
    const Vec6 d = recover_released_displacements(section, Vec6::Zero(),
                                                  diagrams_of(length, {uniform_load(length, 0.0, q)}));
    EXPECT_NEAR(d[2], q * length * length * length / (48 * 7.0), 1e-12);
}

TEST(ReleaseCondensation, BothEndMomentsLeaveOnlyAxialStiffness) {
    const FrameSection section = released(frame_section(2.0, 4.0, 8.0), {start_moment, end_moment});
    const Mat6 k = condensed_local_stiffness(section);
    for (int i : {1, 2, 4, 5})
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(k(i, j), 0.0, 1e-12) << i << ", " << j;
    EXPECT_NEAR(k(0, 0), 2.0, 1e-12);
    EXPECT_NEAR(k(0, 3), -2.0, 1e-12);
}

TEST(ReleaseCondensation, MechanismsAreRefused) {
    const ElementError mechanism{ElementError::ReleaseMechanism{}};
    struct Case {
        const char* name;
        std::initializer_list<std::size_t> positions;
        bool mechanism;
    };
    const Case cases[] = {
        {"both axial ends", {0, 3}, true},
        {"both shear ends", {1, 4}, true},
        {"start shear and both moments", {1, 2, 5}, true},
        {"one end moment", {5}, false},
        {"shear and moment of one end", {4, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = release_condensation(released(frame_section(2.0, 4.0, 8.0), c.positions));
        if (c.mechanism) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), mechanism);
        } else {
            EXPECT_TRUE(result.has_value());
        }
    }
}

// A section whose releases make a mechanism, handed in directly: the three operations act as for the
// unreleased element instead of failing.
TEST(ReleaseCondensation, MechanismActsAsTheUnreleasedElement) {
    const FrameSection plain = frame_section(3.0, 5.0, 7.0);
    const FrameSection axial_free = released(plain, {0, 3});
    ASSERT_FALSE(release_condensation(axial_free).has_value());
    EXPECT_EQ(condensed_local_stiffness(axial_free), frame_local_stiffness(plain));
    const MemberLoadDiagrams diagrams = diagrams_of(3.0, {uniform_load(3.0, 1.0, -2.0)});
    EXPECT_EQ(release_fixed_end_forces(axial_free, diagrams), element_load_terms(plain, diagrams));
    const Vec6 u(0.1, 0.2, 0.3, 0.4, 0.5, 0.6);
    EXPECT_EQ(recover_released_displacements(axial_free, u, diagrams), frame_rotation(1.0, 0.0) * u);
}

TEST(ReleaseCondensation, CompressionRemovesTheReleasedStiffness) {
    // L = 1, EI = 1, start moment released: the released stiffness 4EI/L + 4NL/30 is 0.1333 at N = −29
    // and exactly 0 at N = −30.
    FrameSection section = released(frame_section(1.0, 100.0, 1.0), {start_moment});
    section.axial_force = -29.0;
    EXPECT_TRUE(release_condensation(section).has_value());
    section.axial_force = -30.0;
    EXPECT_FALSE(release_condensation(section).has_value());
    section.axial_force = std::nan("");
    EXPECT_FALSE(release_condensation(section).has_value());
}

TEST(ElementLoadTerms, InitialDisplacementsAddGeometricTerms) {
    // A frame under N = 15 with initial w2 = 0.1: adds Kg·d0, that is the w2 column of the geometric
    // stiffness (G = 0.25 on L = 2): fy1 −= 0.9, m1 −= 0.15, fy2 += 0.9, m2 −= 0.15; axial entries unchanged.
    FrameSection section = frame_section(2.0, 4.0, 8.0);
    section.axial_force = 15.0;
    section.initial_displacements = {0.5, 0, 0, 0, 0.1, 0};
    const Vec6 q = element_load_terms(section, diagrams_of(2.0, {}));
    EXPECT_NEAR(q[0], 0.0, 1e-15);
    EXPECT_NEAR(q[1], -0.9, 1e-12);
    EXPECT_NEAR(q[2], -0.15, 1e-12);
    EXPECT_NEAR(q[3], 0.0, 1e-15);
    EXPECT_NEAR(q[4], 0.9, 1e-12);
    EXPECT_NEAR(q[5], -0.15, 1e-12);
    section.axial_force = 0.0;
    EXPECT_EQ(element_load_terms(section, diagrams_of(2.0, {})), Vec6::Zero());
}

}  // namespace
}  // namespace kx::fem
