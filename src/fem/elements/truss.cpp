// fem/elements/truss.cpp: truss element matrices.
#include "fem/elements/truss.hpp"

#include <cmath>

namespace kx::fem {

// Fills the block [[c, s], [−s, c]] at b = 0 and b = 2, one per end; for a vertical bar (c = 0, s
// = 1) rows 0 and 2 pick out uy as the axial displacement.
Mat4 truss_rotation(double cos, double sin) {
    Mat4 t = Mat4::Zero();
    for (int b = 0; b < 4; b += 2) {
        t(b, b) = cos;
        t(b, b + 1) = sin;
        t(b + 1, b) = -sin;
        t(b + 1, b + 1) = cos;
    }
    return t;
}

Mat4 truss_local_stiffness(const TrussSection& section) {
    const double axial = section.ea / section.length;
    // Written as !(N == 0) so that NaN forms the terms.
    const double string = !(section.axial_force == 0.0) ? section.axial_force / section.length : 0.0;
    Mat4 k = Mat4::Zero();
    k(0, 0) = axial;
    k(0, 2) = -axial;
    k(2, 0) = -axial;
    k(2, 2) = axial;
    // The transverse pairs carry N/L in the same sign pattern as the axial pairs: N = 1000 N over
    // L = 2 m gives 500 on (1,1) and (3,3) and −500 off them, and a compressive N makes these
    // entries negative.
    k(1, 1) = string;
    k(1, 3) = -string;
    k(3, 1) = -string;
    k(3, 3) = string;
    return k;
}

Mat4 truss_stiffness(const TrussSection& section) {
    const Mat4 t = truss_rotation(section.cos, section.sin);
    const Mat4 tk = matrix4_product(t.transpose(), truss_local_stiffness(section));
    return matrix4_product(tk, t);
}

Vec4 truss_end_forces(const TrussSection& section, const Vec4& u) {
    const double c = section.cos;
    const double s = section.sin;
    // Applies T by hand instead of through truss_rotation, then k row by row; axial and string
    // have to be worked out exactly as in truss_local_stiffness for the two to agree.
    const double u1 = c * u[0] + s * u[1];
    const double w1 = -s * u[0] + c * u[1];
    const double u2 = c * u[2] + s * u[3];
    const double w2 = -s * u[2] + c * u[3];
    const double axial = section.ea / section.length;
    const double string = !(section.axial_force == 0.0) ? section.axial_force / section.length : 0.0;
    return Vec4(axial * (u1 - u2), string * (w1 - w2), axial * (u2 - u1), string * (w2 - w1));
}

Vec4 truss_end_force_magnitudes(const TrussSection& section, const Vec4& u) {
    const Vec4 d = truss_rotation(section.cos, section.sin) * u;
    // Both products of an axial row share |EA/L|, so that row's sum is |EA/L|·(|d0| + |d2|), the
    // same for rows 0 and 2; rows 1 and 3 likewise use |N/L|.
    const double axial = std::abs(section.ea / section.length) * (std::abs(d[0]) + std::abs(d[2]));
    const double string = !(section.axial_force == 0.0)
                              ? std::abs(section.axial_force / section.length) * (std::abs(d[1]) + std::abs(d[3]))
                              : 0.0;
    return Vec4(axial, string, axial, string);
}

Vec4 truss_fixed_end_forces(const TrussSection& section, const MemberLoadDiagrams& diagrams) {
    return truss_fixed_end_forces(section, member_load_integrals(diagrams));
}

Vec4 truss_fixed_end_forces(const TrussSection& section, const MemberLoadIntegrals& loads) {
    const double length = section.length;
    // Example: EA = 2e8 N, ε = 1e-5 and ∫A = 0 give t = 2000 N at the first end, and −t − A_tot at
    // the second.
    const double t = section.ea * loads.thermal_strain - loads.axial / length;
    return Vec4(t, -loads.moment_total / length, -t - loads.axial_total,
                loads.moment_total / length - loads.transverse_total);
}

Mat4 matrix4_product(const Mat4& a, const Mat4& b) {
    Mat4 product;
    // noalias writes a·b straight into product without a temporary; this holds because product is
    // a fresh local that is neither operand.
    product.noalias() = a * b;
    return product;
}

}  // namespace kx::fem
