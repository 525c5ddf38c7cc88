// fem/elements/truss.hpp: truss element matrices, rows and columns (u1, w1, u2, w2): axial stiffness plus
// the string stiffness N/L, and the fixed-end forces of a simply supported bar.
#pragma once

#include "fem/elements/element.hpp"
#include "fem/matrix_types.hpp"
#include "fem/member_loads/member_loads.hpp"

namespace kx::fem {

/// Global to member axes: two blocks [[c, s], [−s, c]].
Mat4 truss_rotation(double cos, double sin);
/// EA/L on the axial pairs, N/L on the transverse pairs (0 when N is exactly 0).
Mat4 truss_local_stiffness(const TrussSection& section);
/// Tᵀ k T.
Mat4 truss_stiffness(const TrussSection& section);
/// k (T u) for global end displacements u = (ux1, uy1, ux2, uy2), in member axes.
Vec4 truss_end_forces(const TrussSection& section, const Vec4& u);
/// Row by row, the sums Σⱼ |kᵢⱼ|·|dⱼ| of the products `truss_end_forces` is made of (d = T u).
Vec4 truss_end_force_magnitudes(const TrussSection& section, const Vec4& u);
/// (t, −D/L, −t − A_tot, D/L − B_tot) with t = EA·ε − ∫A / L; the thermal curvature is ignored.
Vec4 truss_fixed_end_forces(const TrussSection& section, const MemberLoadDiagrams& diagrams);
Vec4 truss_fixed_end_forces(const TrussSection& section, const MemberLoadIntegrals& loads);
/// A B.
Mat4 matrix4_product(const Mat4& a, const Mat4& b);

}  // namespace kx::fem
