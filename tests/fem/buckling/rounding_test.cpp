// The first-order estimate of what rounding does to a buckling load factor, on pencils whose quadratic forms are
// summed by hand, and the failure it gives above its limit.
#include "fem/buckling/rounding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kx::fem {
namespace {

constexpr double epsilon = 0x1p-52;

// Two blocks [[1 + d, −1], [−1, 1 + d]] on the diagonal, one d a block, and K_g = −I: the block's lowest load factor
// is d, with the mode (1, 1) on its two equations. The elastic energy of that mode is 2d, |x|ᵀ|K||x| = 4 + 2d and
// |x|ᵀ|K_g||x| = 2, so η = ε (4 + 2d + 2d) / 2d = 2ε (1 + d) / d. With d a power of 2 every sum is exact.
struct TwoBlocks {
    SparseMatrix k_e, k_g;
};

TwoBlocks two_blocks(double d0, double d1) {
    std::vector<Triplet> k, g;
    const double ds[] = {d0, d1};
    for (std::size_t b = 0; b < 2; ++b) {
        const std::size_t i = 2 * b;
        k.insert(k.end(), {{i, i, 1.0 + ds[b]}, {i + 1, i, -1.0}, {i, i + 1, -1.0}, {i + 1, i + 1, 1.0 + ds[b]}});
        g.insert(g.end(), {{i, i, -1.0}, {i + 1, i + 1, -1.0}});
    }
    return {sparse_from_triplets(4, 4, k).value(), sparse_from_triplets(4, 4, g).value()};
}

Eigen::VectorXd block_mode(std::size_t b) {
    Eigen::VectorXd x = Eigen::VectorXd::Zero(4);
    x[static_cast<Eigen::Index>(2 * b)] = x[static_cast<Eigen::Index>(2 * b + 1)] = 1.0;
    return x;
}

double expected_share(double d) { return 2.0 * epsilon * (1.0 + d) / d; }

TEST(RoundingShare, IsTheClosedFormOfTheHandSummedPencil) {
    const double d0 = 0x1p-40, d1 = 0x1p-46;  // η ≈ 4.9e-4 and 3.1e-2
    const TwoBlocks p = two_blocks(d0, d1);
    EXPECT_DOUBLE_EQ(rounding_share(p.k_e, p.k_g, 1.0 / d0, block_mode(0)), expected_share(d0));
    EXPECT_DOUBLE_EQ(rounding_share(p.k_e, p.k_g, 1.0 / d1, block_mode(1)), expected_share(d1));
    // The scale of the mode does not matter; a vector K_e cannot multiply gives NaN.
    EXPECT_DOUBLE_EQ(rounding_share(p.k_e, p.k_g, 1.0 / d1, -3.0 * block_mode(1)), expected_share(d1));
    EXPECT_TRUE(std::isnan(rounding_share(p.k_e, p.k_g, 1.0 / d1, Eigen::VectorXd::Ones(3))));
}

TEST(RoundingFailure, NamesTheFirstModeAboveTheLimit) {
    const double d0 = 0x1p-40, d1 = 0x1p-46;
    const TwoBlocks p = two_blocks(d0, d1);
    const std::vector<ThetaMode> passing{{1.0 / d0, block_mode(0)}};
    EXPECT_FALSE(rounding_failure(p.k_e, p.k_g, passing).has_value());
    EXPECT_FALSE(rounding_failure(p.k_e, p.k_g, std::span<const ThetaMode>{}).has_value());

    const std::vector<ThetaMode> second{{1.0 / d0, block_mode(0)}, {1.0 / d1, block_mode(1)}};
    const auto failure = rounding_failure(p.k_e, p.k_g, second);
    ASSERT_TRUE(failure.has_value());
    const auto* numerical = std::get_if<FemError::Numerical>(&failure->kind);
    ASSERT_NE(numerical, nullptr);
    EXPECT_FALSE(numerical->dof.has_value());
    const auto* limit = std::get_if<SolverError::RoundingLimit>(&numerical->error.kind);
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit->mode, 2u);
    EXPECT_DOUBLE_EQ(limit->share, expected_share(d1));
    EXPECT_EQ(limit->limit, rounding_share_limit);

    // The pairs of a Rayleigh–Ritz step the same way; a share that is NaN is no result either.
    const std::vector<RitzPair> pairs{{block_mode(1), 1.0 / d1, 0.0}};
    const auto from_pairs = rounding_failure(p.k_e, p.k_g, pairs);
    ASSERT_TRUE(from_pairs.has_value());
    EXPECT_EQ(*from_pairs, (FemError{FemError::Numerical{
                               SolverError{SolverError::RoundingLimit{1, expected_share(d1), 1e-2}}, std::nullopt}}));
    const std::vector<RitzPair> not_finite{{block_mode(0), std::numeric_limits<double>::quiet_NaN(), 0.0}};
    EXPECT_TRUE(rounding_failure(p.k_e, p.k_g, not_finite).has_value());
}

// The shares taken first, mode by mode, give the same failure, numbered in their order.
TEST(RoundingFailure, FromSharesTakenFirst) {
    const double d0 = 0x1p-40, d1 = 0x1p-46;
    const TwoBlocks p = two_blocks(d0, d1);
    const std::vector<ThetaMode> modes{{1.0 / d0, block_mode(0)}, {1.0 / d1, block_mode(1)}};
    const std::vector<double> shares = rounding_shares(p.k_e, p.k_g, modes);
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_DOUBLE_EQ(shares[0], expected_share(d0));
    EXPECT_DOUBLE_EQ(shares[1], expected_share(d1));
    EXPECT_EQ(rounding_failure_of(shares), rounding_failure(p.k_e, p.k_g, modes));
    EXPECT_EQ(rounding_failure_of(shares),
              (FemError{FemError::Numerical{SolverError{SolverError::RoundingLimit{2, expected_share(d1), 1e-2}},
                                            std::nullopt}}));
    EXPECT_FALSE(rounding_failure_of(std::vector<double>{expected_share(d0), 1e-2}).has_value());
    EXPECT_FALSE(rounding_failure_of(std::vector<double>{}).has_value());
    const std::vector<double> not_a_number{std::numeric_limits<double>::quiet_NaN()};
    const auto failure = rounding_failure_of(not_a_number);
    ASSERT_TRUE(failure.has_value());
    const auto& limit = std::get<SolverError::RoundingLimit>(std::get<FemError::Numerical>(failure->kind).error.kind);
    EXPECT_EQ(limit.mode, 1u);
    EXPECT_TRUE(std::isnan(limit.share));
}

}  // namespace
}  // namespace kx::fem
