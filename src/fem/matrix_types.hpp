// fem/matrix_types.hpp: the fixed-size element matrices and the dense types of the kernel.
#pragma once

#include <cstddef>

#include <Eigen/Dense>

namespace kx::fem {

using Mat6 = Eigen::Matrix<double, 6, 6>;  // frame, rows and columns (u1, w1, θ1, u2, w2, θ2)
using Vec6 = Eigen::Matrix<double, 6, 1>;
using Mat4 = Eigen::Matrix<double, 4, 4>;  // truss, rows and columns (u1, w1, u2, w2)
using Vec4 = Eigen::Matrix<double, 4, 1>;
using DenseMatrix = Eigen::MatrixXd;       // column-major
using DenseVector = Eigen::VectorXd;

/// A position as Eigen's index type.
inline Eigen::Index eigen_index(std::size_t i) { return static_cast<Eigen::Index>(i); }

}  // namespace kx::fem
