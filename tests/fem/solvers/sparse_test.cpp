// Sparse Cholesky solver: the checks before factorization in their order, singular matrices and their
// suspects, solves and their refusals, and silence on standard output throughout.
#include "fem/solvers/sparse.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fem/solvers/sparse_factor.hpp"
#include "matrices.hpp"

namespace kx::fem {
namespace sparse_test {
namespace {

using testing::identity_with_free_bar;
using testing::sparse_diagonal_matrix;
using testing::sparse_of;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr CholeskyKernel kernels[] = {CholeskyKernel::Auto, CholeskyKernel::Simplicial, CholeskyKernel::Supernodal};

SparseCholeskySolver with_kernel(CholeskyKernel kernel) {
    SparseCholeskySolver solver;
    solver.kernel = kernel;
    return solver;
}

SolverError factorize_error(const SparseCholeskySolver& solver, const SparseMatrix& k) {
    auto factorization = sparse_cholesky_factorize(solver, k);
    EXPECT_FALSE(factorization.has_value());
    return factorization ? SolverError{SolverError::Backend{"factorized"}} : factorization.error();
}

SolverError singular(std::vector<std::size_t> suspects, std::string_view detail) {
    const bool localized = !suspects.empty();
    return SolverError{SolverError::Singular{std::move(suspects), detail, localized}};
}

Eigen::VectorXd vector_of(std::initializer_list<double> values) {
    Eigen::VectorXd v(static_cast<Eigen::Index>(values.size()));
    Eigen::Index i = 0;
    for (const double value : values) v[i++] = value;
    return v;
}

TEST(SparseCholeskySolver, SolvesTwoByTwoByHand) {
    // [[4, 1], [1, 3]] x = (1, 2): det 11, x = (3·1 − 1·2, 4·2 − 1·1) / 11 = (1/11, 7/11).
    Eigen::MatrixXd k(2, 2);
    k << 4.0, 1.0, 1.0, 3.0;
    for (const CholeskyKernel kernel : kernels) {
        SCOPED_TRACE(static_cast<int>(kernel));
        auto factorization = with_kernel(kernel).factorize(sparse_of(k));
        ASSERT_TRUE(factorization.has_value());
        EXPECT_EQ((*factorization)->dimension(), 2u);
        const auto x = (*factorization)->solve(vector_of({1.0, 2.0}));
        ASSERT_TRUE(x.has_value());
        EXPECT_NEAR((*x)[0], 1.0 / 11.0, 1e-15);
        EXPECT_NEAR((*x)[1], 7.0 / 11.0, 1e-15);
    }
}

TEST(SparseCholeskySolver, EmptyMatrixAndZeroRightHandSide) {
    auto empty = SparseCholeskySolver{}.factorize(SparseMatrix{});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ((*empty)->dimension(), 0u);
    const auto nothing = (*empty)->solve(Eigen::VectorXd());
    ASSERT_TRUE(nothing.has_value());
    EXPECT_EQ(nothing->size(), 0);

    // ‖b‖ + ‖K‖ ‖x‖ is 0, so the residual is taken as it is, and it is 0.
    auto frame = SparseCholeskySolver{}.factorize(testing::small_frame());
    ASSERT_TRUE(frame.has_value());
    const auto n = static_cast<Eigen::Index>((*frame)->dimension());
    const auto zero = (*frame)->solve(Eigen::VectorXd::Zero(n));
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(*zero, Eigen::VectorXd::Zero(n));
}

TEST(SparseCholeskySolver, ChecksRunInOrderBeforeAnyNumericWork) {
    Eigen::MatrixXd nan_then_inf = Eigen::MatrixXd::Identity(4, 4);
    nan_then_inf(3, 1) = nan;  // column 1, found before column 2
    nan_then_inf(0, 2) = inf;
    Eigen::MatrixXd almost_symmetric(2, 2);
    almost_symmetric << 1.0, 2.0, 2.0000001, 1.0;
    Eigen::MatrixXd upper_only(3, 3);  // mirror of (0, 2) not stored: compared with 0
    upper_only << 2.0, 0.0, 0.5, 0.0, 2.0, 0.0, 0.0, 0.0, 2.0;

    struct Case {
        const char* name;
        SparseMatrix k;
        SolverError expected;
    };
    const Case cases[] = {
        {"not square", sparse_of(Eigen::MatrixXd::Ones(2, 3)), {SolverError::DimensionMismatch{2, 3, 3}}},
        {"NaN reported before a later infinity", sparse_of(nan_then_inf), {SolverError::NonFiniteEntry{3, 1}}},
        {"not symmetric", sparse_of(almost_symmetric), {SolverError::NotSymmetric{0, 1}}},
        {"one triangle only", sparse_of(upper_only), {SolverError::NotSymmetric{0, 2}}},
        {"no entries", sparse_from_triplets(3, 3, {}).value(), singular({0, 1, 2}, zero_stiffness_detail)},
        {"tiny diagonal", sparse_diagonal_matrix({1e6, 1e-15, 5.0}), singular({1}, zero_stiffness_detail)},
        {"exact zero", sparse_diagonal_matrix({0.0, 2.0, 0.0}), singular({0, 2}, zero_stiffness_detail)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(factorize_error(SparseCholeskySolver{}, c.k), c.expected);
    }

    // Within a looser tolerance the pair passes; the matrix is indefinite (eigenvalues 3 and −1).
    SparseCholeskySolver loose;
    loose.symmetry_tolerance = 1e-6;
    const SolverError indefinite = factorize_error(loose, sparse_of(almost_symmetric));
    const auto* detail = std::get_if<SolverError::Singular>(&indefinite.kind);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->detail, cholesky_failed_detail);
}

// The mirror of every off-diagonal entry is compared, the first failing pair (by column, then row) named,
// a mirror not stored counting as 0.0. A column whose rows are not ascending is searched by bisection, as
// any matrix once was: there the mirror of (0, 2) below is not found, though stored, while a last column
// out of order still gives up its (0, 2), but not its diagonal, which then counts as zero.
TEST(SparseCholeskySolver, SymmetryCheckFindsEveryMirror) {
    const auto matrix = [](std::size_t n, std::vector<std::size_t> pointers, std::vector<std::size_t> rows,
                           std::vector<double> values) {
        SparseMatrix m;
        m.nrows = m.ncols = n;
        m.column_pointers = std::move(pointers);
        m.row_indices = std::move(rows);
        m.values = std::move(values);
        return m;
    };
    Eigen::MatrixXd band = Eigen::MatrixXd::Zero(6, 6);
    for (Eigen::Index i = 0; i < 6; ++i) {
        band(i, i) = 4.0 + static_cast<double>(i);
        for (Eigen::Index j = i + 1; j < std::min<Eigen::Index>(6, i + 3); ++j) band(i, j) = band(j, i) = 0.25 * j - i;
    }
    Eigen::MatrixXd early_and_late = band;
    early_and_late(1, 0) += 1e-6;
    early_and_late(4, 5) += 1e-6;
    Eigen::MatrixXd late = band;
    late(5, 4) -= 1e-6;
    Eigen::MatrixXd faint = band;  // mirror of (0, 5) not stored: the difference is within the tolerance
    faint(0, 5) = 1e-12;
    Eigen::MatrixXd lone = band;
    lone(5, 0) = 1e-3;

    struct Case {
        const char* name;
        SparseMatrix k;
        std::optional<SolverError> expected;
    };
    const Case cases[] = {
        {"symmetric band", sparse_of(band), std::nullopt},
        {"the earlier of two pairs", sparse_of(early_and_late), SolverError{SolverError::NotSymmetric{0, 1}}},
        {"a pair in the last column", sparse_of(late), SolverError{SolverError::NotSymmetric{4, 5}}},
        {"unstored mirror within tolerance", sparse_of(faint), std::nullopt},
        {"unstored mirror counts as 0.0", sparse_of(lone), SolverError{SolverError::NotSymmetric{0, 5}}},
        {"sorted columns", matrix(3, {0, 2, 3, 5}, {0, 2, 1, 0, 2}, {2.0, 0.5, 2.0, 0.5, 2.0}), std::nullopt},
        {"a column out of order", matrix(3, {0, 2, 3, 5}, {2, 0, 1, 0, 2}, {0.5, 2.0, 2.0, 0.5, 2.0}),
         SolverError{SolverError::NotSymmetric{0, 2}}},
        {"the last column out of order", matrix(3, {0, 2, 3, 5}, {0, 2, 1, 2, 0}, {2.0, 0.5, 2.0, 2.0, 0.5}),
         singular({2}, zero_stiffness_detail)},
        {"a repeated row", matrix(2, {0, 3, 5}, {0, 1, 1, 0, 1}, {2.0, 0.5, 0.5, 0.5, 2.0}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_sparse_cholesky_input(SparseCholeskySolver{}, c.k);
        if (c.expected) {
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error(), *c.expected);
        } else {
            EXPECT_TRUE(checked.has_value());
        }
    }
}

TEST(SparseCholeskySolver, SingularMatricesNameTheirEquations) {
    Eigen::MatrixXd nearly(2, 2);
    nearly << 1.0, 1.0, 1.0, 1.000000000001;
    Eigen::MatrixXd bar(2, 2);
    bar << 1.0, -1.0, -1.0, 1.0;

    struct Case {
        const char* name;
        SparseMatrix k;
        SolverError expected;
    };
    const Case cases[] = {
        // Second pivot² = 1e-12 (to rounding) < 1e-10 · K_11; the zero mode (1, −1)/√2 names both.
        {"near-zero pivot", sparse_of(nearly), singular({0, 1}, near_zero_pivot_detail)},
        // A bar free along its axis: the mode (1, 1)/√2.
        {"free bar", sparse_of(bar), singular({0, 1}, cholesky_failed_detail)},
        // λ = −1 counts as a zero mode.
        {"negative diagonal", sparse_diagonal_matrix({1.0, 0.5, -1.0}), singular({2}, cholesky_failed_detail)},
        {"free bar among fixed equations", identity_with_free_bar(6, 3), singular({3, 4}, cholesky_failed_detail)},
    };
    for (const CholeskyKernel kernel : kernels) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", kernel " + std::to_string(static_cast<int>(kernel)));
            EXPECT_EQ(factorize_error(with_kernel(kernel), c.k), c.expected);
        }
    }

