// analysis/member_shape.hpp: how one member moves: its axial and transverse displacement along the
// member in member axes, with the member's placement, and the sampled deflected shape.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/model/queries.hpp"
#include "fem/polynomial/piecewise_polynomial.hpp"

namespace kx::analysis {

/// A member's displacement functions over [0, L], x in m from the start node.
struct MemberShape {
    fem::PiecewisePolynomial axial;       // u(x), m, along the member
    fem::PiecewisePolynomial transverse;  // v(x), m, along member y
    core::Point start;                    // m, global coordinates of the start node
    double length = 0.0;                  // m
    core::MemberDirection direction;      // cosines of the member axis
    std::array<double, 6> end_displacements{};  // u1, v1, θ1, u2, v2, θ2 in member axes (m, m, rad)
    bool truss = false;
};

/// One station of a sampled shape.
struct DeflectionSample {
    core::Point point;                 // m, undeformed position, global
    std::pair<double, double> displacement;  // (ux, uy), m, global axes
    double position = 0.0;             // m from the start node
};

/// The inputs of `member_displacement_functions` besides the diagrams.
struct MemberStiffnessTerms {
    double ea = 0.0;                 // N
    double ei = 0.0;                 // N·m², 0 for a truss
    double thermal_strain = 0.0;     // εT
    double thermal_curvature = 0.0;  // κT, 1/m
    double shear_term = 0.0;         // 1/GA_s (1/N), 0 without shear deformation and for a truss
    bool truss = false;
};

/// (u, v) from the internal forces: u = u1 + ∫(N/EA + εT); θ = θ1 + ∫(M/EI + κT); v = v1 + ∫(θ − s'·V).
/// A truss's v is the straight line from v1 to v2. Only u1, v1, θ1 (and v2 of a truss) enter.
std::pair<fem::PiecewisePolynomial, fem::PiecewisePolynomial> member_displacement_functions(
    const fem::PiecewisePolynomial& n, const fem::PiecewisePolynomial& v, const fem::PiecewisePolynomial& m,
    const MemberStiffnessTerms& terms, const std::array<double, 6>& end_displacements, double length);

/// (u, v) of one element from its end displacements: u linear; v linear for a truss, else the cubic
/// Hermite interpolation [v1, θ1, c2, c3] on [0, ℓ].
std::pair<fem::PiecewisePolynomial, fem::PiecewisePolynomial> element_displacement_polynomials(
    bool truss, const std::array<double, 6>& end_displacements, double length);

/// The pieces of a member of length L, each moved to start at i·L/n, joined into one function; the last
/// piece ends at L exactly.
fem::PiecewisePolynomial join_subelement_polynomials(double length, std::span<const fem::PiecewisePolynomial> pieces);

/// (u, v) at x clamped to [0, L], NaN where a function has no value.
std::pair<double, double> member_local_displacement_at(const MemberShape& shape, double x);

/// (ux, uy) at x: the local displacement turned into global axes.
std::pair<double, double> member_global_displacement_at(const MemberShape& shape, double x);

/// max(n, 1) + 1 stations from the start node to exactly L.
std::vector<DeflectionSample> sample_deflected_shape(const MemberShape& shape, std::uint32_t n);

}  // namespace kx::analysis
