// fem/solvers/sparse_factor.cpp: ordering, symbolic analysis, numeric factorization and solves through
// CHOLMOD's 64-bit interface, and the pivot and residual checks around them.
//
// CHOLMOD is configured to stay silent (standard output may carry a protocol), to keep LLᵀ (its default
// LDLᵀ "succeeds" on indefinite matrices) and to use the AMD ordering computed here, so that the operation
// count that picks the simplicial or supernodal variant is known before the analysis.
#include "fem/solvers/sparse_factor.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include <omp.h>
#include <suitesparse/amd.h>
#include <suitesparse/cholmod.h>

#include "base/huge_page_heap.hpp"
#include "base/number_text.hpp"
#include "fem/solvers/diagnosis.hpp"

// CHOLMOD's supernodal factorization opens an OpenMP parallel region for every supernode and for every
// update from one supernode to another, some 150,000 at 200,000 equations. The program runs on one
// thread, and the OpenMP runtime still starts a team of one for each region and ends it with a wake-up
// system call, which took more than half of a factorization on a virtual machine. This definition takes
// the runtime's place for the regions (the only entry CHOLMOD calls: its loops are scheduled statically
// inline from the team size and thread number, which are 1 and 0 outside a region) and runs each body
// once on the calling thread, which is what a team of one does.
extern "C" void GOMP_parallel(void (*body)(void*), void* data, unsigned threads, unsigned flags) {
    (void)threads;
    (void)flags;
    body(data);
}

