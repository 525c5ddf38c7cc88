// Small element sections and loads for the kernel's tests, built in code.
#pragma once

#include <array>
#include <vector>

#include "fem/elements/element.hpp"
#include "fem/member_loads/member_loads.hpp"

namespace kx::fem::testing {

/// A frame section along local x = (cos, sin), without releases.
inline FrameSection frame_section(double length, double ea, double ei, double cos = 1.0, double sin = 0.0) {
    // Only these six fields are set; every other FrameSection field keeps its default, so tests
    // that need releases, shear flexibility or an axial force assign them on the returned copy.
    FrameSection section;
    section.length = length;
    section.cos = cos;
    section.sin = sin;
    section.ea = ea;
    section.ei = ei;
    return section;
}

inline TrussSection truss_section(double length, double ea, double cos = 1.0, double sin = 0.0) {
    // Positional aggregate in the order length, cos, sin, EA, then a trailing 0.0, so this order
    // must follow TrussSection's declared field order.
    return TrussSection{length, cos, sin, ea, 0.0};
}

inline FemMemberLoad uniform_load(double length, double q1, double q2) {
    // A linear load from 0 to length with equal start and end values for each component, so it is
    // uniform; the frame tests pass q1 as the axial and q2 as the transverse intensity.
    return FemMemberLoad{FemMemberLoad::Linear{0.0, length, q1, q1, q2, q2}};
}

inline FemMemberLoad point_force(double position, double f1, double f2) {
    return FemMemberLoad{FemMemberLoad::PointForce{position, f1, f2}};
}

inline FemMemberLoad point_moment(double position, double m) {
    return FemMemberLoad{FemMemberLoad::PointMoment{position, m}};
}

inline FemMemberLoad thermal_strain(double strain, double curvature) {
    return FemMemberLoad{FemMemberLoad::ThermalStrain{strain, curvature}};
}

// Takes the loads by value so tests can pass a braced list straight to member_load_diagrams.
inline MemberLoadDiagrams diagrams_of(double length, std::vector<FemMemberLoad> loads) {
    return member_load_diagrams(length, loads);
}

}  // namespace kx::fem::testing
