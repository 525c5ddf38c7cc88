// Buckling eigensolver: the start-vector generator, the Krylov basis, the Rayleigh–Ritz step, and the
// iterative and dense methods against closed forms and against each other.
#include "fem/buckling/eigen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include <Eigen/Eigenvalues>

#include "fem/buckling/basis_sweeps.hpp"
#include "fem/buckling/rounding.hpp"
#include "fem/solvers/sparse_factor.hpp"

namespace kx::fem {
namespace {

SparseMatrix sparse_of(const Eigen::MatrixXd& dense) {
    std::vector<Triplet> triplets;
    for (Eigen::Index j = 0; j < dense.cols(); ++j)
        for (Eigen::Index i = 0; i < dense.rows(); ++i)
            if (dense(i, j) != 0.0)
                triplets.push_back({static_cast<std::size_t>(i), static_cast<std::size_t>(j), dense(i, j)});
    return sparse_from_triplets(static_cast<std::size_t>(dense.rows()), static_cast<std::size_t>(dense.cols()),
                                triplets)
        .value();
}

SparseMatrix sparse_diag(const Eigen::VectorXd& d) { return sparse_of(d.asDiagonal().toDenseMatrix()); }

SparseCholeskyFactorization factorize(const SparseMatrix& k) {
    return sparse_cholesky_factorize(SparseCholeskySolver{}, k).value();
}

struct Problem {
    SparseMatrix k_e, k_g;
};

// Frame elements along given lines, each with its axial force N (negative in compression); DOFs (u, w, θ)
// per node, the listed ones removed. K_g is the consistent geometric stiffness of a cubic element,
// N/(30L) [[36, 3L, −36, 3L], [3L, 4L², −3L, −L²], …] on (w1, θ1, w2, θ2). A truss bar has only EA/L on
// (u1, u2) and the string stiffness N/L [[1, −1], [−1, 1]] on (w1, w2). A bar's own EA and EI replace the
// common ones where they are given (nonzero).
struct Bar {
    std::size_t a, b;
    double axial_force;
    double ea = 0.0;
    double ei = 0.0;
    bool truss = false;
};
Problem frame_problem(const std::vector<Eigen::Vector2d>& nodes, const std::vector<Bar>& bars,
                      const std::vector<std::size_t>& fixed, double ea, double ei) {
    const auto total = static_cast<Eigen::Index>(3 * nodes.size());
    Eigen::MatrixXd ke = Eigen::MatrixXd::Zero(total, total), kg = Eigen::MatrixXd::Zero(total, total);
    for (const Bar& bar : bars) {
        const Eigen::Vector2d d = nodes[bar.b] - nodes[bar.a];
        const double l = d.norm(), c = d.x() / l, s = d.y() / l, n = bar.axial_force;
        Eigen::Matrix<double, 6, 6> k = Eigen::Matrix<double, 6, 6>::Zero(), g = k, t = k;
        const double bar_ea = bar.ea != 0.0 ? bar.ea : ea, bar_ei = bar.truss ? 0.0 : bar.ei != 0.0 ? bar.ei : ei;
        const double a = bar_ea / l, b12 = 12 * bar_ei / (l * l * l), b6 = 6 * bar_ei / (l * l), b4 = 4 * bar_ei / l,
                     b2 = 2 * bar_ei / l;
        k << a, 0, 0, -a, 0, 0, 0, b12, b6, 0, -b12, b6, 0, b6, b4, 0, -b6, b2, -a, 0, 0, a, 0, 0, 0, -b12, -b6, 0,
            b12, -b6, 0, b6, b2, 0, -b6, b4;
        if (bar.truss) {
            const double f = n / l;
            g(1, 1) = g(4, 4) = f;
            g(1, 4) = g(4, 1) = -f;
        } else {
            const double f = n / (30 * l);
            g << 0, 0, 0, 0, 0, 0, 0, 36 * f, 3 * l * f, 0, -36 * f, 3 * l * f, 0, 3 * l * f, 4 * l * l * f, 0,
                -3 * l * f, -l * l * f, 0, 0, 0, 0, 0, 0, 0, -36 * f, -3 * l * f, 0, 36 * f, -3 * l * f, 0, 3 * l * f,
                -l * l * f, 0, -3 * l * f, 4 * l * l * f;
        }
        t << c, s, 0, 0, 0, 0, -s, c, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, c, s, 0, 0, 0, 0, -s, c, 0, 0, 0, 0, 0, 0, 1;
        const Eigen::Matrix<double, 6, 6> kt = t.transpose() * k * t, gt = t.transpose() * g * t;
        const Eigen::Index at[6] = {Eigen::Index(3 * bar.a), Eigen::Index(3 * bar.a + 1), Eigen::Index(3 * bar.a + 2),
                                    Eigen::Index(3 * bar.b), Eigen::Index(3 * bar.b + 1), Eigen::Index(3 * bar.b + 2)};
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) {
                ke(at[i], at[j]) += kt(i, j);
                kg(at[i], at[j]) += gt(i, j);
            }
    }
    std::vector<Eigen::Index> free;
    for (Eigen::Index e = 0; e < total; ++e)
        if (std::find(fixed.begin(), fixed.end(), static_cast<std::size_t>(e)) == fixed.end()) free.push_back(e);
    return {sparse_of(ke(free, free)), sparse_of(kg(free, free))};
}

std::vector<ThetaMode> solve(const Problem& p, std::size_t k, bool iterative) {
    return solve_buckling_modes(p.k_e, p.k_g, factorize(p.k_e), k, iterative).value();
}

double energy(const SparseMatrix& k_e, const Eigen::VectorXd& x) { return x.dot(sparse_mul_vec(k_e, x).value()); }

TEST(RandomStartVector, FollowsTheXorshiftSequence) {
    std::uint64_t state = krylov_seed;
    const Eigen::VectorXd first = random_start_vector(state, 3);
    EXPECT_EQ(first[0], -0.89441825328298363);
    EXPECT_EQ(first[1], -0.33775943799629293);
    EXPECT_EQ(first[2], 0.31463471148249789);
    EXPECT_EQ(state, 0x44DA53DEC8EB16D8u);
    EXPECT_EQ(random_start_vector(state, 1)[0], -0.020079191987909084);
}

TEST(EnergyNorm, IsTheRootOfAPositiveEnergyOnly) {
    const SparseMatrix m = sparse_diag(Eigen::Vector3d(4.0, 9.0, -1.0));
    EXPECT_EQ(energy_norm(m, Eigen::Vector3d(1.0, 0.0, 0.0)), 2.0);
    EXPECT_EQ(energy_norm(m, Eigen::Vector3d(0.0, 0.0, 1.0)), 0.0);
    EXPECT_EQ(energy_norm(m, Eigen::Vector3d::Zero()), 0.0);
    EXPECT_EQ(energy_norm(m, Eigen::Vector3d(std::nan(""), 0.0, 0.0)), 0.0);
}

TEST(KrylovExpand, OrthonormalizesAndRejectsDependentCandidates) {
    const SparseMatrix k_e = sparse_diag(Eigen::Vector3d(1.0, 4.0, 9.0));
    const SparseMatrix k_g = sparse_diag(Eigen::Vector3d(-1.0, -2.0, -3.0));
    KrylovBasis basis;
    EXPECT_TRUE(krylov_expand(basis, k_e, k_g, Eigen::Vector3d(1.0, 1.0, 0.0)).value());
    EXPECT_TRUE(krylov_expand(basis, k_e, k_g, Eigen::Vector3d(1.0, 0.0, 0.0)).value());
    EXPECT_FALSE(krylov_expand(basis, k_e, k_g, Eigen::Vector3d(3.0, -2.0, 0.0)).value());  // in the span
    EXPECT_FALSE(krylov_expand(basis, k_e, k_g, Eigen::Vector3d::Zero()).value());
    EXPECT_FALSE(krylov_expand(basis, k_e, k_g, Eigen::Vector3d(INFINITY, 0.0, 0.0)).value());
    ASSERT_EQ(basis.vectors.size(), 2u);
    // q0 = (1, 1, 0)/√5; q1 ⟂_K q0: (1, 0, 0) − (1/√5) q0 = (4/5, −1/5, 0), K-norm √(16/25 + 4/25) = 2/√5.
    EXPECT_NEAR(basis.vectors[0][0], 1.0 / std::sqrt(5.0), 1e-15);
    EXPECT_NEAR(basis.vectors[1][0], 2.0 / std::sqrt(5.0), 1e-15);
    EXPECT_NEAR(basis.vectors[1][1], -0.5 / std::sqrt(5.0), 1e-15);
    // T_K = I; T_H = Qᵀ H Q with H = −K_g = diag(1, 2, 3), by hand:
    // q0ᵀHq0 = 3/5, q0ᵀHq1 = (1·(2/√5) + 2·(−0.5/√5))/√5 = 1/5, q1ᵀHq1 = 4/5 + 2/20 = 0.9.
    EXPECT_EQ(basis.k_projection[0].size(), 1u);
    EXPECT_EQ(basis.h_projection[1].size(), 2u);
    EXPECT_NEAR(basis.k_projection[0][0], 1.0, 1e-15);
    EXPECT_NEAR(basis.k_projection[1][0], 0.0, 1e-15);
    EXPECT_NEAR(basis.k_projection[1][1], 1.0, 1e-15);
    EXPECT_NEAR(basis.h_projection[0][0], 0.6, 1e-15);
    EXPECT_NEAR(basis.h_projection[1][0], 0.2, 1e-15);
    EXPECT_NEAR(basis.h_projection[1][1], 0.9, 1e-15);
    // The images H q are given back, not kept.
    KrylovBasis more;
    std::vector<std::size_t> added;
    const std::vector<Eigen::VectorXd> offered{Eigen::Vector3d(1.0, 1.0, 0.0), Eigen::Vector3d(1.0, 0.0, 0.0)};
    const auto images = krylov_expand_block(more, k_e, k_g, offered, 10, added).value();
    ASSERT_EQ(added, (std::vector<std::size_t>{0, 1}));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[1], -sparse_mul_vec(k_g, more.vectors[1]).value());
}

