// fem/buckling/eigen.cpp: block Krylov iteration with Rayleigh–Ritz steps, and the dense method.
#include "fem/buckling/eigen.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <type_traits>

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>

#include "fem/solvers/inertia.hpp"

namespace kx::fem {

namespace {

// A candidate whose K_e-norm falls below this share of its norm before orthogonalization lies in the basis.
constexpr double dependence_ratio = 1e-10;
// Ritz values at or below this share of the largest magnitude are not modes.
constexpr double positive_theta_ratio = 1e-10;
// A pair with a relative residual estimate at or below this has converged.
constexpr double convergence_tolerance = 1e-10;
// Where the estimates have settled on their rounding floor, at or below this (see `Convergence`).
constexpr double settled_tolerance = 1e-8;
constexpr int settle_steps = 4;
// Successive converged Rayleigh–Ritz steps with an unchanged pair count after which the search for missing
// modes asks the count of load factors whether it may end.
constexpr int stable_cycles = 8;
// The shift that proves k modes lies this share above the k-th load factor: far beyond the error of a converged
// one (about its residual, 1e-10), and far enough from it for the factorization to give the signs reliably.
constexpr double count_margin = 1e-6;
// Fewer than k modes are final when no other load factor lies below max(1000, 10⁴ / M), M the largest |θ|.
constexpr double load_factor_limit = 1e3;
constexpr double magnitude_limit_ratio = 1e4;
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

std::expected<std::vector<Eigen::VectorXd>, FemError> expand_block(KrylovBasis& basis, const SparseOperator& k_e,
                                                                   const SparseOperator& k_g,
                                                                   std::vector<Eigen::VectorXd> candidates,
                                                                   std::size_t capacity,
                                                                   std::vector<std::size_t>& added);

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

// Four values in one vector register (two where AVX is off); lane by lane, so the rounding is the same.
using Lanes = double __attribute__((vector_size(32)));
constexpr std::size_t lane_count = 4;

// Through a reference: a vector value crossing a call would change the ABI with the instruction set.
[[gnu::always_inline]] inline void load_lanes(Lanes& lanes, const double* values) {
    std::memcpy(&lanes, values, sizeof lanes);
}

// Room for the candidates that sweep the basis together (a third of a common 32 MiB last-level cache).
constexpr std::size_t shared_sweep_bytes = std::size_t{10} << 20;

// Values ahead of a sweep that are asked from memory (2 KiB); a request past the end of a column is harmless.
constexpr std::size_t prefetch_distance = 256;

// AVX-512 machines hold two sets of four lanes in one register. The wide sweeps put two columns side by side
// (or eight rows of one), so one instruction does the work of two four-lane ones; every entry still takes the
// same operations in the same order as in the four-lane sweeps, so the results are the same bits.
using WideLanes = double __attribute__((vector_size(64)));

bool has_wide_lanes() {
    static const bool wide = __builtin_cpu_supports("x86-64-v4") != 0;
    return wide;
}

[[gnu::always_inline]] inline void side_by_side(WideLanes& both, const Lanes& low, const Lanes& high) {
    both = __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

// The cross-product sweep in blocks of 4 columns of a by `block_b` of b, `pair` columns of b (1 or 2) sharing
// a register of running sums: a and b are each loaded once per four rows. A block at the edge repeats its
// last column instead of branching; the repeated sums are not stored.
template <std::size_t block_b, std::size_t pair>
[[gnu::always_inline]] inline void cross_product_blocks(const double* const* a, std::size_t a_count,
                                                        const double* const* b, std::size_t b_count, std::size_t n,
                                                        double* g) {
    using Sums = std::conditional_t<pair == 1, Lanes, WideLanes>;
    constexpr std::size_t block_a = 4;
    for (std::size_t start = 0; start < n; start += detail::sweep_rows) {
        const std::size_t length = std::min(detail::sweep_rows, n - start);
        const std::size_t whole = length - length % lane_count;
        for (std::size_t r = 0; r < a_count; r += block_a) {
            const std::size_t rows_here = std::min(block_a, a_count - r);
            const double* ar[block_a];
            for (std::size_t t = 0; t < block_a; ++t) ar[t] = a[r + std::min(t, rows_here - 1)] + start;
            for (std::size_t c = 0; c < b_count; c += block_b) {
                const std::size_t columns_here = std::min(block_b, b_count - c);
                const double* bc[block_b];
                for (std::size_t u = 0; u < block_b; ++u) bc[u] = b[c + std::min(u, columns_here - 1)] + start;
                Sums sums[block_a][block_b / pair] = {};
                for (std::size_t i = 0; i < whole; i += lane_count) {
                    // The block's columns of a come from memory with the first columns of b; asked for ahead.
                    if (c == 0) {
                        for (std::size_t t = 0; t < block_a; ++t) __builtin_prefetch(ar[t] + i + prefetch_distance);
                    }
                    Sums bs[block_b / pair];
                    for (std::size_t p = 0; p < block_b / pair; ++p) {
                        if constexpr (pair == 1) {
                            load_lanes(bs[p], bc[p] + i);
                        } else {
                            Lanes low, high;
                            load_lanes(low, bc[2 * p] + i);
                            load_lanes(high, bc[2 * p + 1] + i);
                            side_by_side(bs[p], low, high);
                        }
                    }
                    for (std::size_t t = 0; t < block_a; ++t) {
                        Lanes at;
                        load_lanes(at, ar[t] + i);
                        Sums as;
                        if constexpr (pair == 1) {
                            as = at;
                        } else {
                            side_by_side(as, at, at);
                        }
                        for (std::size_t p = 0; p < block_b / pair; ++p) sums[t][p] += as * bs[p];
                    }
                }
                for (std::size_t t = 0; t < rows_here; ++t) {
                    for (std::size_t u = 0; u < columns_here; ++u) {
                        const Sums& s = sums[t][u / pair];
                        const std::size_t h = lane_count * (u % pair);
                        double sum = (s[h] + s[h + 1]) + (s[h + 2] + s[h + 3]);
                        for (std::size_t i = whole; i < length; ++i) sum += ar[t][i] * bc[u][i];
                        g[(r + t) + (c + u) * a_count] += sum;
                    }
                }
            }
        }
    }
}

// Blocks of 4 columns of a by 2 of b: 8 running sums.
[[gnu::target_clones("avx2", "default")]]
void cross_product_sweep(const double* const* a, std::size_t a_count, const double* const* b, std::size_t b_count,
                         std::size_t n, double* g) {
    cross_product_blocks<2, 1>(a, a_count, b, b_count, n, g);
}

// Blocks of 4 columns of a by 4 of b, the columns of b in pairs: 8 registers of running sums.
[[gnu::target("arch=x86-64-v4")]]
void cross_product_sweep_wide(const double* const* a, std::size_t a_count, const double* const* b, std::size_t b_count,
                              std::size_t n, double* g) {
    cross_product_blocks<4, 2>(a, a_count, b, b_count, n, g);
}

// Four columns of a per pass over each target chunk, so that each target entry is loaded and stored once per
// four terms; the terms still go in one at a time, in ascending r.
[[gnu::target_clones("avx2", "default")]]
void combination_sweep(const double* const* a, std::size_t a_count, const double* g, double* const* y,
                       std::size_t y_count, std::size_t n) {
    // Each entry takes its terms in ascending r whatever the chunk; one or two targets stay in the cache over
    // longer chunks, which the basis columns are then read in.
    const std::size_t chunk = y_count <= 2 ? 8 * detail::sweep_rows : detail::sweep_rows;
    for (std::size_t start = 0; start < n; start += chunk) {
        const std::size_t length = std::min(chunk, n - start);
        std::size_t r = 0;
        for (; r + 4 <= a_count; r += 4) {
            const double* a0 = a[r] + start;
            const double* a1 = a[r + 1] + start;
            const double* a2 = a[r + 2] + start;
            const double* a3 = a[r + 3] + start;
            for (std::size_t c = 0; c < y_count; ++c) {
                double* yc = y[c] + start;
                const double* gc = g + c * a_count + r;
                const double g0 = gc[0], g1 = gc[1], g2 = gc[2], g3 = gc[3];
                for (std::size_t i = 0; i < length; ++i) yc[i] = yc[i] + g0 * a0[i] + g1 * a1[i] + g2 * a2[i] + g3 * a3[i];
            }
        }
        for (; r < a_count; ++r) {
            const double* ar = a[r] + start;
            for (std::size_t c = 0; c < y_count; ++c) {
                double* yc = y[c] + start;
                const double gr = g[c * a_count + r];
                for (std::size_t i = 0; i < length; ++i) yc[i] = yc[i] + gr * ar[i];
            }
        }
    }
}

// `combination_sweep` on AVX-512 machines: eight rows per register, and the targets innermost, so that four
// columns of a are loaded once for all targets. Rows go in short chunks that keep the targets' rows and the
// four columns in the first-level cache; the next four columns are asked for while these are added. Every
// entry still takes its terms one at a time in ascending r.
constexpr std::size_t wide_combination_rows = 256;

template <std::size_t here>
[[gnu::target("arch=x86-64-v4"), gnu::always_inline]] inline void add_wide_group(
    const double* const* a, std::size_t r, const double* g, std::size_t a_count, double* const* y, std::size_t y_count,
    std::size_t start, std::size_t length) {
    const std::size_t whole = length - length % 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        WideLanes at[here];
        for (std::size_t t = 0; t < here; ++t) std::memcpy(&at[t], a[r + t] + start + i, sizeof(WideLanes));
        for (std::size_t c = 0; c < y_count; ++c) {
            const double* gc = g + c * a_count + r;
            double* yc = y[c] + start + i;
            WideLanes sum;
            std::memcpy(&sum, yc, sizeof sum);
            for (std::size_t t = 0; t < here; ++t) sum = sum + gc[t] * at[t];
            std::memcpy(yc, &sum, sizeof sum);
        }
    }
    for (std::size_t i = whole; i < length; ++i) {
        for (std::size_t c = 0; c < y_count; ++c) {
            const double* gc = g + c * a_count + r;
            double& yc = y[c][start + i];
            for (std::size_t t = 0; t < here; ++t) yc = yc + gc[t] * a[r + t][start + i];
        }
    }
}

[[gnu::target("arch=x86-64-v4")]]
void combination_sweep_wide(const double* const* a, std::size_t a_count, const double* g, double* const* y,
                            std::size_t y_count, std::size_t n) {
    for (std::size_t start = 0; start < n; start += wide_combination_rows) {
        const std::size_t length = std::min(wide_combination_rows, n - start);
        for (std::size_t r = 0; r < a_count; r += 4) {
            for (std::size_t t = r + 4; t < std::min(r + 8, a_count); ++t) {
                for (std::size_t i = 0; i < length; i += 8) __builtin_prefetch(a[t] + start + i);
            }
            switch (std::min<std::size_t>(4, a_count - r)) {
                case 1: add_wide_group<1>(a, r, g, a_count, y, y_count, start, length); break;
                case 2: add_wide_group<2>(a, r, g, a_count, y, y_count, start, length); break;
                case 3: add_wide_group<3>(a, r, g, a_count, y, y_count, start, length); break;
                default: add_wide_group<4>(a, r, g, a_count, y, y_count, start, length); break;
            }
        }
    }
}

// One row chunk of a modified Gram–Schmidt step for `width` vectors (1, or 2 side by side in one register):
// v_c ← v_c − γ_c q (when `update`), then dot_c += k · v_c of the updated v_c (when `dot`).
template <bool update, bool dot, std::size_t width>
[[gnu::always_inline]] inline void gram_schmidt_chunk(const double* qs, const double* gamma, const double* ks,
                                                      double* dots, double* const* vs, std::size_t length,
                                                      bool first) {
    using Values = std::conditional_t<width == 1, Lanes, WideLanes>;
    const auto load = [](Values& values, const double* const* columns, std::size_t i) {
        if constexpr (width == 1) {
            load_lanes(values, columns[0] + i);
        } else {
            Lanes low, high;
            load_lanes(low, columns[0] + i);
            load_lanes(high, columns[1] + i);
            side_by_side(values, low, high);
        }
    };
    // Four values of one column, in every set of lanes.
    const auto spread = [](Values& values, const double* column, std::size_t i) {
        if constexpr (width == 1) {
            load_lanes(values, column + i);
        } else {
            Lanes four;
            load_lanes(four, column + i);
            side_by_side(values, four, four);
        }
    };
    Values gl;
    for (std::size_t h = 0; h < width * lane_count; ++h) gl[h] = update ? gamma[h / lane_count] : 0.0;
    Values sums = {};
    const std::size_t whole = length - length % lane_count;
    for (std::size_t i = 0; i < whole; i += lane_count) {
        // The basis columns come from memory once per step; the first vectors ask for them ahead.
        if (first) {
            if constexpr (update) __builtin_prefetch(qs + i + prefetch_distance);
            if constexpr (dot) __builtin_prefetch(ks + i + prefetch_distance);
        }
        if constexpr (width == 1) __builtin_prefetch(vs[0] + i + prefetch_distance, 1);
        Values x;
        load(x, vs, i);
        if constexpr (update) {
            Values a;
            spread(a, qs, i);
            x = x - gl * a;
            if constexpr (width == 1) {
                std::memcpy(vs[0] + i, &x, sizeof x);
            } else {
                const Lanes low = __builtin_shufflevector(x, x, 0, 1, 2, 3);
                const Lanes high = __builtin_shufflevector(x, x, 4, 5, 6, 7);
                std::memcpy(vs[0] + i, &low, sizeof low);
                std::memcpy(vs[1] + i, &high, sizeof high);
            }
        }
        if constexpr (dot) {
            Values b;
            spread(b, ks, i);
            sums += b * x;
        }
    }
    for (std::size_t w = 0; w < width; ++w) {
        const std::size_t h = w * lane_count;
        double sum = (sums[h] + sums[h + 1]) + (sums[h + 2] + sums[h + 3]);
        double* vc = vs[w];
        for (std::size_t i = whole; i < length; ++i) {
            if constexpr (update) vc[i] = vc[i] - gamma[w] * qs[i];
            if constexpr (dot) sum += ks[i] * vc[i];
        }
        if constexpr (dot) dots[w] += sum;
    }
}

// One step of modified Gram–Schmidt for several vectors at once, in one pass over the rows: v_c ← v_c − γ_c q
// (when q is given), then dot_c = k · v_c of the updated v_c (when k is given). Each vector goes through
// exactly the operations it would go through alone; the dot products are summed in the order of
// `detail::cross_products`, the update is one subtraction of one product per entry. With `pair` 2 the vectors
// go two by two in one register.
template <bool update, bool dot, std::size_t pair>
[[gnu::always_inline]] inline void gram_schmidt_rows(const double* q, const double* gamma, const double* k, double* dots,
                                                     double* const* v, std::size_t count, std::size_t n) {
    for (std::size_t start = 0; start < n; start += detail::sweep_rows) {
        const std::size_t length = std::min(detail::sweep_rows, n - start);
        const double* qs = update ? q + start : nullptr;
        const double* ks = dot ? k + start : nullptr;
        std::size_t c = 0;
        if constexpr (pair == 2) {
            for (; c + 2 <= count; c += 2) {
                double* const vs[2] = {v[c] + start, v[c + 1] + start};
                gram_schmidt_chunk<update, dot, 2>(qs, update ? gamma + c : nullptr, ks, dots + c, vs, length, c == 0);
            }
        }
        for (; c < count; ++c) {
            double* const vs[1] = {v[c] + start};
            gram_schmidt_chunk<update, dot, 1>(qs, update ? gamma + c : nullptr, ks, dots + c, vs, length, c == 0);
        }
    }
}

template <std::size_t pair>
[[gnu::always_inline]] inline void gram_schmidt_pass(const double* q, const double* gamma, const double* k,
                                                     double* dots, double* const* v, std::size_t count,
                                                     std::size_t n) {
    if (q != nullptr && k != nullptr) {
        gram_schmidt_rows<true, true, pair>(q, gamma, k, dots, v, count, n);
    } else if (q != nullptr) {
        gram_schmidt_rows<true, false, pair>(q, gamma, k, dots, v, count, n);
    } else if (k != nullptr) {
        gram_schmidt_rows<false, true, pair>(q, gamma, k, dots, v, count, n);
    }
}

[[gnu::target_clones("avx2", "default")]]
void gram_schmidt_step_narrow(const double* q, const double* gamma, const double* k, double* dots, double* const* v,
                              std::size_t count, std::size_t n) {
    gram_schmidt_pass<1>(q, gamma, k, dots, v, count, n);
}

[[gnu::target("arch=x86-64-v4")]]
void gram_schmidt_step_wide(const double* q, const double* gamma, const double* k, double* dots, double* const* v,
                            std::size_t count, std::size_t n) {
    gram_schmidt_pass<2>(q, gamma, k, dots, v, count, n);
}

// A single vector is bound by reading the basis columns, which the four-lane sweep does as well as any.
void gram_schmidt_step(const double* q, const double* gamma, const double* k, double* dots, double* const* v,
                       std::size_t count, std::size_t n) {
    if (count >= 2 && has_wide_lanes()) {
        gram_schmidt_step_wide(q, gamma, k, dots, v, count, n);
    } else {
        gram_schmidt_step_narrow(q, gamma, k, dots, v, count, n);
    }
}

// Modified Gram–Schmidt in the K_e inner product of each vector against the basis columns in `order`, one
// after the other: γ = (K_e q_i) · v of the current v, then v ← v − γ q_i before the next column. The vectors
// share each sweep over a basis column and are otherwise independent: each ends as it would alone. The update
// by one column and the product with the next are one pass over the rows.
void orthogonalize_in_order(const KrylovBasis& basis, std::span<const std::size_t> order, std::span<double* const> v,
                            std::size_t n) {
    if (order.empty() || v.empty()) return;
    std::vector<double> gamma(v.size(), 0.0), next(v.size(), 0.0);
    gram_schmidt_step(nullptr, nullptr, basis.k_vectors.column(order[0]), gamma.data(), v.data(), v.size(), n);
    for (std::size_t t = 0; t < order.size(); ++t) {
        const double* k_next = t + 1 < order.size() ? basis.k_vectors.column(order[t + 1]) : nullptr;
        std::fill(next.begin(), next.end(), 0.0);
        gram_schmidt_step(basis.vectors.column(order[t]), gamma.data(), k_next, next.data(), v.data(), v.size(), n);
        gamma.swap(next);
    }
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

// Whether the first `count` pairs have converged to `tolerance` (a NaN estimate has not).
bool all_converged(const std::vector<RitzPair>& pairs, std::size_t count, double tolerance) {
    return std::all_of(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(std::min(count, pairs.size())),
                       [&](const RitzPair& p) { return p.residual_estimate <= tolerance; });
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
                                                       std::size_t k,
                                                       std::span<const Eigen::VectorXd> frontier_images);

// Whether the modes of a converged Rayleigh–Ritz step are final, decided by Sylvester's law of inertia: the
// number of load factors in (0, σ) is the number of negative pivots of an LDLᵀ factorization of K_e + σ K_g.
//  - k modes found: σ lies just above the k-th load factor (`count_margin`); the count must equal the number
//    of converged pairs below σ (k, or more where further load factors lie within the margin), so no lower
//    mode was skipped.
//  - fewer found: σ = max(1000, 10⁴ / M) with M the largest |θ| of the step, first set, or just above the
//    largest load factor found when that is higher; the count must equal the number found. A mode whose load
//    factor is above both a thousand and ten thousand times the smallest magnitude of any load factor of the
//    structure (those of the reversed loads included) is thus not looked for.
// A count that disagrees, or a factorization that gives none, proves nothing: the basis grows on. The same
// question is not asked again before its answer can change: until σ or the number of pairs below it
// changes, or the basis has doubled since.
class ModeProof {
public:
    ModeProof(const SparseMatrix& k_e, const SparseMatrix& k_g, const Factorization& factorization, std::size_t k)
        : k_e_(k_e), k_g_(k_g), factorization_(factorization), k_(k) {}

    std::expected<bool, FemError> holds(const RitzStep& step, double tolerance, std::size_t basis_size) {
        if (!all_converged(step.pairs, step.pairs.size(), tolerance)) return false;
        double sigma = 0.0;
        if (step.enough) {
            sigma = (1.0 + count_margin) / step.pairs[k_ - 1].theta;
        } else {
            if (!limit_) {
                const double by_magnitude = magnitude_limit_ratio / step.largest_magnitude;
                limit_ = std::isfinite(by_magnitude) ? std::max(load_factor_limit, by_magnitude) : load_factor_limit;
            }
            sigma = *limit_;
            if (!step.pairs.empty()) sigma = std::max(sigma, (1.0 + count_margin) / step.pairs.back().theta);
        }
        const std::size_t below = step.pairs.size();
        if (last_ && last_->below == below && std::abs(sigma - last_->sigma) <= count_margin * last_->sigma &&
            basis_size < 2 * last_->basis_size) {
            return false;
        }
        if (!inertia_) {
            auto prepared = PencilInertia::prepare(k_e_, k_g_, &factorization_);
            if (!prepared) return std::unexpected(numerical(std::move(prepared.error())));
            inertia_.emplace(std::move(*prepared));
        }
        last_ = Asked{sigma, below, basis_size};
        auto count = inertia_->negative_pivots(sigma);
        if (!count) return std::unexpected(numerical(std::move(count.error())));
        // A pivot too small to trust means σ nearly meets a load factor; one step further settles it.
        if (!*count) count = inertia_->negative_pivots(sigma * (1.0 + count_margin));
        if (!count) return std::unexpected(numerical(std::move(count.error())));
        return *count && **count == below;
    }

private:
    struct Asked {
        double sigma;
        std::size_t below;
        std::size_t basis_size;
    };
    const SparseMatrix& k_e_;
    const SparseMatrix& k_g_;
    const Factorization& factorization_;
    std::size_t k_;
    std::optional<PencilInertia> inertia_;
    std::optional<double> limit_;
    std::optional<Asked> last_;
};

FemError basis_limit(std::size_t vectors) {
    return numerical(SolverError{SolverError::BasisLimit{vectors}});
}

// Convergence of a Rayleigh–Ritz step's first k pairs. An estimate cannot fall below the rounding of the
// products and solves it is made of, and on a fine mesh of a stiff structure that floor may lie above
// `convergence_tolerance`: a step whose largest estimate has stayed at or below `settled_tolerance` without
// halving for `settle_steps` steps has settled, and then the pairs converge at that tolerance. The load factor
// of a pair converges with the square of its residual, so it is settled long before.
class Convergence {
public:
    /// The tolerance the step's pairs are held to.
    double tolerance(const RitzStep& step, std::size_t k) {
        double largest = 0.0;
        for (std::size_t i = 0; i < std::min(k, step.pairs.size()); ++i) {
            const double estimate = step.pairs[i].residual_estimate;
            largest = std::isnan(estimate) ? std::numeric_limits<double>::infinity() : std::max(largest, estimate);
        }
        const std::size_t found = std::min(k, step.pairs.size());
        if (!(largest <= settled_tolerance) || found != found_) {
            lowest_ = largest;
            since_lowest_ = 0;
        } else if (largest < 0.5 * lowest_) {
            lowest_ = largest;
            since_lowest_ = 0;
        } else {
            lowest_ = std::min(lowest_, largest);
            ++since_lowest_;
        }
        found_ = found;
        return since_lowest_ >= settle_steps ? settled_tolerance : convergence_tolerance;
    }

private:
    double lowest_ = std::numeric_limits<double>::infinity();
    int since_lowest_ = 0;
    std::size_t found_ = 0;
};

std::expected<std::vector<ThetaMode>, FemError> iterative_buckling_modes(const SparseMatrix& k_e,
                                                                         const SparseMatrix& k_g,
                                                                         const Factorization& factorization,
                                                                         std::size_t k, std::size_t budget_bytes) {
    const std::size_t n = k_e.nrows;
    const std::size_t block = std::min(n, std::max<std::size_t>(k, 3));
    const std::size_t minimum_basis = std::min(10 * block, n);
    // The basis keeps two vectors of n values per direction, q and K_e q, in room reserved once for all of them.
    const std::size_t capacity = std::min(n, budget_bytes / (2 * sizeof(double) * n));
    if (capacity == 0) return std::unexpected(basis_limit(0));
    std::uint64_t state = krylov_seed;
    const SparseOperator e(k_e), g(k_g);
    KrylovBasis basis;
    basis.vectors.reserve(n, capacity);
    basis.k_vectors.reserve(n, capacity);
    ModeProof proof(k_e, k_g, factorization, k);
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

    std::size_t previous_count = 0;
    int stable = 0;
    while (true) {
        auto ahead = ritz_step_ahead(basis, e, g, factorization, k, frontier);
        if (!ahead) return std::unexpected(std::move(ahead.error()));
        RitzStep& step = ahead->step;
        const std::size_t found = std::min(step.pairs.size(), k);
        const double tolerance = convergence.tolerance(step, k);
        const bool converged = all_converged(step.pairs, k, tolerance);
        stable = converged && found == previous_count ? stable + 1 : 0;
        const std::size_t size = basis.vectors.size();
        // A basis of the whole space gives every value exactly.
        if (size >= n) return modes_of(std::move(step.pairs), k);
        // Where the growing basis would have been taken as complete, and where it can grow no further, the
        // modes are returned once proven.
        const bool full = size >= capacity;
        if ((step.enough && converged) || (!step.enough && size >= minimum_basis && stable >= stable_cycles) ||
            (full && converged)) {
            auto proven = proof.holds(step, tolerance, size);
            if (!proven) return std::unexpected(std::move(proven.error()));
            if (*proven) return modes_of(std::move(step.pairs), k);
        }
        if (full) return std::unexpected(basis_limit(capacity));

        std::vector<std::size_t> added;
        {
            std::vector<Eigen::VectorXd> candidates;
            if (ahead->frontier_solutions) {
                candidates = std::move(*ahead->frontier_solutions);
            } else {
                auto solved = solve_each(frontier);
                if (!solved) return std::unexpected(std::move(solved.error()));
                candidates = std::move(*solved);
            }
            auto images = offer(std::move(candidates), added);
            if (!images) return std::unexpected(std::move(images.error()));
            frontier = std::move(*images);
        }
        if (added.empty()) {
            std::vector<Eigen::VectorXd> draws;
            for (std::size_t i = 0; i < block; ++i) draws.push_back(random_start_vector(state, n));
            auto products = g.times(draws);
            if (!products) return std::unexpected(std::move(products.error()));
            draws = {};
            for (Eigen::VectorXd& product : *products) product = -product;
            auto restart = solve_each(*products);
            if (!restart) return std::unexpected(std::move(restart.error()));
            products->clear();
            auto images = offer(std::move(*restart), added);
            if (!images) return std::unexpected(std::move(images.error()));
            frontier = std::move(*images);
            // The operator gives no new direction even from fresh starts: the subspace holds every direction
            // it can reach, and its values are all there are.
            if (added.empty()) {
                auto last = buckling_eigenpairs(basis, k_e, k_g, factorization, k);
                if (!last) return std::unexpected(std::move(last.error()));
                return modes_of(std::move(last->pairs), k);
            }
        }
        previous_count = found;
    }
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

namespace {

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

}  // namespace

std::vector<std::size_t> positive_ritz_indices(const std::vector<double>& thetas, double largest_magnitude) {
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < thetas.size(); ++i) {
        if (thetas[i] > positive_theta_ratio * largest_magnitude) indices.push_back(i);
    }
    return indices;
}

namespace {

std::expected<RitzStepAhead, FemError> ritz_step_ahead(const KrylovBasis& basis, const SparseOperator& k_e,
                                                       const SparseOperator& k_g, const Factorization& factorization,
                                                       std::size_t k,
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
    std::size_t count = std::min(candidates.size(), k);
    // Candidates beyond the k-th whose load factor lies within the counting margin above it come along: the
    // count at the shift takes them in, so their convergence decides as well.
    if (step.enough && k > 0) {
        const double kth = theta[static_cast<Eigen::Index>(candidates[k - 1])];
        while (count < candidates.size() &&
               (1.0 + count_margin) * theta[static_cast<Eigen::Index>(candidates[count])] > kth) {
            ++count;
        }
    }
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

}  // namespace

std::expected<RitzStep, FemError> buckling_eigenpairs(const KrylovBasis& basis, const SparseMatrix& k_e,
                                                      const SparseMatrix& k_g, const Factorization& factorization,
                                                      std::size_t k) {
    auto ahead = ritz_step_ahead(basis, SparseOperator(k_e), SparseOperator(k_g), factorization, k, {});
    if (!ahead) return std::unexpected(std::move(ahead.error()));
    if (ahead->step.pairs.size() > k) ahead->step.pairs.resize(k);
    return std::move(ahead->step);
}

namespace detail {

Eigen::MatrixXd cross_products(std::span<const double* const> a, std::span<const double* const> b, std::size_t n) {
    Eigen::MatrixXd g = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(a.size()), static_cast<Eigen::Index>(b.size()));
    if (a.empty() || b.empty()) return g;
    if (has_wide_lanes()) {
        cross_product_sweep_wide(a.data(), a.size(), b.data(), b.size(), n, g.data());
    } else {
        cross_product_sweep(a.data(), a.size(), b.data(), b.size(), n, g.data());
    }
    return g;
}

void add_combinations(std::span<const double* const> a, const Eigen::MatrixXd& g, std::span<double* const> y,
                      std::size_t n) {
    assert(static_cast<std::size_t>(g.rows()) == a.size() && static_cast<std::size_t>(g.cols()) == y.size());
    if (a.empty() || y.empty()) return;
    // One or two targets are bound by reading the columns, which the longer chunks of the four-lane sweep do
    // best; more targets are bound by the arithmetic.
    if (y.size() >= 3 && has_wide_lanes()) {
        combination_sweep_wide(a.data(), a.size(), g.data(), y.data(), y.size(), n);
    } else {
        combination_sweep(a.data(), a.size(), g.data(), y.data(), y.size(), n);
    }
}

}  // namespace detail

std::expected<std::vector<ThetaMode>, FemError> solve_buckling_modes(const SparseMatrix& k_e, const SparseMatrix& k_g,
                                                                     const Factorization& factorization, std::size_t k,
                                                                     bool iterative, std::size_t memory_budget_bytes) {
    if (k == 0 || k_e.nrows == 0 || k_g.ncols == 0) return std::vector<ThetaMode>{};
    double squares = 0.0;
    for (const double v : k_g.values) squares += v * v;
    if (squares == 0.0) return std::vector<ThetaMode>{};
    try {
        if (!iterative) return dense_buckling_modes(k_e, k_g, k);
        return iterative_buckling_modes(k_e, k_g, factorization, k, memory_budget_bytes);
    } catch (const std::bad_alloc&) {
        return std::unexpected(backend("out of memory for the buckling eigensolver"));
    }
}

}  // namespace kx::fem
