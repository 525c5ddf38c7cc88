// fem/solvers/sparse_factor.cpp: the numeric factorization, fresh or on what an earlier one of the same pattern
// left, its pivot test and diagnosis, the factor read back, and the solves with their residual checks.
#include "fem/solvers/sparse_factor.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "base/number_text.hpp"
#include "fem/solvers/cholmod_backend.hpp"
#include "fem/solvers/diagnosis.hpp"
#include "fem/solvers/factor_reuse.hpp"
#include "fem/solvers/permuted_lower.hpp"

namespace kx::fem {

// Takes K by value; when `borrowed_k` is non-null, `k()` reads the caller's matrix and the
// moved-in `k` is only the empty placeholder that `factor_numerically` passes. The handle's
// deleter decides whether the factor is freed or handed to a spare.
SparseCholeskyFactorization::SparseCholeskyFactorization(SparseMatrix k, const SparseMatrix* borrowed_k, double norm,
                                                         FactorHandle factor, double residual_tolerance)
    : k_(std::move(k)),
      borrowed_k_(borrowed_k),
      norm_(norm),
      factor_(std::move(factor)),
      residual_tolerance_(residual_tolerance) {}

// False with no handle, as for the 0×0 factorization built without the backend, and for a
// simplicial factor.
bool SparseCholeskyFactorization::supernodal() const {
    return factor_ != nullptr && factor_->factor != nullptr && factor_->factor->is_super != 0;
}

// Without a factor the identity is returned. For the 0×0 factorization, the only one `build` makes
// without the backend, it is empty.
std::vector<std::size_t> SparseCholeskyFactorization::permutation() const {
    std::vector<std::size_t> permutation(k().nrows);
    if (factor_ == nullptr || factor_->factor == nullptr) {
        for (std::size_t p = 0; p < permutation.size(); ++p) permutation[p] = p;
        return permutation;
    }
    // Perm is read as SuiteSparse_long because the long-integer interface (cholmod_l_*) made the
    // factor. Entry p is the equation eliminated at position p.
    const auto* perm = static_cast<const SuiteSparse_long*>(factor_->factor->Perm);
    for (std::size_t p = 0; p < permutation.size(); ++p) permutation[p] = static_cast<std::size_t>(perm[p]);
    return permutation;
}

// Zeros come back when there is no factor.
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
            // Example: a supernode with super[s] = 4, super[s+1] = 6 and 5 rows puts column 5 at
            // local 1, so its pivot is x[px[s] + 1 + 1·5], the second entry of the block's second
            // column.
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
        // A column with no stored entries gives 0.0 instead of reading the next column's first
        // value.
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
        // Stored values are counted as xsize, the entries of all dense blocks, for a supernodal
        // factor, and as nzmax for a simplicial one.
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
        // K is copied, the factor handle is null and the pivot test is skipped, so `solve_each`
        // answers with the empty right-hand sides themselves.
        return SparseCholeskyFactorization(k, nullptr, frobenius_norm(k), nullptr, settings.residual_tolerance);
    }
    // An analysis failure is passed on unchanged and no factorization is made.
    auto symbolic = detail::analyse(settings, k);
    if (!symbolic) return std::unexpected(std::move(symbolic.error()));
    // `borrow_k` stays false here, so the factorization owns a copy of K and the caller's K may
    // change or go away.
    return factor_numerically(settings, k, std::move(*symbolic));
}

