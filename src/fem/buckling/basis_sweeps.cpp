// fem/buckling/basis_sweeps.cpp: the basis sweeps of the eigensolver, hand-vectorised in four-lane blocks. The
// same source is built twice: as portable code and, on x86-64, for AVX2.
#include "fem/buckling/basis_sweeps.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace kx::fem::detail {

namespace {

// Four values in one vector register (two where AVX is off); lane by lane, so the rounding is the same.
using Lanes = double __attribute__((vector_size(32)));
constexpr std::size_t lane_count = 4;

// Through a reference: a vector value crossing a call would change the ABI with the instruction set.
[[gnu::always_inline]] inline void load_lanes(Lanes& lanes, const double* values) {
    std::memcpy(&lanes, values, sizeof lanes);
}

// Values ahead of a sweep that are asked from memory (2 KiB); a request past the end of a column is harmless.
constexpr std::size_t prefetch_distance = 256;

// The cross-product sweep in blocks of 4 columns of a by 2 of b, 8 running sums: a and b are each loaded once
// per four rows. A block at the edge repeats its last column instead of branching; the repeated sums are not
// stored.
[[gnu::always_inline]] inline void cross_product_blocks(const double* const* a, std::size_t a_count,
                                                        const double* const* b, std::size_t b_count, std::size_t n,
                                                        double* g) {
    constexpr std::size_t block_a = 4;
    constexpr std::size_t block_b = 2;
    for (std::size_t start = 0; start < n; start += sweep_rows) {
        const std::size_t length = std::min(sweep_rows, n - start);
        const std::size_t whole = length - length % lane_count;
        for (std::size_t r = 0; r < a_count; r += block_a) {
            const std::size_t rows_here = std::min(block_a, a_count - r);
            const double* ar[block_a];
            for (std::size_t t = 0; t < block_a; ++t) ar[t] = a[r + std::min(t, rows_here - 1)] + start;
            for (std::size_t c = 0; c < b_count; c += block_b) {
                const std::size_t columns_here = std::min(block_b, b_count - c);
                const double* bc[block_b];
                for (std::size_t u = 0; u < block_b; ++u) bc[u] = b[c + std::min(u, columns_here - 1)] + start;
                Lanes sums[block_a][block_b] = {};
                for (std::size_t i = 0; i < whole; i += lane_count) {
                    // The block's columns of a come from memory with the first columns of b; asked for ahead.
                    if (c == 0) {
                        for (std::size_t t = 0; t < block_a; ++t) __builtin_prefetch(ar[t] + i + prefetch_distance);
                    }
                    Lanes bs[block_b];
                    for (std::size_t u = 0; u < block_b; ++u) load_lanes(bs[u], bc[u] + i);
                    for (std::size_t t = 0; t < block_a; ++t) {
                        Lanes at;
                        load_lanes(at, ar[t] + i);
                        for (std::size_t u = 0; u < block_b; ++u) sums[t][u] += at * bs[u];
                    }
                }
                for (std::size_t t = 0; t < rows_here; ++t) {
                    for (std::size_t u = 0; u < columns_here; ++u) {
                        const Lanes& s = sums[t][u];
                        double sum = (s[0] + s[1]) + (s[2] + s[3]);
                        for (std::size_t i = whole; i < length; ++i) sum += ar[t][i] * bc[u][i];
                        g[(r + t) + (c + u) * a_count] += sum;
                    }
                }
            }
        }
    }
}

// Four columns of a per pass over each target chunk, so that each target entry is loaded and stored once per
// four terms; the terms still go in one at a time, in ascending r.
[[gnu::always_inline]] inline void combination_rows(const double* const* a, std::size_t a_count, const double* g,
                                                    double* const* y, std::size_t y_count, std::size_t n) {
    // Each entry takes its terms in ascending r whatever the chunk; one or two targets stay in the cache over
    // longer chunks, which the basis columns are then read in.
    const std::size_t chunk = y_count <= 2 ? 8 * sweep_rows : sweep_rows;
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
                for (std::size_t i = 0; i < length; ++i) {
                    yc[i] = yc[i] + g0 * a0[i] + g1 * a1[i] + g2 * a2[i] + g3 * a3[i];
                }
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

// One row chunk of a modified Gram–Schmidt step for one vector: v ← v − γ q (when `update`), then
// dot += k · v of the updated v (when `dot`).
template <bool update, bool dot>
[[gnu::always_inline]] inline void gram_schmidt_chunk(const double* qs, double gamma, const double* ks, double& dots,
                                                      double* vs, std::size_t length, bool first) {
    Lanes gl;
    for (std::size_t h = 0; h < lane_count; ++h) gl[h] = update ? gamma : 0.0;
    Lanes sums = {};
    const std::size_t whole = length - length % lane_count;
    for (std::size_t i = 0; i < whole; i += lane_count) {
        // The basis columns come from memory once per step; the first vectors ask for them ahead.
        if (first) {
            if constexpr (update) __builtin_prefetch(qs + i + prefetch_distance);
            if constexpr (dot) __builtin_prefetch(ks + i + prefetch_distance);
        }
        __builtin_prefetch(vs + i + prefetch_distance, 1);
        Lanes x;
        load_lanes(x, vs + i);
        if constexpr (update) {
            Lanes a;
            load_lanes(a, qs + i);
            x = x - gl * a;
            std::memcpy(vs + i, &x, sizeof x);
        }
        if constexpr (dot) {
            Lanes b;
            load_lanes(b, ks + i);
            sums += b * x;
        }
    }
    double sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    for (std::size_t i = whole; i < length; ++i) {
        if constexpr (update) vs[i] = vs[i] - gamma * qs[i];
        if constexpr (dot) sum += ks[i] * vs[i];
    }
    if constexpr (dot) dots += sum;
}

template <bool update, bool dot>
[[gnu::always_inline]] inline void gram_schmidt_rows(const double* q, const double* gamma, const double* k,
                                                     double* dots, double* const* v, std::size_t count,
                                                     std::size_t n) {
    for (std::size_t start = 0; start < n; start += sweep_rows) {
        const std::size_t length = std::min(sweep_rows, n - start);
        const double* qs = update ? q + start : nullptr;
        const double* ks = dot ? k + start : nullptr;
        for (std::size_t c = 0; c < count; ++c) {
            gram_schmidt_chunk<update, dot>(qs, update ? gamma[c] : 0.0, ks, dots[c], v[c] + start, length, c == 0);
        }
    }
}

[[gnu::always_inline]] inline void gram_schmidt_pass(const double* q, const double* gamma, const double* k,
                                                     double* dots, double* const* v, std::size_t count,
                                                     std::size_t n) {
    if (q != nullptr && k != nullptr) {
        gram_schmidt_rows<true, true>(q, gamma, k, dots, v, count, n);
    } else if (q != nullptr) {
        gram_schmidt_rows<true, false>(q, gamma, k, dots, v, count, n);
    } else if (k != nullptr) {
        gram_schmidt_rows<false, true>(q, gamma, k, dots, v, count, n);
    }
}

#if defined(__x86_64__) || defined(__i386__)

// The same sweeps built for AVX2: one instruction for the four lanes where the portable code takes two.

[[gnu::target("avx2")]]
void cross_product_sweep_avx2(const double* const* a, std::size_t a_count, const double* const* b,
                              std::size_t b_count, std::size_t n, double* g) {
    cross_product_blocks(a, a_count, b, b_count, n, g);
}

[[gnu::target("avx2")]]
void combination_sweep_avx2(const double* const* a, std::size_t a_count, const double* g, double* const* y,
                            std::size_t y_count, std::size_t n) {
    combination_rows(a, a_count, g, y, y_count, n);
}

[[gnu::target("avx2")]]
void gram_schmidt_sweep_avx2(const double* q, const double* gamma, const double* k, double* dots, double* const* v,
                             std::size_t count, std::size_t n) {
    gram_schmidt_pass(q, gamma, k, dots, v, count, n);
}

#endif

// Whether `path` asks for the AVX2 copy and this processor runs it.
bool runs_avx2([[maybe_unused]] SweepPath path) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    return path == SweepPath::avx2 && avx2;
#else
    return false;
#endif
}

}  // namespace

