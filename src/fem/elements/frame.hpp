// fem/elements/frame.hpp: a frame element's global stiffness, end forces and fixed-end forces, rows and
// columns (u1, w1, θ1, u2, w2, θ2), with its end releases entering through the condensed stiffness. The
// plain matrices are in frame_matrices.hpp.
#pragma once

#include "fem/elements/element.hpp"
#include "fem/elements/frame_matrices.hpp"
#include "fem/matrix_types.hpp"
#include "fem/member_loads/member_loads.hpp"

namespace kx::fem {

/// Tᵀ k T with k the condensed local stiffness: released directions carry nothing.
Mat6 frame_global_stiffness(const FrameSection& section);
/// k (T u) in member axes for global end displacements u, without load terms.
Vec6 frame_end_forces(const FrameSection& section, const Vec6& u);

/// The end forces k d of `frame_end_forces` (d = T u) and, row by row, the sums Σⱼ |kᵢⱼ|·|dⱼ| of the
/// magnitudes of the products they are made of: the size their rounding follows.
struct EndForceTerms {
    Vec6 forces;
    Vec6 magnitudes;
};
EndForceTerms frame_end_force_terms(const FrameSection& section, const Vec6& u);
/// Local fixed-end forces (fx1, fy1, m1, fx2, fy2, m2) of either element kind; a truss gives 0 at θ1, θ2.
Vec6 element_fixed_end_forces(const Element& element, const MemberLoadDiagrams& diagrams);

}  // namespace kx::fem
