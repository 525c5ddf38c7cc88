// analysis/buckling.hpp: linearised elastic buckling of one load case or combination on the subdivided
// model, with the modes mapped back to the nodes and members of the given model. The modes belong to
// the perfect structure: no sway or bow imperfection is applied.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/member_shape.hpp"
#include "analysis/refine.hpp"
#include "analysis/result_source.hpp"
#include "analysis/results.hpp"
#include "core/model/entities.hpp"
#include "core/validation/diagnostic.hpp"
#include "fem/buckling/buckling.hpp"
#include "fem/problem.hpp"
#include "fem/recovery.hpp"

namespace kx::analysis {

/// One mode, normalised by the kernel over the subdivided model (largest nodal translation 1); nodes made
/// by the subdivision are left out, so the largest listed translation may be below 1. Dimensionless.
struct BucklingMode {
    double load_factor = 0.0;                                  // reference loads × this reach buckling
    std::map<core::EntityId, NodeDisplacement> displacements;  // given model's nodes, global axes
    std::map<core::EntityId, MemberShape> member_shapes;       // every member of the given model
    double residual = 0.0;                                     // relative residual of the eigenpair
};

struct BucklingResult {
    ResultSource source;
    // Ascending load factor. Empty when nothing is in compression, or when no load factor lies below
    // `fem::load_factor_limit` (the eigensolver proves that none does; `any_member_in_compression` tells which).
    std::vector<BucklingMode> modes;
    std::vector<core::Diagnostic> diagnostics;  // validation warnings, in validation order
    std::uint64_t model_revision = 0;           // of the given model, not of the subdivided copy
    std::map<core::EntityId, double> reference_axial_forces;  // N, tension positive, mean over the pieces
    std::uint32_t member_subdivisions = 0;                    // pieces per member that were requested
    ResultStatus status = ResultStatus::current;
};

/// Whether a member is in compression in the reference state: a reference axial force below 0.
bool any_member_in_compression(const BucklingResult& result);

// Where the kernel's estimate says that rounding may have moved a load factor by more than
// `fem::rounding_share_limit`, the estimate may still be far above the true change: on the sway modes of tall frames
// the stiffness terms of thousands of short elements along the height enter it in full, while the mode, long and
// smooth, moves them almost rigidly (measured on regular frames of 20 to 100 storeys at 50 and 100 subdivisions:
// 50 to more than 100,000 times the true change). Such load factors are checked against the same problem on two
// coarser meshes, on which rounding cannot matter, and stand only where they agree. Another elimination order would
// be no such check: it sums the same rounded stiffness entries.

/// The estimate a coarser mesh may have at most: rounding moves its load factors by a small part of the
/// confirmation's tolerance.
inline constexpr double coarse_rounding_share_limit = 1e-4;

/// How far a load factor may lie from the coarser mesh's, that mesh's own error bound included, to stand. The
/// estimate let through load factors up to about 0.15 of `fem::rounding_share_limit` off; a confirmed one is
/// within this of the exact value of the model.
inline constexpr double confirmation_tolerance = 1e-3;

/// The subdivisions of the two coarser meshes that check a result at `member_subdivisions` whose largest
/// `fem::rounding_share` is `rounding_share` (above `coarse_rounding_share_limit`): c and 2c, 2c the largest even
/// count at which that share, falling with the fourth power of the element length, would be a tenth of
/// `coarse_rounding_share_limit` (measured on columns and tall frames: 3.9 to 4.0 in the exponent). Nothing when
/// that count is below 2, or when the share is not above the limit (NaN included).
std::optional<std::array<std::uint32_t, 2>> confirming_subdivisions(std::uint32_t member_subdivisions,
                                                                     double rounding_share);

/// Whether every load factor of `fine` (ascending) lies within `confirmation_tolerance` of the same-numbered load
/// factor of `coarse`, less the distance between `coarse` and `coarser` (the mesh whose elements `coarse` halves),
/// which bounds the error of `coarse`. False when either coarse list is shorter than `fine`.
bool load_factors_confirmed(std::span<const double> fine, std::span<const double> coarse,
                            std::span<const double> coarser);

/// `analyze_buckling_with_subdivisions` with the model's `member_subdivisions` and the iterative eigensolver.
std::expected<BucklingResult, AnalysisError> analyze_buckling(
    const core::Model& model, ResultSource source, std::uint64_t mode_count,
    std::size_t memory_budget_bytes = fem::default_krylov_memory_budget_bytes);

/// Validates the model for the one source, cuts every bending member into `member_subdivisions` pieces,
/// solves and checks the reference state (a combination of one case at exactly 1.0 as that case, otherwise
/// its components superposed) and finds up to `mode_count` modes. Fails with `Validation` (all
/// diagnostics), `Subdivision`, `EquilibriumFailed` or `Unbalanced`, `SubdivisionTooFine` when the pieces
/// fail the pivot test the model passes, or `Fem` with the source, element failures naming the given member
/// rather than a piece. A load factor that rounding may have moved by more than `fem::rounding_share_limit`
/// fails with the kernel's `RoundingLimit` unless the same analysis at `confirming_subdivisions` confirms every
/// load factor (`load_factors_confirmed`); the modes are those of `member_subdivisions` all the same. The model
/// is only read. The iterative eigensolver stays within `memory_budget_bytes`.
std::expected<BucklingResult, AnalysisError> analyze_buckling_with_subdivisions(
    const core::Model& model, ResultSource source, std::uint64_t mode_count, std::uint32_t member_subdivisions,
    bool iterative, std::size_t memory_budget_bytes = fem::default_krylov_memory_budget_bytes);

/// Every listed load case solved in list order (twice when listed twice): (load case, factor, solution).
std::expected<std::vector<std::tuple<core::EntityId, double, fem::Solution>>, fem::FemError>
solve_combination_components(fem::FemProblem& problem, const core::Model& refined_model,
                             std::span<const core::CombinationFactor> factors);

/// The result of the kernel's answer on the given model: the mean reference force of each member over its
/// pieces and every mode; `MissingEntity` of a member whose pieces, elements or end values are missing.
std::expected<BucklingResult, fem::FemError> build_buckling_result(const core::Model& model,
                                                                   const RefinedModel& refined,
                                                                   const fem::FemProblem& problem,
                                                                   ResultSource source,
                                                                   std::uint32_t member_subdivisions,
                                                                   const fem::BucklingSolution& solution,
                                                                   std::vector<core::Diagnostic> warnings);

/// One mode: the given model's nodes of the shape, and a shape function of every member.
std::expected<BucklingMode, fem::FemError> build_buckling_mode(const core::Model& model, const RefinedModel& refined,
                                                               const fem::FemProblem& problem,
                                                               const fem::BucklingSolution& solution,
                                                               const fem::BucklingEigenpair& pair);

/// The member's axial and transverse mode functions joined from its pieces (start to end). `end_displacements`
/// is the kernel's list, ascending by member, and is searched by bisection.
std::expected<MemberShape, fem::FemError> member_mode_shape(
    const core::Model& model, const fem::FemProblem& problem, core::EntityId member,
    std::span<const core::EntityId> pieces, std::span<const fem::ElementEndDisplacements> end_displacements);

}  // namespace kx::analysis