std::expected<SparseCholeskyFactorization, SolverError> SparseCholeskyFactorization::build_reusing(
    const SparseCholeskySolver& settings, const SparseMatrix& k, std::unique_ptr<FactorizationReuse>& reuse) {
    // The 0×0 case neither reads nor replaces `reuse`, and its result copies K rather than
    // referring to it.
    if (k.nrows == 0) return build(settings, k);
    // Null when `reuse` is empty or holds another kind of reuse; either way it is replaced below
    // once the new analysis succeeds.
    auto* kept = dynamic_cast<detail::PatternReuse*>(reuse.get());
    FactorHandle state;
    if (kept == nullptr || !kept->fits(k, settings.kernel)) {
        auto ordering = detail::amd_ordering(k);
        if (!ordering) return std::unexpected(std::move(ordering.error()));
        const bool supernodal = detail::supernodal_for(settings, *ordering);
        auto analysed = detail::analyse_ordered(k, ordering->permutation, supernodal);
        if (!analysed) return std::unexpected(std::move(analysed.error()));
        auto fresh = std::make_unique<detail::PatternReuse>();
        try {
            // Any failure up to the assignment to `reuse` returns early and leaves what `reuse`
            // held untouched, because `fresh` is only stored after every step has succeeded.
            fresh->keep_pattern(k);
        } catch (const std::bad_alloc&) {
            return detail::backend_failure(detail::symbolic_failure_text(false));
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
        // The static_cast cannot fail: a PatternReuse was stored on the line before.
        kept = static_cast<detail::PatternReuse*>(reuse.get());
    }

    if (!kept->supernodal) {
        // Each simplicial factorization works on its own copy, so the kept symbolic factor stays
        // unfactorized for the next call with this pattern.
        state = detail::start_backend();
        const cholmod_factor* symbolic = kept->symbolic->factor;
        state->common.supernodal = CHOLMOD_SIMPLICIAL;
        state->factor = cholmod_l_copy_factor(const_cast<cholmod_factor*>(symbolic), &state->common);
        if (state->factor == nullptr) return detail::backend_failure(detail::symbolic_failure_text(false));
        return factor_numerically(settings, k, std::move(state), true);
    }
    // A supernodal factorization fills the factor an earlier one of this pattern gave back; without one (it
    // is still held, or failed) the kept ordering is analysed again, which gives the same symbolic factor.
    if (!state && kept->spare->factor) state.reset(kept->spare->factor.release());
    if (!state) {
        auto analysed = detail::analyse_ordered(k, kept->ordering, true);
        if (!analysed) return std::unexpected(std::move(analysed.error()));
        state = std::move(*analysed);
    }
    // With the spare set on the deleter, releasing this factorization hands its factor back to
    // this pattern's spare.
    state.get_deleter().spare = kept->spare;
    // The permuted lower triangle is laid out once per pattern, on the first supernodal
    // factorization after the pattern was kept. Later calls only refill its values.
    if (kept->permuted.empty()) {
        if (auto laid_out = kept->permuted.lay_out(k, *state->factor); !laid_out) {
            return std::unexpected(std::move(laid_out.error()));
        }
    }
    return factor_numerically(settings, k, std::move(state), true, &kept->permuted);
}

std::expected<SparseCholeskyFactorization, SolverError> SparseCholeskyFactorization::factor_numerically(
    const SparseCholeskySolver& settings, const SparseMatrix& k, FactorHandle state, bool borrow_k,
    detail::PermutedLower* permuted) {
    // Before the supernodal kernel's first call of the BLAS library, which would wait for ever for a workspace it
    // cannot map: memory the factorization cannot have, as when CHOLMOD's own allocations fail.
    if (state->factor->is_super && !detail::hold_blas_workspace())
        return detail::backend_failure("out of memory for the numeric factorization");
    const double norm = frobenius_norm(k);
    cholmod_common& c = state->common;

    // A failure to factorize still returns true; the status and L->minor tell what happened.
    int factorized = 0;
    // The OneThreadOnly guard is declared in the if's init-statement, so it lives through both
    // branches and both factorization paths run under it.
    if (const detail::OneThreadOnly one_thread; permuted == nullptr) {
        cholmod_sparse a = detail::upper_view(k);
        factorized = cholmod_l_factorize(&a, state->factor, &c);
    } else {
        // What cholmod_l_factorize does for a supernodal factor, on the permuted matrix laid out before.
        cholmod_sparse lower = permuted->filled(k);
        // A zero beta adds no shift to the diagonal, so K itself is factorized.
        double beta[2] = {0.0, 0.0};
        (void)cholmod_l_super_numeric(&lower, nullptr, beta, state->factor, &c);
        // The numeric step's status is saved because `cholmod_l_change_factor` writes c.status
        // again. The max then keeps a warning such as CHOLMOD_NOT_POSDEF that the conversion would
        // otherwise clear.
        const int status = c.status;
        // The conversion to the final form runs only when the numeric step reported no error and
        // the settings do not ask to keep the factor as it is.
        if (status >= CHOLMOD_OK && !c.final_asis) {
            (void)cholmod_l_change_factor(state->factor->xtype, c.final_ll, c.final_super, c.final_pack,
                                          c.final_monotonic, state->factor, &c);
        }
        c.status = std::max(c.status, status);
        // CHOLMOD_OK and the positive warnings count as factorized; the negative statuses count as
        // failures.
        factorized = c.status >= CHOLMOD_OK;
    }
    // Running out of memory, a too-large problem, and any other error that left no factorization
    // are all reported as out of memory.
    if (c.status == CHOLMOD_OUT_OF_MEMORY || c.status == CHOLMOD_TOO_LARGE || (!factorized && c.status < 0)) {
        return detail::backend_failure("out of memory for the numeric factorization");
    }
    const auto* perm = static_cast<const SuiteSparse_long*>(state->factor->Perm);
    // Maps an elimination position to its equation. A position at or past n, such as minor = n
    // after success, maps to itself.
    const auto equation_at = [&](std::size_t p) {
        return perm != nullptr && p < k.nrows ? static_cast<std::size_t>(perm[p]) : p;
    };
    // minor is the position where the factorization stopped. Example: minor 3 with perm[3] = 7
    // names equation 7 to the diagnosis.
    if (c.status == CHOLMOD_NOT_POSDEF || state->factor->minor < k.nrows) {
        return std::unexpected(diagnose_singularity(k, cholesky_failed_detail, settings.max_eigen_diagnosis_size,
                                                    equation_at(state->factor->minor)));
    }

    // With `borrow_k`, an empty matrix stands in and the factorization points at the caller's K,
    // which must then outlive it unchanged.
    SparseCholeskyFactorization factorization(borrow_k ? SparseMatrix{} : k, borrow_k ? &k : nullptr, norm,
                                              std::move(state), settings.residual_tolerance);
    const std::vector<double> diagonal = factorization.factor_diagonal();
    // K's diagonal taken once in equation order, not looked up again in elimination order.
    const std::vector<double> k_diagonal = sparse_diagonal(k, 0, k.nrows);
    for (std::size_t p = 0; p < diagonal.size(); ++p) {
        const std::size_t e = equation_at(p);
        const double pivot = diagonal[p];
        // The squared pivot is compared with the tolerance times K's own diagonal entry. Example:
        // tolerance 1e-12 and K_ee = 1e6 give a threshold of 1e-6, so L_pp = 1e-4 (squared 1e-8)
        // is refused, and NaN or infinity always is.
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
    // Length is checked before finiteness. A non-finite entry is reported at its first index.
    if (length != n) return SolverError{SolverError::DimensionMismatch{n, n, length}};
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(b[static_cast<Eigen::Index>(i)])) return SolverError{SolverError::NonFiniteRhs{i}};
    }
    return std::nullopt;
}

}  // namespace

