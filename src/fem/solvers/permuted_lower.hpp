// fem/solvers/permuted_lower.hpp: K's upper triangle laid out once per pattern as CHOLMOD's supernodal
// factorization reads it, so that each factorization of the pattern only gathers K's values into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "fem/solvers/cholmod_backend.hpp"

namespace kx::fem::detail {

/// K's upper triangle as the supernodal factorization reads it: permuted into elimination order and stored
/// as the lower triangle, column by column with ascending rows. CHOLMOD lays that matrix out afresh for
/// every factorization; a pattern's factorizations lay it out once and then only gather K's values into it,
/// entry t taking K's stored value at `sources[t]`.
struct PermutedLower {
    std::vector<SuiteSparse_long> column_pointers;
    std::vector<SuiteSparse_long> row_indices;
    std::vector<double> values;
    std::vector<std::uint32_t> narrow_sources;  // when K's stored entries fit 32 bits
    std::vector<std::size_t> wide_sources;      // otherwise

    bool empty() const { return column_pointers.empty(); }

    /// Lays out K's pattern in the elimination order of the analysed factor `symbolic`. Fails only when memory
    /// runs out, and then leaves nothing laid out.
    std::expected<void, SolverError> lay_out(const SparseMatrix& k, const cholmod_factor& symbolic);
    /// The matrix with K's values, on the kept arrays; K has the pattern laid out.
    cholmod_sparse filled(const SparseMatrix& k);
};

}  // namespace kx::fem::detail
