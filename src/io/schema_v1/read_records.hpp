// io/schema_v1/read_records.hpp: the strict readers of the records of format version 1, one per
// record, each reading the value at the reader's position into a record that holds its defaults.
// Used by the document reader; the entry points are in io/schema_v1/reader.hpp.
#pragma once

#include <cstdint>
#include <optional>

#include "io/json/held.hpp"
#include "io/json/reader.hpp"
#include "io/schema_v1/records.hpp"

namespace kx::io {

// The two passes over a whole text, each ending with the check that nothing but whitespace follows.
/// The version probe: `format_version` (kept only when it is an unsigned integer); other keys skipped.
bool read_version_probe(json::Reader& reader, std::optional<std::uint64_t>& format_version);
/// The full, strict read of the document.
bool read_project_file(json::Reader& reader, ProjectFileV1& out);

// The document and its small records (read_document.cpp).
bool read_project_file_v1_value(json::Reader& reader, ProjectFileV1& out);
bool read_project_v1(json::Reader& reader, ProjectV1& out);
bool read_units_v1(json::Reader& reader, UnitsV1& out);
bool read_analysis_v1(json::Reader& reader, AnalysisV1& out);
bool read_second_order_v1(json::Reader& reader, SecondOrderV1& out);

// Materials, member profiles, nodes, members and supports (read_entities.cpp).
bool read_material_v1(json::Reader& reader, MaterialV1& out);
bool read_member_profile_v1(json::Reader& reader, MemberProfileV1& out);
bool read_node_v1(json::Reader& reader, NodeV1& out);
bool read_member_v1(json::Reader& reader, MemberV1& out);
bool read_end_releases_v1(json::Reader& reader, EndReleasesV1& out);
bool read_support_v1(json::Reader& reader, SupportV1& out);

// Sections, their tagged shapes and the parts of built-up shapes (read_section.cpp).
bool read_section_v1(json::Reader& reader, SectionV1& out);
/// A section's shape from the text: the tag must be a string.
bool deserialize_shape_v1(json::Reader& reader, ShapeV1& out);
/// A part's shape from held content: the tag may also be the variant's position 0 to 11.
bool deserialize_shape_v1(json::Reader& reader, json::Held& value, ShapeV1& out);
/// One part of a built-up shape from held content (an object or an array of its values).
bool visit_section_part_v1(json::Reader& reader, json::Held& value, SectionPartV1& out);

// Load cases, nodal loads, member loads and combinations (read_loads.cpp).
bool read_load_case_v1(json::Reader& reader, LoadCaseV1& out);
bool read_support_displacement_v1(json::Reader& reader, SupportDisplacementV1& out);
bool read_nodal_load_v1(json::Reader& reader, NodalLoadV1& out);
bool read_member_load_v1(json::Reader& reader, MemberLoadV1& out);
bool deserialize_member_load_kind_v1(json::Reader& reader, MemberLoadKindV1& out);
bool read_load_combination_v1(json::Reader& reader, LoadCombinationV1& out);
bool read_combination_factor_v1(json::Reader& reader, CombinationFactorV1& out);

}  // namespace kx::io
