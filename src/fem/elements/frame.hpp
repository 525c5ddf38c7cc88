// fem/elements/frame.hpp: frame element matrices, rows and columns (u1, w1, θ1, u2, w2, θ2): shear-flexible
// bending stiffness with the consistent geometric stiffness of the axial force, and the element's
// end forces and fixed-end forces. End releases enter through the condensed stiffness.
#pragma once

#include "fem/elements/element.hpp"
#include "fem/matrix_types.hpp"
#include "fem/member_loads/member_loads.hpp"

namespace kx::fem {

/// Global to member axes: two blocks [[c, s, 0], [−s, c, 0], [0, 0, 1]].
Mat6 frame_rotation(double cos, double sin);
/// φ = 12 s / L², D = EI / (1 + φ): α = EA/L, β = 12D/L³, γ = 6D/L², δ = (4 + φ)D/L, ε = (2 − φ)D/L, plus the
/// geometric terms of N when N is not exactly 0. Releases are ignored.
Mat6 frame_local_stiffness(const FrameSection& section);
/// The geometric terms of `axial_force` alone, G = N / (30 L (1 + φ)²), whatever N is.
Mat6 frame_geometric_stiffness(const FrameSection& section, double axial_force);
/// Tᵀ k T with k the condensed local stiffness: released directions carry nothing.
Mat6 frame_global_stiffness(const FrameSection& section);
/// k (T u) in member axes for global end displacements u, without load terms.
Vec6 frame_end_forces(const FrameSection& section, const Vec6& u);
/// A B.
Mat6 matrix6_product(const Mat6& a, const Mat6& b);

/// Local fixed-end forces (fx1, fy1, m1, fx2, fy2, m2) of either element kind; a truss gives 0 at θ1, θ2.
Vec6 element_fixed_end_forces(const Element& element, const MemberLoadDiagrams& diagrams);

}  // namespace kx::fem
