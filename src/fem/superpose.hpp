// fem/superpose.hpp: the factored sum of solved load cases, without solving again.
#pragma once

#include <expected>
#include <functional>
#include <span>

#include "core/model/entities.hpp"
#include "fem/errors.hpp"
#include "fem/problem.hpp"
#include "fem/recovery.hpp"

namespace kx::fem {

/// One component of a superposition: a load case, its factor and its solution on the same problem.
struct SuperposedCase {
    core::EntityId load_case = 0;
    double factor = 0.0;
    std::reference_wrapper<const Solution> solution;
};

/// Σ wᵢ uᵢ on the free equations (support axes); prescribed displacements, reactions, end forces and
/// member loads recomputed from the factored loads of the model. Fails with `ModelChanged`, the stored
/// factorization error, `Numerical` for a non-finite factor or sum, `DimensionMismatch` for a solution of
/// another numbering, or the errors of load assembly and recovery.
std::expected<Solution, FemError> superpose(FemProblem& problem, const core::Model& model,
                                            std::span<const SuperposedCase> cases);

}  // namespace kx::fem
