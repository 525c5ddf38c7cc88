// fem/solvers/diagnosis.cpp: the zero modes of a singular stiffness and the equations they move.
#include "fem/solvers/diagnosis.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <Eigen/Eigenvalues>

namespace kx::fem {

namespace {

// A mode is a zero mode when λ ≤ this × max |λ|.
constexpr double zero_mode_ratio = 1e-10;
// An equation takes part in a zero mode when its component is at least this × the mode's largest.
constexpr double component_ratio = 0.3;

SolverError singular(std::vector<std::size_t> suspects, std::string_view detail) {
    const bool localized = !suspects.empty();
    return SolverError{SolverError::Singular{std::move(suspects), detail, localized}};
}

}  // namespace

std::optional<std::vector<std::size_t>> eigen_mechanism_dofs(const Eigen::MatrixXd& k) {
    // Eigen's solver iterates to machine precision with its own iteration limit; a failure to converge
    // shows in info().
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(k, Eigen::ComputeEigenvectors);
    if (eigen.info() != Eigen::Success) return std::nullopt;

    const Eigen::VectorXd& lambda = eigen.eigenvalues();
    double largest = 0.0;
    for (Eigen::Index m = 0; m < lambda.size(); ++m) largest = std::max(largest, std::abs(lambda[m]));
    const double gate = zero_mode_ratio * largest;

    std::vector<bool> flagged(static_cast<std::size_t>(k.rows()), false);
    for (Eigen::Index m = 0; m < lambda.size(); ++m) {
        if (lambda[m] > gate) continue;
        const auto mode = eigen.eigenvectors().col(m);
        const double peak = mode.cwiseAbs().maxCoeff();
        if (!(peak > 0.0)) continue;
        for (Eigen::Index j = 0; j < mode.size(); ++j) {
            if (std::abs(mode[j]) >= component_ratio * peak) flagged[static_cast<std::size_t>(j)] = true;
        }
    }
    std::vector<std::size_t> equations;
    for (std::size_t j = 0; j < flagged.size(); ++j) {
        if (flagged[j]) equations.push_back(j);
    }
    return equations;
}

SolverError diagnose_singularity(const SparseMatrix& k, std::string_view detail, std::size_t size_limit,
                                 std::size_t failing_equation) {
    std::vector<std::size_t> suspects;
    if (k.nrows <= size_limit) suspects = eigen_mechanism_dofs(sparse_to_dense(k)).value_or(suspects);
    if (suspects.empty() && failing_equation < k.nrows) suspects.push_back(failing_equation);
    return singular(std::move(suspects), detail);
}

SolverError dense_singular_error(const Eigen::MatrixXd& k, std::string_view detail) {
    std::vector<std::size_t> suspects;
    if (static_cast<std::size_t>(k.rows()) <= dense_diagnosis_size_limit) {
        suspects = eigen_mechanism_dofs(k).value_or(suspects);
    }
    return singular(std::move(suspects), detail);
}

}  // namespace kx::fem