// Columns of n random values in [−1, 1).
std::vector<Eigen::VectorXd> random_columns(std::mt19937_64& random, std::size_t count, std::size_t n) {
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<Eigen::VectorXd> columns;
    for (std::size_t c = 0; c < count; ++c) {
        Eigen::VectorXd v(static_cast<Eigen::Index>(n));
        for (Eigen::Index i = 0; i < v.size(); ++i) v[i] = value(random);
        columns.push_back(v);
    }
    return columns;
}

// Two chunks of rows and a tail that is not a multiple of four.
constexpr std::size_t sweep_test_rows = detail::sweep_rows + 203;

// The dot product in the sweeps' documented order: by chunks of `sweep_rows` rows, four running sums over the
// rows of each residue mod 4 added as (s0 + s1) + (s2 + s3), then the chunk's last rows one by one, the chunk
// sums added in row order.
double ordered_dot(const Eigen::VectorXd& a, const Eigen::VectorXd& b) {
    const auto n = static_cast<std::size_t>(a.size());
    double total = 0.0;
    for (std::size_t start = 0; start < n; start += detail::sweep_rows) {
        const std::size_t length = std::min(detail::sweep_rows, n - start);
        const std::size_t whole = length - length % 4;
        double s[4] = {0.0, 0.0, 0.0, 0.0};
        for (std::size_t i = 0; i < whole; ++i) {
            const auto e = static_cast<Eigen::Index>(start + i);
            s[i % 4] += a[e] * b[e];
        }
        double sum = (s[0] + s[1]) + (s[2] + s[3]);
        for (std::size_t i = whole; i < length; ++i) {
            const auto e = static_cast<Eigen::Index>(start + i);
            sum += a[e] * b[e];
        }
        total += sum;
    }
    return total;
}

