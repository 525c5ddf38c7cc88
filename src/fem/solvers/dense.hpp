// fem/solvers/dense.hpp: dense Cholesky factorization with the same checks as the sparse one.
// A library operation of the kernel; the program's own solves are sparse.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "fem/assembly/sparse.hpp"
#include "fem/errors.hpp"
#include "fem/solvers/sparse.hpp"

namespace kx::fem {

/// K = L Lᵀ with L dense lower triangular. Solves have no residual gate.
class DenseCholeskyFactorization final : public Factorization {
public:
    explicit DenseCholeskyFactorization(Eigen::MatrixXd cholesky) : cholesky_(std::move(cholesky)) {}

    std::string debug_text() const override;
    std::size_t dimension() const override { return static_cast<std::size_t>(cholesky_.rows()); }
    std::expected<Eigen::VectorXd, SolverError> solve(const Eigen::VectorXd& b) const override;

    /// The lower-triangular factor L.
    const Eigen::MatrixXd& cholesky() const { return cholesky_; }

private:
    Eigen::MatrixXd cholesky_;
};

/// Ascending i with 0 ≤ K_ii ≤ threshold.
std::vector<std::size_t> dense_zero_diagonal_indices(const Eigen::MatrixXd& k, double threshold);

/// Checks K (square, finite scanning row by row, symmetric, no zero diagonal), then factorizes it and tests
/// every pivot against `pivot_ratio_tolerance` · K_ii. Reads the first three tolerances of `settings`.
std::expected<DenseCholeskyFactorization, SolverError> dense_cholesky_factorize(const SparseCholeskySolver& settings,
                                                                                const Eigen::MatrixXd& k);

/// The dense factorization of a sparse K, as an owned `Factorization`.
std::expected<std::unique_ptr<Factorization>, SolverError> dense_factorize(const SparseCholeskySolver& settings,
                                                                           const SparseMatrix& k);

/// x with K x = b, refusing a b whose length differs from K's rows or columns before factorizing.
std::expected<Eigen::VectorXd, SolverError> dense_factorize_and_solve(const SparseCholeskySolver& settings,
                                                                      const Eigen::MatrixXd& k,
                                                                      const Eigen::VectorXd& b);

/// x with L Lᵀ x = b; fails on a wrong length, a non-finite b_i or a non-finite x_j.
std::expected<Eigen::VectorXd, SolverError> dense_factorization_solve(const DenseCholeskyFactorization& factorization,
                                                                      const Eigen::VectorXd& b);

}  // namespace kx::fem
