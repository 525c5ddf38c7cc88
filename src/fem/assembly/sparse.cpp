// fem/assembly/sparse.cpp: compression of triplet lists and the read operations of the sparse matrix.
#include "fem/assembly/sparse.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/number_text.hpp"

namespace kx::fem {

namespace {

// The solver backend reads the index arrays as signed 64-bit integers.
constexpr std::size_t max_dimension = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());

std::unexpected<FemError> assembly_error(std::string message) {
    return std::unexpected(FemError{FemError::SparseAssembly{std::move(message)}});
}

std::string out_of_range_text(const Triplet& t, std::size_t nrows, std::size_t ncols) {
    return "entry (" + base::format_unsigned(t.row) + ", " + base::format_unsigned(t.column) +
           ") is outside the " + base::format_unsigned(nrows) + "\u00d7" + base::format_unsigned(ncols) +
           " matrix";
}

// Two counting passes keep the work linear in the number of triplets. Bucketing by row first, then
// walking the rows in ascending order to fill the columns, leaves every column sorted by row; duplicates
// are summed during the row pass in list order, so the sums do not depend on anything but the list.
SparseMatrix compress(std::size_t nrows, std::size_t ncols, std::span<const Triplet> triplets) {
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

    // Bucket by row, keeping list order within a row.
    std::vector<std::size_t> row_start(nrows + 1, 0);
    for (const Triplet& t : triplets) ++row_start[t.row + 1];
    for (std::size_t r = 0; r < nrows; ++r) row_start[r + 1] += row_start[r];
    // Every slot is written before it is read: no zero fill of the two largest arrays.
    const auto by_row_col = std::make_unique_for_overwrite<std::size_t[]>(triplets.size());
    const auto by_row_val = std::make_unique_for_overwrite<double[]>(triplets.size());
    {
        std::vector<std::size_t> next(row_start.begin(), row_start.end() - 1);
        for (const Triplet& t : triplets) {
            const std::size_t k = next[t.row]++;
            by_row_col[k] = t.column;
            by_row_val[k] = t.value;
        }
    }

    // Sum duplicates within each row; `slot[c]` is where column c of the current row was stored.
    std::vector<std::size_t> slot(ncols, none);
    std::vector<std::size_t> unique_end(nrows, 0);
    std::size_t out = 0;
    for (std::size_t r = 0; r < nrows; ++r) {
        const std::size_t first = out;
        for (std::size_t k = row_start[r]; k < row_start[r + 1]; ++k) {
            const std::size_t c = by_row_col[k];
            if (slot[c] != none && slot[c] >= first) {
                by_row_val[slot[c]] += by_row_val[k];
            } else {
                slot[c] = out;
                by_row_col[out] = c;
                by_row_val[out] = by_row_val[k];
                ++out;
            }
        }
        row_start[r] = first;
        unique_end[r] = out;
    }

    // Transpose into columns; rows are visited in ascending order, so each column comes out sorted.
    SparseMatrix matrix;
    matrix.nrows = nrows;
    matrix.ncols = ncols;
    matrix.column_pointers.assign(ncols + 1, 0);
    for (std::size_t k = 0; k < out; ++k) ++matrix.column_pointers[by_row_col[k] + 1];
    for (std::size_t c = 0; c < ncols; ++c) matrix.column_pointers[c + 1] += matrix.column_pointers[c];
    matrix.row_indices.resize(out);
    matrix.values.resize(out);
    std::vector<std::size_t> next(matrix.column_pointers.begin(), matrix.column_pointers.end() - 1);
    for (std::size_t r = 0; r < nrows; ++r) {
        for (std::size_t k = row_start[r]; k < unique_end[r]; ++k) {
            const std::size_t position = next[by_row_col[k]]++;
            matrix.row_indices[position] = r;
            matrix.values[position] = by_row_val[k];
        }
    }
    return matrix;
}

}  // namespace

std::expected<SparseMatrix, FemError> sparse_from_triplets(std::size_t nrows, std::size_t ncols,
                                                           std::span<const Triplet> triplets) {
    for (const Triplet& t : triplets) {
        if (t.row >= nrows || t.column >= ncols) return assembly_error(out_of_range_text(t, nrows, ncols));
    }
    if (nrows > max_dimension || ncols > max_dimension || triplets.size() > max_dimension) {
        return assembly_error("IndexOverflow");
    }
    try {
        return compress(nrows, ncols, triplets);
    } catch (const std::bad_alloc&) {
        return assembly_error("OutOfMemory");
    } catch (const std::length_error&) {
        return assembly_error("OutOfMemory");
    }
}

