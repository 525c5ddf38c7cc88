// fem/solvers/factor_reuse.hpp: what the factorizations of one sparsity pattern share (the ordering, the variant,
// the analysed or released factor), and the spare where a released supernodal factor waits to be filled again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fem/solvers/cholmod_backend.hpp"
#include "fem/solvers/permuted_lower.hpp"

namespace kx::fem::detail {

struct FactorSpare {
    CholeskyFactorHandle factor;  // freed with the spare
};

/// What one pattern's factorizations share, with the pattern and the kernel it was made for: the AMD
/// ordering and variant choice; for the simplicial variant the analysed symbolic factor, copied by each
/// factorization; for the supernodal one the released factor of the previous factorization. The pattern
/// is kept only to be compared.
struct PatternReuse final : FactorizationReuse {
    std::size_t nrows = 0;
    std::vector<std::size_t> column_pointers;
    std::vector<std::uint32_t> narrow_rows;  // when nrows fits 32 bits
    std::vector<std::size_t> wide_rows;      // otherwise
    CholeskyKernel kernel = CholeskyKernel::Auto;
    bool supernodal = false;
    std::vector<SuiteSparse_long> ordering;  // supernodal: to analyse again when no factor was given back
    PermutedLower permuted;                  // supernodal, laid out by its first factorization
    CholeskyFactorHandle symbolic;           // simplicial
    std::shared_ptr<FactorSpare> spare = std::make_shared<FactorSpare>();

    /// Keeps K's pattern to compare later ones with.
    void keep_pattern(const SparseMatrix& k);
    /// Whether K has the kept pattern and `wanted` is the kernel the rest was made for.
    bool fits(const SparseMatrix& k, CholeskyKernel wanted) const;
};

}  // namespace kx::fem::detail
