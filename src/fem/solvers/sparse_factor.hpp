// fem/solvers/sparse_factor.hpp: the sparse Cholesky factorization object and its solve.
// The ordering, symbolic analysis, numeric factorization and triangular solves are CHOLMOD's; its types
// stay inside sparse_factor.cpp behind an opaque handle.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "fem/assembly/sparse.hpp"
#include "fem/errors.hpp"
#include "fem/solvers/sparse.hpp"

namespace kx::fem {

namespace detail {
/// The backend's symbolic and numeric factor with the workspace its solves use.
struct CholeskyFactor;
/// Holds at most one released factor of one analysed pattern, for the next numeric factorization of that
/// pattern to fill again instead of allocating (and first touching) a factor of the same size.
struct FactorSpare;
/// The permuted lower triangle of one pattern that its supernodal factorizations fill with K's values.
struct PermutedLower;
struct CholeskyFactorDeleter {
    /// Where a released supernodal factor goes when the spare is empty; without one it is freed.
    std::shared_ptr<FactorSpare> spare;
    void operator()(CholeskyFactor* factor) const;
};
/// The backend's library-wide settings (silent, large blocks on huge pages, its parallel loops on the calling
/// thread), made once before the first factorization of any kind.
void configure_sparse_backend();
}  // namespace detail

/// K = Pᵀ L Lᵀ P, immutable once built. Keeps a copy of K (or, built with `build_reusing`, refers to the
/// caller's K) and ‖K‖_F so that every solve can report its relative residual ‖K x − b‖ / (‖b‖ + ‖K‖_F ‖x‖).
class SparseCholeskyFactorization final : public Factorization {
public:
    SparseCholeskyFactorization(SparseCholeskyFactorization&&) noexcept = default;
    SparseCholeskyFactorization& operator=(SparseCholeskyFactorization&&) noexcept = default;

    std::string debug_text() const override;
    std::size_t dimension() const override { return k().nrows; }
    std::expected<Eigen::VectorXd, SolverError> solve(const Eigen::VectorXd& b) const override;
    /// One triangular solve for all right-hand sides up to the first refused one, then each result's checks
    /// in order. The backend's result and workspaces are kept for the next solve of the same width, so a
    /// factorization is solved with from one thread at a time.
    std::expected<std::vector<Eigen::VectorXd>, SolverError> solve_each(
        std::span<const Eigen::VectorXd> bs) const override;

    /// The factorized matrix.
    const SparseMatrix& k() const { return borrowed_k_ != nullptr ? *borrowed_k_ : k_; }
    /// ‖K‖_F.
    double norm() const { return norm_; }
    double residual_tolerance() const { return residual_tolerance_; }
    /// Whether the factor is stored by supernodes (dense column blocks) rather than column by column.
    bool supernodal() const;
    /// The forward permutation: elimination position → equation.
    std::vector<std::size_t> permutation() const;
    /// L_pp in elimination order.
    std::vector<double> factor_diagonal() const;

    /// Steps after the checks of `check_sparse_cholesky_input`: ordering and symbolic analysis in the
    /// variant the settings' kernel chooses, numeric factorization, the pivot test. K must have passed the
    /// checks. A failing pivot is diagnosed into `Singular` with the suspect equations.
    static std::expected<SparseCholeskyFactorization, SolverError> build(const SparseCholeskySolver& settings,
                                                                         const SparseMatrix& k);
    /// `build` with the ordering and variant choice taken from `reuse` when they were made for K's pattern
    /// and the settings' kernel; otherwise they are made afresh and replace what `reuse` held. Only the
    /// numeric factorization then runs: simplicial on a copy of the kept symbolic factor; supernodal on the
    /// released factor of an earlier factorization of the pattern (it fills every value anew) or, when none
    /// was given back, on the symbolic analysis redone in the kept ordering. The result equals `build`'s
    /// bit for bit. The factorization refers to K instead of copying it: K must outlive it, unchanged.
    static std::expected<SparseCholeskyFactorization, SolverError> build_reusing(
        const SparseCholeskySolver& settings, const SparseMatrix& k, std::unique_ptr<FactorizationReuse>& reuse);
    static std::expected<SparseCholeskyFactorization, SolverError> build_reusing(
        const SparseCholeskySolver& settings, const SparseMatrix&& k,
        std::unique_ptr<FactorizationReuse>& reuse) = delete;

private:
    using FactorHandle = std::unique_ptr<detail::CholeskyFactor, detail::CholeskyFactorDeleter>;

    SparseCholeskyFactorization(SparseMatrix k, const SparseMatrix* borrowed_k, double norm, FactorHandle factor,
                                double residual_tolerance);

    /// Numeric factorization of K on the analysed symbolic factor `state`, then the pivot test. The
    /// factorization copies K, or refers to it when `borrow_k`. A supernodal factor may be given the
    /// permuted lower triangle of K's pattern laid out in its ordering, which is filled and factorized
    /// instead of being laid out again.
    static std::expected<SparseCholeskyFactorization, SolverError> factor_numerically(
        const SparseCholeskySolver& settings, const SparseMatrix& k, FactorHandle state, bool borrow_k = false,
        detail::PermutedLower* permuted = nullptr);

    SparseMatrix k_;                            // the copy of K, empty when K is referred to
    const SparseMatrix* borrowed_k_ = nullptr;  // the caller's K, which outlives this
    double norm_ = 0.0;
    FactorHandle factor_;  // symbolic and values
    double residual_tolerance_ = 0.0;
    // Whether K is its own transpose bit for bit, found at the first solve of several right-hand sides:
    // their residual products then read K by rows.
    mutable std::optional<bool> k_own_transpose_;
};

/// Checks, then factorizes K with the settings; the one entry point of a sparse factorization.
std::expected<SparseCholeskyFactorization, SolverError> sparse_cholesky_factorize(const SparseCholeskySolver& settings,
                                                                                  const SparseMatrix& k);

}  // namespace kx::fem
