// fem/solvers/diagnosis.hpp: naming the equations of a singular stiffness matrix.
// A dense symmetric eigendecomposition finds the near-zero modes; the equations with large components
// in them are the ones that move freely. Cubic in the order, so it runs only on failure and below a size.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include <Eigen/Core>

#include "fem/assembly/sparse.hpp"
#include "fem/errors.hpp"

namespace kx::fem {

/// Largest order that `dense_singular_error` diagnoses by eigenvalues.
inline constexpr std::size_t dense_diagnosis_size_limit = 1500;

/// Ascending equations with a component of at least 0.3 × the largest in some mode whose eigenvalue is
/// at most 1e-10 × max |λ| (negative eigenvalues count as zero modes); nothing when the
/// eigendecomposition does not converge.
std::optional<std::vector<std::size_t>> eigen_mechanism_dofs(const Eigen::MatrixXd& k);

/// `SolverError::Singular` with `detail`: suspects from the zero modes of K when its order is at most
/// `size_limit`, otherwise (or when none is found) the failing equation alone, when it lies within K.
SolverError diagnose_singularity(const SparseMatrix& k, std::string_view detail, std::size_t size_limit,
                                 std::size_t failing_equation);

/// `SolverError::Singular` with `detail` and the zero-mode equations of K (order at most
/// `dense_diagnosis_size_limit`, else none); no fallback equation.
SolverError dense_singular_error(const Eigen::MatrixXd& k, std::string_view detail);

}  // namespace kx::fem
