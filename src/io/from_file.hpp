// io/from_file.hpp: turning the parsed records of a project file into a Project, entity by entity
// through the store, in a fixed order of kinds; the first refusal ends the load and nothing survives.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "core/model/entities.hpp"
#include "core/model/shape.hpp"
#include "core/units/units.hpp"
#include "io/project.hpp"
#include "io/project_io_error.hpp"
#include "io/schema_v1/records.hpp"

namespace kx::io {

/// Builds the Project: materials, sections, member profiles, nodes, members, supports, load cases, nodal
/// loads, member loads, load combinations (each list in file order), then the analysis settings, then
/// the units. Values are taken as read; references between entities are not checked. Fails with the
/// first `InvalidModel`, `InvalidDisplayColor`, `InvalidSectionPart`, `DuplicateSupportDisplacement` or
/// `UnknownUnit` met in that order.
std::expected<Project, ProjectIoError> project_from_file(ProjectFileV1 file);

/// "#rrggbb" (hex digits in either case; a pair may also be "+" and one digit) → the colour.
/// Anything else → `InvalidDisplayColor` with the text and the section's ID.
std::expected<Rgb, ProjectIoError> parse_display_color(std::string_view text, core::EntityId section);

/// The value of pair `pair` (0, 1, 2) of the six characters after "#", or `InvalidDisplayColor`.
std::expected<std::uint8_t, ProjectIoError> parse_hex_byte(std::string_view text, core::EntityId section,
                                                           std::string_view digits, int pair);

/// "#rrggbb" in lower-case hex.
std::string format_display_color(Rgb color);

/// The model's shape of the same name with the same values. A built-up shape's parts are converted in
/// order; a part that is itself built up or generic gives `InvalidSectionPart` (numbered from 1).
std::expected<core::SectionShape, ProjectIoError> shape_from_file(core::EntityId section, ShapeV1 shape);

/// The parts of one built-up shape, in order, or the first refused part.
std::expected<std::vector<core::SectionPart>, ProjectIoError> collect_section_parts(
    core::EntityId section, std::vector<SectionPartV1> parts);

/// The six release flags named by the lists (any order, repeats allowed); none without releases.
core::EndReleases end_releases_from_file(const std::optional<EndReleasesV1>& releases);

/// The prescribed displacements of one load case by node ID, or `DuplicateSupportDisplacement` for the
/// first node named twice.
std::expected<std::map<core::EntityId, core::SupportDisplacement>, ProjectIoError> support_displacements_from_file(
    core::EntityId load_case, const std::vector<SupportDisplacementV1>& displacements);

/// The model's member load: IDs, coordinate system and kind (matched by name) copied. Cannot fail.
core::MemberLoad member_load_from_file(const MemberLoadV1& load);

/// The settings an `analysis` block stands for.
core::AnalysisSettings analysis_settings_from_file(const AnalysisV1& analysis);

// Display-unit symbols, matched byte for byte against the three symbols of the kind; any other text
// gives `UnknownUnit` with the text and `field`.
std::expected<core::LengthUnit, ProjectIoError> parse_length_unit(std::string_view text, std::string_view field);
std::expected<core::ForceUnit, ProjectIoError> parse_force_unit(std::string_view text);
std::expected<core::MomentUnit, ProjectIoError> parse_moment_unit(std::string_view text);
std::expected<core::DistributedLoadUnit, ProjectIoError> parse_distributed_load_unit(std::string_view text);
std::expected<core::StressUnit, ProjectIoError> parse_stress_unit(std::string_view text);
std::expected<core::RotationUnit, ProjectIoError> parse_rotation_unit(std::string_view text);
std::expected<core::AreaUnit, ProjectIoError> parse_area_unit(std::string_view text);
std::expected<core::InertiaUnit, ProjectIoError> parse_inertia_unit(std::string_view text);

/// The ten units in key order; the first unknown symbol fails. Absent `area` and `inertia` are cm², cm⁴.
std::expected<UnitSystem, ProjectIoError> unit_system_from_file(const UnitsV1& units);

}  // namespace kx::io
