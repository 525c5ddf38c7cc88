// A hand-written reference for second-order tests: the bending equations of a straight member cut into n
// equal Euler-Bernoulli elements under a constant axial force, with the consistent cubic element matrices
// written out here, sharing no code with the program.
#pragma once

#include <Eigen/Dense>

#include <cmath>
#include <numbers>
#include <vector>

namespace kx::analysis::testing {

/// Unknowns (w_i, θ_i) at nodes i = 0 … n of a member of length L along x.
struct TransverseReference {
    int n = 4;
    double length = 1.0;           // m
    double ei = 1.0;               // N·m²
    double axial_force = 0.0;      // N, tension positive
    double bow = 0.0;              // e0 of w0 = e0·sin(πx/L), m
    bool clamped_start = true;     // else pinned at both ends
    double tip_force = 0.0;        // transverse force at node n, N

    double h() const { return length / n; }

    /// k_e = EI/h³ [12, 6h, −12, 6h; 6h, 4h², −6h, 2h²; −12, −6h, 12, −6h; 6h, 2h², −6h, 4h²].
    Eigen::Matrix4d bending() const {
        const double a = h();
        Eigen::Matrix4d k;
        k << 12, 6 * a, -12, 6 * a, 6 * a, 4 * a * a, -6 * a, 2 * a * a, -12, -6 * a, 12, -6 * a, 6 * a, 2 * a * a,
            -6 * a, 4 * a * a;
        return ei / (a * a * a) * k;
    }
    /// k_g = N/(30h) [36, 3h, −36, 3h; 3h, 4h², −3h, −h²; −36, −3h, 36, −3h; 3h, −h², −3h, 4h²].
    Eigen::Matrix4d geometric() const {
        const double a = h();
        Eigen::Matrix4d k;
        k << 36, 3 * a, -36, 3 * a, 3 * a, 4 * a * a, -3 * a, -a * a, -36, -3 * a, 36, -3 * a, 3 * a, -a * a,
            -3 * a, 4 * a * a;
        return axial_force / (30.0 * a) * k;
    }
    /// (w0, w0') of the bow at both ends of element e.
    Eigen::Vector4d bow_ends(int e) const {
        const double k = std::numbers::pi / length;
        const double x0 = e * h(), x1 = e == n - 1 ? length : (e + 1) * h();
        return {bow * std::sin(k * x0), bow * k * std::cos(k * x0), bow * std::sin(k * x1), bow * k * std::cos(k * x1)};
    }
    /// (K_e + K_g) u = F − Σ k_g w0: the nodal values, 2(n + 1) of them.
    Eigen::VectorXd solve() const {
        const int size = 2 * (n + 1);
        Eigen::MatrixXd k = Eigen::MatrixXd::Zero(size, size);
        Eigen::VectorXd f = Eigen::VectorXd::Zero(size);
        for (int e = 0; e < n; ++e) {
            k.block<4, 4>(2 * e, 2 * e) += bending() + geometric();
            f.segment<4>(2 * e) -= geometric() * bow_ends(e);
        }
        f[2 * n] += tip_force;
        std::vector<int> fixed = clamped_start ? std::vector<int>{0, 1} : std::vector<int>{0, 2 * n};
        for (const int i : fixed) {
            k.row(i).setZero();
            k.col(i).setZero();
            k(i, i) = 1.0;
            f[i] = 0.0;
        }
        return k.fullPivLu().solve(f);
    }
    /// The end forces k u + k_g w0 of element e acting on it, (V1, M1, V2, M2).
    Eigen::Vector4d end_forces(const Eigen::VectorXd& u, int e) const {
        return (bending() + geometric()) * u.segment<4>(2 * e) + geometric() * bow_ends(e);
    }
};

}  // namespace kx::analysis::testing
