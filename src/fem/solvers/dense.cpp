// fem/solvers/dense.cpp: the checks, factorization and solve of the dense Cholesky factorization.
#include "fem/solvers/dense.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <Eigen/Cholesky>

#include "base/number_text.hpp"
#include "fem/solvers/diagnosis.hpp"

namespace kx::fem {

std::vector<std::size_t> dense_zero_diagonal_indices(const Eigen::MatrixXd& k, double threshold) {
    std::vector<std::size_t> indices;
    const Eigen::Index n = std::min(k.rows(), k.cols());
    for (Eigen::Index i = 0; i < n; ++i) {
        // A negative diagonal is not listed here; it is left to the factorization, which fails on
        // it. The lower bound also keeps a NaN diagonal out, since both comparisons are false for
        // NaN.
        if (k(i, i) >= 0.0 && k(i, i) <= threshold) indices.push_back(static_cast<std::size_t>(i));
    }
    return indices;
}

std::expected<DenseCholeskyFactorization, SolverError> dense_cholesky_factorize(const SparseCholeskySolver& settings,
                                                                                const Eigen::MatrixXd& k) {
    const auto rows = static_cast<std::size_t>(k.rows());
    const auto cols = static_cast<std::size_t>(k.cols());
    if (rows != cols) return solver_failure(SolverError::DimensionMismatch{rows, cols, cols});
    const Eigen::Index n = k.rows();

    // The whole matrix is scanned for finiteness before anything else, so `largest` is finite and
    // the symmetry gate built from it is meaningful.
    double largest = 0.0;
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < n; ++j) {
            if (!std::isfinite(k(i, j))) {
                return solver_failure(SolverError::NonFiniteEntry{static_cast<std::size_t>(i), static_cast<std::size_t>(j)});
            }
            largest = std::max(largest, std::abs(k(i, j)));
        }
    }

    // The gate is relative to the largest entry: with tolerance 1e-12 and largest 1e6, mirrored
    // entries may differ by up to 1e-6. Each pair is compared once, with j > i.
    const double symmetry_gate = settings.symmetry_tolerance * largest;
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = i + 1; j < n; ++j) {
            if (std::abs(k(j, i) - k(i, j)) > symmetry_gate) {
                return solver_failure(SolverError::NotSymmetric{static_cast<std::size_t>(i), static_cast<std::size_t>(j)});
            }
        }
    }

    // The maximum starts at 0, so a diagonal with no positive entry gives threshold 0 and flags
    // only exact zeros. For [4, 0, −1] with tolerance 1e-8, the threshold is 4e-8 and only index 1
    // is flagged.
    double largest_diagonal = 0.0;
    for (Eigen::Index i = 0; i < n; ++i) largest_diagonal = std::max(largest_diagonal, k(i, i));
    auto zero = dense_zero_diagonal_indices(k, settings.zero_diagonal_tolerance * largest_diagonal);
    // Zero diagonals are reported as localized, with their indices, without the eigenvalue
    // diagnosis.
    if (!zero.empty()) return solver_failure(SolverError::Singular{std::move(zero), zero_stiffness_detail, true});

    // Eigen's LLT stops at a pivot ≤ 0 but lets a NaN pivot through as a NaN diagonal of L; both are a
    // failed factorization.
    const Eigen::LLT<Eigen::MatrixXd> llt(k);
    // The factor is copied out as a full dense matrix with zeros above the diagonal, which is the
    // form `dense_factorization_solve` reads.
    Eigen::MatrixXd cholesky = llt.matrixL();
    bool failed = llt.info() != Eigen::Success;
    for (Eigen::Index i = 0; i < n && !failed; ++i) failed = std::isnan(cholesky(i, i));
    if (failed) return std::unexpected(dense_singular_error(k, cholesky_failed_detail));

    for (Eigen::Index i = 0; i < n; ++i) {
        const double pivot = cholesky(i, i);
        // pivot² is what remains of K_ii after elimination. A pivot is refused when that falls
        // below the tolerance times K_ii: for tolerance 1e-12, K_ii = 1e6 and pivot 1e-4, 1e-8 <
        // 1e-6, so it is refused.
        if (!std::isfinite(pivot) || settings.pivot_ratio_tolerance * k(i, i) > pivot * pivot) {
            return std::unexpected(dense_singular_error(k, near_zero_pivot_detail));
        }
    }
    return DenseCholeskyFactorization(std::move(cholesky));
}

std::expected<std::unique_ptr<Factorization>, SolverError> dense_factorize(const SparseCholeskySolver& settings,
                                                                           const SparseMatrix& k) {
    // The whole sparse K is expanded to a dense matrix, so memory grows with the square of its
    // order.
    auto factorization = dense_cholesky_factorize(settings, sparse_to_dense(k));
    if (!factorization) return std::unexpected(std::move(factorization.error()));
    return std::make_unique<DenseCholeskyFactorization>(std::move(*factorization));
}

std::expected<Eigen::VectorXd, SolverError> dense_factorize_and_solve(const SparseCholeskySolver& settings,
                                                                      const Eigen::MatrixXd& k,
                                                                      const Eigen::VectorXd& b) {
    const auto rows = static_cast<std::size_t>(k.rows());
    const auto cols = static_cast<std::size_t>(k.cols());
    const auto length = static_cast<std::size_t>(b.size());
    // The length is checked before factorizing, so a wrong b costs no factorization.
    if (length != rows || length != cols) return solver_failure(SolverError::DimensionMismatch{rows, cols, length});
    auto factorization = dense_cholesky_factorize(settings, k);
    if (!factorization) return std::unexpected(std::move(factorization.error()));
    return dense_factorization_solve(*factorization, b);
}

std::expected<Eigen::VectorXd, SolverError> dense_factorization_solve(const DenseCholeskyFactorization& factorization,
                                                                      const Eigen::VectorXd& b) {
    const Eigen::MatrixXd& l = factorization.cholesky();
    const auto n = static_cast<std::size_t>(l.rows());
    const auto length = static_cast<std::size_t>(b.size());
    if (length != n) return solver_failure(SolverError::DimensionMismatch{n, n, length});
    // Every entry of b is checked before any substitution, and the first non-finite index is
    // reported.
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(b[static_cast<Eigen::Index>(i)])) return solver_failure(SolverError::NonFiniteRhs{i});
    }
    // Forward substitution L y = b into x, then backward substitution Lᵀ x = y in place, so no
    // second vector is allocated.
    Eigen::VectorXd x = l.triangularView<Eigen::Lower>().solve(b);
    l.triangularView<Eigen::Lower>().transpose().solveInPlace(x);
    // Finite inputs can still overflow to a non-finite x when pivots are tiny, and this check
    // catches that.
    for (std::size_t j = 0; j < n; ++j) {
        if (!std::isfinite(x[static_cast<Eigen::Index>(j)])) return solver_failure(SolverError::NonFiniteSolution{j});
    }
    return x;
}

std::string DenseCholeskyFactorization::debug_text() const {
    // For a factor of order 3, this gives "DenseCholeskyFactorization { cholesky: 3×3 lower
    // triangular }".
    return "DenseCholeskyFactorization { cholesky: " + base::format_unsigned(static_cast<std::size_t>(cholesky_.rows())) +
           "\u00d7" + base::format_unsigned(static_cast<std::size_t>(cholesky_.cols())) + " lower triangular }";
}

std::expected<Eigen::VectorXd, SolverError> DenseCholeskyFactorization::solve(const Eigen::VectorXd& b) const {
    return dense_factorization_solve(*this, b);
}

}  // namespace kx::fem
