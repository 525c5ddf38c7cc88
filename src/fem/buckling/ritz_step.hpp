// fem/buckling/ritz_step.hpp: what one Rayleigh–Ritz step of the buckling eigensolver gives: its Ritz pairs with
// their residual estimates and every positive Ritz value.
#pragma once

#include <vector>

#include <Eigen/Core>

namespace kx::fem {

/// One Ritz pair with its residual estimate ‖K_e⁻¹H x − θ x‖_{K_e} / |θ|.
struct RitzPair {
    Eigen::VectorXd vector;
    double theta = 0.0;
    double residual_estimate = 0.0;
};

/// The pairs of one Rayleigh–Ritz step (largest θ first), whether at least k positive candidates existed, the
/// largest magnitude M of its Ritz values (0 for an empty basis), and every positive candidate θ, largest first
/// (the pairs' values lead it).
struct RitzStep {
    std::vector<RitzPair> pairs;
    bool enough = false;
    double largest_magnitude = 0.0;
    std::vector<double> thetas;
};

}  // namespace kx::fem