namespace kx::fem {

// Our index arrays are handed to CHOLMOD and AMD as their 64-bit integers without a copy.
static_assert(sizeof(SuiteSparse_long) == sizeof(std::size_t));
static_assert(std::is_signed_v<SuiteSparse_long>);

namespace detail {

struct CholeskyFactor {
    cholmod_common common;
    cholmod_factor* factor = nullptr;
    // The solves' right-hand sides, and their result and workspaces by the number of columns solved
    // together, kept for the next solve of that width.
    struct SolveWorkspace {
        std::size_t width = 0;
        cholmod_dense* solution = nullptr;
        cholmod_dense* work_y = nullptr;
        cholmod_dense* work_e = nullptr;
    };
    std::vector<SolveWorkspace> workspaces;
    std::vector<double> right_hand_sides;
};

namespace {

void free_solve_workspace(CholeskyFactor& state) {
    for (CholeskyFactor::SolveWorkspace& w : state.workspaces) {
        for (cholmod_dense** dense : {&w.solution, &w.work_y, &w.work_e})
            if (*dense != nullptr) cholmod_l_free_dense(dense, &state.common);
    }
    state.workspaces = {};
    state.right_hand_sides = {};
}

CholeskyFactor::SolveWorkspace& solve_workspace(CholeskyFactor& state, std::size_t width) {
    for (CholeskyFactor::SolveWorkspace& w : state.workspaces)
        if (w.width == width) return w;
    return state.workspaces.emplace_back(CholeskyFactor::SolveWorkspace{width});
}

}  // namespace

struct FactorSpare {
    std::unique_ptr<CholeskyFactor, CholeskyFactorDeleter> factor;  // freed with the spare
};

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

}  // namespace detail

namespace {

using FactorHandle = std::unique_ptr<detail::CholeskyFactor, detail::CholeskyFactorDeleter>;

// Blocks from this size on (the factor's values, its supernodal workspace) are placed on 2 MiB boundaries
// and offered to the kernel for huge pages: a large factor then costs a few hundred page faults instead of
// one per 4 KiB page, a large part of its numeric factorization. Only the memory's backing changes.
constexpr std::size_t huge_block_min_bytes = std::size_t{4} << 20;

void* backend_malloc(std::size_t size) {
    return size < huge_block_min_bytes ? std::malloc(size) : base::allocate_huge_page_aligned(size);
}

// Library-wide settings, made once before the first factorization: no printing by SuiteSparse, large
// blocks through `backend_malloc`, and CHOLMOD's OpenMP loops (built to run on a fixed number of threads)
// serialized, since the program runs on one thread.
void configure_backend_once() {
    static const bool configured = [] {
        SuiteSparse_config.printf_func = nullptr;
        SuiteSparse_config.malloc_func = backend_malloc;
        omp_set_max_active_levels(0);
        return true;
    }();
    (void)configured;
}

}  // namespace

void detail::configure_sparse_backend() { configure_backend_once(); }

namespace {

FactorHandle start_backend() {
    configure_backend_once();
    FactorHandle state(new detail::CholeskyFactor{});
    cholmod_l_start(&state->common);
    cholmod_common& c = state->common;
    c.print = 0;
    c.error_handler = nullptr;
    c.final_ll = 1;
    c.nmethods = 1;
    c.method[0].ordering = CHOLMOD_GIVEN;
    c.postorder = 1;
    return state;
}

// A square symmetric matrix of order n as CHOLMOD reads it, on the caller's column pointers, row indices
// (ascending in each column) and values: the upper triangle for `stype` 1, the lower one for −1.
cholmod_sparse symmetric_view(std::size_t n, std::size_t entries, void* column_pointers, void* row_indices,
                              double* values, int stype) {
    cholmod_sparse a{};
    a.nrow = n;
    a.ncol = n;
    a.nzmax = entries;
    a.p = column_pointers;
    a.i = row_indices;
    a.x = values;
    a.stype = stype;
    a.itype = CHOLMOD_LONG;
    a.xtype = CHOLMOD_REAL;
    a.dtype = CHOLMOD_DOUBLE;
    a.sorted = 1;
    a.packed = 1;
    return a;
}

// The upper triangle of K as CHOLMOD reads it, on K's own arrays; K stores both triangles.
cholmod_sparse upper_view(const SparseMatrix& k) {
    return symmetric_view(k.nrows, k.values.size(), const_cast<std::size_t*>(k.column_pointers.data()),
                          const_cast<std::size_t*>(k.row_indices.data()), const_cast<double*>(k.values.data()), 1);
}

std::unexpected<SolverError> backend_failure(std::string message) {
    return std::unexpected(SolverError{SolverError::Backend{std::move(message)}});
}

std::string symbolic_failure_text(bool too_large) {
    return std::string("symbolic factorization: ") + (too_large ? "IndexOverflow" : "OutOfMemory");
}

struct Ordering {
    std::vector<SuiteSparse_long> permutation;
    double operations = 0.0;     // divisions plus multiply-subtract pairs of LDLᵀ
    double factor_entries = 0.0;  // entries of L, diagonal included
};

// AMD with its default controls (rows denser than max(16, 10 √n) are ordered last).
std::expected<Ordering, SolverError> amd_ordering(const SparseMatrix& k) {
    const auto n = static_cast<SuiteSparse_long>(k.nrows);
    Ordering ordering;
    try {
        ordering.permutation.resize(k.nrows);
    } catch (const std::bad_alloc&) {
        return backend_failure(symbolic_failure_text(false));
    }
    double control[AMD_CONTROL];
    double info[AMD_INFO];
    amd_l_defaults(control);
    const int status = amd_l_order(n, reinterpret_cast<const SuiteSparse_long*>(k.column_pointers.data()),
                                   reinterpret_cast<const SuiteSparse_long*>(k.row_indices.data()),
                                   ordering.permutation.data(), control, info);
    // A well-formed matrix is refused as invalid only when its sizes exceed the index range.
    if (status == AMD_OUT_OF_MEMORY) return backend_failure(symbolic_failure_text(false));
    if (status != AMD_OK && status != AMD_OK_BUT_JUMBLED) return backend_failure(symbolic_failure_text(true));
    ordering.operations = info[AMD_NDIV] + info[AMD_NMULTSUBS_LDL];
    ordering.factor_entries = info[AMD_LNZ] + static_cast<double>(k.nrows);
    return ordering;
}

bool supernodal_for(const SparseCholeskySolver& settings, const Ordering& ordering) {
    return ordering.operations / ordering.factor_entries > supernodal_threshold(settings.kernel);
}

// The symbolic analysis of K in the given ordering and variant.
std::expected<FactorHandle, SolverError> analyse_ordered(const SparseMatrix& k,
                                                         std::span<const SuiteSparse_long> permutation,
                                                         bool supernodal) {
    FactorHandle state = start_backend();
    cholmod_common& c = state->common;
    c.supernodal = supernodal ? CHOLMOD_SUPERNODAL : CHOLMOD_SIMPLICIAL;
    cholmod_sparse a = upper_view(k);
    state->factor =
        cholmod_l_analyze_p(&a, const_cast<SuiteSparse_long*>(permutation.data()), nullptr, 0, &c);
    if (state->factor == nullptr) return backend_failure(symbolic_failure_text(c.status == CHOLMOD_TOO_LARGE));
    return state;
}

// The AMD ordering, the simplicial or supernodal choice from its operation count, and the symbolic
// analysis: everything that depends on K's pattern alone. K has at least one row.
std::expected<FactorHandle, SolverError> analyse(const SparseCholeskySolver& settings, const SparseMatrix& k) {
    auto ordering = amd_ordering(k);
    if (!ordering) return std::unexpected(std::move(ordering.error()));
    return analyse_ordered(k, ordering->permutation, supernodal_for(settings, *ordering));
}

// Indices kept beside every later factorization (the kept pattern's rows, the permuted entries' sources in
// K) take 32 bits when the count allows: half the memory.
bool narrow(std::size_t count) { return count <= std::numeric_limits<std::uint32_t>::max(); }

}  // namespace

namespace detail {

// K's upper triangle as the supernodal factorization reads it: permuted into elimination order and stored
// as the lower triangle, column by column with ascending rows. CHOLMOD lays that matrix out afresh for
// every factorization; a pattern's factorizations lay it out once and then only gather K's values into it,
// entry t taking K's stored value at `sources[t]`.
struct PermutedLower {
    std::vector<SuiteSparse_long> column_pointers;
    std::vector<SuiteSparse_long> row_indices;
    std::vector<double> values;
    std::vector<std::uint32_t> narrow_sources;  // when K's stored entries fit 32 bits
    std::vector<std::size_t> wide_sources;      // otherwise

