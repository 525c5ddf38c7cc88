// fem/buckling/eigen.cpp: block Krylov iteration with Rayleigh–Ritz steps, and the dense method. The passes over
// the basis columns are in fem/buckling/basis_sweeps.cpp, the room of the basis in fem/buckling/basis_columns.cpp,
// and when the iteration may stop in fem/buckling/mode_proof.cpp.
#include "fem/buckling/eigen.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <span>
#include <string>

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>

#include "fem/buckling/basis_sweeps.hpp"
#include "fem/buckling/rounding.hpp"

namespace kx::fem {

namespace {

// A candidate whose K_e-norm falls below this share of its norm before orthogonalization lies in the basis.
constexpr double dependence_ratio = 1e-10;
// Ritz values at or below this share of the largest magnitude are not modes.
constexpr double positive_theta_ratio = 1e-10;
// Successive converged Rayleigh–Ritz steps with an unchanged pair count after which the search for missing
// modes asks the count of load factors whether it may end.
constexpr int stable_cycles = 8;
constexpr std::uint64_t xorshift_multiplier = 0x2545F4914F6CDD1D;
constexpr double smallest_normal = std::numeric_limits<double>::min();  // 2.2250738585072014e-308

constexpr std::string_view lost_independence = "the Krylov basis lost its linear independence";

FemError numerical(SolverError error) { return FemError{FemError::Numerical{std::move(error), std::nullopt}}; }

FemError backend(std::string message) { return numerical(SolverError{SolverError::Backend{std::move(message)}}); }

// Key of the IEEE total order: −NaN < −∞ < … < −0 < +0 < … < +∞ < +NaN.
std::int64_t total_order_key(double value) {
    const auto bits = std::bit_cast<std::int64_t>(value);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// Stable sort of indices by θ descending in the total order; equal θ keep their order.
void sort_by_theta_descending(std::vector<std::size_t>& indices, const Eigen::VectorXd& theta) {
    std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
        return total_order_key(theta[static_cast<Eigen::Index>(a)]) > total_order_key(theta[static_cast<Eigen::Index>(b)]);
    });
}

// Cholesky factor of a dense symmetric matrix, or nothing when a pivot is not greater than 0 (NaN included).
std::optional<Eigen::MatrixXd> cholesky_factor(const Eigen::MatrixXd& a) {
    const Eigen::LLT<Eigen::MatrixXd> llt(a);
    if (llt.info() != Eigen::Success) return std::nullopt;
    Eigen::MatrixXd l = llt.matrixL();
    for (Eigen::Index i = 0; i < l.rows(); ++i) {
        if (!(l(i, i) > 0.0)) return std::nullopt;
    }
    return l;
}

bool has_zero_diagonal(const Eigen::MatrixXd& l) {
    for (Eigen::Index i = 0; i < l.rows(); ++i) {
        if (l(i, i) == 0.0) return true;
    }
    return false;
}

// L⁻¹ B, or nothing on a zero diagonal.
std::optional<Eigen::MatrixXd> lower_solve(const Eigen::MatrixXd& l, const Eigen::MatrixXd& b) {
    if (has_zero_diagonal(l)) return std::nullopt;
    return l.triangularView<Eigen::Lower>().solve(b);
}

// L⁻ᵀ B, or nothing on a zero diagonal.
std::optional<Eigen::MatrixXd> upper_solve(const Eigen::MatrixXd& l, const Eigen::MatrixXd& b) {
    if (has_zero_diagonal(l)) return std::nullopt;
    return l.transpose().triangularView<Eigen::Upper>().solve(b);
}

// S = L⁻¹ A L⁻ᵀ, symmetrized.
std::optional<Eigen::MatrixXd> reduced_matrix(const Eigen::MatrixXd& l, const Eigen::MatrixXd& a) {
    const auto x = lower_solve(l, a);
    if (!x) return std::nullopt;
    const Eigen::MatrixXd xt = x->transpose();
    const auto y = lower_solve(l, xt);
    if (!y) return std::nullopt;
    return Eigen::MatrixXd(0.5 * (*y + y->transpose()));
}

double largest_magnitude(const Eigen::VectorXd& values) {
    double largest = 0.0;
    for (Eigen::Index i = 0; i < values.size(); ++i) largest = std::max(largest, std::abs(values[i]));
    return largest;
}

std::vector<double> to_list(const Eigen::VectorXd& values) { return {values.data(), values.data() + values.size()}; }

// Entry (r, c) of a symmetric matrix stored as upper-triangle columns.
Eigen::MatrixXd from_columns(const std::vector<std::vector<double>>& columns) {
    const auto j = static_cast<Eigen::Index>(columns.size());
    Eigen::MatrixXd full(j, j);
    for (Eigen::Index r = 0; r < j; ++r) {
        for (Eigen::Index c = 0; c < j; ++c) {
            full(r, c) = columns[static_cast<std::size_t>(std::max(r, c))][static_cast<std::size_t>(std::min(r, c))];
        }
    }
    return full;
}

// A sparse matrix and the way its products are formed: by rows when it is its own transpose (the same bits
// as by columns, fewer passes over memory), otherwise by columns.
struct SparseOperator {
    explicit SparseOperator(const SparseMatrix& m) : matrix(m), by_rows(sparse_is_own_transpose(m)) {}

