// fem/solvers/factor_reuse.cpp: a released factor kept in its pattern's spare or freed, and the pattern compared.
#include "fem/solvers/factor_reuse.hpp"

#include <algorithm>

namespace kx::fem::detail {

void CholeskyFactorDeleter::operator()(CholeskyFactor* state) const {
    if (state == nullptr) return;
    // Only a complete supernodal factor is kept, with its solve workspaces: a numeric factorization fills
    // all its values again.
    const cholmod_factor* l = state->factor;
    if (spare != nullptr && !spare->factor && l != nullptr && l->is_super && l->xtype != CHOLMOD_PATTERN &&
        l->minor == l->n) {
        spare->factor.reset(state);
        return;
    }
    free_solve_workspace(*state);
    if (state->factor != nullptr) cholmod_l_free_factor(&state->factor, &state->common);
    cholmod_l_finish(&state->common);
    delete state;
}

void PatternReuse::keep_pattern(const SparseMatrix& k) {
    nrows = k.nrows;
    column_pointers = k.column_pointers;
    if (narrow(k.nrows)) {
        narrow_rows.assign(k.row_indices.begin(), k.row_indices.end());
    } else {
        wide_rows = k.row_indices;
    }
}

bool PatternReuse::fits(const SparseMatrix& k, CholeskyKernel wanted) const {
    if (k.nrows != nrows || k.ncols != nrows || wanted != kernel || k.column_pointers != column_pointers)
        return false;
    if (!narrow(nrows)) return k.row_indices == wide_rows;
    return std::equal(k.row_indices.begin(), k.row_indices.end(), narrow_rows.begin(), narrow_rows.end(),
                      [](std::size_t a, std::uint32_t b) { return a == b; });
}

}  // namespace kx::fem::detail