std::expected<Eigen::VectorXd, SolverError> SparseCholeskyFactorization::solve(const Eigen::VectorXd& b) const {
    // On success `solve_each` returns exactly one solution for the one accepted right-hand side,
    // so front() exists.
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
    // Only this prefix is solved and checked; nothing after the first refused right-hand side is
    // looked at.
    const std::span<const Eigen::VectorXd> accepted = bs.first(count);

    std::vector<Eigen::VectorXd> xs;
    xs.reserve(count);
    if (n == 0 || count == 0) {
        // For n = 0 each accepted right-hand side has length 0 and is its own solution.
        xs.assign(accepted.begin(), accepted.end());
    } else {
        // One solve for all columns: the factor is read once for the whole block.
        detail::CholeskyFactor& state = *factor_;
        std::vector<double>& block = state.right_hand_sides;
        // The block only grows and is kept in the factor across solves, so later solves of no
        // greater width reuse it; only its first n·count entries are written and read.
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
        // CHOLMOD_A solves K x = b with the factor's permutation applied inside the backend.
        if (!cholmod_l_solve2(CHOLMOD_A, state.factor, &rhs, nullptr, &work.solution, nullptr, &work.work_y,
                              &work.work_e, &state.common)) {
            // The workspace is freed on failure so that the next solve allocates it anew.
            detail::free_solve_workspace(state);
            return detail::backend_failure("out of memory for the triangular solve");
        }
        const auto* values = static_cast<const double*>(work.solution->x);
        // Columns of the solution are d apart, which is why the copy below steps by the stride
        // rather than by n.
        const std::size_t stride = work.solution->d;
        for (std::size_t c = 0; c < count; ++c) {
            // Each column is copied out of the backend's solution, which the next solve of this
            // width overwrites.
            xs.emplace_back(Eigen::Map<const Eigen::VectorXd>(values + c * stride, static_cast<Eigen::Index>(n)));
        }
    }

    // The transpose test runs once, at the first multi-column solve, and its result is cached for
    // later ones.
    if (count > 1 && !k_own_transpose_) k_own_transpose_ = sparse_is_own_transpose(k());
    const auto products =
        count > 1 && *k_own_transpose_ ? sparse_mul_columns_by_rows(k(), xs) : sparse_mul_columns(k(), xs);
    assert(products.has_value());  // every x has the order of K
    const double infinity = std::numeric_limits<double>::infinity();
    // Results are checked in input order and the first failure is returned, so an earlier refusal
    // is reported only after all accepted solutions pass.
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
        // Example: ‖b‖ = 2, ‖K‖_F = 10 and ‖x‖ = 0.5 give a scale of 7, so a residual of 7e-12 is
        // a relative 1e-12. A zero scale falls back to the absolute residual.
        const double relative = scale > 0.0 ? residual / scale : residual;
        if (!std::isfinite(relative) || relative > residual_tolerance_) {
            return std::unexpected(SolverError{SolverError::ResidualTooLarge{relative, residual_tolerance_}});
        }
    }
    if (refused) return std::unexpected(std::move(*refused));
    return xs;
}