    std::expected<std::vector<Eigen::VectorXd>, FemError> times(std::span<const Eigen::VectorXd> xs) const {
        return by_rows ? sparse_mul_columns_by_rows(matrix, xs) : sparse_mul_columns(matrix, xs);
    }
    std::expected<Eigen::VectorXd, FemError> times(const Eigen::VectorXd& x) const {
        auto ys = times(std::span(&x, 1));
        if (!ys) return std::unexpected(std::move(ys.error()));
        return std::move(ys->front());
    }

    const SparseMatrix& matrix;
    bool by_rows;
};

using ConstColumns = std::vector<const double*>;
using Columns = std::vector<double*>;

ConstColumns columns_of(const BasisColumns& list, std::size_t first, std::size_t last) {
    ConstColumns columns;
    columns.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) columns.push_back(list.column(i));
    return columns;
}

ConstColumns columns_of(const BasisColumns& list) { return columns_of(list, 0, list.size()); }

ConstColumns columns_of(const std::vector<Eigen::VectorXd>& vectors) {
    ConstColumns columns;
    columns.reserve(vectors.size());
    for (const Eigen::VectorXd& v : vectors) columns.push_back(v.data());
    return columns;
}

Columns columns_of(std::vector<Eigen::VectorXd>& vectors) {
    Columns columns;
    columns.reserve(vectors.size());
    for (Eigen::VectorXd& v : vectors) columns.push_back(v.data());
    return columns;
}

// Room for the candidates that sweep the basis together (a third of a common 32 MiB last-level cache).
constexpr std::size_t shared_sweep_bytes = std::size_t{10} << 20;

// Modified Gram–Schmidt in the K_e inner product of each vector against the basis columns in `order`, one
// after the other: γ = (K_e q_i) · v of the current v, then v ← v − γ q_i before the next column. The vectors
// share each sweep over a basis column and are otherwise independent: each ends as it would alone. The update
// by one column and the product with the next are one pass over the rows.
void orthogonalize_in_order(const KrylovBasis& basis, std::span<const std::size_t> order, std::span<double* const> v,
                            std::size_t n) {
    if (order.empty() || v.empty()) return;
    std::vector<double> gamma(v.size(), 0.0), next(v.size(), 0.0);
    detail::gram_schmidt_step(nullptr, nullptr, basis.k_vectors.column(order[0]), gamma.data(), v.data(), v.size(), n);
    for (std::size_t t = 0; t < order.size(); ++t) {
        const double* k_next = t + 1 < order.size() ? basis.k_vectors.column(order[t + 1]) : nullptr;
        std::fill(next.begin(), next.end(), 0.0);
        detail::gram_schmidt_step(basis.vectors.column(order[t]), gamma.data(), k_next, next.data(), v.data(), v.size(),
                                  n);
        gamma.swap(next);
    }
}

