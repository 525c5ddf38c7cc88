// Basis sweeps of the eigensolver: each path against plain loops written here, and the portable path and the
// AVX2 one against each other, bit for bit, on the same inputs.
#include "fem/buckling/basis_sweeps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kx::fem::detail {
namespace {

constexpr SweepPath all_paths[] = {SweepPath::portable, SweepPath::avx2};

std::string name_of(SweepPath path) { return path == SweepPath::portable ? "portable" : "AVX2"; }

// The paths this processor runs.
std::vector<SweepPath> available_paths() {
    std::vector<SweepPath> paths;
    for (const SweepPath path : all_paths) {
        if (sweep_path_available(path)) paths.push_back(path);
    }
    return paths;
}

// Columns of n random values in [−1, 1), scaled by powers of two from 2⁻²⁰ to 2²⁰ when `spread`, so that
// every sum rounds.
std::vector<Eigen::VectorXd> random_columns(std::mt19937_64& random, std::size_t count, std::size_t n,
                                            bool spread = false) {
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-20, 20);
    std::vector<Eigen::VectorXd> columns;
    for (std::size_t c = 0; c < count; ++c) {
        Eigen::VectorXd v(static_cast<Eigen::Index>(n));
        for (Eigen::Index i = 0; i < v.size(); ++i) v[i] = std::ldexp(value(random), spread ? exponent(random) : 0);
        columns.push_back(v);
    }
    return columns;
}

std::vector<const double*> pointers(const std::vector<Eigen::VectorXd>& columns) {
    std::vector<const double*> p;
    for (const Eigen::VectorXd& c : columns) p.push_back(c.data());
    return p;
}

std::vector<double*> targets_of(std::vector<Eigen::VectorXd>& columns) {
    std::vector<double*> p;
    for (Eigen::VectorXd& c : columns) p.push_back(c.data());
    return p;
}

bool same_bits(const Eigen::VectorXd& a, const Eigen::VectorXd& b) {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.size()) * sizeof(double)) == 0;
}

bool same_bits(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
    return a.rows() == b.rows() && a.cols() == b.cols() &&
           std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.size()) * sizeof(double)) == 0;
}

// The dot product in the sweeps' documented order: by chunks of `sweep_rows` rows, four running sums over the
// rows of each residue mod 4 added as (s0 + s1) + (s2 + s3), then the chunk's last rows one by one, the chunk
// sums added in row order.
double ordered_dot(const double* a, const double* b, std::size_t n) {
    double total = 0.0;
    for (std::size_t start = 0; start < n; start += sweep_rows) {
        const std::size_t length = std::min(sweep_rows, n - start);
        const std::size_t whole = length - length % 4;
        double s[4] = {0.0, 0.0, 0.0, 0.0};
        for (std::size_t i = 0; i < whole; ++i) s[i % 4] += a[start + i] * b[start + i];
        double sum = (s[0] + s[1]) + (s[2] + s[3]);
        for (std::size_t i = whole; i < length; ++i) sum += a[start + i] * b[start + i];
        total += sum;
    }
    return total;
}

// Two chunks of rows and a tail that is not a multiple of four; column counts below, at and past the blocks
// of four by two that the sweep works in.
constexpr std::size_t sweep_test_rows = sweep_rows + 203;
// Past the longer chunks the combinations of one or two targets go in.
constexpr std::size_t long_test_rows = 8 * sweep_rows + 203;

TEST(BasisSweeps, CrossProductsAreTheOrderedDotProductsWhateverTheBlockShape) {
    for (const SweepPath path : available_paths()) {
        SCOPED_TRACE(name_of(path));
        std::mt19937_64 random(5);
        for (const std::size_t a_count : {1u, 3u, 4u, 5u, 9u}) {
            for (const std::size_t b_count : {1u, 2u, 3u, 4u, 6u, 7u, 9u}) {
                const auto a = random_columns(random, a_count, sweep_test_rows, true);
                const auto b = random_columns(random, b_count, sweep_test_rows, true);
                const Eigen::MatrixXd g = cross_products(pointers(a), pointers(b), sweep_test_rows, path);
                ASSERT_EQ(g.rows(), static_cast<Eigen::Index>(a_count));
                ASSERT_EQ(g.cols(), static_cast<Eigen::Index>(b_count));
                for (std::size_t r = 0; r < a_count; ++r) {
                    for (std::size_t c = 0; c < b_count; ++c) {
                        const auto at = [](std::size_t i) { return static_cast<Eigen::Index>(i); };
                        EXPECT_EQ(g(at(r), at(c)), ordered_dot(a[r].data(), b[c].data(), sweep_test_rows))
                            << a_count << " x " << b_count << ", entry " << r << ", " << c;
                    }
                }
            }
        }
        EXPECT_EQ(cross_products({}, {}, sweep_test_rows, path).size(), 0);
    }
}

TEST(BasisSweeps, CombinationsAddTheirTermsOneByOneInAscendingOrder) {
    for (const SweepPath path : available_paths()) {
        SCOPED_TRACE(name_of(path));
        std::mt19937_64 random(6);
        std::uniform_real_distribution<double> coefficient(-2.0, 2.0);
        for (const std::size_t a_count : {1u, 3u, 4u, 5u, 9u}) {
            for (const std::size_t y_count : {1u, 2u, 3u, 10u}) {
                const std::size_t n = y_count <= 2 ? long_test_rows : sweep_test_rows;
                const auto a = random_columns(random, a_count, n, true);
                auto y = random_columns(random, y_count, n, true);
                Eigen::MatrixXd g(static_cast<Eigen::Index>(a_count), static_cast<Eigen::Index>(y_count));
                for (Eigen::Index i = 0; i < g.size(); ++i) g.data()[i] = coefficient(random);
                std::vector<Eigen::VectorXd> expected = y;
                for (std::size_t c = 0; c < y_count; ++c) {
                    for (std::size_t r = 0; r < a_count; ++r) {
                        const double gr = g(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c));
                        for (std::size_t i = 0; i < n; ++i) {
                            const auto e = static_cast<Eigen::Index>(i);
                            expected[c][e] = expected[c][e] + gr * a[r][e];
                        }
                    }
                }
                add_combinations(pointers(a), g, targets_of(y), n, path);
                for (std::size_t c = 0; c < y_count; ++c) {
                    EXPECT_TRUE(same_bits(y[c], expected[c])) << a_count << " x " << y_count << ", target " << c;
                }
            }
        }
    }
}