// Candidates offered in blocks give exactly the basis that offering them one at a time to a plain modified
// Gram–Schmidt (two full passes in order, γ from the current v) gives: same vectors and images, bit for bit.
TEST(KrylovExpandBlock, GivesTheValuesOfThePlainLoopBitForBit) {
    constexpr std::size_t n = sweep_test_rows;
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Triplet> ke, kg;
    for (std::size_t i = 0; i < n; ++i) {
        ke.push_back({i, i, 3.0 + unit(random)});
        kg.push_back({i, i, -0.5 - unit(random)});
        if (i + 1 < n) {
            const double off = -unit(random);
            ke.push_back({i, i + 1, off});
            ke.push_back({i + 1, i, off});
        }
    }
    const SparseMatrix k_e = sparse_from_triplets(n, n, ke).value();
    const SparseMatrix k_g = sparse_from_triplets(n, n, kg).value();

    KrylovBasis basis;
    std::vector<Eigen::VectorXd> q, kq;  // the plain loop's basis
    for (const std::size_t block : {2u, 3u, 4u, 1u, 5u, 3u}) {
        std::vector<Eigen::VectorXd> candidates = random_columns(random, block, n);
        if (block >= 3) {
            candidates[1] = candidates[0];                                      // dependent on an earlier one
            candidates[2] = 0.5 * basis.vectors[0] - 2.0 * basis.vectors[1];  // in the span of the basis
        }
        for (Eigen::VectorXd v : candidates) {
            const double rho0 = energy_norm(k_e, v);
            if (!(rho0 > 0.0) || std::isinf(rho0)) continue;
            for (int pass = 0; pass < 2; ++pass) {
                for (std::size_t i = 0; i < q.size(); ++i) {
                    const double gamma = ordered_dot(kq[i], v);
                    for (Eigen::Index e = 0; e < v.size(); ++e) v[e] = v[e] - gamma * q[i][e];
                }
            }
            const double rho1 = energy_norm(k_e, v);
            if (std::isnan(rho1) || rho1 <= 1e-10 * rho0) continue;
            v /= rho1;
            kq.push_back(sparse_mul_vec(k_e, v).value());
            q.push_back(v);
        }
        std::vector<std::size_t> added;
        ASSERT_TRUE(krylov_expand_block(basis, k_e, k_g, candidates, 1000, added).has_value());
        ASSERT_EQ(basis.vectors.size(), q.size()) << "block of " << block;
        for (std::size_t i = 0; i < q.size(); ++i) {
            EXPECT_EQ(basis.vectors[i], q[i]) << "vector " << i << ", block of " << block;
            EXPECT_EQ(basis.k_vectors[i], kq[i]) << "vector " << i << ", block of " << block;
        }
    }
    // Both rejections happened in each block of three or more.
    EXPECT_EQ(basis.vectors.size(), 2u + 1u + 2u + 1u + 3u + 1u);
}

TEST(PositiveRitzIndices, KeepValuesAboveTheRelativeFloor) {
    EXPECT_EQ(positive_ritz_indices({-2.0, 0.0, 1e-11, 3e-10, 2.0, std::nan("")}, 2.0),
              (std::vector<std::size_t>{3, 4}));
    EXPECT_TRUE(positive_ritz_indices({}, 0.0).empty());
}

TEST(SolveBucklingModes, DiagonalProblemGivesTheLargestPositiveThetas) {
    Eigen::VectorXd d(50);
    for (Eigen::Index i = 0; i < 50; ++i) d[i] = 1.0 / static_cast<double>(i + 1);
    d[10] = 0.0;
    d[20] = 0.0;
    d[30] = -1.0;
    const Problem p{sparse_diag(Eigen::VectorXd::Ones(50)), sparse_diag(-d)};
    for (const bool iterative : {true, false}) {
        SCOPED_TRACE(iterative);
        const auto modes = solve(p, 3, iterative);
        ASSERT_EQ(modes.size(), 3u);
        const double expected[] = {1.0, 0.5, 1.0 / 3.0};
        for (std::size_t m = 0; m < 3; ++m) {
            EXPECT_NEAR(modes[m].first, expected[m], 1e-12);
            EXPECT_NEAR(energy(p.k_e, modes[m].second), 1.0, 1e-12);
            EXPECT_NEAR(std::abs(modes[m].second[static_cast<Eigen::Index>(m)]), 1.0, 1e-9);
        }
    }
}

TEST(SolveBucklingModes, NothingToFind) {
    const SparseMatrix identity = sparse_diag(Eigen::VectorXd::Ones(4));
    const auto factorization = factorize(identity);
    const auto empty = factorize(SparseMatrix{});
    const SparseMatrix zero_g = sparse_from_triplets(4, 4, std::vector<Triplet>{{0, 0, 0.0}, {1, 2, 0.0}}).value();
    const SparseMatrix g = sparse_diag(-Eigen::Vector4d(1, 2, 3, 4));
    for (const bool iterative : {true, false}) {
        EXPECT_TRUE(solve_buckling_modes(identity, g, factorization, 0, iterative).value().empty());
        EXPECT_TRUE(solve_buckling_modes(identity, zero_g, factorization, 2, iterative).value().empty());
        EXPECT_TRUE(solve_buckling_modes(SparseMatrix{}, SparseMatrix{}, empty, 2, iterative).value().empty());
        // Only tension: no positive θ, so no mode, and no error.
        EXPECT_TRUE(solve_buckling_modes(identity, sparse_diag(Eigen::Vector4d(1, 2, 3, 4)), factorization, 2, iterative)
                        .value()
                        .empty());
    }
}