std::expected<std::vector<Eigen::VectorXd>, FemError> expand_block(KrylovBasis& basis, const SparseOperator& e,
                                                                   const SparseOperator& g,
                                                                   std::vector<Eigen::VectorXd> candidates,
                                                                   std::size_t capacity,
                                                                   std::vector<std::size_t>& added) {
    const SparseMatrix& k_e = e.matrix;
    const std::size_t old = basis.vectors.size();
    if (old >= capacity) return std::vector<Eigen::VectorXd>{};
    std::vector<Eigen::VectorXd> live;
    std::vector<double> rho0;
    {
        // ρ₀ of every candidate as `energy_norm`, from one pass over K_e. A candidate K_e cannot multiply has
        // norm 0 there, so it is left out here as well.
        std::erase_if(candidates, [&](const Eigen::VectorXd& c) {
            return k_e.nrows != k_e.ncols || static_cast<std::size_t>(c.size()) != k_e.ncols;
        });
        auto images = e.times(candidates);
        if (!images) return std::unexpected(std::move(images.error()));
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            const double s = candidates[c].dot((*images)[c]);
            const double rho = s > 0.0 ? std::sqrt(s) : 0.0;
            if (!(rho > 0.0) || std::isinf(rho)) continue;
            live.push_back(std::move(candidates[c]));
            rho0.push_back(rho);
        }
    }
    if (live.empty()) return std::vector<Eigen::VectorXd>{};
    const auto n = static_cast<std::size_t>(live.front().size());

    // Modified Gram–Schmidt, two full passes per candidate over the basis as it stands when the candidate's turn
    // comes (the block's earlier additions included). The first pass starts with the vectors held before the
    // block, which the candidates sweep together, a group at a time: every step rewrites each vector of the
    // group, and a group that stays in the last-level cache between steps costs less than reading the basis
    // columns once more for the next group.
    std::vector<std::size_t> order(old);
    std::iota(order.begin(), order.end(), std::size_t{0});
    {
        const Columns candidates = columns_of(live);
        const std::size_t most = std::max<std::size_t>(1, shared_sweep_bytes / (n * sizeof(double)));
        const std::size_t groups = (candidates.size() + most - 1) / most;
        const std::size_t size = (candidates.size() + groups - 1) / groups;
        for (std::size_t first = 0; first < candidates.size(); first += size) {
            orthogonalize_in_order(basis, order,
                                   std::span(candidates).subspan(first, std::min(size, candidates.size() - first)), n);
        }
    }

    std::vector<Eigen::VectorXd> accepted;
    for (std::size_t c = 0; c < live.size() && basis.vectors.size() < capacity; ++c) {
        Eigen::VectorXd& v = live[c];
        const std::size_t j = basis.vectors.size();
        // The rest of the first pass (this block's additions), then the second pass over the whole basis.
        order.clear();
        for (std::size_t i = old; i < j; ++i) order.push_back(i);
        for (std::size_t i = 0; i < j; ++i) order.push_back(i);
        double* const target = v.data();
        orthogonalize_in_order(basis, order, std::span(&target, 1), n);
        // ρ₁ as `energy_norm` (v fits K_e here).
        const auto w = e.times(v);
        if (!w) return std::unexpected(std::move(w.error()));
        const double s = v.dot(*w);
        const double rho1 = s > 0.0 ? std::sqrt(s) : 0.0;
        if (std::isnan(rho1) || rho1 <= dependence_ratio * rho0[c]) continue;
        v /= rho1;
        // K_e of the normalized vector itself: (K_e v) / ρ₁ would round differently.
        const auto kv = e.times(v);
        if (!kv) return std::unexpected(std::move(kv.error()));
        basis.vectors.push_back(v);
        basis.k_vectors.push_back(*kv);
        accepted.push_back(std::move(v));
        added.push_back(j);
    }
    if (accepted.empty()) return std::vector<Eigen::VectorXd>{};

    // H v = −(K_g v) of the added vectors, from one pass over K_g. They are not kept: the projection takes
    // q_i·(H v) alone, and the Ritz vectors and the next block form their own images.
    auto images = g.times(accepted);
    if (!images) return std::unexpected(std::move(images.error()));
    accepted = {};
    for (Eigen::VectorXd& gv : *images) gv = -gv;

    // Projection columns of the added vectors, from one sweep over each list of the basis.
    const std::size_t total = basis.vectors.size();
    const ConstColumns q = columns_of(basis.vectors);
    const ConstColumns fresh = columns_of(basis.vectors, old, total);
    ConstColumns targets = columns_of(std::as_const(*images));
    const ConstColumns fresh_k = columns_of(basis.k_vectors, old, total);
    targets.insert(targets.end(), fresh_k.begin(), fresh_k.end());
    const auto a = static_cast<Eigen::Index>(total - old);
    const Eigen::MatrixXd q_images = detail::cross_products(q, targets, n);  // q_i·(H v) | q_i·(K_e v)
    const Eigen::MatrixXd kq_fresh = detail::cross_products(columns_of(basis.k_vectors), fresh, n);  // (K_e q_i)·v
    for (Eigen::Index t = 0; t < a; ++t) {
        const auto j = static_cast<Eigen::Index>(old) + t;
        std::vector<double> h_column(static_cast<std::size_t>(j) + 1), k_column(static_cast<std::size_t>(j) + 1);
        for (Eigen::Index i = 0; i < j; ++i) {
            h_column[static_cast<std::size_t>(i)] = q_images(i, t);
            k_column[static_cast<std::size_t>(i)] = 0.5 * (kq_fresh(i, t) + q_images(i, a + t));
        }
        h_column[static_cast<std::size_t>(j)] = q_images(j, t);
        k_column[static_cast<std::size_t>(j)] = q_images(j, a + t);
        basis.h_projection.push_back(std::move(h_column));
        basis.k_projection.push_back(std::move(k_column));
    }
    return std::move(*images);
}