double sparse_entry(const SparseMatrix& matrix, std::size_t row, std::size_t column) {
    assert(column < matrix.ncols);
    const std::size_t begin = matrix.column_pointers[column];
    std::size_t span = matrix.column_pointers[column + 1] - begin;
    if (span == 0) return 0.0;
    std::size_t base = begin;
    while (span > 1) {
        const std::size_t half = span / 2;
        if (matrix.row_indices[base + half] <= row) base += half;
        span -= half;
    }
    return matrix.row_indices[base] == row ? matrix.values[base] : 0.0;
}

SparseColumn sparse_column(const SparseMatrix& matrix, std::size_t column) {
    assert(column < matrix.ncols);
    const std::size_t begin = matrix.column_pointers[column];
    const std::size_t count = matrix.column_pointers[column + 1] - begin;
    return {std::span<const std::size_t>(matrix.row_indices).subspan(begin, count),
            std::span<const double>(matrix.values).subspan(begin, count)};
}

std::vector<double> sparse_diagonal(const SparseMatrix& matrix, std::size_t first, std::size_t last) {
    std::vector<double> diagonal;
    if (last <= first) return diagonal;
    diagonal.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) diagonal.push_back(sparse_entry(matrix, i, i));
    return diagonal;
}

std::expected<Eigen::VectorXd, FemError> sparse_mul_vec(const SparseMatrix& matrix, const Eigen::VectorXd& x) {
    const auto length = static_cast<std::size_t>(x.size());
    if (length != matrix.ncols) {
        return std::unexpected(
            FemError{FemError::DimensionMismatch{"vector multiplied by a sparse matrix", matrix.ncols, length}});
    }
    Eigen::VectorXd y = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(matrix.nrows));
    for (std::size_t j = 0; j < matrix.ncols; ++j) {
        const double xj = x[static_cast<Eigen::Index>(j)];
        for (std::size_t k = matrix.column_pointers[j]; k < matrix.column_pointers[j + 1]; ++k) {
            y[static_cast<Eigen::Index>(matrix.row_indices[k])] += matrix.values[k] * xj;
        }
    }
    return y;
}

namespace {

std::optional<FemError> misfit_vector(const SparseMatrix& matrix, std::span<const Eigen::VectorXd> xs) {
    for (const Eigen::VectorXd& x : xs) {
        const auto length = static_cast<std::size_t>(x.size());
        if (length != matrix.ncols) {
            return FemError{FemError::DimensionMismatch{"vector multiplied by a sparse matrix", matrix.ncols, length}};
        }
    }
    return std::nullopt;
}

// y_c += A x_c for `count` vectors in one pass over the matrix, each entry added as `sparse_mul_vec` adds it.
template <std::size_t count>
void scatter_columns(const SparseMatrix& matrix, const Eigen::VectorXd* xs, Eigen::VectorXd* ys) {
    const std::size_t* pointers = matrix.column_pointers.data();
    const std::size_t* rows = matrix.row_indices.data();
    const double* values = matrix.values.data();
    double* y[count];
    for (std::size_t c = 0; c < count; ++c) y[c] = ys[c].data();
    for (std::size_t j = 0; j < matrix.ncols; ++j) {
        double xj[count];
        for (std::size_t c = 0; c < count; ++c) xj[c] = xs[c][static_cast<Eigen::Index>(j)];
        for (std::size_t k = pointers[j]; k < pointers[j + 1]; ++k) {
            const double value = values[k];
            const std::size_t row = rows[k];
            for (std::size_t c = 0; c < count; ++c) y[c][row] += value * xj[c];
        }
    }
}

// y_c = A x_c of a matrix equal to its transpose, row i summed over column i's entries from +0 in their order
// (the order in which the column-wise product adds row i's terms) and written once.
template <std::size_t count>
void gather_columns(const SparseMatrix& matrix, const Eigen::VectorXd* xs, Eigen::VectorXd* ys) {
    const std::size_t* pointers = matrix.column_pointers.data();
    const std::size_t* columns = matrix.row_indices.data();
    const double* values = matrix.values.data();
    const double* x[count];
    double* y[count];
    for (std::size_t c = 0; c < count; ++c) {
        x[c] = xs[c].data();
        y[c] = ys[c].data();
    }
    std::size_t i = 0;
    if constexpr (count == 1) {
        // One vector: two rows at a time, so that two chains of sums are under way together.
        for (; i + 2 <= matrix.nrows; i += 2) {
            std::size_t k0 = pointers[i];
            std::size_t k1 = pointers[i + 1];
            const std::size_t end0 = k1;
            const std::size_t end1 = pointers[i + 2];
            double s0 = 0.0, s1 = 0.0;
            const std::size_t both = std::min(end0 - k0, end1 - k1);
            for (std::size_t t = 0; t < both; ++t, ++k0, ++k1) {
                s0 += values[k0] * x[0][columns[k0]];
                s1 += values[k1] * x[0][columns[k1]];
            }
            for (; k0 < end0; ++k0) s0 += values[k0] * x[0][columns[k0]];
            for (; k1 < end1; ++k1) s1 += values[k1] * x[0][columns[k1]];
            y[0][i] = s0;
            y[0][i + 1] = s1;
        }
    }
    for (; i < matrix.nrows; ++i) {
        double sums[count];
        for (std::size_t c = 0; c < count; ++c) sums[c] = 0.0;
        for (std::size_t k = pointers[i]; k < pointers[i + 1]; ++k) {
            const double value = values[k];
            const std::size_t column = columns[k];
            for (std::size_t c = 0; c < count; ++c) sums[c] += value * x[c][column];
        }
        for (std::size_t c = 0; c < count; ++c) y[c][i] = sums[c];
    }
}

// Up to four vectors per pass over the matrix.
template <bool by_rows>
std::vector<Eigen::VectorXd> multiply_columns(const SparseMatrix& matrix, std::span<const Eigen::VectorXd> xs) {
    constexpr std::size_t group = 4;
    const auto rows = static_cast<Eigen::Index>(matrix.nrows);
    std::vector<Eigen::VectorXd> ys;
    ys.reserve(xs.size());
    for (std::size_t c = 0; c < xs.size(); ++c) {
        if constexpr (by_rows) {
            ys.emplace_back(rows);  // every entry is written once
        } else {
            ys.push_back(Eigen::VectorXd::Zero(rows));
        }
    }
    for (std::size_t first = 0; first < xs.size(); first += group) {
        const Eigen::VectorXd* x = xs.data() + first;
        Eigen::VectorXd* y = ys.data() + first;
        const auto pass = [&]<std::size_t count>() {
            if constexpr (by_rows) {
                gather_columns<count>(matrix, x, y);
            } else {
                scatter_columns<count>(matrix, x, y);
            }
        };
        switch (std::min(group, xs.size() - first)) {
            case 1: pass.template operator()<1>(); break;
            case 2: pass.template operator()<2>(); break;
            case 3: pass.template operator()<3>(); break;
            default: pass.template operator()<4>(); break;
        }
    }
    return ys;
}

}  // namespace