// One pinned–pinned element, EI = L = 1, N = −1; free (θ1, u2, θ2). With p = P L²/(30 EI),
// det[[4 − 4p, 2 + p], [2 + p, 4 − 4p]] = 0 gives p = 2/5 and p = 2: λ = 12 and 60, θ = 1/12 and 1/60.
TEST(SolveBucklingModes, SingleElementMatchesItsCharacteristicEquation) {
    const Problem p = frame_problem({{0.0, 0.0}, {1.0, 0.0}}, {{0, 1, -1.0}}, {0, 1, 4}, 1.0, 1.0);
    ASSERT_EQ(p.k_e.nrows, 3u);
    for (const bool iterative : {true, false}) {
        SCOPED_TRACE(iterative);
        const auto modes = solve(p, 5, iterative);
        ASSERT_EQ(modes.size(), 2u);
        EXPECT_NEAR(modes[0].first, 1.0 / 12.0, 1e-13 / 12.0);
        EXPECT_NEAR(modes[1].first, 1.0 / 60.0, 1e-13 / 60.0);
        // Symmetric bow θ1 = −θ2, then the S-shape θ1 = θ2; no axial motion.
        EXPECT_NEAR(modes[0].second[0] + modes[0].second[2], 0.0, 1e-12);
        EXPECT_NEAR(modes[1].second[0] - modes[1].second[2], 0.0, 1e-12);
        EXPECT_NEAR(modes[0].second[1], 0.0, 1e-12);
        EXPECT_NEAR(energy(p.k_e, modes[0].second), 1.0, 1e-12);
    }
}

TEST(SolveBucklingModes, FewerPositiveValuesThanWanted) {
    Eigen::VectorXd h(200);
    h[0] = 2.0;
    h[1] = 1.0;
    for (Eigen::Index i = 2; i < 200; ++i) h[i] = -0.5 - 2.5 * static_cast<double>(i - 2) / 197.0;
    const Eigen::VectorXd exhausted = (Eigen::VectorXd(200) << 2.0, 1.0, Eigen::VectorXd::Zero(198)).finished();
    for (const Eigen::VectorXd& diagonal : {h, exhausted}) {
        const Problem p{sparse_diag(Eigen::VectorXd::Ones(200)), sparse_diag(-diagonal)};
        const auto modes = solve(p, 5, true);
        ASSERT_EQ(modes.size(), 2u);
        EXPECT_NEAR(modes[0].first, 2.0, 1e-12);
        EXPECT_NEAR(modes[1].first, 1.0, 1e-12);
    }
}

// Pinned column of 4 elements (EI = 1, L = 4, N = −1) and a portal frame: both methods agree; the
// column's first θ approaches L²/(π² EI).
TEST(SolveBucklingModes, IterativeAndDenseAgree) {
    std::vector<Eigen::Vector2d> column_nodes;
    std::vector<Bar> column_bars;
    for (std::size_t i = 0; i <= 4; ++i) column_nodes.push_back({0.0, static_cast<double>(i)});
    for (std::size_t i = 0; i < 4; ++i) column_bars.push_back({i, i + 1, -1.0});
    const Problem column = frame_problem(column_nodes, column_bars, {0, 1, 12}, 100.0, 1.0);

    const Problem portal = frame_problem({{0, 0}, {0, 3}, {4, 3}, {4, 0}, {2, 3}},
                                         {{0, 1, -20.0}, {1, 4, -2.0}, {4, 2, -2.0}, {2, 3, -30.0}},
                                         {0, 1, 2, 9, 10, 11}, 1e3, 10.0);
    for (const Problem* p : {&column, &portal}) {
        const auto iterative = solve(*p, 3, true);
        const auto dense = solve(*p, 3, false);
        ASSERT_EQ(iterative.size(), dense.size());
        ASSERT_FALSE(dense.empty());
        for (std::size_t m = 0; m < dense.size(); ++m) {
            EXPECT_NEAR(iterative[m].first, dense[m].first, 1e-10 * dense[m].first);
            // Modes agree up to sign.
            const double sign = iterative[m].second.dot(dense[m].second) < 0.0 ? -1.0 : 1.0;
            EXPECT_LE((sign * iterative[m].second - dense[m].second).norm(), 1e-8 * dense[m].second.norm());
        }
    }
    const double euler_theta = 16.0 / (std::numbers::pi * std::numbers::pi);
    EXPECT_NEAR(solve(column, 1, false)[0].first, euler_theta, 1e-3 * euler_theta);
}

// Solves through the factorization it wraps, but refuses every call with more right-hand sides than `largest`.
class RefusingLargeSolves final : public Factorization {
public:
    RefusingLargeSolves(const Factorization& inner, std::size_t largest) : inner_(inner), largest_(largest) {}
    std::string debug_text() const override { return inner_.debug_text(); }
    std::size_t dimension() const override { return inner_.dimension(); }
    std::expected<Eigen::VectorXd, SolverError> solve(const Eigen::VectorXd& b) const override {
        return inner_.solve(b);
    }
    std::expected<std::vector<Eigen::VectorXd>, SolverError> solve_each(
        std::span<const Eigen::VectorXd> bs) const override {
        if (bs.size() > largest_) return std::unexpected(SolverError{SolverError::NonFiniteSolution{0}});
        return inner_.solve_each(bs);
    }

private:
    const Factorization& inner_;
    std::size_t largest_;
};