std::expected<std::vector<ThetaMode>, FemError> dense_buckling_modes(const SparseMatrix& k_e, const SparseMatrix& k_g,
                                                                     std::size_t k) {
    const FemError not_positive_definite{FemError::Singular{{}, unreleased_not_positive_definite_detail, false}};
    const auto l = cholesky_factor(sparse_to_dense(k_e));
    if (!l) return std::unexpected(not_positive_definite);
    const auto s = reduced_matrix(*l, -sparse_to_dense(k_g));
    if (!s) return std::unexpected(not_positive_definite);
    if (!s->allFinite()) return std::unexpected(numerical(SolverError{SolverError::NonFiniteSolution{0}}));

    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(*s, Eigen::ComputeEigenvectors);
    if (eigen.info() != Eigen::Success) {
        return std::unexpected(numerical(SolverError{SolverError::NonFiniteSolution{0}}));
    }
    const Eigen::VectorXd& theta = eigen.eigenvalues();
    std::vector<std::size_t> keep = positive_ritz_indices(to_list(theta), largest_magnitude(theta));
    sort_by_theta_descending(keep, theta);
    if (keep.size() > k) keep.resize(k);

    std::vector<ThetaMode> modes;
    for (const std::size_t i : keep) {
        const auto x = upper_solve(*l, eigen.eigenvectors().col(static_cast<Eigen::Index>(i)));
        if (!x) return std::unexpected(not_positive_definite);
        modes.emplace_back(theta[static_cast<Eigen::Index>(i)], x->col(0));
    }
    return modes;
}

// The first k pairs as (θ, x).
std::vector<ThetaMode> modes_of(std::vector<RitzPair> pairs, std::size_t k) {
    if (pairs.size() > k) pairs.resize(k);
    std::vector<ThetaMode> modes;
    modes.reserve(pairs.size());
    for (RitzPair& pair : pairs) modes.emplace_back(pair.theta, std::move(pair.vector));
    return modes;
}

// The Rayleigh–Ritz step; the frontier's images H q_i, which the next expansion solves with, go to the
// factorization together with the step's own right-hand sides. Their solutions are held in `frontier_solutions`
// when that joint solve succeeded; otherwise (no pair, or a failure) they are left for the expansion to solve
// on its own, so that a failure of theirs is reported only where the expansion would meet it.
struct RitzStepAhead {
    RitzStep step;
    std::optional<std::vector<Eigen::VectorXd>> frontier_solutions;
};

