// fem/solvers/sparse.hpp: the linear solver interfaces and the sparse Cholesky solver's settings and checks.
// A solver factorizes a symmetric stiffness once; the factorization then solves any number of right-hand
// sides, each checked against a relative residual gate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "fem/assembly/sparse.hpp"
#include "fem/errors.hpp"

namespace kx::fem {

/// A factorized matrix that solves K x = b.
class Factorization {
public:
    virtual ~Factorization() = default;
    /// Type and field names with their values, for debugging.
    virtual std::string debug_text() const = 0;
    /// The order n of the factorized matrix.
    virtual std::size_t dimension() const = 0;
    /// x with K x = b; fails on a right-hand side of the wrong length or with a non-finite entry, and on a
    /// result that is not finite or misses the residual gate.
    virtual std::expected<Eigen::VectorXd, SolverError> solve(const Eigen::VectorXd& b) const = 0;
    /// `solve` of every right-hand side, in order; the first one that fails ends it with its error. An
    /// implementation may solve them together (each result then equals its own `solve` up to rounding).
    /// This default solves them one by one.
    virtual std::expected<std::vector<Eigen::VectorXd>, SolverError> solve_each(
        std::span<const Eigen::VectorXd> bs) const;

protected:
    Factorization() = default;
    Factorization(const Factorization&) = default;
    Factorization& operator=(const Factorization&) = default;
};

/// What a solver keeps from one factorization for the next one of a matrix with the same sparsity
/// pattern (the ordering and symbolic analysis). Owned by the caller of a run of factorizations.
class FactorizationReuse {
public:
    virtual ~FactorizationReuse() = default;

protected:
    FactorizationReuse() = default;
    FactorizationReuse(const FactorizationReuse&) = default;
    FactorizationReuse& operator=(const FactorizationReuse&) = default;
};

/// Something that factorizes a symmetric stiffness matrix.
class LinearSolver {
public:
    virtual ~LinearSolver() = default;
    /// Type and field names with their values, for debugging.
    virtual std::string debug_text() const = 0;
    /// The factorization of K, or why K cannot be factorized.
    virtual std::expected<std::unique_ptr<Factorization>, SolverError> factorize(const SparseMatrix& k) const = 0;
    /// The same result as `factorize`, bit for bit. Work that depends only on K's sparsity pattern is taken
    /// from `reuse` when it was made for this pattern, and otherwise done afresh and left in `reuse` for
    /// the next call. The factorization may refer to K instead of copying it: K must outlive it, unchanged.
    /// This default keeps nothing and calls `factorize`.
    virtual std::expected<std::unique_ptr<Factorization>, SolverError> factorize_reusing(
        const SparseMatrix& k, std::unique_ptr<FactorizationReuse>& reuse) const {
        (void)reuse;
        return factorize(k);
    }
    /// A temporary K would not outlive the factorization.
    std::expected<std::unique_ptr<Factorization>, SolverError> factorize_reusing(
        const SparseMatrix&& k, std::unique_ptr<FactorizationReuse>& reuse) const = delete;

protected:
    LinearSolver() = default;
    LinearSolver(const LinearSolver&) = default;
    LinearSolver& operator=(const LinearSolver&) = default;
};

/// Which numeric variant the sparse Cholesky factorization uses.
enum class CholeskyKernel : std::uint8_t { Auto = 0, Simplicial = 1, Supernodal = 2 };

/// Operations per factor entry above which the factorization is supernodal: Auto 40, Simplicial +∞
/// (never), Supernodal 0 (whenever the factorization has any operation).
double supernodal_threshold(CholeskyKernel kernel);

/// Sparse Cholesky K = Pᵀ L Lᵀ P with a fill-reducing ordering. Every construction in the program uses
/// the defaults below.
struct SparseCholeskySolver final : LinearSolver {
    double symmetry_tolerance = 1e-10;         // relative to the largest absolute stored entry
    double zero_diagonal_tolerance = 1e-20;    // relative to the largest diagonal entry
    double pivot_ratio_tolerance = 1e-10;      // L_pp² below this times K_ee fails
    double residual_tolerance = 1e-10;         // gate of every solve's relative residual
    std::size_t max_eigen_diagnosis_size = 1500;  // largest order diagnosed by eigenvalues
    CholeskyKernel kernel = CholeskyKernel::Auto;

    std::string debug_text() const override;
    std::expected<std::unique_ptr<Factorization>, SolverError> factorize(const SparseMatrix& k) const override;
    /// Keeps the AMD ordering, the simplicial or supernodal choice, the analysed symbolic factor of a
    /// simplicial factorization and the released factor of a supernodal one; a matrix of another pattern
    /// (or settings of another kernel) is analysed afresh. The factorization refers to K.
    std::expected<std::unique_ptr<Factorization>, SolverError> factorize_reusing(
        const SparseMatrix& k, std::unique_ptr<FactorizationReuse>& reuse) const override;
    using LinearSolver::factorize_reusing;  // a temporary K is refused here too
};

/// "SparseCholeskySolver { symmetry_tolerance: 1e-10, ... }".
std::string format_sparse_cholesky_solver(const SparseCholeskySolver& settings);

/// The checks of a sparse factorization before any numeric work, strictly in order: square, finite,
/// symmetric within `symmetry_tolerance`, no zero diagonal entry. Nothing when K may be factorized.
std::expected<void, SolverError> check_sparse_cholesky_input(const SparseCholeskySolver& settings,
                                                             const SparseMatrix& k);

}  // namespace kx::fem
