// analysis/second_order.hpp: second-order static analysis on a refined copy of the model, with the sway
// and bow imperfections, an equilibrium check that includes the moment of the axial forces on the
// deformed shape, results mapped back to the given Model and a warning beyond moderate rotations.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <unordered_map>

#include "analysis/analysis_error.hpp"
#include "analysis/refine.hpp"
#include "analysis/results.hpp"
#include "fem/elements/element.hpp"
#include "fem/recovery.hpp"

namespace kx::analysis {

/// Rotations above this leave the range of moderate rotations second-order theory assumes.
inline constexpr double second_order_rotation_limit_rad = 0.1;

/// Sub-element member ID → the member of the given Model whose pieces list it; the first list in ascending
/// member ID wins.
using ParentMembers = std::unordered_map<core::EntityId, core::EntityId>;

ParentMembers parent_members(const RefinedModel& refined);

/// `AnalysisError::Fem` with `source` and `error`, in which the member of an element failure and of a lost
/// positive definiteness is replaced by its parent member of the given Model; members that no list holds,
/// and every other error, stay as they are.
AnalysisError remap_refined_fem_error(ResultSource source, const RefinedModel& refined, fem::FemError error);

/// From this share of the energy of the given model's softest motion (`spring_share_of_softest_direction`)
/// its springs hold it nearly alone: its elements resist that motion so little that it is nearly a mechanism.
/// A spring's share is about k / (k + k_e), k_e the stiffness the elements add to the motion, so this is a
/// spring below about 1 % of what the elements give (a pinned 10 m column, EI = 1 MN·m², held at its top by
/// 100 N/m: 0.998; by 1 kN/m, a tenth of its Euler load as a rigid rotation: 0.98).
inline constexpr double soft_spring_share = 0.99;

/// The failure of an analysis of `given` refined into `member_subdivisions` pieces per member, whose kernel
/// failed with `error`: `SubdivisionTooFine` when that is the factorization's pivot test (a near-zero or a
/// non-positive pivot), the stiffness of `given` itself factorizes, since subdividing adds no mechanism, and
/// its springs hold less than `soft_spring_share` of the energy of its softest motion (a motion that soft
/// springs hold nearly alone is nearly a mechanism at every subdivision); else `remap_refined_fem_error`.
/// `given` is factorized only for a pivot failure with more than one piece.
AnalysisError refined_fem_failure(const core::Model& given, ResultSource source, const RefinedModel& refined,
                                  std::uint32_t member_subdivisions, fem::FemError error);

/// The FEM105 warning for the largest of |θ_s|, |θ_e| and the chord rotation |(v_e − v_s) / L| over the
/// elements (walked with the Solution's end-force records up to the shorter), when it exceeds
/// `second_order_rotation_limit_rad`; on the parent member of the first element that reaches it.
std::optional<core::Diagnostic> rotation_warning(std::span<const fem::Element> elements,
                                                 const fem::Solution& solution, const ParentMembers& parents);

/// Every requested load case and then every requested combination (each ID once, in order of first
/// appearance; a combination as one combined load case) iterated to second order on a copy of `model`
/// refined with its `member_subdivisions`, with sway loads and bow shapes, checked for equilibrium and
/// mapped back to `model`. Each result carries `warnings`, and FEM105 when the rotations are too large.
/// Complete results or the first error; `model` is not changed. Validation must have passed.
std::expected<StaticResults, AnalysisError> analyze_second_order(const core::Model& model,
                                                                 std::span<const core::EntityId> load_case_ids,
                                                                 std::span<const core::EntityId> combination_ids,
                                                                 std::span<const core::Diagnostic> warnings);

}  // namespace kx::analysis
