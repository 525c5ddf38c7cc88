// fem/solvers/cholmod_backend.hpp: CHOLMOD's handle with a factor and the workspaces of its solves, our matrices
// as CHOLMOD reads them, the AMD ordering and the symbolic analysis. For the sparse solver's own files and the
// inertia count: with the other headers beside it, the only place that includes CHOLMOD's.
//
// Every handle is set to print nothing (standard output may carry a protocol), to keep LLᵀ (its default LDLᵀ
// "succeeds" on indefinite matrices) and to use the AMD ordering computed here, so that the operation count that
// picks the simplicial or supernodal variant is known before the analysis.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include <suitesparse/cholmod.h>

#include "fem/assembly/sparse.hpp"
#include "fem/errors.hpp"
#include "fem/solvers/cholesky_handle.hpp"
#include "fem/solvers/sparse.hpp"

namespace kx::fem::detail {

// Our index arrays are handed to CHOLMOD and AMD as their 64-bit integers without a copy.
static_assert(sizeof(SuiteSparse_long) == sizeof(std::size_t));
static_assert(std::is_signed_v<SuiteSparse_long>);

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

/// Frees the solves' workspaces and right-hand sides.
void free_solve_workspace(CholeskyFactor& state);
/// The workspace of solves of `width` columns, made empty on first use.
CholeskyFactor::SolveWorkspace& solve_workspace(CholeskyFactor& state, std::size_t width);

// CHOLMOD's supernodal loops are OpenMP loops built for a fixed team size, and the program runs on one thread.
// While this lives, the calling thread opens no active parallel region (the limit on nested active regions belongs to
// each thread), so each of their regions is a team of one; the caller's own limit comes back afterwards.
class OneThreadOnly {
public:
    OneThreadOnly();
    ~OneThreadOnly();
    OneThreadOnly(const OneThreadOnly&) = delete;
    OneThreadOnly& operator=(const OneThreadOnly&) = delete;

private:
    int caller_levels_;
};

/// A handle set up as this file's opening describes, with no factor yet.
CholeskyFactorHandle start_backend();
/// What every started handle is set to: print nothing, call no error handler, take the given ordering, postorder.
void set_common_defaults(cholmod_common& c);

/// A square symmetric matrix of order n as CHOLMOD reads it, on the caller's column pointers, row indices
/// (ascending in each column) and values: the upper triangle for `stype` 1, the lower one for −1.
cholmod_sparse symmetric_view(std::size_t n, std::size_t entries, void* column_pointers, void* row_indices,
                              double* values, int stype);
/// The upper triangle of K as CHOLMOD reads it, on K's own arrays; K stores both triangles.
cholmod_sparse upper_view(const SparseMatrix& k);

/// `SolverError::Backend` with the message.
std::unexpected<SolverError> backend_failure(std::string message);
/// "symbolic factorization: IndexOverflow" or "... OutOfMemory".
std::string symbolic_failure_text(bool too_large);

struct Ordering {
    std::vector<SuiteSparse_long> permutation;
    double operations = 0.0;     // divisions plus multiply-subtract pairs of LDLᵀ
    double factor_entries = 0.0;  // entries of L, diagonal included
};

/// AMD with its default controls (rows denser than max(16, 10 √n) are ordered last).
std::expected<Ordering, SolverError> amd_ordering(const SparseMatrix& k);
/// Whether the settings' kernel makes the factorization in this ordering supernodal.
bool supernodal_for(const SparseCholeskySolver& settings, const Ordering& ordering);
/// The symbolic analysis of K in the given ordering and variant.
std::expected<CholeskyFactorHandle, SolverError> analyse_ordered(const SparseMatrix& k,
                                                                 std::span<const SuiteSparse_long> permutation,
                                                                 bool supernodal);
/// The AMD ordering, the simplicial or supernodal choice from its operation count, and the symbolic
/// analysis: everything that depends on K's pattern alone. K has at least one row.
std::expected<CholeskyFactorHandle, SolverError> analyse(const SparseCholeskySolver& settings, const SparseMatrix& k);

// The workspace that OpenBLAS (0.3.21, as Debian 12 ships it for x86-64) takes on its first call that needs one: a
// Cholesky factorization, a matrix product, a triangular solve, as the supernodal kernel calls them; the simplicial
// kernel calls none. It maps the workspace, or when the mapping fails takes it, a page larger, from the C library's
// heap (which a one-shot analysis grows at start, see base/huge_page_heap.hpp), and keeps it for the rest of the
// process. When both fail it tries again, for ever, at full speed: under a limit of the address space or of the
// data segment (`ulimit -v`, `ulimit -d`) or strict overcommit, the factorization would never end.
// tests/fem/solvers/blas_workspace_test.cpp fails when the installed library maps another size.
inline constexpr std::size_t blas_workspace_bytes = std::size_t{32} << 22;  // 128 MiB
inline constexpr std::size_t blas_heap_workspace_bytes = blas_workspace_bytes + 4096;

/// Has the BLAS library that the supernodal kernel calls map its workspace, unless it holds it already; false,
/// with nothing mapped, when there is no room for it: the supernodal factorization must then not start.
bool hold_blas_workspace();

/// Indices kept beside every later factorization (the kept pattern's rows, the permuted entries' sources in
/// K) take 32 bits when the count allows: half the memory.
inline bool narrow(std::size_t count) { return count <= std::numeric_limits<std::uint32_t>::max(); }

}  // namespace kx::fem::detail
