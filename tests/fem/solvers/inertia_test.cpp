// Counts of a pencil's load factors below a shift, against the eigenvalues of a dense generalized solve.
#include "fem/solvers/inertia.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <Eigen/Eigenvalues>

#include "fem/solvers/sparse_factor.hpp"
#include "matrices.hpp"

namespace kx::fem {
namespace {

// The load factors λ > 0 of (K_e + λ K_g) φ = 0, from θ = 1/λ of −K_g φ = θ K_e φ.
std::vector<double> dense_load_factors(const SparseMatrix& k_e, const SparseMatrix& k_g) {
    const Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> pencil(-sparse_to_dense(k_g), sparse_to_dense(k_e),
                                                                           Eigen::EigenvaluesOnly);
    std::vector<double> load_factors;
    for (const double theta : pencil.eigenvalues())
        if (theta > 0.0) load_factors.push_back(1.0 / theta);
    return load_factors;
}

std::size_t count_below(const std::vector<double>& load_factors, double sigma) {
    std::size_t count = 0;
    for (const double lambda : load_factors) count += lambda < sigma ? 1 : 0;
    return count;
}

// K_g on K_e's pattern with values of both signs: symmetric, indefinite.
SparseMatrix geometric_on_pattern(const SparseMatrix& k_e) {
    const auto n = static_cast<Eigen::Index>(k_e.nrows);
    Eigen::MatrixXd g = Eigen::MatrixXd::Zero(n, n);
    for (std::size_t c = 0; c < k_e.ncols; ++c) {
        for (std::size_t q = k_e.column_pointers[c]; q < k_e.column_pointers[c + 1]; ++q) {
            const std::size_t r = k_e.row_indices[q];
            if (r > c) continue;
            const double wave = std::sin(1.0 + 0.7 * static_cast<double>(r) + 1.3 * static_cast<double>(c));
            const double v = wave * k_e.values[q];
            g(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)) = v;
            g(static_cast<Eigen::Index>(c), static_cast<Eigen::Index>(r)) = v;
        }
    }
    return testing::sparse_of(g);
}

TEST(PencilInertia, CountsTheLoadFactorsBelowEachShift) {
    const SparseMatrix k_e = testing::small_frame();
    const SparseMatrix k_g = geometric_on_pattern(k_e);
    const std::vector<double> expected = dense_load_factors(k_e, k_g);
    ASSERT_GT(expected.size(), 10u);
    const auto factorization = sparse_cholesky_factorize(SparseCholeskySolver{}, k_e).value();
    // Without K_e's factorization the ordering is made afresh; with it, its ordering serves.
    for (const Factorization* own : {static_cast<const Factorization*>(nullptr),
                                     static_cast<const Factorization*>(&factorization)}) {
        SCOPED_TRACE(own == nullptr ? "own ordering" : "ordering of K_e's factorization");
        const auto inertia = PencilInertia::prepare(k_e, k_g, own);
        ASSERT_TRUE(inertia.has_value());
        EXPECT_EQ(inertia->dimension(), k_e.nrows);
        for (const double sigma : {1e-6, 0.5, 1.0, 2.0, 5.0, 20.0, 1e3, 1e6}) {
            SCOPED_TRACE(sigma);
            const auto count = inertia->negative_pivots(sigma);
            ASSERT_TRUE(count.has_value());
            ASSERT_TRUE(count->has_value());
            EXPECT_EQ((*count)->negative, count_below(expected, sigma));
        }
        // Just below and just above each of the lowest load factors: the last pivots are small there, and the
        // bound on the factorization's error stays that of a factorization without growth.
        for (std::size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            for (const auto& [share, below] : {std::pair{-1e-6, i}, std::pair{1e-6, i + 1}}) {
                const auto count = inertia->negative_pivots(expected[expected.size() - 1 - i] * (1.0 + share)).value();
                ASSERT_TRUE(count.has_value());
                EXPECT_EQ(count->negative, below);
                EXPECT_LT(count->backward_error, 1e-12);
            }
        }
    }
}

TEST(PencilInertia, GeometricEntriesOutsideTheElasticPattern) {
    // A chain K_e = tridiag(−1, 3, −1) and a K_g that couples its two ends directly.
    const Eigen::Index n = 6;
    Eigen::MatrixXd e = Eigen::MatrixXd::Zero(n, n), g = Eigen::MatrixXd::Zero(n, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        e(i, i) = 3.0;
        if (i + 1 < n) e(i, i + 1) = e(i + 1, i) = -1.0;
        g(i, i) = -0.5 - 0.1 * static_cast<double>(i);
    }
    g(0, n - 1) = g(n - 1, 0) = -0.4;
    const SparseMatrix k_e = testing::sparse_of(e), k_g = testing::sparse_of(g);
    const std::vector<double> expected = dense_load_factors(k_e, k_g);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(n));
    const auto inertia = PencilInertia::prepare(k_e, k_g, nullptr).value();
    for (const double sigma : {0.5, 2.0, 4.0, 8.0, 100.0})
        EXPECT_EQ(inertia.negative_pivots(sigma).value().value().negative, count_below(expected, sigma)) << sigma;
}