    EXPECT_EQ(format_solver_error(factorize_error(SparseCholeskySolver{}, sparse_diagonal_matrix({1.0, -2.0}))),
              "stiffness matrix is singular or nearly singular (Cholesky factorization failed)");

    // A tiny but positive diagonal above the zero-stiffness gate is a valid pivot of its own.
    EXPECT_TRUE(sparse_cholesky_factorize(SparseCholeskySolver{}, sparse_diagonal_matrix({1e6, 1e-13, 5.0})));
}

TEST(SparseCholeskySolver, AboveTheDiagnosisSizeOnlyTheFailingEquationIsNamed) {
    // The bar's two equations fail at whichever of them is eliminated second.
    const auto failing_alone = [](const SolverError& error) {
        const auto* s = std::get_if<SolverError::Singular>(&error.kind);
        return s != nullptr && s->localized && s->suspects.size() == 1 && (s->suspects[0] == 3 || s->suspects[0] == 4);
    };
    SparseCholeskySolver small_limit;
    small_limit.max_eigen_diagnosis_size = 5;
    EXPECT_TRUE(failing_alone(factorize_error(small_limit, identity_with_free_bar(6, 3))));
    small_limit.max_eigen_diagnosis_size = 6;
    EXPECT_EQ(factorize_error(small_limit, identity_with_free_bar(6, 3)), singular({3, 4}, cholesky_failed_detail));

    EXPECT_TRUE(failing_alone(factorize_error(SparseCholeskySolver{}, identity_with_free_bar(1501, 3))));
}

TEST(SparseCholeskySolver, RefusesBadRightHandSidesAndReportsTheResidual) {
    auto factorization = sparse_cholesky_factorize(SparseCholeskySolver{}, sparse_diagonal_matrix({2.0, 4.0, 8.0}));
    ASSERT_TRUE(factorization.has_value());
    EXPECT_EQ(factorization->solve(vector_of({1.0, 2.0})).error(), (SolverError{SolverError::DimensionMismatch{3, 3, 2}}));
    EXPECT_EQ(factorization->solve(vector_of({1.0, 2.0, inf})).error(), (SolverError{SolverError::NonFiniteRhs{2}}));
    EXPECT_EQ(factorization->solve(vector_of({nan, 2.0, 1.0})).error(), (SolverError{SolverError::NonFiniteRhs{0}}));
    // 1e308 / 2 is finite, but ‖b‖ overflows.
    EXPECT_EQ(factorization->solve(vector_of({1e308, 1e308, 0.0})).error(),
              (SolverError{SolverError::ResidualTooLarge{inf, 1e-10}}));

    // A gate of 0 refuses the rounding error of a real solve and reports it.
    SparseCholeskySolver strict;
    strict.residual_tolerance = 0.0;
    auto frame = sparse_cholesky_factorize(strict, testing::small_frame());
    ASSERT_TRUE(frame.has_value());
    const auto refused = frame->solve(Eigen::VectorXd::LinSpaced(static_cast<Eigen::Index>(frame->dimension()), 1.0, 9.0));
    ASSERT_FALSE(refused.has_value());
    const auto* residual = std::get_if<SolverError::ResidualTooLarge>(&refused.error().kind);
    ASSERT_NE(residual, nullptr);
    EXPECT_GT(residual->residual, 0.0);
    EXPECT_LT(residual->residual, 1e-14);
    EXPECT_EQ(residual->gate, 0.0);
}

TEST(SparseCholeskySolver, SolvesSeveralRightHandSidesTogetherAndRefusesInOrder) {
    // K⁻¹ = [[3, −1], [−1, 4]] / 11 for K = [[4, 1], [1, 3]]: b = (1, 2), (11, 0), (0, 11) give (1/11, 7/11),
    // (3, −1), (−1, 4).
    Eigen::MatrixXd k(2, 2);
    k << 4.0, 1.0, 1.0, 3.0;
    for (const CholeskyKernel kernel : kernels) {
        SCOPED_TRACE(static_cast<int>(kernel));
        auto factorization = sparse_cholesky_factorize(with_kernel(kernel), sparse_of(k));
        ASSERT_TRUE(factorization.has_value());
        const std::vector<Eigen::VectorXd> bs = {vector_of({1.0, 2.0}), vector_of({11.0, 0.0}), vector_of({0.0, 11.0})};
        const auto xs = factorization->solve_each(bs);
        ASSERT_TRUE(xs.has_value());
        ASSERT_EQ(xs->size(), 3u);
        const double expected[3][2] = {{1.0 / 11.0, 7.0 / 11.0}, {3.0, -1.0}, {-1.0, 4.0}};
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR((*xs)[c][0], expected[c][0], 1e-14);
            EXPECT_NEAR((*xs)[c][1], expected[c][1], 1e-14);
        }
        // Solved alone again, after the wider solve, with the same result up to rounding.
        const auto alone = factorization->solve(bs[1]);
        ASSERT_TRUE(alone.has_value());
        EXPECT_NEAR((*alone)[0], 3.0, 1e-14);
        EXPECT_TRUE(factorization->solve_each({}).value().empty());
    }