std::expected<RitzStepAhead, FemError> ritz_step_ahead(const KrylovBasis& basis, const SparseOperator& k_e,
                                                       const SparseOperator& k_g, const Factorization& factorization,
                                                       std::size_t k, std::size_t gaps_moved,
                                                       std::span<const Eigen::VectorXd> frontier_images) {
    RitzStepAhead ahead;
    RitzStep& step = ahead.step;
    if (basis.vectors.empty()) {
        step.enough = k == 0;
        return ahead;
    }
    const FemError lost = backend(std::string(lost_independence));
    const auto l = cholesky_factor(from_columns(basis.k_projection));
    if (!l) return std::unexpected(lost);
    const auto s = reduced_matrix(*l, from_columns(basis.h_projection));
    if (!s) return std::unexpected(lost);

    // Eigen deflates at machine precision (2⁻⁵²) and bounds its sweeps itself; eigenvalues come ascending.
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(*s, Eigen::ComputeEigenvectors);
    if (eigen.info() != Eigen::Success) {
        return std::unexpected(numerical(SolverError{SolverError::NonFiniteSolution{0}}));
    }
    const Eigen::VectorXd& theta = eigen.eigenvalues();
    const auto z = upper_solve(*l, eigen.eigenvectors());
    if (!z) return std::unexpected(lost);

    step.largest_magnitude = largest_magnitude(theta);
    std::vector<std::size_t> candidates = positive_ritz_indices(to_list(theta), step.largest_magnitude);
    sort_by_theta_descending(candidates, theta);

    step.enough = candidates.size() >= k;
    step.thetas.reserve(candidates.size());
    for (const std::size_t c : candidates) step.thetas.push_back(theta[static_cast<Eigen::Index>(c)]);
    // The first k pairs, and those beyond that the proof takes in with them: a cluster, and the pairs below
    // the gap the proof has moved on to.
    const std::size_t count = pairs_to_prove(step.thetas, k, gaps_moved);
    if (count == 0) return ahead;
    const std::size_t n = basis.vectors.rows();
    const std::size_t j = basis.vectors.size();
    // x = Σ z_r q_r of every returned pair from one sweep over the basis; K_e x and H x from one pass over each
    // matrix. Products of x itself round far less than the same combinations of the basis vectors' images, whose
    // rounding in H x − θ K_e x would otherwise set a floor to the residual estimate on a fine mesh.
    Eigen::MatrixXd selected(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(count));
    for (std::size_t c = 0; c < count; ++c) {
        selected.col(static_cast<Eigen::Index>(c)) = z->col(static_cast<Eigen::Index>(candidates[c]));
    }
    std::vector<Eigen::VectorXd> x(count, Eigen::VectorXd::Zero(static_cast<Eigen::Index>(n)));
    detail::add_combinations(columns_of(basis.vectors), selected, columns_of(x), n);
    auto kx = k_e.times(x);
    if (!kx) return std::unexpected(std::move(kx.error()));
    auto hx = k_g.times(x);
    if (!hx) return std::unexpected(std::move(hx.error()));
    for (Eigen::VectorXd& gx : *hx) gx = -gx;

    for (std::size_t c = 0; c < count; ++c) {
        const double xkx = x[c].dot((*kx)[c]);
        const double scale = std::sqrt(xkx > smallest_normal ? xkx : smallest_normal);
        x[c] /= scale;
        (*kx)[c] /= scale;
        (*hx)[c] /= scale;
    }
    // w = K_e⁻¹ H x of every pair, solved together with the frontier's images when there are any; should that
    // joint solve fail, the pairs' own solve decides.
    std::optional<std::vector<Eigen::VectorXd>> w;
    if (!frontier_images.empty()) {
        std::vector<Eigen::VectorXd> rhs = *hx;
        rhs.insert(rhs.end(), frontier_images.begin(), frontier_images.end());
        if (auto joint = factorization.solve_each(rhs)) {
            ahead.frontier_solutions.emplace(std::make_move_iterator(joint->begin() + static_cast<std::ptrdiff_t>(count)),
                                             std::make_move_iterator(joint->end()));
            joint->resize(count);
            w = std::move(*joint);
        }
    }
    if (!w) {
        auto own = factorization.solve_each(*hx);
        if (!own) return std::unexpected(numerical(std::move(own.error())));
        w = std::move(*own);
    }
    for (std::size_t c = 0; c < count; ++c) {
        const double t = theta[static_cast<Eigen::Index>(candidates[c])];
        // r = w − θ x and g = H x − θ K_e x, dotted without forming either.
        const double rg = ((*w)[c] - t * x[c]).dot((*hx)[c] - t * (*kx)[c]);
        const double estimate = rg > 0.0 ? std::sqrt(rg) / std::abs(t) : 0.0;
        step.pairs.push_back(RitzPair{std::move(x[c]), t, estimate});
    }
    return ahead;
}

// A numerical failure of the iteration (a basis that lost its independence, no convergence within its room, counts
// of load factors that contradict converged pairs) is what rounding gives on a mesh too fine: where it may have
// moved a load factor of the pairs the iteration last held by more than the limit, that is the cause.
FemError rounding_cause(const SparseMatrix& k_e, const SparseMatrix& k_g, std::span<const RitzPair> held,
                        FemError error) {
    if (!std::holds_alternative<FemError::Numerical>(error.kind)) return error;
    if (auto rounding = rounding_failure(k_e, k_g, held)) return std::move(*rounding);
    return error;
}