// The Rayleigh–Ritz step solves for its residual estimate together with the next block's candidates; when that
// joint solve fails, each is solved on its own, and only a failure of their own ends the iteration.
TEST(SolveBucklingModes, SolvesTheNextBlockApartWhenTheJointSolveFails) {
    std::vector<Eigen::Vector2d> nodes;
    std::vector<Bar> bars;
    for (std::size_t i = 0; i <= 20; ++i) nodes.push_back({0.0, static_cast<double>(i)});
    for (std::size_t i = 0; i < 20; ++i) bars.push_back({i, i + 1, -1.0});
    const Problem column = frame_problem(nodes, bars, {0, 1, 60}, 100.0, 1.0);
    const auto factorization = factorize(column.k_e);
    const auto joint = solve_buckling_modes(column.k_e, column.k_g, factorization, 1, true).value();
    ASSERT_EQ(joint.size(), 1u);

    // Calls of one block (3) pass, joint calls (1 + 3) do not.
    const auto apart = solve_buckling_modes(column.k_e, column.k_g, RefusingLargeSolves(factorization, 3), 1, true);
    ASSERT_TRUE(apart.has_value());
    ASSERT_EQ(apart->size(), 1u);
    EXPECT_NEAR(apart->front().first, joint.front().first, 1e-12 * joint.front().first);
    const double sign = apart->front().second.dot(joint.front().second) < 0.0 ? -1.0 : 1.0;
    EXPECT_LE((sign * apart->front().second - joint.front().second).norm(), 1e-9 * joint.front().second.norm());
    const double euler_theta = 400.0 / (std::numbers::pi * std::numbers::pi);
    EXPECT_NEAR(joint.front().first, euler_theta, 1e-3 * euler_theta);

    // The pair's own solve passes, the block's fails: the expansion's failure ends the iteration.
    const auto refused = solve_buckling_modes(column.k_e, column.k_g, RefusingLargeSolves(factorization, 1), 1, true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), (FemError{FemError::Numerical{SolverError{SolverError::NonFiniteSolution{0}}, std::nullopt}}));
}

TEST(SolveBucklingModes, EqualThetasKeepTheEigensolverOrder) {
    const Eigen::Vector4d h(3.0, 1.0, 3.0, 1.0);
    const Problem p{sparse_diag(Eigen::VectorXd::Ones(4)), sparse_diag(-h)};
    // With K_e = I the reduced matrix is H itself; the two θ = 3 come back in the order the symmetric
    // eigensolver lists them.
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> reference(h.asDiagonal().toDenseMatrix());
    std::vector<Eigen::Index> order;
    for (Eigen::Index i = 0; i < 4; ++i)
        if (reference.eigenvalues()[i] == 3.0) order.push_back(i);
    ASSERT_EQ(order.size(), 2u);
    const auto modes = solve(p, 2, false);
    ASSERT_EQ(modes.size(), 2u);
    for (std::size_t m = 0; m < 2; ++m) {
        EXPECT_EQ(modes[m].first, 3.0);
        EXPECT_NEAR(std::abs(modes[m].second.dot(reference.eigenvectors().col(order[m]))), 1.0, 1e-15);
    }
}

// A hub hung from `ties` slender frame ties in tension, each cut into 20 cubic elements and fixed at anchors
// spread over ±1.5 m, 10 m above, and propped from 5 m below by a pinned truss strut in compression. The ties'
// tension gives large negative θ, behind which the strut's few positive θ hide from the Krylov basis far longer
// than a few steps. E = 210 GPa.
struct TieCase {
    const char* name;
    std::size_t ties;
    double tie_area, tie_inertia;  // m², m⁴
    double tension, thrust;        // N in each tie, N in the strut
};
Problem hung_hub(const TieCase& c) {
    constexpr double young = 2.1e11;
    constexpr std::size_t pieces = 20;
    std::vector<Eigen::Vector2d> nodes{{0.0, 0.0}, {0.0, -5.0}};
    std::vector<Bar> bars{{1, 0, -c.thrust, young * 0.004, 0.0, true}};
    std::vector<std::size_t> fixed{3, 4, 5};  // the strut's foot; its rotation meets no stiffness
    for (std::size_t t = 0; t < c.ties; ++t) {
        const double x = c.ties == 1 ? 0.0 : -1.5 + 3.0 * static_cast<double>(t) / static_cast<double>(c.ties - 1);
        std::size_t previous = 0;
        for (std::size_t p = 1; p <= pieces; ++p) {
            const double r = static_cast<double>(p) / static_cast<double>(pieces);
            nodes.push_back({r * x, r * 10.0});
            bars.push_back({previous, nodes.size() - 1, c.tension, young * c.tie_area, young * c.tie_inertia});
            previous = nodes.size() - 1;
        }
        for (std::size_t i = 0; i < 3; ++i) fixed.push_back(3 * previous + i);
    }
    return frame_problem(nodes, bars, fixed, 0.0, 0.0);
}

// The largest positive θ of H x = θ K_e x (H = −K_g), largest first: every θ above 1e-10 times the largest |θ|.
std::vector<double> dense_positive_thetas(const Problem& p) {
    const Eigen::MatrixXd k = sparse_to_dense(p.k_e), h = -sparse_to_dense(p.k_g);
    const Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> pencil(h, k, Eigen::EigenvaluesOnly);
    const Eigen::VectorXd& theta = pencil.eigenvalues();
    const double largest = theta.cwiseAbs().maxCoeff();
    std::vector<double> positive;
    for (Eigen::Index i = theta.size() - 1; i >= 0 && theta[i] > 1e-10 * largest; --i) positive.push_back(theta[i]);
    return positive;
}

TEST(SolveBucklingModes, ModesBehindLargeNegativeValuesAreFound) {
    const TieCase cases[] = {
        {"two very slender ties", 2, 4e-4, 1e-11, 1.6e5, 7.7e5},
        {"three ties", 3, 4e-4, 1e-9, 1.6e5, 7.7e5},
        {"four ties", 4, 4e-4, 1e-10, 4e4, 7.7e5},
        {"six stout ties, the strut compressed but no positive value", 6, 2e-2, 1e-9, 1.6e5, 6.7e3},
    };
    for (const TieCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Problem p = hung_hub(c);
        const std::vector<double> expected = dense_positive_thetas(p);
        const auto factorization = factorize(p.k_e);
        for (const std::size_t k : {1u, 3u}) {
            SCOPED_TRACE(k);
            const auto modes = solve_buckling_modes(p.k_e, p.k_g, factorization, k, true);
            ASSERT_TRUE(modes.has_value()) << format_fem_error(modes.error());
            ASSERT_EQ(modes->size(), std::min(k, expected.size()));
            for (std::size_t m = 0; m < modes->size(); ++m) {
                EXPECT_NEAR((*modes)[m].first, expected[m], 1e-6 * expected[m]);
            }
        }
    }
    // Nothing converges in so small a basis; the count at the limit still shows a mode, so the search may not
    // end empty-handed.
    const Problem first = hung_hub(cases[2]);
    const std::size_t forty_vectors = krylov_memory_bytes(first.k_e.nrows, 40, 1);
    const auto capped = solve_buckling_modes(first.k_e, first.k_g, factorize(first.k_e), 1, true, forty_vectors);
    ASSERT_FALSE(capped.has_value());
    EXPECT_EQ(capped.error(), (FemError{FemError::Numerical{SolverError{SolverError::BasisLimit{40}}, std::nullopt}}));
}

