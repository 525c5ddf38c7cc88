// io/to_file.hpp: turning a Project into the records of a project file. Every float is checked
// finite first, in a fixed order (kinds as listed by `project_from_model`, each map in ascending ID,
// each entity's values in record order), and the first non-finite value ends the conversion: a save
// either writes a whole file or nothing. Defaults become absent values by exact comparison only.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/entities.hpp"
#include "io/project.hpp"
#include "io/project_io_error.hpp"
#include "io/schema_v1/records.hpp"

namespace kx::io {

/// The whole file record: project information, units, then materials, sections, member profiles,
/// nodes, members, supports, load cases, nodal loads, member loads, load combinations, the analysis
/// settings and the pinned results. Fails with the first `NonFiniteValue` or `NonFiniteAnalysisSetting`.
/// Reads the project only; its model's revision is untouched.
std::expected<ProjectFileV1, ProjectIoError> project_from_model(const Project& project);

// ---- One entity ----

/// E, ν, ρ, α must be finite, in this order.
std::expected<MaterialV1, ProjectIoError> next_material_v1(const core::Material& material);
/// The shape (subject: the section) and the colour of `display_colors` when it has one.
std::expected<SectionV1, ProjectIoError> next_section_v1(const core::Section& section,
                                                         const std::map<core::EntityId, Rgb>& display_colors);
/// The shape's dimensions, then offset x and y, must be finite; `subject` is the enclosing section.
std::expected<SectionPartV1, ProjectIoError> next_section_part_v1(const core::SectionPart& part,
                                                                  const core::EntityRef& subject);
/// `default_theory` only for Timoshenko. Cannot fail.
MemberProfileV1 next_member_profile_v1(const core::MemberProfile& profile);
/// x, y must be finite; `joint_through` only when the map names a member that exists in the model.
std::expected<NodeV1, ProjectIoError> next_node_v1(const core::Node& node, const core::Model& model,
                                                   const std::map<core::EntityId, core::EntityId>& joint_through);
/// Releases, then the bow imperfection must be finite; `theory` only for Timoshenko.
std::expected<MemberV1, ProjectIoError> member_to_file(const core::Member& member);
/// kx, ky, krz (key "springs"), then the angle must be finite; `springs` absent only when all three are +0.0.
std::expected<SupportV1, ProjectIoError> next_support_v1(core::EntityId node_id, const core::Support& support);
/// Gravity, support displacements, sway imperfection must be finite, in this order; `gravity` absent
/// exactly for the bits of (+0.0, -9.80665).
std::expected<LoadCaseV1, ProjectIoError> load_case_to_file(const core::LoadCase& load_case);
/// ux, uy, rz must be finite (key "support_displacements", subject the load case).
std::expected<SupportDisplacementV1, ProjectIoError> next_support_displacement_v1(
    core::EntityId node_id, const core::SupportDisplacement& displacement, const core::EntityRef& subject);
/// fx, fy, mz must be finite.
std::expected<NodalLoadV1, ProjectIoError> next_nodal_load_v1(const core::NodalLoad& load);
/// Every value of the load kind must be finite, in field order (key: the field's name).
std::expected<MemberLoadV1, ProjectIoError> check_member_load_finite(const core::MemberLoad& load);
/// Every factor, then the sway imperfection, must be finite.
std::expected<LoadCombinationV1, ProjectIoError> load_combination_to_file(const core::LoadCombination& combination);

/// The file's shape of the same name; every dimension must be finite, in field order.
std::expected<ShapeV1, ProjectIoError> shape_to_file(const core::SectionShape& shape,
                                                     const core::EntityRef& subject);
/// Absent without releases; else the released components of each end in the order axial, shear, moment.
std::optional<EndReleasesV1> end_releases_to_file(const core::EndReleases& releases);
/// The components of one end whose flag is set, in the given order (axial, shear, moment).
std::vector<ReleaseV1> release_list_from_flags(const std::array<std::pair<bool, ReleaseV1>, 3>& flags);
/// Absent for the default settings (no check then); else both tolerances must be finite.
std::expected<std::optional<AnalysisV1>, ProjectIoError> analysis_to_file(const core::AnalysisSettings& settings);

// ---- Lists: each builder walks its source in order and stops at the first failure, leaving the error
// in `error`; each collect function runs its builder and returns the list or that error. ----

std::vector<MaterialV1> build_materials_v1(const core::Model& model, std::optional<ProjectIoError>& error);
std::vector<SectionV1> build_sections_v1(const core::Model& model, const std::map<core::EntityId, Rgb>& display_colors,
                                         std::optional<ProjectIoError>& error);
std::vector<MemberProfileV1> build_member_profiles_v1(const core::Model& model);
std::vector<NodeV1> build_nodes_v1(const core::Model& model,
                                   const std::map<core::EntityId, core::EntityId>& joint_through,
                                   std::optional<ProjectIoError>& error);
std::vector<MemberV1> build_members_v1(const core::Model& model, std::optional<ProjectIoError>& error);
std::vector<SupportV1> build_supports_v1(const core::Model& model, std::optional<ProjectIoError>& error);
std::vector<LoadCaseV1> build_load_cases_v1(const core::Model& model, std::optional<ProjectIoError>& error);
std::vector<NodalLoadV1> build_nodal_loads_v1(const core::Model& model, std::optional<ProjectIoError>& error);
std::vector<MemberLoadV1> build_member_loads_v1(const core::Model& model, std::optional<ProjectIoError>& error);
std::vector<LoadCombinationV1> build_load_combinations_v1(const core::Model& model,
                                                          std::optional<ProjectIoError>& error);
std::vector<SectionPartV1> build_section_parts_v1(const std::vector<core::SectionPart>& parts,
                                                  const core::EntityRef& subject,
                                                  std::optional<ProjectIoError>& error);
std::vector<SupportDisplacementV1> build_support_displacements_v1(
    const std::map<core::EntityId, core::SupportDisplacement>& displacements, const core::EntityRef& subject,
    std::optional<ProjectIoError>& error);
/// The terms in order, or `NonFiniteValue` (key "factor") for the first non-finite factor.
std::expected<std::vector<CombinationFactorV1>, ProjectIoError> build_combination_factors_v1(
    const std::vector<core::CombinationFactor>& terms, const core::EntityRef& subject);

std::expected<std::vector<MaterialV1>, ProjectIoError> collect_materials_v1(const core::Model& model);
std::expected<std::vector<SectionV1>, ProjectIoError> collect_sections_v1(
    const core::Model& model, const std::map<core::EntityId, Rgb>& display_colors);
std::expected<std::vector<NodeV1>, ProjectIoError> collect_nodes_v1(
    const core::Model& model, const std::map<core::EntityId, core::EntityId>& joint_through);
std::expected<std::vector<MemberV1>, ProjectIoError> collect_members_v1(const core::Model& model);
std::expected<std::vector<SupportV1>, ProjectIoError> collect_supports_v1(const core::Model& model);
std::expected<std::vector<LoadCaseV1>, ProjectIoError> collect_load_cases_v1(const core::Model& model);
std::expected<std::vector<NodalLoadV1>, ProjectIoError> collect_nodal_loads_v1(const core::Model& model);
std::expected<std::vector<MemberLoadV1>, ProjectIoError> collect_member_loads_v1(const core::Model& model);
std::expected<std::vector<LoadCombinationV1>, ProjectIoError> collect_load_combinations_v1(
    const core::Model& model);
std::expected<std::vector<SectionPartV1>, ProjectIoError> collect_section_parts_v1(
    const std::vector<core::SectionPart>& parts, const core::EntityRef& subject);
std::expected<std::vector<SupportDisplacementV1>, ProjectIoError> collect_support_displacements_v1(
    const std::map<core::EntityId, core::SupportDisplacement>& displacements, const core::EntityRef& subject);

}  // namespace kx::io
