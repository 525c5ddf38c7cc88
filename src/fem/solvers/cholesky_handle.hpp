// fem/solvers/cholesky_handle.hpp: the owning handle of a sparse Cholesky factor, declared without the backend's
// types so that the factorization's header can hold one; the factor itself is defined beside the backend.
#pragma once

#include <memory>

namespace kx::fem::detail {

/// The backend's symbolic and numeric factor with the workspace its solves use.
struct CholeskyFactor;
/// Holds at most one released factor of one analysed pattern, for the next numeric factorization of that
/// pattern to fill again instead of allocating (and first touching) a factor of the same size.
struct FactorSpare;
struct CholeskyFactorDeleter {
    /// Where a released supernodal factor goes when the spare is empty; without one it is freed.
    std::shared_ptr<FactorSpare> spare;
    void operator()(CholeskyFactor* factor) const;
};
using CholeskyFactorHandle = std::unique_ptr<CholeskyFactor, CholeskyFactorDeleter>;

}  // namespace kx::fem::detail
