// fem/solvers/cholmod_backend.cpp: CHOLMOD's handle set up, our matrices viewed as CHOLMOD's, the AMD ordering
// and the symbolic analysis.
#include "fem/solvers/cholmod_backend.hpp"

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

#include <omp.h>
#include <suitesparse/amd.h>

// LAPACK's Cholesky factorization, as the BLAS library that CHOLMOD calls provides it (32-bit integers).
extern "C" void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info);

namespace kx::fem::detail {

bool hold_blas_workspace() {
    // Whether the library holds its workspace: its own state, which lasts as long as the process and is set once,
    // mirrored here (the program runs on one thread). Every factorization after the first costs this test alone.
    static bool held = false;
    if (held) return true;
    // The library's two ways are tried first, in its order, and what one gives is given back at once: when both
    // fail, the library's would fail too, and is never called. Nothing runs in between, so the room seen is the
    // room the library finds.
    if (void* const mapped =
            ::mmap(nullptr, blas_workspace_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        mapped != MAP_FAILED) {
        ::munmap(mapped, blas_workspace_bytes);
    } else if (void* const allocated = std::malloc(blas_heap_workspace_bytes); allocated != nullptr) {
        std::free(allocated);
    } else {
        return false;
    }
    // The factorization of the 1 × 1 matrix [1] is the smallest call that takes the workspace.
    double a = 1.0;
    const int n = 1;
    int info = 0;
    dpotrf_("L", &n, &a, &n, &info);
    held = true;
    return true;
}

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

OneThreadOnly::OneThreadOnly() : caller_levels_(omp_get_max_active_levels()) { omp_set_max_active_levels(0); }

OneThreadOnly::~OneThreadOnly() { omp_set_max_active_levels(caller_levels_); }

CholeskyFactorHandle start_backend() {
    CholeskyFactorHandle state(new CholeskyFactor{});
    cholmod_l_start(&state->common);
    set_common_defaults(state->common);
    state->common.final_ll = 1;
    return state;
}

void set_common_defaults(cholmod_common& c) {
    c.print = 0;
    c.error_handler = nullptr;
    c.nmethods = 1;
    c.method[0].ordering = CHOLMOD_GIVEN;
    c.postorder = 1;
}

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

std::expected<CholeskyFactorHandle, SolverError> analyse_ordered(const SparseMatrix& k,
                                                                 std::span<const SuiteSparse_long> permutation,
                                                                 bool supernodal) {
    CholeskyFactorHandle state = start_backend();
    cholmod_common& c = state->common;
    c.supernodal = supernodal ? CHOLMOD_SUPERNODAL : CHOLMOD_SIMPLICIAL;
    cholmod_sparse a = upper_view(k);
    state->factor =
        cholmod_l_analyze_p(&a, const_cast<SuiteSparse_long*>(permutation.data()), nullptr, 0, &c);
    if (state->factor == nullptr) return backend_failure(symbolic_failure_text(c.status == CHOLMOD_TOO_LARGE));
    return state;
}

std::expected<CholeskyFactorHandle, SolverError> analyse(const SparseCholeskySolver& settings, const SparseMatrix& k) {
    auto ordering = amd_ordering(k);
    if (!ordering) return std::unexpected(std::move(ordering.error()));
    return analyse_ordered(k, ordering->permutation, supernodal_for(settings, *ordering));
}

}  // namespace kx::fem::detail
