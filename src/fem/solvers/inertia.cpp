// fem/solvers/inertia.cpp: the signs of an LDLᵀ factorization of K_e + σ K_g through CHOLMOD's simplicial
// factorization, which does not pivot: D's signs are those of the leading minors in the fill-reducing ordering.
#include "fem/solvers/inertia.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <vector>

#include <suitesparse/amd.h>

#include "fem/solvers/cholmod_backend.hpp"
#include "fem/solvers/sparse_factor.hpp"

namespace kx::fem {

namespace {

// The unit roundoff of double precision, 2⁻⁵³.
constexpr double unit_roundoff = std::numeric_limits<double>::epsilon() / 2.0;

constexpr std::size_t no_entry = std::numeric_limits<std::size_t>::max();

}  // namespace

namespace detail {

struct PencilFactor {
    cholmod_common common;
    bool started = false;
    cholmod_factor* symbolic = nullptr;  // simplicial, no values; copied for every shift
    // The upper triangle of K_e + σ K_g on the union of both patterns, rows ascending in each column; entry t
    // takes K_e's stored value at k_e_source[t] and K_g's at k_g_source[t] (`no_entry` where one has none).
    std::vector<SuiteSparse_long> column_pointers;
    std::vector<SuiteSparse_long> row_indices;
    std::vector<std::size_t> k_e_source;
    std::vector<std::size_t> k_g_source;
    std::vector<double> k_e_diagonal;
    std::vector<double> k_g_diagonal;
};

void PencilFactorDeleter::operator()(PencilFactor* factor) const {
    if (factor == nullptr) return;
    if (factor->started) {
        if (factor->symbolic != nullptr) cholmod_l_free_factor(&factor->symbolic, &factor->common);
        cholmod_l_finish(&factor->common);
    }
    delete factor;
}

}  // namespace detail

namespace {

// The upper triangle of the union of both patterns, with where each entry's values come from. Both matrices
// store both triangles with strictly ascending rows in each column.
void lay_out_union(const SparseMatrix& k_e, const SparseMatrix& k_g, detail::PencilFactor& f) {
    const std::size_t n = k_e.nrows;
    f.column_pointers.assign(n + 1, 0);
    f.row_indices.clear();
    f.k_e_source.clear();
    f.k_g_source.clear();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = k_e.column_pointers[c];
        const std::size_t p_end = k_e.column_pointers[c + 1];
        std::size_t q = k_g.column_pointers[c];
        const std::size_t q_end = k_g.column_pointers[c + 1];
        while (true) {
            const std::size_t re = p < p_end ? k_e.row_indices[p] : no_entry;
            const std::size_t rg = q < q_end ? k_g.row_indices[q] : no_entry;
            const std::size_t row = std::min(re, rg);
            if (row == no_entry || row > c) break;
            f.row_indices.push_back(static_cast<SuiteSparse_long>(row));
            f.k_e_source.push_back(re == row ? p++ : no_entry);
            f.k_g_source.push_back(rg == row ? q++ : no_entry);
        }
        f.column_pointers[c + 1] = static_cast<SuiteSparse_long>(f.row_indices.size());
    }
    f.k_e_diagonal = sparse_diagonal(k_e, 0, n);
    f.k_g_diagonal = sparse_diagonal(k_g, 0, n);
}

// The matrix CHOLMOD reads: the union's upper triangle with the given values.
cholmod_sparse upper_triangle(detail::PencilFactor& f, std::vector<double>& values) {
    return detail::symmetric_view(f.column_pointers.size() - 1, f.row_indices.size(), f.column_pointers.data(),
                                  f.row_indices.data(), values.data(), 1);
}

// The ordering of K_e's own factorization when it factorizes a matrix of the union's pattern; otherwise AMD
// on the union with its default controls.
std::expected<std::vector<SuiteSparse_long>, SolverError> pencil_ordering(const SparseMatrix& k_e,
                                                                          const detail::PencilFactor& f,
                                                                          const Factorization* k_e_factorization) {
    const std::size_t n = k_e.nrows;
    const bool k_g_inside = std::ranges::none_of(f.k_e_source, [](std::size_t s) { return s == no_entry; });
    const auto* own = dynamic_cast<const SparseCholeskyFactorization*>(k_e_factorization);
    if (k_g_inside && own != nullptr && own->k().nrows == n && own->k().column_pointers == k_e.column_pointers &&
        own->k().row_indices == k_e.row_indices) {
        const std::vector<std::size_t> permutation = own->permutation();
        return std::vector<SuiteSparse_long>(permutation.begin(), permutation.end());
    }
    std::vector<SuiteSparse_long> permutation(n);
    double control[AMD_CONTROL];
    double info[AMD_INFO];
    amd_l_defaults(control);
    const int status = amd_l_order(static_cast<SuiteSparse_long>(n), f.column_pointers.data(), f.row_indices.data(),
                                   permutation.data(), control, info);
    if (status == AMD_OUT_OF_MEMORY) return detail::backend_failure(detail::symbolic_failure_text(false));
    if (status != AMD_OK && status != AMD_OK_BUT_JUMBLED) {
        return detail::backend_failure(detail::symbolic_failure_text(true));
    }
    return permutation;
}

}  // namespace

PencilInertia::PencilInertia(const SparseMatrix& k_e, const SparseMatrix& k_g, FactorHandle factor)
    : k_e_(&k_e), k_g_(&k_g), factor_(std::move(factor)) {}

std::size_t PencilInertia::dimension() const { return k_e_->nrows; }

