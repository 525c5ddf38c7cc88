// fem/buckling/rounding.hpp: how far rounding of the assembled stiffness may have moved a buckling load factor.
// A member cut into many short elements loses digits: each stiffness entry is a sum of terms of order EI/h³
// that nearly cancel on a smooth mode, so an error of ε in each entry weighs (L/h)⁴ times more in the load
// factor. The computed pair is then an accurate pair of a problem rounding has changed, and its residual shows
// nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include <Eigen/Core>

#include "fem/assembly/sparse.hpp"
#include "fem/buckling/eigen.hpp"
#include "fem/buckling/ritz_step.hpp"
#include "fem/errors.hpp"

namespace kx::fem {

/// A load factor that rounding may have moved by more than this share of itself is no result. Measured with
/// `buckling` on pinned columns of 500 to 20,000 elements and on frames of up to 10,000 elements per member, the
/// error of every load factor was at most 0.15 of its `rounding_share`: one let through is off by about 1.5e-3 at
/// most. A pinned column of 2,000 elements (share 1.75e-3, within 5e-5 of Euler's load) passes with room; every
/// load factor more than 1e-2 off had a share of 0.14 or more.
inline constexpr double rounding_share_limit = 1e-2;

/// η = ε (|x|ᵀ|K_e||x| + λ |x|ᵀ|K_g||x|) / |xᵀK_e x| with λ = 1/θ and the entries taken in absolute value:
/// the first-order bound of the relative change of λ when every stiffness entry is off by ε = 2⁻⁵² of itself.
/// Infinite when xᵀK_e x is 0, NaN when a value is.
double rounding_share(const SparseMatrix& k_e, const SparseMatrix& k_g, double theta, const Eigen::VectorXd& x);

/// `Numerical` carrying `RoundingLimit` for the first mode (largest θ first) whose `rounding_share` is above
/// `rounding_share_limit` or NaN; nothing when there is none.
std::optional<FemError> rounding_failure(const SparseMatrix& k_e, const SparseMatrix& k_g,
                                         std::span<const ThetaMode> modes);
/// The same for the pairs of a Rayleigh–Ritz step.
std::optional<FemError> rounding_failure(const SparseMatrix& k_e, const SparseMatrix& k_g,
                                         std::span<const RitzPair> pairs);

/// `rounding_share` of every mode, in the modes' order.
std::vector<double> rounding_shares(const SparseMatrix& k_e, const SparseMatrix& k_g,
                                    std::span<const ThetaMode> modes);
/// The failure of `rounding_failure` from shares already taken: for the first one above `rounding_share_limit` or
/// NaN, numbered from 1 in their order; nothing when there is none.
std::optional<FemError> rounding_failure_of(std::span<const double> shares);

}  // namespace kx::fem