FemError basis_limit(std::size_t vectors) {
    return numerical(SolverError{SolverError::BasisLimit{vectors}});
}

}  // namespace

double energy_norm(const SparseMatrix& m, const Eigen::VectorXd& v) {
    const auto w = sparse_mul_vec(m, v);
    if (!w || static_cast<std::size_t>(w->size()) != static_cast<std::size_t>(v.size())) return 0.0;
    const double s = v.dot(*w);
    return s > 0.0 ? std::sqrt(s) : 0.0;
}

Eigen::VectorXd random_start_vector(std::uint64_t& state, std::size_t n) {
    Eigen::VectorXd v(static_cast<Eigen::Index>(n));
    for (Eigen::Index i = 0; i < v.size(); ++i) {
        std::uint64_t x = state;
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        state = x;
        v[i] = std::ldexp(static_cast<double>((x * xorshift_multiplier) >> 11), -52) - 1.0;
    }
    return v;
}

std::expected<bool, FemError> krylov_expand(KrylovBasis& basis, const SparseMatrix& k_e, const SparseMatrix& k_g,
                                            Eigen::VectorXd candidate) {
    std::vector<Eigen::VectorXd> block;
    block.push_back(std::move(candidate));
    std::vector<std::size_t> added;
    auto expanded = krylov_expand_block(basis, k_e, k_g, std::move(block), std::numeric_limits<std::size_t>::max(), added);
    if (!expanded) return std::unexpected(std::move(expanded.error()));
    return !added.empty();
}

std::expected<std::vector<Eigen::VectorXd>, FemError> krylov_expand_block(KrylovBasis& basis, const SparseMatrix& k_e,
                                                                          const SparseMatrix& k_g,
                                                                          std::vector<Eigen::VectorXd> candidates,
                                                                          std::size_t capacity,
                                                                          std::vector<std::size_t>& added) {
    return expand_block(basis, SparseOperator(k_e), SparseOperator(k_g), std::move(candidates), capacity, added);
}

std::vector<std::size_t> positive_ritz_indices(const std::vector<double>& thetas, double largest_magnitude) {
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < thetas.size(); ++i) {
        if (thetas[i] > positive_theta_ratio * largest_magnitude) indices.push_back(i);
    }
    return indices;
}

std::expected<RitzStep, FemError> buckling_eigenpairs(const KrylovBasis& basis, const SparseMatrix& k_e,
                                                      const SparseMatrix& k_g, const Factorization& factorization,
                                                      std::size_t k) {
    auto ahead = ritz_step_ahead(basis, SparseOperator(k_e), SparseOperator(k_g), factorization, k, 0, {});
    if (!ahead) return std::unexpected(std::move(ahead.error()));
    if (ahead->step.pairs.size() > k) ahead->step.pairs.resize(k);
    return std::move(ahead->step);
}