    bool empty() const { return column_pointers.empty(); }

    // Entry (r, c) of K's upper triangle, r ≤ c, goes to column min(π(r), π(c)) and row max(π(r), π(c)),
    // π(e) the elimination position of equation e; the rows of each column ascend and none repeats, as in
    // the matrix CHOLMOD's permuted transpose makes.
    std::expected<void, SolverError> lay_out(const SparseMatrix& k, const cholmod_factor& symbolic) {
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

    // The matrix with K's values, on the kept arrays.
    cholmod_sparse filled(const SparseMatrix& k) {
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
};

}  // namespace detail

namespace {

using detail::PermutedLower;

// What one pattern's factorizations share, with the pattern and the kernel it was made for: the AMD
// ordering and variant choice; for the simplicial variant the analysed symbolic factor, copied by each
// factorization; for the supernodal one the released factor of the previous factorization. The pattern
// is kept only to be compared.
struct PatternReuse final : FactorizationReuse {
    std::size_t nrows = 0;
    std::vector<std::size_t> column_pointers;
    std::vector<std::uint32_t> narrow_rows;  // when nrows fits 32 bits
    std::vector<std::size_t> wide_rows;      // otherwise
    CholeskyKernel kernel = CholeskyKernel::Auto;
    bool supernodal = false;
    std::vector<SuiteSparse_long> ordering;  // supernodal: to analyse again when no factor was given back
    PermutedLower permuted;                  // supernodal, laid out by its first factorization
    FactorHandle symbolic;                   // simplicial
    std::shared_ptr<detail::FactorSpare> spare = std::make_shared<detail::FactorSpare>();

