// core/validation/validate_model.hpp: model validation into coded diagnostics, and the analysis entry points.
// Validation never fails and never stops early: every defect becomes a finding, sorted into a fixed order.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/entities.hpp"
#include "core/validation/diagnostic.hpp"

namespace kx::core {

/// Every finding of the model, sorted by code, then subject. Reads the model only.
std::vector<Diagnostic> validate_model(const Model& model);

/// `validate_model` plus one FEM006 error per requested load case or combination that does not exist
/// (in request order, not deduplicated), the whole list sorted again.
std::vector<Diagnostic> validate_for_analysis(const Model& model, std::span<const EntityId> load_case_ids,
                                              std::span<const EntityId> load_combination_ids);

/// `validate_for_analysis` (model, {load_case_id}, {}).
std::vector<Diagnostic> validate_for_load_case(const Model& model, EntityId load_case_id);

/// `validate_for_analysis` (model, load_case_ids, {}).
std::vector<Diagnostic> validate_for_load_cases(const Model& model, std::span<const EntityId> load_case_ids);

/// The texts of the material values that fail their rule, in the order E, ν, ρ, α; empty when all pass.
std::vector<std::string> material_problem(const Material& material);

/// The text of the first failing section rule (generic values, rotation, shape, computed area and inertia).
std::optional<std::string> section_problem(const Section& section);

/// Nodes, supports, springs and connectivity: non-finite coordinates, supports at missing nodes,
/// bad angles and springs, unconnected nodes, an empty model and structures that can move freely.
void check_nodes_and_supports(const Model& model, std::vector<Diagnostic>& diagnostics);

/// Member profiles that refer to missing entities, members that disagree with their profile,
/// and built-up parts whose material is missing.
void check_member_profiles(const Model& model, std::vector<Diagnostic>& diagnostics);

}  // namespace kx::core