std::expected<PencilInertia, SolverError> PencilInertia::prepare(const SparseMatrix& k_e, const SparseMatrix& k_g,
                                                                 const Factorization* k_e_factorization) {
    if (k_e.nrows != k_e.ncols) {
        return std::unexpected(SolverError{SolverError::DimensionMismatch{k_e.nrows, k_e.ncols, k_e.ncols}});
    }
    if (k_g.nrows != k_e.nrows || k_g.ncols != k_e.ncols) {
        return std::unexpected(SolverError{SolverError::DimensionMismatch{k_e.nrows, k_e.ncols, k_g.ncols}});
    }
    FactorHandle factor(new detail::PencilFactor{});
    if (k_e.nrows == 0) return PencilInertia(k_e, k_g, std::move(factor));
    try {
        lay_out_union(k_e, k_g, *factor);
        auto ordering = pencil_ordering(k_e, *factor, k_e_factorization);
        if (!ordering) return std::unexpected(std::move(ordering.error()));

        cholmod_common& c = factor->common;
        cholmod_l_start(&c);
        factor->started = true;
        detail::set_common_defaults(c);
        c.supernodal = CHOLMOD_SIMPLICIAL;
        c.final_ll = 0;  // LDLᵀ: an LLᵀ factorization stops at the first negative pivot
        std::vector<double> values(factor->row_indices.size(), 0.0);
        cholmod_sparse a = upper_triangle(*factor, values);
        factor->symbolic = cholmod_l_analyze_p(&a, ordering->data(), nullptr, 0, &c);
        if (factor->symbolic == nullptr) {
            return detail::backend_failure(detail::symbolic_failure_text(c.status == CHOLMOD_TOO_LARGE));
        }
    } catch (const std::bad_alloc&) {
        return detail::backend_failure(detail::symbolic_failure_text(false));
    }
    return PencilInertia(k_e, k_g, std::move(factor));
}

std::expected<std::optional<InertiaCount>, SolverError> PencilInertia::negative_pivots(double sigma) const {
    const std::size_t n = dimension();
    if (n == 0) return std::optional<InertiaCount>{InertiaCount{}};
    if (!std::isfinite(sigma)) return std::optional<InertiaCount>{};
    detail::PencilFactor& f = *factor_;
    cholmod_common& c = f.common;
    std::vector<double> values;
    std::vector<double> growth;          // Σ_k L_ik² |D_k| by row of L
    std::vector<std::size_t> row_sizes;  // entries in each row of L
    try {
        values.resize(f.row_indices.size());
        growth.assign(n, 0.0);
        row_sizes.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return detail::backend_failure("out of memory for the numeric factorization");
    }
    for (std::size_t t = 0; t < values.size(); ++t) {
        const double e = f.k_e_source[t] == no_entry ? 0.0 : k_e_->values[f.k_e_source[t]];
        const double g = f.k_g_source[t] == no_entry ? 0.0 : k_g_->values[f.k_g_source[t]];
        values[t] = e + sigma * g;
    }
    cholmod_sparse a = upper_triangle(f, values);
    cholmod_factor* l = cholmod_l_copy_factor(f.symbolic, &c);
    if (l == nullptr) return detail::backend_failure("out of memory for the numeric factorization");
    (void)cholmod_l_factorize(&a, l, &c);
    const int status = c.status;
    std::optional<InertiaCount> count;
    if (status >= CHOLMOD_OK && status != CHOLMOD_NOT_POSDEF && l->minor >= n && !l->is_super && !l->is_ll &&
        l->xtype == CHOLMOD_REAL) {
        // A simplicial LDLᵀ column holds D_j first, then the multipliers L_ij below it.
        const auto* p = static_cast<const SuiteSparse_long*>(l->p);
        const auto* column_sizes = static_cast<const SuiteSparse_long*>(l->nz);
        const auto* rows = static_cast<const SuiteSparse_long*>(l->i);
        const auto* x = static_cast<const double*>(l->x);
        const auto* perm = static_cast<const SuiteSparse_long*>(l->Perm);
        InertiaCount signs;
        bool usable = true;
        for (std::size_t j = 0; j < n && usable; ++j) {
            const double d = x[p[j]];
            usable = std::isfinite(d) && d != 0.0;
            if (d < 0.0) ++signs.negative;
            const double size = std::abs(d);
            growth[j] += size;
            ++row_sizes[j];
            for (SuiteSparse_long t = p[j] + 1; t < p[j] + column_sizes[j]; ++t) {
                const auto i = static_cast<std::size_t>(rows[t]);
                growth[i] += x[t] * x[t] * size;
                ++row_sizes[i];
            }
        }
        if (usable) {
            double largest_growth = 1.0;
            std::size_t widest_row = 1;
            for (std::size_t j = 0; j < n; ++j) {
                const auto e = static_cast<std::size_t>(perm[j]);
                const double scale =
                    std::max(f.k_e_diagonal[e], std::abs(f.k_e_diagonal[e] + sigma * f.k_g_diagonal[e]));
                const double ratio = growth[j] / scale;
                // A NaN ratio (a scale of 0 or a growth beyond the range) leaves no bound.
                largest_growth = std::isnan(ratio) ? std::numeric_limits<double>::infinity()
                                                   : std::max(largest_growth, ratio);
                widest_row = std::max(widest_row, row_sizes[j]);
            }
            const double m_u = static_cast<double>(widest_row) * unit_roundoff;
            signs.backward_error = m_u / (1.0 - m_u) * largest_growth;
            count = signs;
        }
    }
    cholmod_l_free_factor(&l, &c);
    if (status == CHOLMOD_OUT_OF_MEMORY || status == CHOLMOD_TOO_LARGE) {
        return detail::backend_failure("out of memory for the numeric factorization");
    }
    return count;
}

}  // namespace kx::fem
