// fem/solvers/permuted_lower.cpp: the permuted lower triangle laid out from K's pattern and filled with its values.
#include "fem/solvers/permuted_lower.hpp"

#include <algorithm>
#include <new>
#include <type_traits>

namespace kx::fem::detail {

// Entry (r, c) of K's upper triangle, r ≤ c, goes to column min(π(r), π(c)) and row max(π(r), π(c)),
// π(e) the elimination position of equation e; the rows of each column ascend and none repeats, as in
// the matrix CHOLMOD's permuted transpose makes.
std::expected<void, SolverError> PermutedLower::lay_out(const SparseMatrix& k, const cholmod_factor& symbolic) {
    const std::size_t n = k.nrows;
    const auto* perm = static_cast<const SuiteSparse_long*>(symbolic.Perm);
    try {
        std::vector<SuiteSparse_long> position(n);
        for (std::size_t t = 0; t < n; ++t) position[static_cast<std::size_t>(perm[t])] = static_cast<SuiteSparse_long>(t);
        const auto each_upper_entry = [&](auto&& visit) {
            for (std::size_t c = 0; c < n; ++c) {
                for (std::size_t q = k.column_pointers[c]; q < k.column_pointers[c + 1]; ++q) {
                    const std::size_t r = k.row_indices[q];
                    if (r > c) continue;
                    const SuiteSparse_long a = position[r];
                    const SuiteSparse_long b = position[c];
                    visit(static_cast<std::size_t>(std::min(a, b)), std::max(a, b), q);
                }
            }
        };
        column_pointers.assign(n + 1, 0);
        each_upper_entry([&](std::size_t column, SuiteSparse_long, std::size_t) { ++column_pointers[column + 1]; });
        for (std::size_t j = 0; j < n; ++j) column_pointers[j + 1] += column_pointers[j];
        const auto entries = static_cast<std::size_t>(column_pointers[n]);
        row_indices.resize(entries);
        values.resize(entries);
        const auto place = [&](auto& sources) {
            sources.resize(entries);
            std::vector<SuiteSparse_long> next(column_pointers.begin(), column_pointers.end() - 1);
            each_upper_entry([&](std::size_t column, SuiteSparse_long row, std::size_t q) {
                const auto at = static_cast<std::size_t>(next[column]++);
                row_indices[at] = row;
                sources[at] = static_cast<std::remove_reference_t<decltype(sources[at])>>(q);
            });
            // Columns are short: insertion sort by row, the source travelling with its row.
            for (std::size_t j = 0; j < n; ++j) {
                const auto first = static_cast<std::size_t>(column_pointers[j]);
                const auto end = static_cast<std::size_t>(column_pointers[j + 1]);
                for (std::size_t t = first + 1; t < end; ++t) {
                    const SuiteSparse_long row = row_indices[t];
                    const auto source = sources[t];
                    std::size_t u = t;
                    for (; u > first && row_indices[u - 1] > row; --u) {
                        row_indices[u] = row_indices[u - 1];
                        sources[u] = sources[u - 1];
                    }
                    row_indices[u] = row;
                    sources[u] = source;
                }
            }
        };
        if (narrow(k.values.size())) {
            place(narrow_sources);
        } else {
            place(wide_sources);
        }
    } catch (const std::bad_alloc&) {
        *this = PermutedLower{};
        return backend_failure("out of memory for the numeric factorization");
    }
    return {};
}

cholmod_sparse PermutedLower::filled(const SparseMatrix& k) {
    const auto gather = [&](const auto& sources) {
        for (std::size_t t = 0; t < values.size(); ++t) values[t] = k.values[sources[t]];
    };
    if (narrow_sources.size() == values.size()) {
        gather(narrow_sources);
    } else {
        gather(wide_sources);
    }
    return symmetric_view(k.nrows, values.size(), column_pointers.data(), row_indices.data(), values.data(), -1);
}

}  // namespace kx::fem::detail