bool sweep_path_available(SweepPath path) { return path == SweepPath::portable || runs_avx2(path); }

SweepPath fastest_sweep_path() { return runs_avx2(SweepPath::avx2) ? SweepPath::avx2 : SweepPath::portable; }

Eigen::MatrixXd cross_products(std::span<const double* const> a, std::span<const double* const> b, std::size_t n,
                               [[maybe_unused]] SweepPath path) {
    Eigen::MatrixXd g = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(a.size()), static_cast<Eigen::Index>(b.size()));
    if (a.empty() || b.empty()) return g;
#if defined(__x86_64__) || defined(__i386__)
    if (runs_avx2(path)) {
        cross_product_sweep_avx2(a.data(), a.size(), b.data(), b.size(), n, g.data());
        return g;
    }
#endif
    cross_product_blocks(a.data(), a.size(), b.data(), b.size(), n, g.data());
    return g;
}

void add_combinations(std::span<const double* const> a, const Eigen::MatrixXd& g, std::span<double* const> y,
                      std::size_t n, [[maybe_unused]] SweepPath path) {
    assert(static_cast<std::size_t>(g.rows()) == a.size() && static_cast<std::size_t>(g.cols()) == y.size());
    if (a.empty() || y.empty()) return;
#if defined(__x86_64__) || defined(__i386__)
    if (runs_avx2(path)) {
        combination_sweep_avx2(a.data(), a.size(), g.data(), y.data(), y.size(), n);
        return;
    }
#endif
    combination_rows(a.data(), a.size(), g.data(), y.data(), y.size(), n);
}

void gram_schmidt_step(const double* q, const double* gamma, const double* k, double* dots, double* const* v,
                       std::size_t count, std::size_t n, [[maybe_unused]] SweepPath path) {
#if defined(__x86_64__) || defined(__i386__)
    if (runs_avx2(path)) {
        gram_schmidt_sweep_avx2(q, gamma, k, dots, v, count, n);
        return;
    }
#endif
    gram_schmidt_pass(q, gamma, k, dots, v, count, n);
}

}  // namespace kx::fem::detail