std::expected<SparseCholeskyFactorization, SolverError> sparse_cholesky_factorize(const SparseCholeskySolver& settings,
                                                                                  const SparseMatrix& k) {
    // `build` assumes these checks have passed.
    if (auto checked = check_sparse_cholesky_input(settings, k); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return SparseCholeskyFactorization::build(settings, k);
}

std::expected<std::unique_ptr<Factorization>, SolverError> SparseCholeskySolver::factorize(
    const SparseMatrix& k) const {
    auto factorization = sparse_cholesky_factorize(*this, k);
    if (!factorization) return std::unexpected(std::move(factorization.error()));
    return std::make_unique<SparseCholeskyFactorization>(std::move(*factorization));
}

std::expected<std::unique_ptr<Factorization>, SolverError> SparseCholeskySolver::factorize_reusing(
    const SparseMatrix& k, std::unique_ptr<FactorizationReuse>& reuse) const {
    // Input is checked before `build_reusing` is called, so a refused K leaves `reuse` as it was.
    if (auto checked = check_sparse_cholesky_input(*this, k); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    auto factorization = SparseCholeskyFactorization::build_reusing(*this, k, reuse);
    if (!factorization) return std::unexpected(std::move(factorization.error()));
    return std::make_unique<SparseCholeskyFactorization>(std::move(*factorization));
}

}  // namespace kx::fem
