// fem/buckling/eigen.hpp: the lowest positive buckling load factors of (K_e + λ K_g) φ = 0.
// With H = −K_g and θ = 1/λ this is H φ = θ K_e φ; the largest positive θ are wanted. The iterative method
// grows a block Krylov basis of K_e⁻¹H, K_e-orthonormal, with a Rayleigh–Ritz step after every block;
// the dense method solves the reduced standard problem L⁻¹ H L⁻ᵀ completely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "fem/assembly/sparse.hpp"
#include "fem/buckling/basis_columns.hpp"
#include "fem/buckling/load_factor_limit.hpp"
#include "fem/buckling/mode_proof.hpp"
#include "fem/buckling/ritz_step.hpp"
#include "fem/errors.hpp"
#include "fem/solvers/sparse.hpp"

namespace kx::fem {

/// The detail of the dense method's failure when K_e has no Cholesky factor.
inline constexpr std::string_view unreleased_not_positive_definite_detail =
    "the elastic stiffness of the unreleased system is not positive definite";

/// Memory the iterative method may take unless a caller gives another (`krylov_memory_bytes`).
inline constexpr std::size_t default_krylov_memory_budget_bytes = std::size_t{2} << 30;  // 2 GiB

/// Initial state of the start-vector generator, set at every call of `solve_buckling_modes`.
inline constexpr std::uint64_t krylov_seed = 0x9E3779B97F4A7C15;

/// The growing subspace: q_i (K_e-orthonormal) and K_e q_i as the columns of two n × capacity matrices, and the
/// upper triangles of T_H = Qᵀ H Q and T_K = Qᵀ K_e Q by columns (column i holds rows 0..i). H q_i is not kept:
/// a product with K_g costs less than a vector of the basis takes.
struct KrylovBasis {
    BasisColumns vectors;
    BasisColumns k_vectors;
    std::vector<std::vector<double>> h_projection;
    std::vector<std::vector<double>> k_projection;
};

/// θ = 1/λ and its mode x with xᵀ K_e x = 1.
using ThetaMode = std::pair<double, Eigen::VectorXd>;

/// √(vᵀ M v) when that is positive; 0 when it is zero, negative or NaN, or v does not fit M.
double energy_norm(const SparseMatrix& m, const Eigen::VectorXd& v);

/// n draws of xorshift64* mapped onto [−1, 1), advancing `state`.
Eigen::VectorXd random_start_vector(std::uint64_t& state, std::size_t n);

/// Adds the candidate, K_e-orthogonalized twice against the basis and normalized, with its images and
/// projection columns; false (and nothing added) when it is zero, not finite or in the span of the basis.
std::expected<bool, FemError> krylov_expand(KrylovBasis& basis, const SparseMatrix& k_e, const SparseMatrix& k_g,
                                            Eigen::VectorXd candidate);

/// `krylov_expand` of each candidate in order while the basis holds fewer than `capacity` vectors; the
/// indices of the added vectors are appended to `added`, and their images H q = −(K_g q) are returned in the
/// same order. The values are those of the candidates offered one by one; only the work is shared: the energy
/// norms before orthogonalization come from one pass over K_e, and the first Gram–Schmidt pass against the
/// vectors the basis held before runs for all candidates together, one sweep per basis vector. The rest of
/// each candidate's first pass and its second pass, the tests and the normalization follow one candidate at a
/// time. The images H q of the added vectors come from one pass over K_g, their projection columns from one
/// more sweep: T_H takes q_i·(H q_j), T_K the mean of both products.
std::expected<std::vector<Eigen::VectorXd>, FemError> krylov_expand_block(KrylovBasis& basis, const SparseMatrix& k_e,
                                                                          const SparseMatrix& k_g,
                                                                          std::vector<Eigen::VectorXd> candidates,
                                                                          std::size_t capacity,
                                                                          std::vector<std::size_t>& added);

/// Ascending indices i with θ_i > 1e-10 · largest_magnitude.
std::vector<std::size_t> positive_ritz_indices(const std::vector<double>& thetas, double largest_magnitude);

/// Rayleigh–Ritz step on the basis: up to k pairs, largest θ first; K_e x and H x of the Ritz vectors come from
/// products with K_e and K_g, the solves of the residual estimates go to the factorization together. Fails
/// with `Numerical` when T_K has no Cholesky factor or a solve with the factorization fails.
std::expected<RitzStep, FemError> buckling_eigenpairs(const KrylovBasis& basis, const SparseMatrix& k_e,
                                                      const SparseMatrix& k_g, const Factorization& factorization,
                                                      std::size_t k);

/// The bytes the iterative method holds with a basis of j vectors of length n, k modes wanted: q and K_e q of
/// every vector, the dense j × j matrices of a Rayleigh–Ritz step (eight at its peak), and the vectors a step
/// works with.
std::size_t krylov_memory_bytes(std::size_t n, std::size_t j, std::size_t k);

/// The most basis vectors (at most n) whose `krylov_memory_bytes` fit `budget_bytes`; 0 when one does not.
std::size_t krylov_capacity(std::size_t n, std::size_t k, std::size_t budget_bytes);

/// What the eigensolver does with modes it would return when rounding may have moved one of their load factors by
/// more than `rounding_share_limit`: refuse them with `RoundingLimit`, or return them for the caller to judge by
/// other means (it then takes their `rounding_shares` itself).
enum class RoundingCheck : std::uint8_t { refuse, leave_to_caller };

/// Up to k modes with the largest positive θ, largest first, by the iterative method (`iterative`) or the
/// dense one. The iterative method returns its modes only once they have converged (`Convergence`) and the
/// count of load factors below a shift (Sylvester's law of inertia) shows that none was skipped (`ModeProof`).
/// It stays within `memory_budget_bytes` (`krylov_capacity`): when that holds less than one vector, or the
/// basis is full before the modes are proven, it fails with `BasisLimit`; when the proof cannot close, with
/// `UnconfirmedModes`. Either method fails with `RoundingLimit` instead of returning modes when rounding may
/// have moved the load factor of a mode it would return by more than `rounding_share_limit` (`rounding_failure`);
/// the iterative method also instead of any `Numerical` failure after a Rayleigh–Ritz step (`UnconfirmedModes`,
/// `BasisLimit`, a basis that lost its independence, a failed solve) when that holds for a pair of the last step.
/// With `RoundingCheck::leave_to_caller` the modes it returns are not refused; the failures stay as they are.
std::expected<std::vector<ThetaMode>, FemError> solve_buckling_modes(
    const SparseMatrix& k_e, const SparseMatrix& k_g, const Factorization& factorization, std::size_t k,
    bool iterative, std::size_t memory_budget_bytes = default_krylov_memory_budget_bytes,
    RoundingCheck check = RoundingCheck::refuse);

/// The iterative method of `solve_buckling_modes`, its counts of load factors below a shift taken from
/// `counter`.
std::expected<std::vector<ThetaMode>, FemError> iterative_buckling_modes(
    const SparseMatrix& k_e, const SparseMatrix& k_g, const Factorization& factorization, std::size_t k,
    LoadFactorCounter& counter, std::size_t memory_budget_bytes = default_krylov_memory_budget_bytes,
    RoundingCheck check = RoundingCheck::refuse);

}  // namespace kx::fem