// K_e = I and H = diag(1, 1.001, …): n values θ 1e-3 apart, the largest 1 + 1e-3 (n − 1).
Problem evenly_spaced(Eigen::Index n) {
    Eigen::VectorXd d(n);
    for (Eigen::Index i = 0; i < n; ++i) d[i] = 1.0 + 1e-3 * static_cast<double>(i);
    return {sparse_diag(Eigen::VectorXd::Ones(n)), sparse_diag(-d)};
}

// Eigenvalues 1e-3 apart: the largest needs far more vectors than a block to converge, so a small cap is met
// first. A budget below one vector leaves no room at all.
TEST(SolveBucklingModes, BasisCapAndLostIndependence) {
    const Eigen::Index n = 300;
    const Problem p = evenly_spaced(n);
    const auto factorization = factorize(p.k_e);
    const auto converged = solve_buckling_modes(p.k_e, p.k_g, factorization, 1, true);
    ASSERT_TRUE(converged.has_value());
    ASSERT_EQ(converged->size(), 1u);
    EXPECT_NEAR(converged->front().first, 1.299, 1e-10);

    const auto order = static_cast<std::size_t>(n);
    const auto capped = solve_buckling_modes(p.k_e, p.k_g, factorization, 1, true, krylov_memory_bytes(order, 30, 1));
    ASSERT_FALSE(capped.has_value());
    EXPECT_EQ(format_fem_error(capped.error()),
              "numerical failure: the buckling eigensolver reached its basis limit of 30 vectors before the lowest "
              "modes converged");
    const auto no_room =
        solve_buckling_modes(p.k_e, p.k_g, factorization, 1, true, krylov_memory_bytes(order, 1, 1) - 1);
    ASSERT_FALSE(no_room.has_value());
    EXPECT_EQ(no_room.error(), (FemError{FemError::Numerical{SolverError{SolverError::BasisLimit{0}}, std::nullopt}}));

    // Two copies of one direction: T_K is singular.
    KrylovBasis basis;
    const Eigen::VectorXd q = Eigen::VectorXd::Unit(n, 0);
    for (int copy = 0; copy < 2; ++copy) {
        basis.vectors.push_back(q);
        basis.k_vectors.push_back(q);
    }
    basis.k_projection = {{1.0}, {1.0, 1.0}};
    basis.h_projection = {{1.0}, {1.0, 1.0}};
    const auto lost = buckling_eigenpairs(basis, p.k_e, p.k_g, factorization, 1);
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(format_fem_error(lost.error()),
              "numerical failure: sparse solver failure: the Krylov basis lost its linear independence");
}

// The budget holds all of the solver at a basis size: q and K_e q of each vector, and besides them the dense
// j × j matrices of a Rayleigh–Ritz step, eight of 8-byte values at their peak. A budget that holds every
// vector of the whole space, as once it was sized, but not those matrices ends in the basis limit.
TEST(SolveBucklingModes, TheBudgetHoldsTheDenseMatricesToo) {
    const Eigen::Index n = 300;
    const Problem p = evenly_spaced(n);
    const auto factorization = factorize(p.k_e);
    const auto order = static_cast<std::size_t>(n);
    const std::size_t vectors_only = 2 * sizeof(double) * order * order;
    const auto limited = solve_buckling_modes(p.k_e, p.k_g, factorization, 1, true, vectors_only);
    ASSERT_FALSE(limited.has_value());
    const auto* numerical = std::get_if<FemError::Numerical>(&limited.error().kind);
    ASSERT_NE(numerical, nullptr);
    const auto* limit = std::get_if<SolverError::BasisLimit>(&numerical->error.kind);
    ASSERT_NE(limit, nullptr);
    EXPECT_GT(limit->vectors, 0u);
    EXPECT_LT(limit->vectors, order);
    EXPECT_LE(2 * sizeof(double) * order * limit->vectors + 8 * sizeof(double) * limit->vectors * limit->vectors,
              vectors_only);

    const std::size_t whole_space = krylov_memory_bytes(order, order, 1);
    const auto whole = solve_buckling_modes(p.k_e, p.k_g, factorization, 1, true, whole_space);
    ASSERT_TRUE(whole.has_value());
    ASSERT_EQ(whole->size(), 1u);
    EXPECT_NEAR(whole->front().first, 1.299, 1e-10);
}

// Answers every count of load factors below σ with none.
class CountingNone final : public LoadFactorCounter {
public:
    std::expected<std::optional<InertiaCount>, FemError> count_below(double sigma) override {
        asked.push_back(sigma);
        return std::optional<InertiaCount>{InertiaCount{0, 0.0}};
    }
    std::vector<double> asked;
};

// A pinned column of length 4 in 200 elements, EI = 1, N = −1: θ_m = L² / (m² π² EI).
Problem fine_column() {
    std::vector<Eigen::Vector2d> nodes;
    std::vector<Bar> bars;
    for (std::size_t i = 0; i <= 200; ++i) nodes.push_back({0.0, static_cast<double>(i) / 50.0});
    for (std::size_t i = 0; i < 200; ++i) bars.push_back({i, i + 1, -1.0});
    return frame_problem(nodes, bars, {0, 1, 600}, 100.0, 1.0);
}

