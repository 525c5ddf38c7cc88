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
            EXPECT_EQ(**count, count_below(expected, sigma));
        }
        // Just below and just above each of the lowest load factors.
        for (std::size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(inertia->negative_pivots(expected[expected.size() - 1 - i] * (1.0 - 1e-6)).value(), i);
            EXPECT_EQ(inertia->negative_pivots(expected[expected.size() - 1 - i] * (1.0 + 1e-6)).value(), i + 1);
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
        EXPECT_EQ(inertia.negative_pivots(sigma).value(), count_below(expected, sigma)) << sigma;
}

TEST(PencilInertia, GivesNoCountWherePivotsCannotBeTrusted) {
    // λ = 1 and 1/2: at σ = 1 the first pivot is exactly zero.
    const SparseMatrix k_e = testing::sparse_diagonal_matrix({1.0, 1.0});
    const SparseMatrix k_g = testing::sparse_diagonal_matrix({-1.0, -2.0});
    const auto inertia = PencilInertia::prepare(k_e, k_g, nullptr).value();
    EXPECT_EQ(inertia.negative_pivots(0.25).value(), std::optional<std::size_t>{0});
    EXPECT_EQ(inertia.negative_pivots(0.75).value(), std::optional<std::size_t>{1});
    EXPECT_EQ(inertia.negative_pivots(3.0).value(), std::optional<std::size_t>{2});
    EXPECT_EQ(inertia.negative_pivots(1.0).value(), std::nullopt);
    EXPECT_EQ(inertia.negative_pivots(1.0 + 1e-12).value(), std::nullopt);  // a pivot of −1e-12: too small
    EXPECT_EQ(inertia.negative_pivots(std::nan("")).value(), std::nullopt);

    const SparseMatrix none;
    const auto empty = PencilInertia::prepare(none, none, nullptr).value();
    EXPECT_EQ(empty.negative_pivots(1.0).value(), std::optional<std::size_t>{0});
    const SparseMatrix other_order = testing::sparse_diagonal_matrix({1.0});
    EXPECT_FALSE(PencilInertia::prepare(k_e, other_order, nullptr).has_value());
}

}  // namespace
}  // namespace kx::fem
