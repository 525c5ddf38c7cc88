// io/schema_v1/writer.hpp: the byte-exact pretty text of a project file. Every record is an object
// with its keys in declaration order; optional keys are left out rather than written as null, and a
// number whose default is 0 is left out only when all 64 bits are zero (-0.0 is written).
//
// Layout, escaping and number spelling are the writer's (io/json/writer.hpp), pretty with two spaces of
// indentation per open container.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "io/json/writer.hpp"
#include "io/schema_v1/records.hpp"

namespace kx::io {

// Record writers: one JSON object per record, keys in declaration order with the record's omissions.
void serialize_project_file_v1(const ProjectFileV1& file, json::Writer& writer);
void serialize_project_v1(const ProjectV1& project, json::Writer& writer);
void serialize_units_v1(const UnitsV1& units, json::Writer& writer);
void serialize_material_v1(const MaterialV1& material, json::Writer& writer);
void serialize_section_v1(const SectionV1& section, json::Writer& writer);
void serialize_shape_v1(const ShapeV1& shape, json::Writer& writer);
void serialize_section_part_v1(const SectionPartV1& part, json::Writer& writer);
void serialize_member_profile_v1(const MemberProfileV1& profile, json::Writer& writer);
void serialize_node_v1(const NodeV1& node, json::Writer& writer);
void serialize_member_v1(const MemberV1& member, json::Writer& writer);
void serialize_end_releases_v1(const EndReleasesV1& releases, json::Writer& writer);
void serialize_support_v1(const SupportV1& support, json::Writer& writer);
void serialize_load_case_v1(const LoadCaseV1& load_case, json::Writer& writer);
void serialize_support_displacement_v1(const SupportDisplacementV1& displacement, json::Writer& writer);
void serialize_nodal_load_v1(const NodalLoadV1& load, json::Writer& writer);
void serialize_member_load_v1(const MemberLoadV1& load, json::Writer& writer);
void serialize_member_load_kind_v1(const MemberLoadKindV1& kind, json::Writer& writer);
void serialize_load_combination_v1(const LoadCombinationV1& combination, json::Writer& writer);
void serialize_combination_factor_v1(const CombinationFactorV1& factor, json::Writer& writer);
void serialize_analysis_v1(const AnalysisV1& analysis, json::Writer& writer);
void serialize_second_order_v1(const SecondOrderV1& second_order, json::Writer& writer);

// Enumeration writers: the variant name as a JSON string.
void serialize_element_kind_v1(ElementKindV1 kind, json::Writer& writer);
void serialize_beam_theory_v1(BeamTheoryV1 theory, json::Writer& writer);
void serialize_release_v1(ReleaseV1 release, json::Writer& writer);
void serialize_load_category_v1(LoadCategoryV1 category, json::Writer& writer);
void serialize_load_coord_system_v1(LoadCoordSystemV1 system, json::Writer& writer);
void serialize_analysis_order_v1(AnalysisOrderV1 order, json::Writer& writer);
void serialize_result_pin(ResultPin pin, json::Writer& writer);

// Member writers: one object member, the key and then the value. The optional forms write null for an
// absent value; the record writers never hand them one, since they leave the key out instead.
void serialize_field_u32(json::Writer& writer, std::string_view key, std::uint32_t value);
void serialize_field_u64(json::Writer& writer, std::string_view key, std::uint64_t value);
void serialize_field_f64(json::Writer& writer, std::string_view key, double value);
void serialize_field_bool(json::Writer& writer, std::string_view key, bool value);
void serialize_field_string(json::Writer& writer, std::string_view key, const std::string& value);
void serialize_field_str(json::Writer& writer, std::string_view key, std::string_view value);
void serialize_field_option_string(json::Writer& writer, std::string_view key,
                                   const std::optional<std::string>& value);
void serialize_field_option_u64(json::Writer& writer, std::string_view key,
                                const std::optional<std::uint64_t>& value);
void serialize_field_beam_theory(json::Writer& writer, std::string_view key,
                                 const std::optional<BeamTheoryV1>& value);
void serialize_field_load_category(json::Writer& writer, std::string_view key,
                                   const std::optional<LoadCategoryV1>& value);
void serialize_field_end_releases(json::Writer& writer, std::string_view key,
                                  const std::optional<EndReleasesV1>& value);
void serialize_field_analysis(json::Writer& writer, std::string_view key,
                              const std::optional<AnalysisV1>& value);
void serialize_field_gravity(json::Writer& writer, std::string_view key,
                             const std::optional<std::array<double, 2>>& value);
void serialize_field_springs(json::Writer& writer, std::string_view key,
                             const std::optional<std::array<double, 3>>& value);
void serialize_field_element_kind(json::Writer& writer, std::string_view key, ElementKindV1 value);
void serialize_field_load_coord_system(json::Writer& writer, std::string_view key, LoadCoordSystemV1 value);
void serialize_field_analysis_order(json::Writer& writer, std::string_view key, AnalysisOrderV1 value);
void serialize_field_metadata(json::Writer& writer, std::string_view key,
                              const std::map<std::string, std::string>& metadata);
void serialize_field_result_pins(json::Writer& writer, std::string_view key, const std::set<ResultPin>& pins);
void serialize_field_release_list(json::Writer& writer, std::string_view key,
                                  const std::vector<ReleaseV1>& releases);

}  // namespace kx::io
