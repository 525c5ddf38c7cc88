// Test matrices for the solvers: sparse copies of small dense matrices and a generated plane frame.
#pragma once

#include <cmath>
#include <vector>

#include <Eigen/Core>

#include "support/plane_frame.hpp"
#include "fem/assembly/sparse.hpp"

namespace kx::fem::testing {

/// The sparse matrix with the entries of `dense` that are not zero (NaN included).
inline SparseMatrix sparse_of(const Eigen::MatrixXd& dense) {
    std::vector<Triplet> triplets;
    for (Eigen::Index j = 0; j < dense.cols(); ++j)
        for (Eigen::Index i = 0; i < dense.rows(); ++i)
            if (!(dense(i, j) == 0.0))
                triplets.push_back({static_cast<std::size_t>(i), static_cast<std::size_t>(j), dense(i, j)});
    return sparse_from_triplets(static_cast<std::size_t>(dense.rows()), static_cast<std::size_t>(dense.cols()),
                                triplets)
        .value();
}

/// diag(values) as a sparse matrix.
inline SparseMatrix sparse_diagonal_matrix(const std::vector<double>& values) {
    std::vector<Triplet> triplets;
    for (std::size_t i = 0; i < values.size(); ++i) triplets.push_back({i, i, values[i]});
    return sparse_from_triplets(values.size(), values.size(), triplets).value();
}

/// Identity of order n with a free bar [[1, -1], [-1, 1]] on equations (i, i + 1): singular, and its one
/// zero mode moves exactly those two equations.
inline SparseMatrix identity_with_free_bar(std::size_t n, std::size_t i) {
    std::vector<Triplet> triplets;
    for (std::size_t e = 0; e < n; ++e)
        if (e != i && e != i + 1) triplets.push_back({e, e, 1.0});
    triplets.insert(triplets.end(), {{i, i, 1.0}, {i, i + 1, -1.0}, {i + 1, i, -1.0}, {i + 1, i + 1, 1.0}});
    return sparse_from_triplets(n, n, triplets).value();
}

/// A small generated frame: 3 storeys × 2 bays, members in 2 elements (63 equations).
inline SparseMatrix small_frame() { return kx::testing::plane_frame_stiffness({3, 2, 2}); }

}  // namespace kx::fem::testing
