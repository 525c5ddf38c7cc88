// fem/assembly/sparse.hpp: the compressed-column matrix every global stiffness is stored in, and the few
// operations the kernel reads it through.
// The index arrays are 64-bit, so the sparse Cholesky backend reads them in place as its long integers.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include <Eigen/Core>

#include "fem/errors.hpp"

namespace kx::fem {

/// One (row, column, value) contribution; a list may address one position several times.
struct Triplet {
    std::size_t row = 0;
    std::size_t column = 0;
    double value = 0.0;
    friend bool operator==(const Triplet&, const Triplet&) = default;
};

/// Compressed-column matrix: the entries of column j sit at positions [column_pointers[j],
/// column_pointers[j + 1]) of `row_indices` and `values`, rows strictly ascending within a column.
/// Explicit zeros may be stored. Built only by `sparse_from_triplets`, so the invariants always hold.
struct SparseMatrix {
    std::size_t nrows = 0;
    std::size_t ncols = 0;
    std::vector<std::size_t> column_pointers{0};  // ncols + 1 entries
    std::vector<std::size_t> row_indices;
    std::vector<double> values;
    friend bool operator==(const SparseMatrix&, const SparseMatrix&) = default;
};

/// The stored entries of one column in stored order: row_indices[k] pairs with values[k].
struct SparseColumn {
    std::span<const std::size_t> row_indices;
    std::span<const double> values;
};

/// The nrows × ncols matrix of the triplets, duplicates summed in list order (a sum of zeros stays stored).
/// Fails with `SparseAssembly`: "entry (r, c) is outside the m×n matrix" for the first triplet out of range,
/// "IndexOverflow" when a dimension does not fit a signed 64-bit index, "OutOfMemory" when allocation fails.
std::expected<SparseMatrix, FemError> sparse_from_triplets(std::size_t nrows, std::size_t ncols,
                                                           std::span<const Triplet> triplets);

/// The stored value at (row, column) found by bisection within the column, 0.0 when not stored.
/// `column` must be below ncols.
double sparse_entry(const SparseMatrix& matrix, std::size_t row, std::size_t column);

/// The stored entries of `column` (below ncols), in ascending row order.
SparseColumn sparse_column(const SparseMatrix& matrix, std::size_t column);

/// [sparse_entry(i, i) for i in first..last-1]; empty when last <= first.
std::vector<double> sparse_diagonal(const SparseMatrix& matrix, std::size_t first, std::size_t last);

/// y = A x, summed column by column in stored order; fails with `DimensionMismatch` when x has not ncols entries.
std::expected<Eigen::VectorXd, FemError> sparse_mul_vec(const SparseMatrix& matrix, const Eigen::VectorXd& x);

/// `sparse_mul_vec` of every vector, bit for bit, from one pass over the matrix per four vectors; fails with the
/// first vector's `DimensionMismatch`.
std::expected<std::vector<Eigen::VectorXd>, FemError> sparse_mul_columns(const SparseMatrix& matrix,
                                                                         std::span<const Eigen::VectorXd> xs);

/// Whether the matrix is square and equal to its transpose bit for bit: the mirror of every stored entry is
/// stored, with the same bits. Its columns are then its rows as well.
bool sparse_is_own_transpose(const SparseMatrix& matrix);

/// `sparse_mul_columns` of a matrix `sparse_is_own_transpose` accepts, bit for bit, read by rows: column i's
/// entries in stored order are row i's terms in the order `sparse_mul_vec` adds them, so each result entry
/// is summed alone and written once. Fails as `sparse_mul_columns`.
std::expected<std::vector<Eigen::VectorXd>, FemError> sparse_mul_columns_by_rows(const SparseMatrix& matrix,
                                                                                 std::span<const Eigen::VectorXd> xs);

/// The dense nrows × ncols copy.
Eigen::MatrixXd sparse_to_dense(const SparseMatrix& matrix);

/// ‖A‖_F = √(Σ v²) over the stored values, accumulated in stored order.
double frobenius_norm(const SparseMatrix& matrix);

}  // namespace kx::fem
