// cli/mcp/inspect.hpp: the model overview tool: a read-only summary of one project file with its
// metadata, extent, counts, the key values of its materials, sections, member profiles, load cases and
// combinations, the analysis settings, the self-weight and the dangling references met on the way.
// It neither validates nor analyses.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/entities.hpp"
#include "core/sections/stiffness.hpp"
#include "io/load.hpp"
#include "io/project.hpp"

namespace kx::mcp {

/// Loads the project at `path` (taken exactly as the agent sent it) by `reading` and returns the overview printed
/// indented by two spaces without a final newline, or the load error's message.
std::expected<std::string, std::string> run_inspect_model(std::string_view path, const io::ReadRules& reading);

/// The overview document of a loaded project; `file` repeats `path`. Never fails.
nlohmann::json model_overview_json(const io::Project& project, std::string_view path);

/// `id`, `name`, `E`, `nu`, `rho`, `alpha`.
nlohmann::json material_overview_json(const core::Material& material);

/// The section properties object with `id`, `name` and `rotated_90`.
nlohmann::json section_overview_json(const core::Section& section);

/// `id`, `name`, `section_id`, `material_id`, `EA`, `EI`, `GA_s`, `rho_A`; the four values are null, and a
/// problem is appended, when the profile's section or a material it needs is missing.
nlohmann::json member_profile_overview_json(const core::MemberProfile& profile, const core::Model& model,
                                            std::vector<std::string>& problems);

/// `id`, `name`, `category` (or null), `active`, `self_weight`.
nlohmann::json load_case_overview_json(const core::LoadCase& load_case);

/// `id`, `name` and `factors` in the combination's own order.
nlohmann::json load_combination_overview_json(const core::LoadCombination& combination);

/// `load_case_id`, `factor`.
nlohmann::json combination_factor_json(const core::CombinationFactor& term);

/// The stiffness of the section made of the profile's material, a built-up part taking the model's
/// material it names; fails with the ID of a named material that the model lacks.
std::expected<core::SectionStiffness, core::EntityId> section_properties_with_materials(const core::Section& section,
                                                                                       const core::Material& material,
                                                                                       const core::Model& model);

}  // namespace kx::mcp
