// fem/elements/frame_matrices.cpp: the plain matrices of a frame element.
#include "fem/elements/frame_matrices.hpp"

namespace kx::fem {

namespace {

/// The bending pattern of a frame stiffness from its five coefficients.
Mat6 frame_pattern(double alpha, double beta, double gamma, double delta, double epsilon) {
    // The pattern is symmetric. Rows 1 and 4 are negatives of each other, so the end shears
    // balance.
    Mat6 k;
    k << alpha, 0, 0, -alpha, 0, 0,        //
        0, beta, gamma, 0, -beta, gamma,    //
        0, gamma, delta, 0, -gamma, epsilon,  //
        -alpha, 0, 0, alpha, 0, 0,          //
        0, -beta, -gamma, 0, beta, -gamma,  //
        0, gamma, epsilon, 0, -gamma, delta;
    return k;
}

struct GeometricTerms {
    double beta, gamma, delta, epsilon;
};

// All four terms share g = N / (30 L (1 + φ)²). With φ = 0 they reduce to 36g, 3Lg, 4L²g and −L²g.
// Example: N = 30 kN, L = 1 m and φ = 0 give g = 1000 N/m and β = 36000 N/m.
GeometricTerms geometric_terms(double length, double phi, double axial_force) {
    const double g = axial_force / (30.0 * length * (1.0 + phi) * (1.0 + phi));
    const double l2 = length * length;
    return {(36.0 + 60.0 * phi + 30.0 * phi * phi) * g, 3.0 * length * g, (4.0 + 5.0 * phi + 2.5 * phi * phi) * l2 * g,
            -(1.0 + 5.0 * phi + 2.5 * phi * phi) * l2 * g};
}

}  // namespace

// Each 3×3 block turns a node's (Ux, Uy) into member (u, w) and leaves the rotation alone. T is
// orthogonal, so Tᵀ undoes it.
Mat6 frame_rotation(double cos, double sin) {
    Mat6 t = Mat6::Zero();
    for (int b = 0; b < 6; b += 3) {
        t(b, b) = cos;
        t(b, b + 1) = sin;
        t(b + 1, b) = -sin;
        t(b + 1, b + 1) = cos;
        t(b + 2, b + 2) = 1.0;
    }
    return t;
}

Mat6 frame_local_stiffness(const FrameSection& section) {
    const double length = section.length;
    // A zero shear flexibility gives φ = 0 and D = EI, the slender-beam case. Example: s = 0.02 m²
    // and L = 2 m give φ = 0.06 and D = EI / 1.06.
    const double phi = 12.0 * section.shear_flexibility / (length * length);
    const double d = section.ei / (1.0 + phi);
    const double alpha = section.ea / length;
    double beta = 12.0 * d / (length * length * length);
    double gamma = 6.0 * d / (length * length);
    double delta = (4.0 + phi) * d / length;
    double epsilon = (2.0 - phi) * d / length;
    // Written as !(N == 0) so that NaN forms the terms; N = 0 forms none at all.
    if (!(section.axial_force == 0.0)) {
        // Tension (N > 0) raises β and δ, while compression lowers them.
        const GeometricTerms g = geometric_terms(length, phi, section.axial_force);
        beta += g.beta;
        gamma += g.gamma;
        delta += g.delta;
        epsilon += g.epsilon;
    }
    return frame_pattern(alpha, beta, gamma, delta, epsilon);
}

// Does not use the section's own axial force. The load terms pass that force in to turn initial
// displacements into end forces.
Mat6 frame_geometric_stiffness(const FrameSection& section, double axial_force) {
    const double length = section.length;
    const double phi = 12.0 * section.shear_flexibility / (length * length);
    const GeometricTerms g = geometric_terms(length, phi, axial_force);
    return frame_pattern(0.0, g.beta, g.gamma, g.delta, g.epsilon);
}

Mat6 matrix6_product(const Mat6& a, const Mat6& b) {
    Mat6 product;
    // noalias lets the product be written straight into `product`, which aliases neither a nor b.
    product.noalias() = a * b;
    return product;
}

}  // namespace kx::fem