namespace {

// Dense j × j matrices a Rayleigh–Ritz step holds at its peak, the reduction S = L⁻¹ T_H L⁻ᵀ: the stored
// triangles of T_H and T_K (one matrix together), the Cholesky factor L, T_H, the two triangular solves' results,
// the transpose between them and S; and one more for the eigensolver's work and the Ritz coefficients after.
constexpr std::size_t dense_matrices_per_step = 8;

// Vectors of n values a step holds besides the basis: for each of the k pairs x, K_e x, H x, the residual
// solves' right-hand sides and results, and the pair of the step before (held in case this one fails); for each
// vector of a block the frontier's image, the candidate, its image and its solve.
std::size_t working_vectors(std::size_t n, std::size_t k) {
    const std::size_t block = std::min(n, std::max<std::size_t>(k, 3));
    return 6 * k + 4 * block;
}

// The whole problem has been found when nothing is asked, or nothing can be in compression.
bool nothing_to_find(const SparseMatrix& k_e, const SparseMatrix& k_g, std::size_t k) {
    if (k == 0 || k_e.nrows == 0 || k_g.ncols == 0) return true;
    double squares = 0.0;
    for (const double v : k_g.values) squares += v * v;
    return squares == 0.0;
}

std::expected<std::vector<ThetaMode>, FemError> iterate(const SparseMatrix& k_e, const SparseMatrix& k_g,
                                                        const Factorization& factorization, std::size_t k,
                                                        LoadFactorCounter& counter, std::size_t budget_bytes) {
    const std::size_t n = k_e.nrows;
    const std::size_t block = std::min(n, std::max<std::size_t>(k, 3));
    const std::size_t minimum_basis = std::min(10 * block, n);
    // The basis keeps two vectors of n values per direction, q and K_e q, in room reserved once for all of them;
    // the budget holds them with the dense matrices and the working vectors of a step at that size.
    const std::size_t capacity = krylov_capacity(n, k, budget_bytes);
    if (capacity == 0) return std::unexpected(basis_limit(0));
    std::uint64_t state = krylov_seed;
    const SparseOperator e(k_e), g(k_g);
    KrylovBasis basis;
    basis.vectors.reserve(n, capacity);
    basis.k_vectors.reserve(n, capacity);
    ModeProof proof(k, counter);
    Convergence convergence;

    // Adds the candidates, in order, while there is room; the indices of added vectors go to `added`, their
    // images H q to the result.
    const auto offer = [&](std::vector<Eigen::VectorXd> candidates, std::vector<std::size_t>& added) {
        return expand_block(basis, e, g, std::move(candidates), capacity, added);
    };
    // The solves of one expansion or restart go to the factorization together, in order.
    const auto solve_each = [&](const std::vector<Eigen::VectorXd>& bs)
        -> std::expected<std::vector<Eigen::VectorXd>, FemError> {
        auto ws = factorization.solve_each(bs);
        if (!ws) return std::unexpected(numerical(std::move(ws.error())));
        return std::move(*ws);
    };

    // H q of the frontier, the vectors added last, whose solves give the next block.
    std::vector<Eigen::VectorXd> frontier;
    {
        std::vector<Eigen::VectorXd> start;
        for (std::size_t i = 0; i < block; ++i) start.push_back(random_start_vector(state, n));
        std::vector<std::size_t> added;
        auto images = offer(std::move(start), added);
        if (!images) return std::unexpected(std::move(images.error()));
        frontier = std::move(*images);
    }

    // The first k pairs of the last Rayleigh–Ritz step, which a numerical failure after it is judged by.
    std::vector<RitzPair> held;
    const auto failed = [&](FemError error) {
        return std::unexpected(rounding_cause(k_e, k_g, held, std::move(error)));
    };

    std::size_t previous_count = 0;
    int stable = 0;
    while (true) {
        auto ahead = ritz_step_ahead(basis, e, g, factorization, k, proof.gaps_moved(), frontier);
        if (!ahead) return failed(std::move(ahead.error()));
        RitzStep& step = ahead->step;
        const std::size_t found = std::min(step.pairs.size(), k);
        const std::vector<bool> flags = convergence.converged(step, k);
        const bool converged = std::all_of(flags.begin(), flags.begin() + static_cast<std::ptrdiff_t>(found),
                                           [](bool flag) { return flag; });
        stable = converged && found == previous_count ? stable + 1 : 0;
        const std::size_t size = basis.vectors.size();
        // A basis of the whole space gives every value exactly.
        if (size >= n) return modes_of(std::move(step.pairs), k);
        // Where the growing basis would have been taken as complete, and where it can grow no further, the
        // modes are returned once proven.
        const bool full = size >= capacity;
        std::expected<bool, FemError> proven = false;
        if ((step.enough && converged) || (!step.enough && size >= minimum_basis && stable >= stable_cycles) ||
            (full && converged)) {
            proven = proof.holds(step, flags);
            if (proven && *proven) return modes_of(std::move(step.pairs), k);
        }
        if (step.pairs.size() > k) step.pairs.resize(k);
        held = std::move(step.pairs);
        if (!proven) return failed(std::move(proven.error()));
        if (full) return failed(basis_limit(capacity));

        std::vector<std::size_t> added;
        {
            std::vector<Eigen::VectorXd> candidates;
            if (ahead->frontier_solutions) {
                candidates = std::move(*ahead->frontier_solutions);
            } else {
                auto solved = solve_each(frontier);
                if (!solved) return failed(std::move(solved.error()));
                candidates = std::move(*solved);
            }
            auto images = offer(std::move(candidates), added);
            if (!images) return failed(std::move(images.error()));
            frontier = std::move(*images);
        }
        if (added.empty()) {
            std::vector<Eigen::VectorXd> draws;
            for (std::size_t i = 0; i < block; ++i) draws.push_back(random_start_vector(state, n));
            auto products = g.times(draws);
            if (!products) return failed(std::move(products.error()));
            draws = {};
            for (Eigen::VectorXd& product : *products) product = -product;
            auto restart = solve_each(*products);
            if (!restart) return failed(std::move(restart.error()));
            products->clear();
            auto images = offer(std::move(*restart), added);
            if (!images) return failed(std::move(images.error()));
            frontier = std::move(*images);
            // The operator gives no new direction even from fresh starts: the subspace holds every direction
            // it can reach, and its values are all there are.
            if (added.empty()) {
                auto last = buckling_eigenpairs(basis, k_e, k_g, factorization, k);
                if (!last) return failed(std::move(last.error()));
                return modes_of(std::move(last->pairs), k);
            }
        }
        previous_count = found;
    }
}

// The modes, unless rounding may have moved one of their load factors by more than its limit and they are to be
// refused for that here.
std::expected<std::vector<ThetaMode>, FemError> not_decided_by_rounding(
    const SparseMatrix& k_e, const SparseMatrix& k_g, RoundingCheck check,
    std::expected<std::vector<ThetaMode>, FemError> modes) {
    if (!modes || check == RoundingCheck::leave_to_caller) return modes;
    if (auto rounding = rounding_failure(k_e, k_g, *modes)) return std::unexpected(std::move(*rounding));
    return modes;
}

}  // namespace

