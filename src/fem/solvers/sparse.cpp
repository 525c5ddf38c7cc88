// fem/solvers/sparse.cpp: the sparse Cholesky solver's settings and the checks made before any numeric work.
#include "fem/solvers/sparse.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/number_text.hpp"

namespace kx::fem {

namespace {

std::string_view kernel_name(CholeskyKernel kernel) {
    switch (kernel) {
        case CholeskyKernel::Auto: return "Auto";
        case CholeskyKernel::Simplicial: return "Simplicial";
        case CholeskyKernel::Supernodal: return "Supernodal";
    }
    return "Auto";
}

}  // namespace

double supernodal_threshold(CholeskyKernel kernel) {
    switch (kernel) {
        case CholeskyKernel::Auto: return 40.0;
        case CholeskyKernel::Simplicial: return std::numeric_limits<double>::infinity();
        case CholeskyKernel::Supernodal: return 0.0;
    }
    return 40.0;
}

std::expected<std::vector<Eigen::VectorXd>, SolverError> Factorization::solve_each(
    std::span<const Eigen::VectorXd> bs) const {
    std::vector<Eigen::VectorXd> xs;
    xs.reserve(bs.size());
    for (const Eigen::VectorXd& b : bs) {
        auto x = solve(b);
        if (!x) return std::unexpected(std::move(x.error()));
        xs.push_back(std::move(*x));
    }
    return xs;
}

std::string format_sparse_cholesky_solver(const SparseCholeskySolver& settings) {
    std::string text = "SparseCholeskySolver { symmetry_tolerance: ";
    text += base::format_exponent(settings.symmetry_tolerance);
    text += ", zero_diagonal_tolerance: " + base::format_exponent(settings.zero_diagonal_tolerance);
    text += ", pivot_ratio_tolerance: " + base::format_exponent(settings.pivot_ratio_tolerance);
    text += ", residual_tolerance: " + base::format_exponent(settings.residual_tolerance);
    text += ", max_eigen_diagnosis_size: " + base::format_unsigned(settings.max_eigen_diagnosis_size);
    text += ", kernel: ";
    text += kernel_name(settings.kernel);
    text += " }";
    return text;
}

std::string SparseCholeskySolver::debug_text() const { return format_sparse_cholesky_solver(*this); }

std::expected<void, SolverError> check_sparse_cholesky_input(const SparseCholeskySolver& settings,
                                                             const SparseMatrix& k) {
    if (k.nrows != k.ncols) return solver_failure(SolverError::DimensionMismatch{k.nrows, k.ncols, k.ncols});
    const std::size_t n = k.nrows;
    if (n == 0) return {};

    // Each off-diagonal entry is compared with its mirror (0.0 when the mirror is not stored). The mirrors
    // of column j sit in the columns of its rows, at row j; as j ascends, the place asked for in each column
    // only moves down it, so one cursor per column finds them all, provided every column has strictly
    // ascending rows inside the matrix, as assembly builds them. Otherwise they are found by bisection.
    std::vector<std::size_t> cursor(k.column_pointers.begin(), k.column_pointers.end() - 1);
    bool ordered = true;
    const auto mirror_of = [&](std::size_t i, std::size_t j) {
        if (!ordered) return sparse_entry(k, j, i);
        std::size_t& at = cursor[i];
        const std::size_t end = k.column_pointers[i + 1];
        while (at < end && k.row_indices[at] < j) ++at;
        return at < end && k.row_indices[at] == j ? k.values[at] : 0.0;
    };

    // One walk finds the first non-finite entry, the largest magnitude and the widest difference from a
    // mirror. Rows out of order found late spoil the differences found before, which are then not used.
    double largest = 0.0;
    double widest = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t p = k.column_pointers[j]; p < k.column_pointers[j + 1]; ++p) {
            const double v = k.values[p];
            const std::size_t i = k.row_indices[p];
            if (!std::isfinite(v)) return solver_failure(SolverError::NonFiniteEntry{i, j});
            largest = std::max(largest, std::abs(v));
            if (i >= n || (p > k.column_pointers[j] && i <= k.row_indices[p - 1])) ordered = false;
            if (ordered && i != j) widest = std::max(widest, std::abs(v - mirror_of(i, j)));
        }
    }

    // Only a pair outside the tolerance takes a second walk, to name the first such pair in column order.
    const double symmetry_gate = settings.symmetry_tolerance * largest;
    if (!ordered || widest > symmetry_gate) {
        if (ordered) std::copy(k.column_pointers.begin(), k.column_pointers.end() - 1, cursor.begin());
        for (std::size_t j = 0; j < n; ++j) {
            for (std::size_t p = k.column_pointers[j]; p < k.column_pointers[j + 1]; ++p) {
                const std::size_t i = k.row_indices[p];
                if (i == j) continue;
                if (std::abs(k.values[p] - mirror_of(i, j)) > symmetry_gate) {
                    return solver_failure(SolverError::NotSymmetric{std::min(i, j), std::max(i, j)});
                }
            }
        }
    }

    const std::vector<double> diagonal = sparse_diagonal(k, 0, n);
    double largest_diagonal = 0.0;
    for (const double d : diagonal) largest_diagonal = std::max(largest_diagonal, d);
    const double zero_gate = settings.zero_diagonal_tolerance * largest_diagonal;
    std::vector<std::size_t> zero;
    for (std::size_t i = 0; i < n; ++i) {
        if (diagonal[i] >= 0.0 && diagonal[i] <= zero_gate) zero.push_back(i);
    }
    if (!zero.empty()) return solver_failure(SolverError::Singular{std::move(zero), zero_stiffness_detail, true});
    return {};
}

}  // namespace kx::fem