    // The first refusal in order wins, as one solve after the other would give it: an overflowing residual
    // before a non-finite right-hand side, a wrong length before a later overflow.
    auto diagonal = sparse_cholesky_factorize(SparseCholeskySolver{}, sparse_diagonal_matrix({2.0, 4.0, 8.0}));
    ASSERT_TRUE(diagonal.has_value());
    const Eigen::VectorXd good = vector_of({2.0, 4.0, 8.0});
    const Eigen::VectorXd overflowing = vector_of({1e308, 1e308, 0.0});
    const Eigen::VectorXd infinite = vector_of({1.0, inf, 1.0});
    EXPECT_EQ(diagonal->solve_each(std::vector{good, overflowing, infinite}).error(),
              (SolverError{SolverError::ResidualTooLarge{inf, 1e-10}}));
    EXPECT_EQ(diagonal->solve_each(std::vector{good, infinite, overflowing}).error(),
              (SolverError{SolverError::NonFiniteRhs{1}}));
    EXPECT_EQ(diagonal->solve_each(std::vector{good, vector_of({1.0}), overflowing}).error(),
              (SolverError{SolverError::DimensionMismatch{3, 3, 1}}));
    const auto ones = diagonal->solve_each(std::vector{good, good});
    ASSERT_TRUE(ones.has_value());
    for (const Eigen::VectorXd& x : *ones) EXPECT_LT((x - Eigen::VectorXd::Ones(3)).norm(), 1e-15);
}