double euler_theta(std::size_t mode) {
    const double m = static_cast<double>(mode);
    return 16.0 / (m * m * std::numbers::pi * std::numbers::pi);
}

// A count lower than the converged pairs at every proof ends the solve with its own error once further steps
// have not resolved it, long before the basis is full. With the counts of the pencil itself the same solve ends
// with its modes.
TEST(SolveBucklingModes, AContradictionThatStandsEndsTheSolve) {
    const Problem column = fine_column();
    const auto factorization = factorize(column.k_e);
    const std::size_t budget = krylov_memory_bytes(column.k_e.nrows, 300, 3);
    CountingNone none;
    const auto refused = iterative_buckling_modes(column.k_e, column.k_g, factorization, 3, none, budget);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              (FemError{FemError::Numerical{SolverError{SolverError::UnconfirmedModes{}}, std::nullopt}}));
    EXPECT_GE(none.asked.size(), 1u);
    EXPECT_LE(none.asked.size(), 5u);

    const auto found = solve_buckling_modes(column.k_e, column.k_g, factorization, 3, true, budget);
    ASSERT_TRUE(found.has_value()) << format_fem_error(found.error());
    ASSERT_EQ(found->size(), 3u);
    for (std::size_t m = 0; m < 3; ++m) EXPECT_NEAR((*found)[m].first, euler_theta(m + 1), 1e-5 * euler_theta(m + 1));
}

// The pencil's own counts, with a backward error that no distance excuses below `trusted_from`.
class TrustedFrom final : public LoadFactorCounter {
public:
    TrustedFrom(const Problem& p, const Factorization& factorization, double trusted_from)
        : counter_(p.k_e, p.k_g, factorization), trusted_from_(trusted_from) {}
    std::expected<std::optional<InertiaCount>, FemError> count_below(double sigma) override {
        asked.push_back(sigma);
        auto count = counter_.count_below(sigma);
        if (count && *count && sigma < trusted_from_) (*count)->backward_error = 1.0;
        return count;
    }
    std::vector<double> asked;

private:
    PencilCounter counter_;
    double trusted_from_;
};

// No count in the gap above the first load factor (λ₁ = π²/16 = 0.617, λ₂ = 2.467) can be trusted: the proof
// takes the second pair in and proves both with a shift above it. Where nothing is trusted in any gap up to the
// search limit, the solve ends: three load factors (1, 2 and 4), the largest |θ| 3 and the limit 10⁴ / 3.
TEST(SolveBucklingModes, UntrustedCountsMoveTheProofToTheNextGap) {
    const Problem column = fine_column();
    const auto factorization = factorize(column.k_e);
    TrustedFrom above_second(column, factorization, 2.0);
    const auto found = iterative_buckling_modes(column.k_e, column.k_g, factorization, 1, above_second);
    ASSERT_TRUE(found.has_value()) << format_fem_error(found.error());
    ASSERT_EQ(found->size(), 1u);
    EXPECT_NEAR(found->front().first, euler_theta(1), 1e-5 * euler_theta(1));
    ASSERT_GE(above_second.asked.size(), 2u);
    EXPECT_GT(above_second.asked.back(), 1.0 / euler_theta(2));

    Eigen::VectorXd h = -Eigen::VectorXd::LinSpaced(200, 1.0, 3.0);
    h.head(3) << 1.0, 0.5, 0.25;
    const Problem three{sparse_diag(Eigen::VectorXd::Ones(200)), sparse_diag(-h)};
    const auto identity = factorize(three.k_e);
    TrustedFrom never(three, identity, std::numeric_limits<double>::infinity());
    const auto refused = iterative_buckling_modes(three.k_e, three.k_g, identity, 1, never);
    ASSERT_FALSE(refused.has_value());
    EXPECT_GT(never.asked.back(), 4.0);  // the shifts above the last load factor were tried
    EXPECT_EQ(refused.error(),
              (FemError{FemError::Numerical{SolverError{SolverError::UnconfirmedModes{}}, std::nullopt}}));
}

// A chain of n = 400 nodes on unit springs with a spring d from every node to the ground, K = L + d I, and
// K_g = −(W + d I), W the chain's Laplacian with springs from 0.3 to 0.7 (0.5 on average): the lowest load factor
// is 1, of the uniform motion, the others lie between 1/0.7 and 1/0.3. In the uniform motion each diagonal entry
// 2 + d cancels against its neighbours' −1 down to d, so a rounding of ε in those entries could move the lowest
// load factor by about ε/d: with x = (1, …, 1), |x|ᵀ|K||x| = 4(n − 1) + nd, |x|ᵀ|K_g||x| = 2(n − 1) + nd and
// xᵀKx = nd, so η = ε (6(n − 1) + 2nd) / nd, 1.5e-3 at d = 2⁻⁴⁰ and 2.3e-2 at d = 2⁻⁴⁴. Formed with the
// computed mode, xᵀKx itself may be off by up to η.
constexpr Eigen::Index chain_nodes = 400;

Problem grounded_chain(double d) {
    constexpr Eigen::Index n = chain_nodes;
    Eigen::MatrixXd unit = Eigen::MatrixXd::Zero(n, n), graded = unit;
    for (Eigen::Index e = 0; e + 1 < n; ++e) {
        const double w = 0.3 + 0.4 * static_cast<double>(e) / static_cast<double>(n - 2);
        for (const auto& [laplacian, spring] : {std::pair{&unit, 1.0}, std::pair{&graded, w}}) {
            (*laplacian)(e, e) += spring;
            (*laplacian)(e + 1, e + 1) += spring;
            (*laplacian)(e, e + 1) = (*laplacian)(e + 1, e) = -spring;
        }
    }
    const Eigen::MatrixXd ground = d * Eigen::MatrixXd::Identity(n, n);
    return {sparse_of(unit + ground), sparse_of(-(graded + ground))};
}

