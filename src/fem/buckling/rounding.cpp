// fem/buckling/rounding.cpp: the first-order estimate of what rounding does to a buckling load factor.
#include "fem/buckling/rounding.hpp"

#include <cmath>
#include <limits>

namespace kx::fem {

namespace {

constexpr double epsilon = std::numeric_limits<double>::epsilon();  // 2⁻⁵²

// Σ |a_ij| |x_i| |x_j| and Σ a_ij x_i x_j, by columns in stored order.
struct QuadraticForms {
    double magnitude = 0.0;
    double value = 0.0;
};

// Both forms come from one pass over the compressed columns: each column's entries are summed
// against x_i and that column sum is then scaled by x_j. A non-square matrix, or one whose size
// differs from x, gives NaN in both forms, so `rounding_share` comes out NaN and the mode counts
// as failed.
QuadraticForms quadratic_forms(const SparseMatrix& a, const Eigen::VectorXd& x) {
    QuadraticForms forms;
    if (a.nrows != static_cast<std::size_t>(x.size()) || a.ncols != a.nrows) {
        forms.magnitude = std::numeric_limits<double>::quiet_NaN();
        forms.value = forms.magnitude;
        return forms;
    }
    for (std::size_t j = 0; j < a.ncols; ++j) {
        double magnitude = 0.0, value = 0.0;
        for (std::size_t p = a.column_pointers[j]; p < a.column_pointers[j + 1]; ++p) {
            const double v = a.values[p], xi = x[static_cast<Eigen::Index>(a.row_indices[p])];
            magnitude += std::abs(v) * std::abs(xi);
            value += v * xi;
        }
        const double xj = x[static_cast<Eigen::Index>(j)];
        // Scaling the whole column sum by |x_j| once gives Σ_i |a_ij||x_i||x_j| for the column,
        // with the same result as multiplying each term separately.
        forms.magnitude += magnitude * std::abs(xj);
        forms.value += value * xj;
    }
    return forms;
}

FemError rounding_limit(std::size_t mode, double share) {
    return FemError{FemError::Numerical{SolverError{SolverError::RoundingLimit{mode, share, rounding_share_limit}},
                                        std::nullopt}};
}

template <class Pair, class Theta, class Vector>
std::optional<FemError> first_failure(const SparseMatrix& k_e, const SparseMatrix& k_g, std::span<const Pair> pairs,
                                      Theta theta_of, Vector vector_of) {
    for (std::size_t m = 0; m < pairs.size(); ++m) {
        const double share = rounding_share(k_e, k_g, theta_of(pairs[m]), vector_of(pairs[m]));
        // The negated test also catches NaN, because every comparison with NaN is false. Modes are
        // numbered from 1, so the third pair fails as mode 3.
        if (!(share <= rounding_share_limit)) return rounding_limit(m + 1, share);
    }
    return std::nullopt;
}

}  // namespace

double rounding_share(const SparseMatrix& k_e, const SparseMatrix& k_g, double theta, const Eigen::VectorXd& x) {
    const QuadraticForms elastic = quadratic_forms(k_e, x);
    const QuadraticForms geometric = quadratic_forms(k_g, x);
    // The geometric term is weighted by λ = |1/θ|. For example, with elastic magnitude 1e12,
    // geometric magnitude 0 and xᵀK_e x = 1, η = 2.22e-16 · 1e12 ≈ 2.2e-4, which is under the 1e-2
    // limit. With θ = 0 the weight is infinite, and it becomes NaN when the geometric magnitude is
    // also 0.
    return epsilon * (elastic.magnitude + std::abs(1.0 / theta) * geometric.magnitude) / std::abs(elastic.value);
}

std::optional<FemError> rounding_failure(const SparseMatrix& k_e, const SparseMatrix& k_g,
                                         std::span<const ThetaMode> modes) {
    return first_failure(
        k_e, k_g, modes, [](const ThetaMode& m) { return m.first; },
        [](const ThetaMode& m) -> const Eigen::VectorXd& { return m.second; });
}

std::optional<FemError> rounding_failure(const SparseMatrix& k_e, const SparseMatrix& k_g,
                                         std::span<const RitzPair> pairs) {
    return first_failure(
        k_e, k_g, pairs, [](const RitzPair& p) { return p.theta; },
        [](const RitzPair& p) -> const Eigen::VectorXd& { return p.vector; });
}

std::vector<double> rounding_shares(const SparseMatrix& k_e, const SparseMatrix& k_g,
                                    std::span<const ThetaMode> modes) {
    std::vector<double> shares;
    shares.reserve(modes.size());
    // The shares keep the modes' order, so the numbers `rounding_failure_of` reports match the
    // modes' positions.
    for (const ThetaMode& m : modes) shares.push_back(rounding_share(k_e, k_g, m.first, m.second));
    return shares;
}

std::optional<FemError> rounding_failure_of(std::span<const double> shares) {
    for (std::size_t m = 0; m < shares.size(); ++m)
        if (!(shares[m] <= rounding_share_limit)) return rounding_limit(m + 1, shares[m]);
    return std::nullopt;
}

}  // namespace kx::fem
