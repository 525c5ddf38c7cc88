// fem/spring_share.cpp: the springs' share of the energy of the softest direction of K_ff.
#include "fem/spring_share.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "fem/assembly/sparse.hpp"
#include "fem/matrix_types.hpp"

namespace kx::fem {

std::optional<double> spring_share_of_softest_direction(FemProblem& problem) {
    const Partition& partition = problem.partition;
    if (partition.springs.empty()) return 0.0;
    const auto factorization = problem.factorization();
    if (!factorization) return std::nullopt;
    const SparseMatrix& k_ff = problem.blocks.k_ff;
    const std::size_t n = k_ff.nrows;
    const std::vector<double> diagonal = sparse_diagonal(k_ff, 0, n);

    // A start without the even or odd pattern of a symmetric structure's directions, so that it holds a part
    // of the softest one. Each step solves K x_next = D x and scales x_next to xᵀ D x = 1.
    DenseVector x(eigen_index(n));
    for (std::size_t i = 0; i < n; ++i)
        x[eigen_index(i)] = (1.0 + 0.5 * std::sin(static_cast<double>(i + 1))) / std::sqrt(diagonal[i]);
    for (int step = 0; step < softest_direction_iterations; ++step) {
        DenseVector scaled = x;
        for (std::size_t i = 0; i < n; ++i) scaled[eigen_index(i)] *= diagonal[i];
        auto solved = (*factorization)->solve(scaled);
        if (!solved) return std::nullopt;
        x = std::move(*solved);
        double norm = 0.0;
        for (std::size_t i = 0; i < n; ++i) norm += diagonal[i] * x[eigen_index(i)] * x[eigen_index(i)];
        if (!(norm > 0.0) || !std::isfinite(norm)) return std::nullopt;
        x /= std::sqrt(norm);
    }

    const auto kx = sparse_mul_vec(k_ff, x);
    if (!kx) return std::nullopt;
    const double energy = x.dot(*kx);
    double springs = 0.0;
    for (const auto& [equation, stiffness] : partition.springs) {
        const auto at = std::ranges::lower_bound(partition.free, equation);
        if (at == partition.free.end() || *at != equation) continue;
        const double value = x[eigen_index(static_cast<std::size_t>(at - partition.free.begin()))];
        springs += stiffness * value * value;
    }
    if (!(energy > 0.0) || !std::isfinite(energy) || !std::isfinite(springs)) return std::nullopt;
    return springs / energy;
}

}  // namespace kx::fem
