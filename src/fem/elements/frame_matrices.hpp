// fem/elements/frame_matrices.hpp: the plain matrices of a frame element, rows and columns (u1, w1, θ1, u2, w2,
// θ2): shear-flexible bending stiffness with the consistent geometric stiffness of the axial force, and the
// rotation to member axes. End releases are applied above these, in releases.hpp and frame.hpp.
#pragma once

#include "fem/elements/element.hpp"
#include "fem/matrix_types.hpp"

namespace kx::fem {

/// Global to member axes: two blocks [[c, s, 0], [−s, c, 0], [0, 0, 1]].
Mat6 frame_rotation(double cos, double sin);
/// φ = 12 s / L², D = EI / (1 + φ): α = EA/L, β = 12D/L³, γ = 6D/L², δ = (4 + φ)D/L, ε = (2 − φ)D/L, plus the
/// geometric terms of N when N is not exactly 0. Releases are ignored.
Mat6 frame_local_stiffness(const FrameSection& section);
/// The geometric terms of `axial_force` alone, G = N / (30 L (1 + φ)²), whatever N is.
Mat6 frame_geometric_stiffness(const FrameSection& section, double axial_force);
/// A B.
Mat6 matrix6_product(const Mat6& a, const Mat6& b);

}  // namespace kx::fem