TEST(SparseCholeskySolver, DebugTextNamesEveryField) {
    EXPECT_EQ(SparseCholeskySolver{}.debug_text(),
              "SparseCholeskySolver { symmetry_tolerance: 1e-10, zero_diagonal_tolerance: 1e-20, "
              "pivot_ratio_tolerance: 1e-10, residual_tolerance: 1e-10, max_eigen_diagnosis_size: 1500, "
              "kernel: Auto }");
    EXPECT_TRUE(with_kernel(CholeskyKernel::Supernodal).debug_text().ends_with(", kernel: Supernodal }"));
}

TEST(SparseCholeskySolver, SupernodalThresholds) {
    EXPECT_EQ(supernodal_threshold(CholeskyKernel::Auto), 40.0);
    EXPECT_EQ(supernodal_threshold(CholeskyKernel::Simplicial), inf);
    EXPECT_EQ(supernodal_threshold(CholeskyKernel::Supernodal), 0.0);
}

// The backend prints its warnings and errors (a pivot that is not positive, say) unless each of its handles is told
// not to; nothing else in the process silences it.
TEST(SparseCholeskySolver, WritesNothingToTheStandardStreams) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Eigen::MatrixXd bar(2, 2);
    bar << 1.0, -1.0, -1.0, 1.0;
    for (const CholeskyKernel kernel : kernels) {
        const SparseCholeskySolver solver = with_kernel(kernel);
        (void)sparse_cholesky_factorize(solver, sparse_of(bar));
        (void)sparse_cholesky_factorize(solver, sparse_diagonal_matrix({1.0, 0.5, -1.0}));
        (void)sparse_cholesky_factorize(solver, sparse_diagonal_matrix({1e6, 1e-15, 5.0}));
        (void)sparse_cholesky_factorize(solver, identity_with_free_bar(1501, 3));
        auto frame = sparse_cholesky_factorize(solver, testing::small_frame());
        if (frame) (void)frame->solve(Eigen::VectorXd::Ones(static_cast<Eigen::Index>(frame->dimension())));
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace sparse_test
}  // namespace kx::fem
