// fem/second_order.hpp: second-order (P-Δ, P-δ) solution of one load case: linear solves repeated with
// the geometric stiffness of the axial forces of the previous solve until the displacements and the
// out-of-balance settle, and the mean axial force of every element from a solution.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "core/model/entities.hpp"
#include "fem/constraints/partition.hpp"
#include "fem/dof_map.hpp"
#include "fem/elements/element.hpp"
#include "fem/errors.hpp"
#include "fem/recovery.hpp"
#include "fem/solvers/sparse.hpp"

namespace kx::fem {

/// Initial shapes by member ID: end displacements (u1, w1, θ1, u2, w2, θ2) in member axes (m, m, rad), the
/// bow imperfection of a sub-element. The axial components are not used.
using InitialShapes = std::map<core::EntityId, std::array<double, 6>>;

/// The accepted pass of a second-order iteration.
struct SecondOrderOutcome {
    Solution solution;
    std::vector<Element> elements;     // each carrying the axial force it was assembled with
    double displacement_change = 0.0;  // relative, of the accepted pass
    double out_of_balance = 0.0;       // relative, measured when the pass was accepted
    std::uint32_t iterations = 0;      // index of the accepted pass, 0 for the first (linear) solve
};

/// Pass k assembles the tangent stiffness with the axial forces of pass k − 1 (none in pass 0), solves
/// and recovers; pass k accepts pass k − 1 once its out-of-balance ‖K_ff u − b‖ / (‖b‖ + ‖K_ff‖_F ‖u‖)
/// under the new stiffness is at most `residual_tolerance` and its relative displacement change is at
/// most `displacement_tolerance`, or has stopped falling at its rounding floor: at most 1e-5, five passes or
/// more after the lowest change so far. At most max_iterations + 1 solves.
/// Fails with the errors of building, numbering, loads and recovery; `MissingEntity` or `Element`
/// (`NonFiniteCoordinate`) for initial displacements of a member without element or with a non-finite
/// value; `NotConverged` (FEM011); `LostPositiveDefiniteness` (FEM012) when the tangent stiffness of a later
/// pass is singular or an element's released end loses its stiffness (then with the member).
std::expected<SecondOrderOutcome, FemError> solve_second_order_case(const core::Model& model,
                                                                    core::EntityId load_case,
                                                                    const core::SecondOrderSettings& settings,
                                                                    const InitialShapes& initial,
                                                                    const LinearSolver& solver);

/// The same, with the ordering and symbolic analysis of the free stiffness kept in `reuse` across calls on
/// models of one sparsity pattern (load cases of one refined model).
std::expected<SecondOrderOutcome, FemError> solve_second_order_case(const core::Model& model,
                                                                    core::EntityId load_case,
                                                                    const core::SecondOrderSettings& settings,
                                                                    const InitialShapes& initial,
                                                                    const LinearSolver& solver,
                                                                    std::unique_ptr<FactorizationReuse>& reuse);

/// `solve_second_order_case` without initial displacements, with a default `SparseCholeskySolver`.
std::expected<SecondOrderOutcome, FemError> solve_second_order_case_default(const core::Model& model,
                                                                            core::EntityId load_case,
                                                                            const core::SecondOrderSettings& settings);

/// The mean axial force of each element over its length, N = −N1 − ∫₀ᴸ A(x) dx / L (tension positive), in
/// element order. Fails with `MissingEntity` for an element without end forces in the solution and with
/// `Element` (`NonFiniteAxialForce`) for a force that is not finite.
std::expected<std::vector<double>, FemError> element_axial_forces(std::span<const Element> elements,
                                                                  const Solution& solution);

/// A solver failure in pass `pass`: from pass 1 on a singular stiffness or a missed residual gate means the
/// tangent stiffness is no longer positive definite (FEM012, without member); everything else, and every
/// failure of the linear pass 0, maps as for a first-order solve.
FemError map_second_order_solver_error(std::uint64_t pass, const SolverError& error, const DofMap& dof_map,
                                       const Partition& partition);

}  // namespace kx::fem
