// Sparse Cholesky factorization object: the variant each kernel builds, the permutation and factor
// diagonal it reads back, and agreement of the simplicial and supernodal solves on a generated frame.
#include "fem/solvers/sparse_factor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <vector>

#include <Eigen/Cholesky>

#include "matrices.hpp"

namespace kx::fem {
namespace {

SparseCholeskyFactorization factorize(CholeskyKernel kernel, const SparseMatrix& k) {
    SparseCholeskySolver solver;
    solver.kernel = kernel;
    auto factorization = sparse_cholesky_factorize(solver, k);
    EXPECT_TRUE(factorization.has_value());
    return std::move(factorization.value());
}

TEST(SparseCholeskyFactorization, EachKernelBuildsItsKindOfFactor) {
    const SparseMatrix k = testing::small_frame();
    EXPECT_FALSE(factorize(CholeskyKernel::Simplicial, k).supernodal());
    EXPECT_TRUE(factorize(CholeskyKernel::Supernodal, k).supernodal());
    // A frame this small needs far fewer than 40 operations per factor entry.
    EXPECT_FALSE(factorize(CholeskyKernel::Auto, k).supernodal());
    // A diagonal matrix needs no operation at all, so even the supernodal kernel stays simplicial.
    EXPECT_FALSE(factorize(CholeskyKernel::Supernodal, testing::sparse_diagonal_matrix({1.0, 2.0})).supernodal());
}

TEST(SparseCholeskyFactorization, SimplicialAndSupernodalAgreeOnAFrame) {
    const SparseMatrix k = bench::plane_frame_stiffness({6, 5, 3});
    const auto n = static_cast<Eigen::Index>(k.nrows);
    const Eigen::VectorXd b = Eigen::VectorXd::LinSpaced(n, -1e4, 3e4);
    const auto simplicial = factorize(CholeskyKernel::Simplicial, k).solve(b);
    const auto supernodal = factorize(CholeskyKernel::Supernodal, k).solve(b);
    ASSERT_TRUE(simplicial.has_value());
    ASSERT_TRUE(supernodal.has_value());
    // The two round differently; with the frame's condition number of about 1.3e5 they may differ by
    // up to κ·ε ≈ 3e-11 relative.
    EXPECT_LE((*simplicial - *supernodal).norm(), 1e-10 * simplicial->norm());

    // Against a dense factorization of the same matrix, which shares no code with the sparse path.
    const Eigen::VectorXd dense = sparse_to_dense(k).llt().solve(b);
    EXPECT_LE((*simplicial - dense).norm(), 1e-10 * dense.norm());
}

// det K = Π L_pp², whatever the ordering: the diagonal read back from either layout must give the
// determinant of the dense factor. The first pivot is √K_ee of the first eliminated equation.
TEST(SparseCholeskyFactorization, FactorDiagonalAndPermutationMatchTheMatrix) {
    const SparseMatrix k = testing::small_frame();
    const Eigen::MatrixXd dense = sparse_to_dense(k);
    const Eigen::LLT<Eigen::MatrixXd> llt(dense);
    const double log_det = 2.0 * llt.matrixLLT().diagonal().array().log().sum();
    for (const CholeskyKernel kernel : {CholeskyKernel::Simplicial, CholeskyKernel::Supernodal}) {
        SCOPED_TRACE(static_cast<int>(kernel));
        const SparseCholeskyFactorization factorization = factorize(kernel, k);
        std::vector<std::size_t> permutation = factorization.permutation();
        const std::vector<double> diagonal = factorization.factor_diagonal();
        ASSERT_EQ(diagonal.size(), k.nrows);
        double sparse_log_det = 0.0;
        for (const double d : diagonal) sparse_log_det += 2.0 * std::log(d);
        EXPECT_NEAR(sparse_log_det, log_det, 1e-9 * std::abs(log_det));
        EXPECT_DOUBLE_EQ(diagonal[0] * diagonal[0], dense(static_cast<Eigen::Index>(permutation[0]),
                                                          static_cast<Eigen::Index>(permutation[0])));
        std::sort(permutation.begin(), permutation.end());
        std::vector<std::size_t> identity(k.nrows);
        std::iota(identity.begin(), identity.end(), 0);
        EXPECT_EQ(permutation, identity);
    }
}

// The backend's supernodal loops are built to run on several threads; a frame of a few hundred equations
// is large enough for them to start a team unless they are serialized.
TEST(SparseCholeskyFactorization, RunsOnTheCallingThreadOnly) {
    const std::filesystem::path tasks = "/proc/self/task";
    if (!std::filesystem::exists(tasks)) GTEST_SKIP() << "no per-thread listing on this system";
    const SparseMatrix k = bench::plane_frame_stiffness({6, 5, 3});
    const SparseCholeskyFactorization factorization = factorize(CholeskyKernel::Supernodal, k);
    ASSERT_TRUE(factorization.supernodal());
    ASSERT_TRUE(factorization.solve(Eigen::VectorXd::Ones(static_cast<Eigen::Index>(k.nrows))).has_value());
    const auto threads = std::distance(std::filesystem::directory_iterator(tasks), std::filesystem::directory_iterator());
    EXPECT_EQ(threads, 1);
}

TEST(SparseCholeskyFactorization, KeepsTheMatrixAndItsNorm) {
    const SparseMatrix k = testing::sparse_diagonal_matrix({3.0, 4.0});
    const SparseCholeskyFactorization factorization = factorize(CholeskyKernel::Auto, k);
    EXPECT_EQ(factorization.k(), k);
    EXPECT_EQ(factorization.norm(), 5.0);
    EXPECT_EQ(factorization.residual_tolerance(), 1e-10);
    EXPECT_EQ(factorization.debug_text(),
              "SparseCholeskyFactorization { k: 2\u00d72 with 2 stored entries, norm: 5e0, symbolic: simplicial, "
              "values: 2, residual_tolerance: 1e-10 }");
}

}  // namespace
}  // namespace kx::fem