    void keep_pattern(const SparseMatrix& k) {
        nrows = k.nrows;
        column_pointers = k.column_pointers;
        if (narrow(k.nrows)) {
            narrow_rows.assign(k.row_indices.begin(), k.row_indices.end());
        } else {
            wide_rows = k.row_indices;
        }
    }

    bool fits(const SparseMatrix& k, CholeskyKernel wanted) const {
        if (k.nrows != nrows || k.ncols != nrows || wanted != kernel || k.column_pointers != column_pointers)
            return false;
        if (!narrow(nrows)) return k.row_indices == wide_rows;
        return std::equal(k.row_indices.begin(), k.row_indices.end(), narrow_rows.begin(), narrow_rows.end(),
                          [](std::size_t a, std::uint32_t b) { return a == b; });
    }
};

}  // namespace

SparseCholeskyFactorization::SparseCholeskyFactorization(SparseMatrix k, const SparseMatrix* borrowed_k, double norm,
                                                         FactorHandle factor, double residual_tolerance)
    : k_(std::move(k)),
      borrowed_k_(borrowed_k),
      norm_(norm),
      factor_(std::move(factor)),
      residual_tolerance_(residual_tolerance) {}

bool SparseCholeskyFactorization::supernodal() const {
    return factor_ != nullptr && factor_->factor != nullptr && factor_->factor->is_super != 0;
}

std::vector<std::size_t> SparseCholeskyFactorization::permutation() const {
    std::vector<std::size_t> permutation(k().nrows);
    if (factor_ == nullptr || factor_->factor == nullptr) {
        for (std::size_t p = 0; p < permutation.size(); ++p) permutation[p] = p;
        return permutation;
    }
    const auto* perm = static_cast<const SuiteSparse_long*>(factor_->factor->Perm);
    for (std::size_t p = 0; p < permutation.size(); ++p) permutation[p] = static_cast<std::size_t>(perm[p]);
    return permutation;
}

std::vector<double> SparseCholeskyFactorization::factor_diagonal() const {
    std::vector<double> diagonal(k().nrows, 0.0);
    if (factor_ == nullptr || factor_->factor == nullptr) return diagonal;
    const cholmod_factor& l = *factor_->factor;
    const auto* x = static_cast<const double*>(l.x);
    if (l.is_super) {
        // Supernode s holds columns super[s] .. super[s+1]-1 as a dense column-major block of
        // pi[s+1] - pi[s] rows starting at px[s]; its diagonal runs down the block's top square.
        const auto* super = static_cast<const SuiteSparse_long*>(l.super);
        const auto* pi = static_cast<const SuiteSparse_long*>(l.pi);
        const auto* px = static_cast<const SuiteSparse_long*>(l.px);
        for (std::size_t s = 0; s < l.nsuper; ++s) {
            const SuiteSparse_long rows = pi[s + 1] - pi[s];
            for (SuiteSparse_long j = super[s]; j < super[s + 1]; ++j) {
                const SuiteSparse_long local = j - super[s];
                diagonal[static_cast<std::size_t>(j)] = x[px[s] + local + local * rows];
            }
        }
    } else {
        // A simplicial LLᵀ column starts with its diagonal entry.
        const auto* p = static_cast<const SuiteSparse_long*>(l.p);
        const auto* nz = static_cast<const SuiteSparse_long*>(l.nz);
        for (std::size_t j = 0; j < l.n; ++j) diagonal[j] = nz[j] > 0 ? x[p[j]] : 0.0;
    }
    return diagonal;
}

std::string SparseCholeskyFactorization::debug_text() const {
    std::string text = "SparseCholeskyFactorization { k: ";
    const SparseMatrix& matrix = k();
    text += base::format_unsigned(matrix.nrows) + "\u00d7" + base::format_unsigned(matrix.ncols) + " with " +
            base::format_unsigned(matrix.values.size()) + " stored entries";
    text += ", norm: " + base::format_exponent(norm_);
    text += ", symbolic: ";
    if (factor_ == nullptr || factor_->factor == nullptr) {
        text += "empty";
    } else if (supernodal()) {
        text += "supernodal with " + base::format_unsigned(factor_->factor->nsuper) + " supernodes";
    } else {
        text += "simplicial";
    }
    std::size_t values = 0;
    if (factor_ != nullptr && factor_->factor != nullptr) {
        values = supernodal() ? factor_->factor->xsize : factor_->factor->nzmax;
    }
    text += ", values: " + base::format_unsigned(values);
    text += ", residual_tolerance: " + base::format_exponent(residual_tolerance_) + " }";
    return text;
}

std::expected<SparseCholeskyFactorization, SolverError> SparseCholeskyFactorization::build(
    const SparseCholeskySolver& settings, const SparseMatrix& k) {
    // A 0×0 matrix has nothing to factorize and never reaches the backend.
    if (k.nrows == 0) {
        return SparseCholeskyFactorization(k, nullptr, frobenius_norm(k), nullptr, settings.residual_tolerance);
    }
    auto symbolic = analyse(settings, k);
    if (!symbolic) return std::unexpected(std::move(symbolic.error()));
    return factor_numerically(settings, k, std::move(*symbolic));
}

std::expected<SparseCholeskyFactorization, SolverError> SparseCholeskyFactorization::build_reusing(
    const SparseCholeskySolver& settings, const SparseMatrix& k, std::unique_ptr<FactorizationReuse>& reuse) {
    if (k.nrows == 0) return build(settings, k);
    auto* kept = dynamic_cast<PatternReuse*>(reuse.get());
    FactorHandle state;
    if (kept == nullptr || !kept->fits(k, settings.kernel)) {
        auto ordering = amd_ordering(k);
        if (!ordering) return std::unexpected(std::move(ordering.error()));
        const bool supernodal = supernodal_for(settings, *ordering);
        auto analysed = analyse_ordered(k, ordering->permutation, supernodal);
        if (!analysed) return std::unexpected(std::move(analysed.error()));
        auto fresh = std::make_unique<PatternReuse>();
        try {
            fresh->keep_pattern(k);
        } catch (const std::bad_alloc&) {
            return backend_failure(symbolic_failure_text(false));
        }
        fresh->kernel = settings.kernel;
        fresh->supernodal = supernodal;
        // The first supernodal factorization fills the analysed factor itself; a simplicial one, like every
        // later one, a copy.
        if (supernodal) {
            fresh->ordering = std::move(ordering->permutation);
            state = std::move(*analysed);
        } else {
            fresh->symbolic = std::move(*analysed);
        }
        reuse = std::move(fresh);
        kept = static_cast<PatternReuse*>(reuse.get());
    }

    if (!kept->supernodal) {
        state = start_backend();
        const cholmod_factor* symbolic = kept->symbolic->factor;
        state->common.supernodal = CHOLMOD_SIMPLICIAL;
        state->factor = cholmod_l_copy_factor(const_cast<cholmod_factor*>(symbolic), &state->common);
        if (state->factor == nullptr) return backend_failure(symbolic_failure_text(false));
        return factor_numerically(settings, k, std::move(state), true);
    }
    // A supernodal factorization fills the factor an earlier one of this pattern gave back; without one (it
    // is still held, or failed) the kept ordering is analysed again, which gives the same symbolic factor.
    if (!state && kept->spare->factor) state.reset(kept->spare->factor.release());
    if (!state) {
        auto analysed = analyse_ordered(k, kept->ordering, true);
        if (!analysed) return std::unexpected(std::move(analysed.error()));
        state = std::move(*analysed);
    }
    state.get_deleter().spare = kept->spare;
    if (kept->permuted.empty()) {
        if (auto laid_out = kept->permuted.lay_out(k, *state->factor); !laid_out) {
            return std::unexpected(std::move(laid_out.error()));
        }
    }
    return factor_numerically(settings, k, std::move(state), true, &kept->permuted);
}

std::expected<SparseCholeskyFactorization, SolverError> SparseCholeskyFactorization::factor_numerically(
    const SparseCholeskySolver& settings, const SparseMatrix& k, FactorHandle state, bool borrow_k,
    PermutedLower* permuted) {
    const double norm = frobenius_norm(k);
    cholmod_common& c = state->common;

    // A failure to factorize still returns true; the status and L->minor tell what happened.
    int factorized = 0;
    if (permuted == nullptr) {
        cholmod_sparse a = upper_view(k);
        factorized = cholmod_l_factorize(&a, state->factor, &c);
    } else {
        // What cholmod_l_factorize does for a supernodal factor, on the permuted matrix laid out before.
        cholmod_sparse lower = permuted->filled(k);
        double beta[2] = {0.0, 0.0};
        (void)cholmod_l_super_numeric(&lower, nullptr, beta, state->factor, &c);
        const int status = c.status;
        if (status >= CHOLMOD_OK && !c.final_asis) {
            (void)cholmod_l_change_factor(state->factor->xtype, c.final_ll, c.final_super, c.final_pack,
                                          c.final_monotonic, state->factor, &c);
        }
        c.status = std::max(c.status, status);
        factorized = c.status >= CHOLMOD_OK;
    }
    if (c.status == CHOLMOD_OUT_OF_MEMORY || c.status == CHOLMOD_TOO_LARGE || (!factorized && c.status < 0)) {
        return backend_failure("out of memory for the numeric factorization");
    }
    const auto* perm = static_cast<const SuiteSparse_long*>(state->factor->Perm);
    const auto equation_at = [&](std::size_t p) {
        return perm != nullptr && p < k.nrows ? static_cast<std::size_t>(perm[p]) : p;
    };
    if (c.status == CHOLMOD_NOT_POSDEF || state->factor->minor < k.nrows) {
        return std::unexpected(diagnose_singularity(k, cholesky_failed_detail, settings.max_eigen_diagnosis_size,
                                                    equation_at(state->factor->minor)));
    }

    SparseCholeskyFactorization factorization(borrow_k ? SparseMatrix{} : k, borrow_k ? &k : nullptr, norm,
                                              std::move(state), settings.residual_tolerance);
    const std::vector<double> diagonal = factorization.factor_diagonal();
    // K's diagonal taken once in equation order, not looked up again in elimination order.
    const std::vector<double> k_diagonal = sparse_diagonal(k, 0, k.nrows);
    for (std::size_t p = 0; p < diagonal.size(); ++p) {
        const std::size_t e = equation_at(p);
        const double pivot = diagonal[p];
        if (!std::isfinite(pivot) || pivot * pivot < settings.pivot_ratio_tolerance * k_diagonal[e]) {
            return std::unexpected(
                diagnose_singularity(k, near_zero_pivot_detail, settings.max_eigen_diagnosis_size, e));
        }
    }
    return factorization;
}

namespace {

std::optional<SolverError> refused_right_hand_side(const Eigen::VectorXd& b, std::size_t n) {
    const auto length = static_cast<std::size_t>(b.size());
    if (length != n) return SolverError{SolverError::DimensionMismatch{n, n, length}};
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(b[static_cast<Eigen::Index>(i)])) return SolverError{SolverError::NonFiniteRhs{i}};
    }
    return std::nullopt;
}

}  // namespace

std::expected<Eigen::VectorXd, SolverError> SparseCholeskyFactorization::solve(const Eigen::VectorXd& b) const {
    auto solved = solve_each(std::span<const Eigen::VectorXd>(&b, 1));
    if (!solved) return std::unexpected(std::move(solved.error()));
    return std::move(solved->front());
}

std::expected<std::vector<Eigen::VectorXd>, SolverError> SparseCholeskyFactorization::solve_each(
    std::span<const Eigen::VectorXd> bs) const {
    const std::size_t n = k().nrows;
    // The right-hand sides before the first refused one are solved together; the refusal is reported after
    // their own checks, as solving them one by one would.
    std::size_t count = 0;
    std::optional<SolverError> refused;
    for (; count < bs.size(); ++count) {
        refused = refused_right_hand_side(bs[count], n);
        if (refused) break;
    }
    const std::span<const Eigen::VectorXd> accepted = bs.first(count);

    std::vector<Eigen::VectorXd> xs;
    xs.reserve(count);
    if (n == 0 || count == 0) {
        xs.assign(accepted.begin(), accepted.end());
    } else {
        // One solve for all columns: the factor is read once for the whole block.
        detail::CholeskyFactor& state = *factor_;
        std::vector<double>& block = state.right_hand_sides;
        if (block.size() < n * count) block.resize(n * count);
        for (std::size_t c = 0; c < count; ++c)
            std::copy(accepted[c].begin(), accepted[c].end(), block.begin() + static_cast<std::ptrdiff_t>(c * n));
        cholmod_dense rhs{};
        rhs.nrow = n;
        rhs.ncol = count;
        rhs.nzmax = n * count;
        rhs.d = n;
        rhs.x = block.data();
        rhs.xtype = CHOLMOD_REAL;
        rhs.dtype = CHOLMOD_DOUBLE;
        detail::CholeskyFactor::SolveWorkspace& work = detail::solve_workspace(state, count);
        if (!cholmod_l_solve2(CHOLMOD_A, state.factor, &rhs, nullptr, &work.solution, nullptr, &work.work_y,
                              &work.work_e, &state.common)) {
            detail::free_solve_workspace(state);
            return backend_failure("out of memory for the triangular solve");
        }
        const auto* values = static_cast<const double*>(work.solution->x);
        const std::size_t stride = work.solution->d;
        for (std::size_t c = 0; c < count; ++c) {
            xs.emplace_back(Eigen::Map<const Eigen::VectorXd>(values + c * stride, static_cast<Eigen::Index>(n)));
        }
    }

    if (count > 1 && !k_own_transpose_) k_own_transpose_ = sparse_is_own_transpose(k());
    const auto products =
        count > 1 && *k_own_transpose_ ? sparse_mul_columns_by_rows(k(), xs) : sparse_mul_columns(k(), xs);
    assert(products.has_value());  // every x has the order of K
    const double infinity = std::numeric_limits<double>::infinity();
    for (std::size_t c = 0; c < count; ++c) {
        const Eigen::VectorXd& x = xs[c];
        const Eigen::VectorXd& b = accepted[c];
        for (std::size_t j = 0; j < n; ++j) {
            if (!std::isfinite(x[static_cast<Eigen::Index>(j)])) {
                return std::unexpected(SolverError{SolverError::NonFiniteSolution{j}});
            }
        }
        const double residual = ((*products)[c] - b).norm();
        const double scale = b.norm() + norm_ * x.norm();
        if (!std::isfinite(residual) || !std::isfinite(scale)) {
            return std::unexpected(SolverError{SolverError::ResidualTooLarge{infinity, residual_tolerance_}});
        }
        const double relative = scale > 0.0 ? residual / scale : residual;
        if (!std::isfinite(relative) || relative > residual_tolerance_) {
            return std::unexpected(SolverError{SolverError::ResidualTooLarge{relative, residual_tolerance_}});
        }
    }
    if (refused) return std::unexpected(std::move(*refused));
    return xs;
}

}  // namespace kx::fem
