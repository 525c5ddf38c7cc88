// fem/spring_share.hpp: how much of the stiffness of a structure's softest motion its springs provide,
// which tells a structure held nearly as a mechanism by soft springs from one whose elements are too short.
#pragma once

#include <optional>

#include "fem/problem.hpp"

namespace kx::fem {

/// Steps of inverse iteration towards the softest direction. Each one scales a stiffer direction's part by
/// the ratio of the two stiffnesses (λ₁/λ₂), and the share is off by about that part: after ten, 1e-3 of
/// it for a direction twice as stiff, nothing that counts for springs that hold a motion nearly alone,
/// whose direction is orders of magnitude softer than the next.
inline constexpr int softest_direction_iterations = 10;

/// The springs' share of vᵀ K_ff v, where v is the softest direction of K_ff measured against its own
/// diagonal D: the lowest eigenvector of K_ff v = λ D v, the direction the factorization's pivot test
/// (each pivot against its diagonal entry) finds first. v is reached by `softest_direction_iterations`
/// steps of inverse iteration with the problem's factorization from a fixed start. 0 without springs;
/// nothing when the factorization or a solve fails or the energy is not positive and finite. Near 1 the
/// motion stretches no element: a rigid motion or mechanism that only the springs hold.
std::optional<double> spring_share_of_softest_direction(FemProblem& problem);

}  // namespace kx::fem