// v_c ← v_c − γ_c q entry by entry, then dots_c += k · v_c in the order of the cross products, for every mix of
// the two halves and a number of vectors that shares the pass.
TEST(BasisSweeps, GramSchmidtStepUpdatesThenDotsEachVectorAsAlone) {
    for (const SweepPath path : available_paths()) {
        SCOPED_TRACE(name_of(path));
        std::mt19937_64 random(8);
        for (const std::size_t count : {1u, 2u, 5u}) {
            for (const bool update : {true, false}) {
                for (const bool dot : {true, false}) {
                    const auto qk = random_columns(random, 2, sweep_test_rows, true);
                    auto v = random_columns(random, count, sweep_test_rows, true);
                    std::vector<double> gamma(count), dots(count);
                    for (std::size_t c = 0; c < count; ++c) {
                        gamma[c] = std::ldexp(static_cast<double>(c) - 1.7, static_cast<int>(c));
                    }
                    std::vector<Eigen::VectorXd> expected = v;
                    std::vector<double> expected_dots = dots;
                    for (std::size_t c = 0; c < count; ++c) {
                        if (update) {
                            for (Eigen::Index e = 0; e < expected[c].size(); ++e) {
                                expected[c][e] = expected[c][e] - gamma[c] * qk[0][e];
                            }
                        }
                        if (dot) expected_dots[c] += ordered_dot(qk[1].data(), expected[c].data(), sweep_test_rows);
                    }
                    gram_schmidt_step(update ? qk[0].data() : nullptr, gamma.data(), dot ? qk[1].data() : nullptr,
                                      dots.data(), targets_of(v).data(), count, sweep_test_rows, path);
                    for (std::size_t c = 0; c < count; ++c) {
                        EXPECT_TRUE(same_bits(v[c], expected[c])) << count << " vectors, " << update << dot;
                        EXPECT_EQ(dots[c], expected_dots[c]) << count << " vectors, " << update << dot;
                    }
                }
            }
        }
    }
}

// The AVX2 path gives the portable path's bits, on inputs whose sums all round.
TEST(BasisSweeps, AvxTwoPathGivesThePortableBits) {
    if (!sweep_path_available(SweepPath::avx2)) GTEST_SKIP() << "this processor has no AVX2";
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> coefficient(-2.0, 2.0);
    for (const std::size_t a_count : {1u, 2u, 4u, 7u, 13u}) {
        for (const std::size_t b_count : {1u, 2u, 3u, 5u, 12u}) {
            const std::size_t n = b_count <= 2 ? long_test_rows : 2 * sweep_rows + 203;
            const auto a = random_columns(random, a_count, n, true);
            const auto b = random_columns(random, b_count, n, true);
            EXPECT_TRUE(same_bits(cross_products(pointers(a), pointers(b), n, SweepPath::portable),
                                  cross_products(pointers(a), pointers(b), n, SweepPath::avx2)))
                << "cross products " << a_count << " x " << b_count;

            Eigen::MatrixXd g(static_cast<Eigen::Index>(a_count), static_cast<Eigen::Index>(b_count));
            for (Eigen::Index i = 0; i < g.size(); ++i) g.data()[i] = coefficient(random);
            auto portable = random_columns(random, b_count, n, true);
            auto avx2 = portable;
            add_combinations(pointers(a), g, targets_of(portable), n, SweepPath::portable);
            add_combinations(pointers(a), g, targets_of(avx2), n, SweepPath::avx2);
            for (std::size_t c = 0; c < b_count; ++c) {
                EXPECT_TRUE(same_bits(portable[c], avx2[c])) << "combinations " << a_count << " x " << b_count;
            }

            // A step of each kind on the b columns, with a column of a as q and another as k.
            std::vector<double> gamma(b_count);
            for (double& value : gamma) value = coefficient(random);
            const double* q = a.front().data();
            const double* k = a.back().data();
            const double* none = nullptr;
            for (const auto& [step_q, step_k] : {std::pair{q, k}, std::pair{q, none}, std::pair{none, k}}) {
                std::vector<double> portable_dots(b_count, 0.0), avx2_dots(b_count, 0.0);
                gram_schmidt_step(step_q, gamma.data(), step_k, portable_dots.data(), targets_of(portable).data(),
                                  b_count, n, SweepPath::portable);
                gram_schmidt_step(step_q, gamma.data(), step_k, avx2_dots.data(), targets_of(avx2).data(), b_count, n,
                                  SweepPath::avx2);
                EXPECT_EQ(std::memcmp(portable_dots.data(), avx2_dots.data(), b_count * sizeof(double)), 0)
                    << "Gram–Schmidt dots " << a_count << " x " << b_count;
                for (std::size_t c = 0; c < b_count; ++c) {
                    EXPECT_TRUE(same_bits(portable[c], avx2[c])) << "Gram–Schmidt " << a_count << " x " << b_count;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kx::fem::detail
