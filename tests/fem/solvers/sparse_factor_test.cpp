// Sparse Cholesky factorization object: the variant each kernel builds, the permutation and factor
// diagonal it reads back, and agreement of the simplicial and supernodal solves on a generated frame.
#include "fem/solvers/sparse_factor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <vector>

#include <omp.h>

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
    const SparseMatrix k = kx::testing::plane_frame_stiffness({6, 5, 3});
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
    const SparseMatrix k = kx::testing::plane_frame_stiffness({6, 5, 3});
    const SparseCholeskyFactorization factorization = factorize(CholeskyKernel::Supernodal, k);
    ASSERT_TRUE(factorization.supernodal());
    ASSERT_TRUE(factorization.solve(Eigen::VectorXd::Ones(static_cast<Eigen::Index>(k.nrows))).has_value());
    const auto threads = std::distance(std::filesystem::directory_iterator(tasks), std::filesystem::directory_iterator());
    EXPECT_EQ(threads, 1);
}

// Keeping the backend's loops on this thread is the factorization's own business: the calling thread's limit on
// nested parallel regions is as it was before.
TEST(SparseCholeskyFactorization, LeavesTheCallersParallelRegionLimitAsItWas) {
    const int before = omp_get_max_active_levels();
    omp_set_max_active_levels(3);
    const SparseMatrix k = kx::testing::plane_frame_stiffness({6, 5, 3});
    EXPECT_TRUE(factorize(CholeskyKernel::Supernodal, k).supernodal());
    EXPECT_EQ(omp_get_max_active_levels(), 3);
    omp_set_max_active_levels(before);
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

// The same pattern with other values: every stored value scaled and the diagonal raised, which keeps the
// matrix symmetric and positive definite.
SparseMatrix same_pattern_other_values(SparseMatrix k) {
    for (std::size_t j = 0; j < k.ncols; ++j) {
        for (std::size_t p = k.column_pointers[j]; p < k.column_pointers[j + 1]; ++p) {
            k.values[p] *= 1.7;
            if (k.row_indices[p] == j) k.values[p] *= 1.25;
        }
    }
    return k;
}

const SparseCholeskyFactorization& as_sparse(const std::unique_ptr<Factorization>& factorization) {
    return dynamic_cast<const SparseCholeskyFactorization&>(*factorization);
}

// The same factor diagonal and the same solution of b, bit for bit; the solution of the first.
Eigen::VectorXd expect_same_factorization(const std::unique_ptr<Factorization>& reused,
                                          const std::unique_ptr<Factorization>& fresh, const Eigen::VectorXd& b) {
    EXPECT_EQ(as_sparse(reused).factor_diagonal(), as_sparse(fresh).factor_diagonal());
    const auto x_reused = reused->solve(b);
    const auto x_fresh = fresh->solve(b);
    if (!x_reused || !x_fresh) {
        ADD_FAILURE() << "a solve failed";
        return {};
    }
    EXPECT_TRUE((x_reused->array() == x_fresh->array()).all());
    return *x_reused;
}

// A factorization that takes the ordering and symbolic analysis of an earlier matrix of the same pattern
// must be the one a fresh factorization gives, bit for bit, in either kernel.
TEST(SparseCholeskyFactorization, ReusedPatternGivesTheFreshFactorizationBitForBit) {
    const SparseMatrix first = kx::testing::plane_frame_stiffness({6, 5, 3});
    const SparseMatrix second = same_pattern_other_values(first);
    const Eigen::VectorXd b = Eigen::VectorXd::LinSpaced(static_cast<Eigen::Index>(first.nrows), -2e3, 5e3);
    for (const CholeskyKernel kernel : {CholeskyKernel::Simplicial, CholeskyKernel::Supernodal, CholeskyKernel::Auto}) {
        SCOPED_TRACE(static_cast<int>(kernel));
        SparseCholeskySolver solver;
        solver.kernel = kernel;
        std::unique_ptr<FactorizationReuse> reuse;
        ASSERT_TRUE(solver.factorize_reusing(first, reuse).has_value());
        const FactorizationReuse* kept = reuse.get();
        ASSERT_NE(kept, nullptr);

        const auto reused = solver.factorize_reusing(second, reuse);
        const auto fresh = solver.factorize(second);
        ASSERT_TRUE(reused.has_value());
        ASSERT_TRUE(fresh.has_value());
        EXPECT_EQ(reuse.get(), kept);  // the pattern was not analysed again
        EXPECT_EQ(as_sparse(*reused).supernodal(), as_sparse(*fresh).supernodal());
        EXPECT_EQ(as_sparse(*reused).supernodal(), kernel == CholeskyKernel::Supernodal);
        EXPECT_EQ(as_sparse(*reused).permutation(), as_sparse(*fresh).permutation());
        const Eigen::VectorXd x = expect_same_factorization(*reused, *fresh, b);
        // And it solves the second matrix, not the first.
        EXPECT_LE((sparse_to_dense(second) * x - b).norm(), 1e-10 * b.norm());
    }
}

// Each factorization released before the next, as the second-order passes do: a supernodal factor is
// then filled again in place, and every result must still be the fresh one, bit for bit, whatever values
// the factor held before (among them those of a matrix that failed).
TEST(SparseCholeskyFactorization, ReleasedFactorsFilledAgainGiveTheFreshFactorizationBitForBit) {
    const SparseMatrix first = kx::testing::plane_frame_stiffness({6, 5, 3});
    const SparseMatrix second = same_pattern_other_values(first);
    SparseMatrix indefinite = first;
    for (std::size_t j = 0; j < indefinite.ncols; ++j)
        for (std::size_t p = indefinite.column_pointers[j]; p < indefinite.column_pointers[j + 1]; ++p)
            if (indefinite.row_indices[p] == j && j == indefinite.ncols / 2) indefinite.values[p] = -1.0;
    const Eigen::VectorXd b = Eigen::VectorXd::LinSpaced(static_cast<Eigen::Index>(first.nrows), -2e3, 5e3);
    SparseCholeskySolver solver;
    solver.kernel = CholeskyKernel::Supernodal;
    std::unique_ptr<FactorizationReuse> reuse;
    const SparseMatrix* sequence[] = {&first, &second, &indefinite, &first, &second};
    for (const SparseMatrix* k : sequence) {
        const auto reused = solver.factorize_reusing(*k, reuse);
        const auto fresh = solver.factorize(*k);
        ASSERT_EQ(reused.has_value(), fresh.has_value());
        if (!fresh) {
            EXPECT_EQ(reused.error(), fresh.error());
            continue;
        }
        EXPECT_TRUE(as_sparse(*reused).supernodal());
        expect_same_factorization(*reused, *fresh, b);
    }
}

// A supernodal factorization still held when the next one of its pattern is made leaves that one no factor
// to fill: it is analysed again in the kept ordering. Every factorization must be the fresh one, and one
// made later, on the factor the first gives back, must leave the one still held as it was.
TEST(SparseCholeskyFactorization, FactorizationsHeldTogetherEachGiveTheFreshOneBitForBit) {
    const SparseMatrix first = kx::testing::plane_frame_stiffness({6, 5, 3});
    const SparseMatrix second = same_pattern_other_values(first);
    const SparseMatrix third = same_pattern_other_values(second);
    const Eigen::VectorXd b = Eigen::VectorXd::LinSpaced(static_cast<Eigen::Index>(first.nrows), -2e3, 5e3);
    SparseCholeskySolver solver;
    solver.kernel = CholeskyKernel::Supernodal;
    std::unique_ptr<FactorizationReuse> reuse;

    auto held_first = solver.factorize_reusing(first, reuse);
    const auto held_second = solver.factorize_reusing(second, reuse);
    ASSERT_TRUE(held_first.has_value());
    ASSERT_TRUE(held_second.has_value());
    const auto fresh_second = solver.factorize(second);
    ASSERT_TRUE(fresh_second.has_value());
    expect_same_factorization(*held_first, *solver.factorize(first), b);
    const Eigen::VectorXd x_second = expect_same_factorization(*held_second, *fresh_second, b);

    held_first->reset();
    const auto refilled = solver.factorize_reusing(third, reuse);
    ASSERT_TRUE(refilled.has_value());
    expect_same_factorization(*refilled, *solver.factorize(third), b);
    const auto x_again = (*held_second)->solve(b);
    ASSERT_TRUE(x_again.has_value());
    EXPECT_TRUE((x_again->array() == x_second.array()).all());
}

TEST(SparseCholeskyFactorization, AnotherPatternOrKernelIsAnalysedAfresh) {
    SparseCholeskySolver simplicial;
    simplicial.kernel = CholeskyKernel::Simplicial;
    std::unique_ptr<FactorizationReuse> reuse;
    const SparseMatrix small = testing::small_frame();
    ASSERT_TRUE(simplicial.factorize_reusing(small, reuse).has_value());
    const FactorizationReuse* kept = reuse.get();

    // A matrix of another pattern, and a failure in it, go through the full path.
    const SparseMatrix other_pattern = testing::sparse_of(Eigen::Matrix2d{{4, 1}, {1, 3}});
    const auto other = simplicial.factorize_reusing(other_pattern, reuse);
    ASSERT_TRUE(other.has_value());
    EXPECT_NE(reuse.get(), kept);
    EXPECT_TRUE((*other)->solve(Eigen::Vector2d(1, 2))->isApprox(Eigen::Vector2d(1.0 / 11.0, 7.0 / 11.0)));
    const SparseMatrix not_definite = testing::sparse_of(Eigen::Matrix2d{{1, 2}, {2, 1}});
    const auto indefinite = simplicial.factorize_reusing(not_definite, reuse);
    ASSERT_FALSE(indefinite.has_value());
    EXPECT_EQ(indefinite.error(), simplicial.factorize(not_definite).error());

    // The same pattern under settings of another kernel is analysed for that kernel.
    const SparseMatrix frame = kx::testing::plane_frame_stiffness({6, 5, 3});
    ASSERT_TRUE(simplicial.factorize_reusing(frame, reuse).has_value());
    SparseCholeskySolver supernodal;
    supernodal.kernel = CholeskyKernel::Supernodal;
    const auto switched = supernodal.factorize_reusing(frame, reuse);
    ASSERT_TRUE(switched.has_value());
    EXPECT_TRUE(as_sparse(*switched).supernodal());
}

}  // namespace
}  // namespace kx::fem