// The bound on a count's error follows the growth of |L| |D| |L|ᵀ over the matrix: nothing where a pivot is zero
// or the shift not finite, a bound near the unit roundoff for a small pivot that nothing follows, and a large
// one where a small pivot comes before rows it is coupled to.
TEST(PencilInertia, BoundsTheErrorByThePivotGrowth) {
    // λ = 1 and 1/2, uncoupled: at σ = 1 the first pivot is exactly zero.
    const SparseMatrix k_e = testing::sparse_diagonal_matrix({1.0, 1.0});
    const SparseMatrix k_g = testing::sparse_diagonal_matrix({-1.0, -2.0});
    const auto inertia = PencilInertia::prepare(k_e, k_g, nullptr).value();
    for (const auto& [sigma, below] : {std::pair{0.25, 0u}, std::pair{0.75, 1u}, std::pair{3.0, 2u},
                                      std::pair{1.0 + 1e-12, 2u}}) {
        SCOPED_TRACE(sigma);
        const auto count = inertia.negative_pivots(sigma).value();
        ASSERT_TRUE(count.has_value());
        EXPECT_EQ(count->negative, below);
        EXPECT_LT(count->backward_error, 1e-15);
    }
    EXPECT_EQ(inertia.negative_pivots(1.0).value(), std::nullopt);
    EXPECT_EQ(inertia.negative_pivots(std::nan("")).value(), std::nullopt);

    // K_e = [[2, 1], [1, 2]], K_g = −I: λ = 1 and 3. At σ = 2 − ε the matrix is [[ε, 1], [1, ε]]: the first
    // pivot ε, whichever comes first, makes L₂₁ = 1/ε and Σ L₂ₖ² |D_k| about 2/ε against a diagonal of 2.
    const SparseMatrix coupled = testing::sparse_of((Eigen::Matrix2d() << 2.0, 1.0, 1.0, 2.0).finished());
    const SparseMatrix minus_identity = testing::sparse_diagonal_matrix({-1.0, -1.0});
    const auto pair = PencilInertia::prepare(coupled, minus_identity, nullptr).value();
    const auto near_singular = pair.negative_pivots(2.0 - 1e-9).value();
    ASSERT_TRUE(near_singular.has_value());
    EXPECT_EQ(near_singular->negative, 1u);
    EXPECT_GT(near_singular->backward_error, 1e-9);
    EXPECT_EQ(pair.negative_pivots(2.0).value(), std::nullopt);  // [[0, 1], [1, 0]]: a zero pivot first

    const SparseMatrix none;
    const auto empty = PencilInertia::prepare(none, none, nullptr).value();
    EXPECT_EQ(empty.negative_pivots(1.0).value().value().negative, 0u);
    const SparseMatrix other_order = testing::sparse_diagonal_matrix({1.0});
    EXPECT_FALSE(PencilInertia::prepare(k_e, other_order, nullptr).has_value());
}

// A zero pivot is a warning the backend would print unless its handle is told not to.
TEST(PencilInertia, WritesNothingToTheStandardStreams) {
    const SparseMatrix k_e = testing::sparse_diagonal_matrix({1.0, 1.0});
    const SparseMatrix k_g = testing::sparse_diagonal_matrix({-1.0, -2.0});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const auto inertia = PencilInertia::prepare(k_e, k_g, nullptr).value();
    EXPECT_EQ(inertia.negative_pivots(1.0).value(), std::nullopt);
    EXPECT_EQ(inertia.negative_pivots(0.5).value(), std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace kx::fem