std::expected<std::vector<Eigen::VectorXd>, FemError> sparse_mul_columns(const SparseMatrix& matrix,
                                                                         std::span<const Eigen::VectorXd> xs) {
    if (auto misfit = misfit_vector(matrix, xs)) return std::unexpected(std::move(*misfit));
    return multiply_columns<false>(matrix, xs);
}

bool sparse_is_own_transpose(const SparseMatrix& matrix) {
    if (matrix.nrows != matrix.ncols) return false;
    // Column j is walked in order; the mirror of its entry (i, j) is the next entry of column i not yet
    // matched, since the columns before j met column i's rows below j in ascending order.
    std::vector<std::size_t> next(matrix.column_pointers.begin(), matrix.column_pointers.end() - 1);
    for (std::size_t j = 0; j < matrix.ncols; ++j) {
        for (std::size_t k = matrix.column_pointers[j]; k < matrix.column_pointers[j + 1]; ++k) {
            const std::size_t i = matrix.row_indices[k];
            const std::size_t mirror = next[i]++;
            if (mirror >= matrix.column_pointers[i + 1] || matrix.row_indices[mirror] != j ||
                std::bit_cast<std::uint64_t>(matrix.values[mirror]) != std::bit_cast<std::uint64_t>(matrix.values[k])) {
                return false;
            }
        }
    }
    return true;
}

std::expected<std::vector<Eigen::VectorXd>, FemError> sparse_mul_columns_by_rows(const SparseMatrix& matrix,
                                                                                 std::span<const Eigen::VectorXd> xs) {
    if (auto misfit = misfit_vector(matrix, xs)) return std::unexpected(std::move(*misfit));
    assert(sparse_is_own_transpose(matrix));
    return multiply_columns<true>(matrix, xs);
}

Eigen::MatrixXd sparse_to_dense(const SparseMatrix& matrix) {
    Eigen::MatrixXd dense =
        Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(matrix.nrows), static_cast<Eigen::Index>(matrix.ncols));
    for (std::size_t j = 0; j < matrix.ncols; ++j) {
        for (std::size_t k = matrix.column_pointers[j]; k < matrix.column_pointers[j + 1]; ++k) {
            dense(static_cast<Eigen::Index>(matrix.row_indices[k]), static_cast<Eigen::Index>(j)) += matrix.values[k];
        }
    }
    return dense;
}

double frobenius_norm(const SparseMatrix& matrix) {
    double sum = 0.0;
    for (const double v : matrix.values) sum += v * v;
    return std::sqrt(sum);
}

}  // namespace kx::fem
