// Singularity diagnosis: the zero modes of a singular stiffness and the equations they move, with the
// size limit and the fallback on the failing equation.
#include "fem/solvers/diagnosis.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "matrices.hpp"

namespace kx::fem {
namespace {

using Equations = std::vector<std::size_t>;

SolverError::Singular singular_of(const SolverError& error) {
    const auto* singular = std::get_if<SolverError::Singular>(&error.kind);
    EXPECT_NE(singular, nullptr);
    return singular ? *singular : SolverError::Singular{};
}

TEST(EigenMechanismDofs, NamesTheEquationsOfEveryZeroMode) {
    struct Case {
        const char* name;
        Eigen::MatrixXd k;
        Equations expected;
    };
    Eigen::MatrixXd bar(2, 2);
    bar << 1.0, -1.0, -1.0, 1.0;
    // Two free bars: (0, 1) and (2, 3); equation 4 is fixed.
    Eigen::MatrixXd two_bars = Eigen::MatrixXd::Zero(5, 5);
    two_bars.block(0, 0, 2, 2) = bar;
    two_bars.block(2, 2, 2, 2) = 3.0 * bar;
    two_bars(4, 4) = 7.0;
    // Mode (1, 0.5, 0)/‖·‖ of [[1, −2, 0], [−2, 4, 0], [0, 0, 1]]: 0.5 ≥ 0.3, so both equations count.
    Eigen::MatrixXd lever(3, 3);
    lever << 1.0, -2.0, 0.0, -2.0, 4.0, 0.0, 0.0, 0.0, 1.0;
    // Mode (1, 0.25)/‖·‖ of [[1, −4], [−4, 16]]: 0.25 < 0.3, so only equation 0.
    Eigen::MatrixXd long_lever(2, 2);
    long_lever << 1.0, -4.0, -4.0, 16.0;
    const Case cases[] = {
        {"free bar", bar, {0, 1}},
        {"two mechanisms", two_bars, {0, 1, 2, 3}},
        {"negative eigenvalue", Eigen::Vector3d(1.0, 0.5, -1.0).asDiagonal(), {2}},
        {"component at half the largest", lever, {0, 1}},
        {"component below 0.3 of the largest", long_lever, {0}},
        {"positive definite", Eigen::Vector3d(1.0, 2.0, 3.0).asDiagonal(), {}},
        {"zero matrix", Eigen::MatrixXd::Zero(2, 2), {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(eigen_mechanism_dofs(c.k), std::optional<Equations>(c.expected));
    }
}

TEST(DiagnoseSingularity, FallsBackOnTheFailingEquation) {
    const SparseMatrix bar = testing::identity_with_free_bar(4, 1);
    const SolverError::Singular diagnosed = singular_of(diagnose_singularity(bar, cholesky_failed_detail, 4, 2));
    EXPECT_EQ(diagnosed.suspects, (Equations{1, 2}));
    EXPECT_EQ(diagnosed.detail, cholesky_failed_detail);
    EXPECT_TRUE(diagnosed.localized);

    // Above the size limit no eigenvalue is computed: the failing equation alone.
    EXPECT_EQ(singular_of(diagnose_singularity(bar, near_zero_pivot_detail, 3, 2)).suspects, (Equations{2}));
    // Nothing found and the failing equation outside the matrix: no suspect, not localized.
    const SolverError::Singular unlocalized =
        singular_of(diagnose_singularity(testing::sparse_diagonal_matrix({1.0, 2.0}), near_zero_pivot_detail, 10, 2));
    EXPECT_TRUE(unlocalized.suspects.empty());
    EXPECT_FALSE(unlocalized.localized);
    // A positive definite matrix has no zero mode, so the failing equation is named.
    EXPECT_EQ(singular_of(diagnose_singularity(testing::sparse_diagonal_matrix({1.0, 2.0}), near_zero_pivot_detail,
                                               10, 1))
                  .suspects,
              (Equations{1}));
}

TEST(DenseSingularError, HasNoFallbackEquation) {
    Eigen::MatrixXd bar(2, 2);
    bar << 1.0, -1.0, -1.0, 1.0;
    EXPECT_EQ(dense_singular_error(bar, cholesky_failed_detail),
              (SolverError{SolverError::Singular{{0, 1}, cholesky_failed_detail, true}}));
    EXPECT_EQ(dense_singular_error(Eigen::Matrix2d::Identity(), near_zero_pivot_detail),
              (SolverError{SolverError::Singular{{}, near_zero_pivot_detail, false}}));
    // Above order 1500 no eigenvalue is computed.
    EXPECT_EQ(dense_singular_error(Eigen::MatrixXd::Zero(1501, 1501), cholesky_failed_detail),
              (SolverError{SolverError::Singular{{}, cholesky_failed_detail, false}}));
}

}  // namespace
}  // namespace kx::fem