std::size_t krylov_memory_bytes(std::size_t n, std::size_t j, std::size_t k) {
    // In floating point: the sum saturates instead of wrapping for sizes no machine holds.
    const double vectors = static_cast<double>(2 * j + working_vectors(n, k)) * static_cast<double>(n);
    const double dense = static_cast<double>(dense_matrices_per_step) * static_cast<double>(j) * static_cast<double>(j);
    const double bytes = (vectors + dense) * sizeof(double);
    return bytes >= static_cast<double>(std::numeric_limits<std::size_t>::max())
               ? std::numeric_limits<std::size_t>::max()
               : static_cast<std::size_t>(bytes);
}

std::size_t krylov_capacity(std::size_t n, std::size_t k, std::size_t budget_bytes) {
    if (n == 0 || krylov_memory_bytes(n, 1, k) > budget_bytes) return 0;
    // The largest j in [1, n] whose memory fits; the memory grows with j.
    std::size_t fits = 1, too_many = n + 1;
    while (too_many - fits > 1) {
        const std::size_t middle = fits + (too_many - fits) / 2;
        (krylov_memory_bytes(n, middle, k) <= budget_bytes ? fits : too_many) = middle;
    }
    return fits;
}

std::expected<std::vector<ThetaMode>, FemError> iterative_buckling_modes(const SparseMatrix& k_e,
                                                                         const SparseMatrix& k_g,
                                                                         const Factorization& factorization,
                                                                         std::size_t k, LoadFactorCounter& counter,
                                                                         std::size_t memory_budget_bytes,
                                                                         RoundingCheck check) {
    if (nothing_to_find(k_e, k_g, k)) return std::vector<ThetaMode>{};
    try {
        return not_decided_by_rounding(k_e, k_g, check,
                                       iterate(k_e, k_g, factorization, k, counter, memory_budget_bytes));
    } catch (const std::bad_alloc&) {
        return std::unexpected(backend("out of memory for the buckling eigensolver"));
    }
}

std::expected<std::vector<ThetaMode>, FemError> solve_buckling_modes(const SparseMatrix& k_e, const SparseMatrix& k_g,
                                                                     const Factorization& factorization, std::size_t k,
                                                                     bool iterative, std::size_t memory_budget_bytes,
                                                                     RoundingCheck check) {
    if (nothing_to_find(k_e, k_g, k)) return std::vector<ThetaMode>{};
    if (iterative) {
        PencilCounter counter(k_e, k_g, factorization);
        return iterative_buckling_modes(k_e, k_g, factorization, k, counter, memory_budget_bytes, check);
    }
    try {
        return not_decided_by_rounding(k_e, k_g, check, dense_buckling_modes(k_e, k_g, k));
    } catch (const std::bad_alloc&) {
        return std::unexpected(backend("out of memory for the buckling eigensolver"));
    }
}

}  // namespace kx::fem
