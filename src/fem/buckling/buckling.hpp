// fem/buckling/buckling.hpp: linearized elastic buckling of a solved reference state, (K_e + λ K_g) φ = 0 on
// the unreleased system, with each mode normalized and turned into element end displacements.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "fem/buckling/eigen.hpp"
#include "fem/constraints/unreleased.hpp"
#include "fem/dof_map.hpp"
#include "fem/elements/element.hpp"
#include "fem/errors.hpp"
#include "fem/matrix_types.hpp"
#include "fem/problem.hpp"
#include "fem/recovery.hpp"

namespace kx::fem {

/// The detail of a singular K_e: its equations are those of the unreleased system, not mapped to Dofs.
inline constexpr std::string_view unreleased_singular_detail =
    "the elastic stiffness with hinge rotations as unknowns is singular";

/// Translations below this fraction of the largest entry of a mode are rounding: the mode is scaled by its
/// largest nodal rotation instead.
inline constexpr double significant_translation_ratio = 1e-9;

/// One element's end displacements (u1, w1, θ1, u2, w2, θ2) in member axes (m, m, rad).
struct ElementEndDisplacements {
    std::uint64_t member = 0;
    std::array<double, 6> displacements{};
};

/// One mode: shape over the problem's Dofs in global axes, largest nodal translation 1 (or, without
/// significant translation, largest rotation 1), and the end displacements of every element.
struct BucklingEigenpair {
    std::vector<double> shape;  // one per Dof, equation order
    std::vector<ElementEndDisplacements> end_displacements;  // one per element, element order
    double load_factor = 0.0;  // λ, finite
    double residual = 0.0;     // ‖K_e z + λ K_g z‖ / (‖K_e‖_F ‖z‖), finite
};

struct BucklingSolution {
    std::vector<Dof> dofs;
    DofMap dof_map;
    std::vector<std::pair<std::uint64_t, double>> reference_axial_forces;  // (member, N) per element, N
    // Load factor ascending; empty when no element is in compression or no load factor lies below
    // `load_factor_limit`.
    std::vector<BucklingEigenpair> modes;
    // With `RoundingCheck::leave_to_caller`: the `RoundingLimit` failure the modes would have given, and the largest
    // `rounding_share` among them (0 without modes, NaN when one is NaN).
    std::optional<FemError> rounding;
    double largest_rounding_share = 0.0;
};

/// Up to `mode_count` lowest positive load factors of the reference state with their modes. Fails with
/// `DimensionMismatch` "DOF map of the reference solution" for a reference of another problem, the
/// problem's own factorization error (FEM002 for a mechanism), the errors of the axial forces, the
/// unreleased system, the factorization of K_e (FEM002 with `unreleased_singular_detail`), the
/// eigensolver, and `Numerical` (`NonFiniteSolution`) for a mode that is not finite. The iterative
/// eigensolver's basis stays within `memory_budget_bytes`. With `RoundingCheck::leave_to_caller`, modes that
/// rounding may have moved by more than `rounding_share_limit` are returned with the failure in `rounding`.
std::expected<BucklingSolution, FemError> buckling_analysis(
    FemProblem& problem, const Solution& reference, std::size_t mode_count, bool iterative,
    std::size_t memory_budget_bytes = default_krylov_memory_budget_bytes,
    RoundingCheck check = RoundingCheck::refuse);

/// (member, N) of the two lists paired in order, as long as the shorter.
std::vector<std::pair<std::uint64_t, double>> pair_member_axial_forces(std::span<const Element> elements,
                                                                       std::span<const double> forces);

/// What every mode of one analysis is built from.
struct BucklingModeContext {
    const ExtendedPartition& extended;
    const FemProblem& problem;
    const SparseMatrix& k_e;
    const SparseMatrix& k_g;
    double k_e_norm = 0.0;  // ‖K_e‖_F
};

/// λ = 1 / ((−xᵀK_g x) / (xᵀK_e x)), the normalized shape and its residual, as an eigenpair.
std::expected<BucklingEigenpair, FemError> mode_load_factor_and_residual(const ThetaMode& pair,
                                                                         const BucklingModeContext& context);

/// x divided by the signed largest nodal translation (dominant component positive), or by the signed
/// largest rotation when translations are below `significant_translation_ratio` of the largest entry;
/// unchanged when that magnitude is 0.
DenseVector normalize_mode_shape(const ExtendedPartition& extended, const FemProblem& problem, DenseVector x);

/// The free vector placed in a full vector of the unreleased system, turned back into global axes.
DenseVector expand_free_vector(const ExtendedPartition& extended, const DenseVector& x);

/// The eigenpair of a normalized free vector z: shape, element end displacements, finiteness check.
std::expected<BucklingEigenpair, FemError> build_buckling_eigenpair(const ExtendedPartition& extended,
                                                                    const FemProblem& problem, double load_factor,
                                                                    const DenseVector& z, double residual);

/// `mode_load_factor_and_residual` of every pair in order; the first error.
std::expected<std::vector<BucklingEigenpair>, FemError> collect_buckling_modes(std::span<const ThetaMode> pairs,
                                                                               const BucklingModeContext& context);

}  // namespace kx::fem