// η of the chain's uniform motion (above).
double chain_share(double d) {
    constexpr double n = chain_nodes;
    return 0x1p-52 * (6.0 * (n - 1.0) + 2.0 * n * d) / (n * d);
}

// Its last pivot, about nd, lies below the share of its diagonal that the default solver takes for a mechanism.
SparseCholeskyFactorization chain_factorization(const Problem& chain) {
    SparseCholeskySolver solver;
    solver.pivot_ratio_tolerance = 0.0;
    return sparse_cholesky_factorize(solver, chain.k_e).value();
}

// Below the limit the modes come back; above it, neither the modes, nor a proof that cannot close (a counter that
// contradicts every pair), nor a basis that is full before the pair converges are the answer: rounding is, for the
// dense method as well. Below it those failures stay what they are.
TEST(SolveBucklingModes, RoundingAboveTheLimitIsTheAnswer) {
    const auto share = chain_share;
    const auto expect_rounding = [&](const std::expected<std::vector<ThetaMode>, FemError>& result, double d) {
        ASSERT_FALSE(result.has_value());
        const auto* numerical = std::get_if<FemError::Numerical>(&result.error().kind);
        ASSERT_NE(numerical, nullptr);
        const auto* limit = std::get_if<SolverError::RoundingLimit>(&numerical->error.kind);
        ASSERT_NE(limit, nullptr) << format_fem_error(result.error());
        EXPECT_EQ(limit->mode, 1u);
        EXPECT_NEAR(limit->share, share(d), 0.1 * share(d));
        EXPECT_EQ(limit->limit, rounding_share_limit);
    };
    for (const double d : {0x1p-40, 0x1p-44}) {
        SCOPED_TRACE(d);
        const bool passes = share(d) <= rounding_share_limit;
        const Problem chain = grounded_chain(d);
        const auto factorization = chain_factorization(chain);
        for (const bool iterative : {true, false}) {
            SCOPED_TRACE(iterative);
            const auto modes = solve_buckling_modes(chain.k_e, chain.k_g, factorization, 1, iterative);
            if (!passes) {
                expect_rounding(modes, d);
                continue;
            }
            ASSERT_TRUE(modes.has_value()) << format_fem_error(modes.error());
            ASSERT_EQ(modes->size(), 1u);
            EXPECT_NEAR(modes->front().first, 1.0, share(d));
        }
        CountingNone none;
        const auto contradicted = iterative_buckling_modes(chain.k_e, chain.k_g, factorization, 1, none);
        // A basis of 40 vectors is full before the pair converges; the pair it holds then is near enough to the
        // uniform motion for its estimate.
        const auto capped =
            solve_buckling_modes(chain.k_e, chain.k_g, factorization, 1, true, krylov_memory_bytes(chain_nodes, 40, 1));
        if (!passes) {
            expect_rounding(contradicted, d);
            expect_rounding(capped, d);
            continue;
        }
        ASSERT_FALSE(contradicted.has_value());
        EXPECT_EQ(contradicted.error(),
                  (FemError{FemError::Numerical{SolverError{SolverError::UnconfirmedModes{}}, std::nullopt}}));
        ASSERT_FALSE(capped.has_value());
        EXPECT_EQ(capped.error(), (FemError{FemError::Numerical{SolverError{SolverError::BasisLimit{40}}, std::nullopt}}));
    }
}

// Left to the caller, the modes above the limit come back as they were found, with the share the caller judges them
// by; the failures without modes (a basis full before the pair converges) stay what the refusing check gives.
TEST(SolveBucklingModes, ModesAboveTheLimitLeftToTheCallerComeBack) {
    constexpr double d = 0x1p-44;
    const double share = chain_share(d);  // 2.3e-2
    const Problem chain = grounded_chain(d);
    const auto factorization = chain_factorization(chain);
    for (const bool iterative : {true, false}) {
        SCOPED_TRACE(iterative);
        const auto modes = solve_buckling_modes(chain.k_e, chain.k_g, factorization, 1, iterative,
                                                default_krylov_memory_budget_bytes, RoundingCheck::leave_to_caller);
        ASSERT_TRUE(modes.has_value()) << format_fem_error(modes.error());
        ASSERT_EQ(modes->size(), 1u);
        EXPECT_NEAR(modes->front().first, 1.0, share);
        const std::vector<double> shares = rounding_shares(chain.k_e, chain.k_g, *modes);
        ASSERT_EQ(shares.size(), 1u);
        EXPECT_NEAR(shares[0], share, 0.1 * share);
        EXPECT_EQ(rounding_failure_of(shares), rounding_failure(chain.k_e, chain.k_g, *modes));
    }
    const auto capped = solve_buckling_modes(chain.k_e, chain.k_g, factorization, 1, true,
                                             krylov_memory_bytes(chain_nodes, 40, 1), RoundingCheck::leave_to_caller);
    ASSERT_FALSE(capped.has_value());
    const auto* numerical = std::get_if<FemError::Numerical>(&capped.error().kind);
    ASSERT_NE(numerical, nullptr);
    EXPECT_TRUE(std::holds_alternative<SolverError::RoundingLimit>(numerical->error.kind))
        << format_fem_error(capped.error());
}

TEST(SolveBucklingModes, DenseMethodRefusesAnIndefiniteElasticStiffness) {
    const SparseMatrix k_e = sparse_diag(Eigen::Vector2d(1.0, -1.0));
    const SparseMatrix k_g = sparse_diag(Eigen::Vector2d(-1.0, -1.0));
    const auto factorization = factorize(sparse_diag(Eigen::Vector2d(1.0, 1.0)));
    const auto refused = solve_buckling_modes(k_e, k_g, factorization, 1, false);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              (FemError{FemError::Singular{{}, unreleased_not_positive_definite_detail, false}}));
}

}  // namespace
}  // namespace kx::fem
