// io/schema_v1/writer.hpp: the byte-exact pretty text of a project file. Every record is an object
// with its keys in declaration order; optional keys are left out rather than written as null, and a
// number whose default is 0 is left out only when all 64 bits are zero (-0.0 is written).
//
// Layout: two spaces of indentation per open container, every member and element on its own line,
// "key": value with one space, empty containers as {} and []. Strings escape only the quote, the
// backslash and bytes below 0x20; everything else (UTF-8 included) is copied. Floats are spelled by
// base/json_float.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "io/schema_v1/records.hpp"

namespace kx::io {

/// The state of one pretty-printed document: the text so far, the open containers, and whether a
/// member or element has been completed since the innermost container was opened. Appends only.
class PrettyJsonWriter {
public:
    explicit PrettyJsonWriter(std::string& output, std::string_view indent = "  ");

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    /// Separator, indentation, the key as a JSON string, ": "; the value must follow.
    void member_key(std::string_view key);
    /// Separator and indentation of the next array element; the value must follow.
    void element();

    void write_string(std::string_view text);
    void write_u64(std::uint64_t value);
    void write_f64(double value);  // null when not finite
    void write_bool(bool value);
    void write_null();

private:
    void separator();
    void indent_line();
    void open(char bracket);
    void close(char bracket);

    std::string& output_;
    std::string_view indent_;
    std::size_t depth_ = 0;
    bool has_value_ = false;
    std::vector<bool> first_;  // per open container: nothing written in it yet
    std::string padding_;      // `indent_` repeated for the deepest line so far
};

// Record writers: one JSON object per record, keys in declaration order with the record's omissions.
void serialize_project_file_v1(const ProjectFileV1& file, PrettyJsonWriter& writer);
void serialize_project_v1(const ProjectV1& project, PrettyJsonWriter& writer);
void serialize_units_v1(const UnitsV1& units, PrettyJsonWriter& writer);
void serialize_material_v1(const MaterialV1& material, PrettyJsonWriter& writer);
void serialize_section_v1(const SectionV1& section, PrettyJsonWriter& writer);
void serialize_shape_v1(const ShapeV1& shape, PrettyJsonWriter& writer);
void serialize_section_part_v1(const SectionPartV1& part, PrettyJsonWriter& writer);
void serialize_member_profile_v1(const MemberProfileV1& profile, PrettyJsonWriter& writer);
void serialize_node_v1(const NodeV1& node, PrettyJsonWriter& writer);
void serialize_member_v1(const MemberV1& member, PrettyJsonWriter& writer);
void serialize_end_releases_v1(const EndReleasesV1& releases, PrettyJsonWriter& writer);
void serialize_support_v1(const SupportV1& support, PrettyJsonWriter& writer);
void serialize_load_case_v1(const LoadCaseV1& load_case, PrettyJsonWriter& writer);
void serialize_support_displacement_v1(const SupportDisplacementV1& displacement, PrettyJsonWriter& writer);
void serialize_nodal_load_v1(const NodalLoadV1& load, PrettyJsonWriter& writer);
void serialize_member_load_v1(const MemberLoadV1& load, PrettyJsonWriter& writer);
void serialize_member_load_kind_v1(const MemberLoadKindV1& kind, PrettyJsonWriter& writer);
void serialize_load_combination_v1(const LoadCombinationV1& combination, PrettyJsonWriter& writer);
void serialize_combination_factor_v1(const CombinationFactorV1& factor, PrettyJsonWriter& writer);
void serialize_analysis_v1(const AnalysisV1& analysis, PrettyJsonWriter& writer);
void serialize_second_order_v1(const SecondOrderV1& second_order, PrettyJsonWriter& writer);

// Enumeration writers: the variant name as a JSON string.
void serialize_element_kind_v1(ElementKindV1 kind, PrettyJsonWriter& writer);
void serialize_beam_theory_v1(BeamTheoryV1 theory, PrettyJsonWriter& writer);
void serialize_release_v1(ReleaseV1 release, PrettyJsonWriter& writer);
void serialize_load_category_v1(LoadCategoryV1 category, PrettyJsonWriter& writer);
void serialize_load_coord_system_v1(LoadCoordSystemV1 system, PrettyJsonWriter& writer);
void serialize_analysis_order_v1(AnalysisOrderV1 order, PrettyJsonWriter& writer);
void serialize_result_pin(ResultPin pin, PrettyJsonWriter& writer);

// Member writers: one object member, the key and then the value. The optional forms write null for an
// absent value; the record writers never hand them one, since they leave the key out instead.
void serialize_field_u32(PrettyJsonWriter& writer, std::string_view key, std::uint32_t value);
void serialize_field_u64(PrettyJsonWriter& writer, std::string_view key, std::uint64_t value);
void serialize_field_f64(PrettyJsonWriter& writer, std::string_view key, double value);
void serialize_field_bool(PrettyJsonWriter& writer, std::string_view key, bool value);
void serialize_field_string(PrettyJsonWriter& writer, std::string_view key, const std::string& value);
void serialize_field_str(PrettyJsonWriter& writer, std::string_view key, std::string_view value);
void serialize_field_option_string(PrettyJsonWriter& writer, std::string_view key,
                                   const std::optional<std::string>& value);
void serialize_field_option_u64(PrettyJsonWriter& writer, std::string_view key,
                                const std::optional<std::uint64_t>& value);
void serialize_field_beam_theory(PrettyJsonWriter& writer, std::string_view key,
                                 const std::optional<BeamTheoryV1>& value);
void serialize_field_load_category(PrettyJsonWriter& writer, std::string_view key,
                                   const std::optional<LoadCategoryV1>& value);
void serialize_field_end_releases(PrettyJsonWriter& writer, std::string_view key,
                                  const std::optional<EndReleasesV1>& value);
void serialize_field_analysis(PrettyJsonWriter& writer, std::string_view key,
                              const std::optional<AnalysisV1>& value);
void serialize_field_gravity(PrettyJsonWriter& writer, std::string_view key,
                             const std::optional<std::array<double, 2>>& value);
void serialize_field_springs(PrettyJsonWriter& writer, std::string_view key,
                             const std::optional<std::array<double, 3>>& value);
void serialize_field_element_kind(PrettyJsonWriter& writer, std::string_view key, ElementKindV1 value);
void serialize_field_load_coord_system(PrettyJsonWriter& writer, std::string_view key, LoadCoordSystemV1 value);
void serialize_field_analysis_order(PrettyJsonWriter& writer, std::string_view key, AnalysisOrderV1 value);
void serialize_field_metadata(PrettyJsonWriter& writer, std::string_view key,
                              const std::map<std::string, std::string>& metadata);
void serialize_field_result_pins(PrettyJsonWriter& writer, std::string_view key, const std::set<ResultPin>& pins);
void serialize_field_release_list(PrettyJsonWriter& writer, std::string_view key,
                                  const std::vector<ReleaseV1>& releases);

}  // namespace kx::io
