// Dense Cholesky factorization: its checks in order (row by row), singular matrices, solves and refusals.
#include "fem/solvers/dense.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "matrices.hpp"

namespace kx::fem {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Runs a factorization that must be refused and returns its error; if it succeeds after all, a
// Backend error stands in, so the comparison with the expected error fails too instead of reading
// the error of a value.
SolverError factorize_error(const Eigen::MatrixXd& k) {
    auto factorization = dense_cholesky_factorize(SparseCholeskySolver{}, k);
    EXPECT_FALSE(factorization.has_value());
    return factorization ? SolverError{SolverError::Backend{"factorized"}} : factorization.error();
}

TEST(DenseCholesky, SolvesTwoByTwoByHand) {
    // [[4, 1], [1, 3]] x = (1, 2) gives (1/11, 7/11); L = [[2, 0], [1/2, √(11/4)]].
    Eigen::MatrixXd k(2, 2);
    k << 4.0, 1.0, 1.0, 3.0;
    const auto x = dense_factorize_and_solve(SparseCholeskySolver{}, k, Eigen::Vector2d(1.0, 2.0));
    ASSERT_TRUE(x.has_value());
    EXPECT_NEAR((*x)[0], 1.0 / 11.0, 1e-15);
    EXPECT_NEAR((*x)[1], 7.0 / 11.0, 1e-15);

    auto factorization = dense_cholesky_factorize(SparseCholeskySolver{}, k);
    ASSERT_TRUE(factorization.has_value());
    EXPECT_EQ(factorization->cholesky()(0, 0), 2.0);
    EXPECT_EQ(factorization->cholesky()(1, 0), 0.5);
    // The strict upper triangle stays zero: the factor is kept lower triangular.
    EXPECT_EQ(factorization->cholesky()(0, 1), 0.0);
    EXPECT_NEAR(factorization->cholesky()(1, 1), std::sqrt(11.0 / 4.0), 1e-15);

    // The same matrix in sparse form goes through the generic entry point, and dimension, debug
    // text and solve are reached through the pointer it returns.
    auto owned = dense_factorize(SparseCholeskySolver{}, testing::sparse_of(k));
    ASSERT_TRUE(owned.has_value());
    EXPECT_EQ((*owned)->dimension(), 2u);
    EXPECT_EQ((*owned)->debug_text(), "DenseCholeskyFactorization { cholesky: 2\u00d72 lower triangular }");
    EXPECT_NEAR((*owned)->solve(Eigen::Vector2d(1.0, 2.0)).value()[1], 7.0 / 11.0, 1e-15);
}

TEST(DenseCholesky, ChecksRunInOrder) {
    Eigen::MatrixXd inf_before_nan = Eigen::MatrixXd::Identity(4, 4);
    inf_before_nan(2, 0) = nan;
    inf_before_nan(0, 3) = inf;  // row 0 is scanned before row 2
    Eigen::MatrixXd almost_symmetric(2, 2);
    // Off-diagonal entries 2 and 2.0000001 differ by 1e-7, enough to be refused as not symmetric
    // at (0, 1).
    almost_symmetric << 1.0, 2.0, 2.0000001, 1.0;
    Eigen::MatrixXd nearly(2, 2);
    // The second pivot is 1.000000000001 − 1·1 = 1e-12, near zero against the diagonal of 1, so
    // both indices are reported.
    nearly << 1.0, 1.0, 1.0, 1.000000000001;
    Eigen::MatrixXd bar(2, 2);
    // A free bar: the second pivot is 1 − (−1)·(−1) = 0, so the Cholesky step itself fails on both
    // indices.
    bar << 1.0, -1.0, -1.0, 1.0;

    struct Case {
        const char* name;
        Eigen::MatrixXd k;
        SolverError expected;
    };
    // Each case passes every check listed above it, so each expected error also shows the order in
    // which the checks run.
    const Case cases[] = {
        {"not square", Eigen::MatrixXd::Ones(3, 2), {SolverError::DimensionMismatch{3, 2, 2}}},
        {"infinity before NaN", inf_before_nan, {SolverError::NonFiniteEntry{0, 3}}},
        {"not symmetric", almost_symmetric, {SolverError::NotSymmetric{0, 1}}},
        {"tiny diagonal", Eigen::Vector3d(1e6, 1e-15, 5.0).asDiagonal(),
         {SolverError::Singular{{1}, zero_stiffness_detail, true}}},
        {"free bar", bar, {SolverError::Singular{{0, 1}, cholesky_failed_detail, true}}},
        {"negative diagonal", Eigen::Vector3d(1.0, 0.5, -1.0).asDiagonal(),
         {SolverError::Singular{{2}, cholesky_failed_detail, true}}},
        {"near-zero pivot", nearly, {SolverError::Singular{{0, 1}, near_zero_pivot_detail, true}}},
    };
    for (const Case& c : cases) {
        // Names the failing case in the test output.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(factorize_error(c.k), c.expected);
    }
    // A diagonal of 1e-13 beside 1e6 is accepted where 1e-15 was refused, so the zero-stiffness
    // limit lies between them.
    EXPECT_TRUE(dense_cholesky_factorize(SparseCholeskySolver{}, Eigen::Vector3d(1e6, 1e-13, 5.0).asDiagonal()));
}

TEST(DenseCholesky, ZeroDiagonalIndices) {
    // With a limit of 1e-3 the entries 0 and 1e-3 count as zero, while −1 and 2e-3 do not: the
    // limit itself is included, and a negative entry is not flagged here.
    EXPECT_EQ(dense_zero_diagonal_indices(Eigen::Vector4d(0.0, -1.0, 1e-3, 2e-3).asDiagonal(), 1e-3),
              (std::vector<std::size_t>{0, 2}));
    EXPECT_TRUE(dense_zero_diagonal_indices(Eigen::MatrixXd(), 1.0).empty());
}

TEST(DenseCholesky, SolveRefusesBadRightHandSides) {
    const auto factorization = dense_cholesky_factorize(SparseCholeskySolver{}, Eigen::Vector3d(2.0, 4.0, 8.0).asDiagonal());
    ASSERT_TRUE(factorization.has_value());
    EXPECT_EQ(dense_factorization_solve(*factorization, Eigen::Vector2d(1.0, 1.0)).error(),
              (SolverError{SolverError::DimensionMismatch{3, 3, 2}}));
    // NaN at index 1 is reported and infinity at index 2 is not, so the first non-finite entry is
    // named.
    EXPECT_EQ(dense_factorization_solve(*factorization, Eigen::Vector3d(1.0, nan, inf)).error(),
              (SolverError{SolverError::NonFiniteRhs{1}}));
    // x_0 = 1e300 / 1e-15 overflows.
    const auto tiny = dense_cholesky_factorize(SparseCholeskySolver{}, Eigen::Vector2d(1e-15, 1.0).asDiagonal());
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(dense_factorization_solve(*tiny, Eigen::Vector2d(1e300, 1.0)).error(),
              (SolverError{SolverError::NonFiniteSolution{0}}));

    // The combined call checks the right-hand side length with the same error fields as a separate
    // solve.
    EXPECT_EQ(dense_factorize_and_solve(SparseCholeskySolver{}, Eigen::MatrixXd::Identity(3, 3), Eigen::Vector2d(1, 1))
                  .error(),
              (SolverError{SolverError::DimensionMismatch{3, 3, 2}}));
    // A 0×0 system is not refused: it factorizes and solves to an empty vector.
    const auto empty = dense_factorize_and_solve(SparseCholeskySolver{}, Eigen::MatrixXd(), Eigen::VectorXd());
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->size(), 0);
}

}  // namespace
}  // namespace kx::fem
