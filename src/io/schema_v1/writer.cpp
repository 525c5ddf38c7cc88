// io/schema_v1/writer.cpp: the key order and the omissions of every schema-1 record.
#include "io/schema_v1/writer.hpp"

#include <bit>
#include <variant>

namespace kx::io {

namespace {

/// A default-zero number is left out only when all 64 bits are zero, so -0.0 survives a save.
bool is_positive_zero(double value) { return std::bit_cast<std::uint64_t>(value) == 0; }

// Looks up an enumerator's spelling by its underlying value. The name arrays in records.hpp list
// one name per enumerator in declaration order, so `LoadCategoryV1::snow` (value 2) gives "snow".
// The value must be below N.
template <typename Enum, std::size_t N>
std::string_view name_of(Enum value, const std::array<std::string_view, N>& names) {
    return names[static_cast<std::size_t>(value)];
}

// Writes the key, then an array with one `element()` call before each record, so the writer knows
// a value follows. An empty vector still writes `[]`; the callers that want an empty list left out
// test for that themselves.
template <typename Record, typename RecordWriter>
void serialize_field_list(json::Writer& writer, std::string_view key, const std::vector<Record>& records,
                          RecordWriter write_record) {
    writer.key(key);
    writer.begin_array();
    for (const Record& record : records) {
        writer.element();
        write_record(record, writer);
    }
    writer.end_array();
}

// Writes an optional fixed-size number array: null when empty, otherwise N numbers in order. For
// example, a gravity of (0, -9.81) becomes [0, -9.81].
template <std::size_t N>
void serialize_field_numbers(json::Writer& writer, std::string_view key,
                             const std::optional<std::array<double, N>>& values) {
    writer.key(key);
    if (!values) {
        writer.null();
        return;
    }
    writer.begin_array();
    for (const double value : *values) {
        writer.element();
        writer.number(value);
    }
    writer.end_array();
}

// Leaves the key out only for +0.0. Any other value is written, including -0.0, whose sign bit
// makes the bit pattern nonzero. The records read an absent key as 0, so an omitted +0.0 comes
// back equal.
void serialize_field_f64_unless_zero(json::Writer& writer, std::string_view key, double value) {
    if (!is_positive_zero(value)) serialize_field_f64(writer, key, value);
}

// Writes the value keys of each member-load kind in the file's key order, after the caller has
// already written `type`. It holds a reference to the writer, so it must not outlive the call that
// visits with it.
struct MemberLoadKindFields {
    json::Writer& w;
    void operator()(const MemberLoadKindV1::Uniform& k) const {
        serialize_field_f64(w, "qx", k.qx);
        serialize_field_f64(w, "qy", k.qy);
    }
    void operator()(const MemberLoadKindV1::PartialUniform& k) const {
        serialize_field_f64(w, "start", k.start);
        serialize_field_f64(w, "end", k.end);
        serialize_field_f64(w, "qx", k.qx);
        serialize_field_f64(w, "qy", k.qy);
    }
    void operator()(const MemberLoadKindV1::LinearlyVarying& k) const {
        serialize_field_f64(w, "start", k.start);
        serialize_field_f64(w, "end", k.end);
        serialize_field_f64(w, "qx_start", k.qx_start);
        serialize_field_f64(w, "qy_start", k.qy_start);
        serialize_field_f64(w, "qx_end", k.qx_end);
        serialize_field_f64(w, "qy_end", k.qy_end);
    }
    void operator()(const MemberLoadKindV1::ConcentratedForce& k) const {
        serialize_field_f64(w, "position", k.position);
        serialize_field_f64(w, "fx", k.fx);
        serialize_field_f64(w, "fy", k.fy);
    }
    void operator()(const MemberLoadKindV1::ConcentratedMoment& k) const {
        serialize_field_f64(w, "position", k.position);
        serialize_field_f64(w, "mz", k.mz);
    }
    void operator()(const MemberLoadKindV1::Thermal& k) const {
        serialize_field_f64(w, "delta_t_uniform", k.delta_t_uniform);
        serialize_field_f64(w, "delta_t_gradient", k.delta_t_gradient);
    }
};

}  // namespace

// ---- member writers ----

void serialize_field_u32(json::Writer& writer, std::string_view key, std::uint32_t value) {
    // Each `serialize_field_*` writer emits the key first and then exactly one value, the order
    // the JSON writer needs inside an object.
    writer.key(key);
    writer.unsigned_number(value);
}

void serialize_field_u64(json::Writer& writer, std::string_view key, std::uint64_t value) {
    writer.key(key);
    writer.unsigned_number(value);
}

void serialize_field_f64(json::Writer& writer, std::string_view key, double value) {
    writer.key(key);
    writer.number(value);
}

void serialize_field_bool(json::Writer& writer, std::string_view key, bool value) {
    writer.key(key);
    writer.boolean(value);
}

// Takes an owned string for record fields; `serialize_field_str` below takes a view for tag names
// such as the `shape_v1_names` entries.
void serialize_field_string(json::Writer& writer, std::string_view key, const std::string& value) {
    writer.key(key);
    writer.string(value);
}

void serialize_field_str(json::Writer& writer, std::string_view key, std::string_view value) {
    writer.key(key);
    writer.string(value);
}

// Writes null for an empty optional. Every call in this file tests the optional first and leaves
// the key out when it is empty, so this null branch is not reached from here.
void serialize_field_option_string(json::Writer& writer, std::string_view key,
                                   const std::optional<std::string>& value) {
    writer.key(key);
    if (value) writer.string(*value);
    else writer.null();
}

void serialize_field_option_u64(json::Writer& writer, std::string_view key,
                                const std::optional<std::uint64_t>& value) {
    writer.key(key);
    if (value) writer.unsigned_number(*value);
    else writer.null();
}

// Writes an optional enumeration or nested record through its value writer, or null when empty. As
// with the option writers above, the callers in this file skip empty values before calling.
void serialize_field_beam_theory(json::Writer& writer, std::string_view key,
                                 const std::optional<BeamTheoryV1>& value) {
    writer.key(key);
    if (value) serialize_beam_theory_v1(*value, writer);
    else writer.null();
}

void serialize_field_load_category(json::Writer& writer, std::string_view key,
                                   const std::optional<LoadCategoryV1>& value) {
    writer.key(key);
    if (value) serialize_load_category_v1(*value, writer);
    else writer.null();
}

void serialize_field_end_releases(json::Writer& writer, std::string_view key,
                                  const std::optional<EndReleasesV1>& value) {
    writer.key(key);
    if (value) serialize_end_releases_v1(*value, writer);
    else writer.null();
}

void serialize_field_analysis(json::Writer& writer, std::string_view key,
                              const std::optional<AnalysisV1>& value) {
    writer.key(key);
    if (value) serialize_analysis_v1(*value, writer);
    else writer.null();
}

// Gravity holds two numbers (gx, gy) and springs hold three (kx, ky, krz); both go through the
// same array writer.
void serialize_field_gravity(json::Writer& writer, std::string_view key,
                             const std::optional<std::array<double, 2>>& value) {
    serialize_field_numbers(writer, key, value);
}

void serialize_field_springs(json::Writer& writer, std::string_view key,
                             const std::optional<std::array<double, 3>>& value) {
    serialize_field_numbers(writer, key, value);
}

// Element kind, load coordinate system and analysis order are required enumerations, so there is
// no null case; each is written as its enumerator spelling.
void serialize_field_element_kind(json::Writer& writer, std::string_view key, ElementKindV1 value) {
    writer.key(key);
    serialize_element_kind_v1(value, writer);
}

void serialize_field_load_coord_system(json::Writer& writer, std::string_view key, LoadCoordSystemV1 value) {
    writer.key(key);
    serialize_load_coord_system_v1(value, writer);
}

void serialize_field_analysis_order(json::Writer& writer, std::string_view key, AnalysisOrderV1 value) {
    writer.key(key);
    serialize_analysis_order_v1(value, writer);
}

// `std::map` iterates in byte-wise key order, so metadata is saved sorted whatever order the file
// had. For example, keys "b" then "a" are written as "a", "b".
void serialize_field_metadata(json::Writer& writer, std::string_view key,
                              const std::map<std::string, std::string>& metadata) {
    writer.key(key);
    writer.begin_object();
    for (const auto& [name, value] : metadata) serialize_field_string(writer, name, value);  // byte order
    writer.end_object();
}

// `std::set` iterates in enumerator order, so pins are written as deflection, moment, shear,
// axial, reaction, filtered to those present. Repeats were already collapsed on insertion.
void serialize_field_result_pins(json::Writer& writer, std::string_view key, const std::set<ResultPin>& pins) {
    writer.key(key);
    writer.begin_array();
    for (const ResultPin pin : pins) {
        writer.element();
        serialize_result_pin(pin, writer);
    }
    writer.end_array();
}

// Releases are written exactly as stored, in their order and with any repeats, since the records
// allow both.
void serialize_field_release_list(json::Writer& writer, std::string_view key,
                                  const std::vector<ReleaseV1>& releases) {
    writer.key(key);
    writer.begin_array();
    for (const ReleaseV1 release : releases) {
        writer.element();
        serialize_release_v1(release, writer);
    }
    writer.end_array();
}

// ---- enumerations ----

void serialize_element_kind_v1(ElementKindV1 kind, json::Writer& writer) {
    // Each enumeration writer emits its enumerator's spelling as a JSON string, using the matching
    // name table in records.hpp.
    writer.string(name_of(kind, element_kind_v1_names));
}
void serialize_beam_theory_v1(BeamTheoryV1 theory, json::Writer& writer) {
    writer.string(name_of(theory, beam_theory_v1_names));
}
void serialize_release_v1(ReleaseV1 release, json::Writer& writer) {
    writer.string(name_of(release, release_v1_names));
}
void serialize_load_category_v1(LoadCategoryV1 category, json::Writer& writer) {
    writer.string(name_of(category, load_category_v1_names));
}
void serialize_load_coord_system_v1(LoadCoordSystemV1 system, json::Writer& writer) {
    writer.string(name_of(system, load_coord_system_v1_names));
}
void serialize_analysis_order_v1(AnalysisOrderV1 order, json::Writer& writer) {
    writer.string(name_of(order, analysis_order_v1_names));
}
void serialize_result_pin(ResultPin pin, json::Writer& writer) {
    writer.string(name_of(pin, result_pin_names));
}

// ---- records ----

void serialize_project_file_v1(const ProjectFileV1& file, json::Writer& writer) {
    // Writes the document's keys in the file's order. Materials, sections, nodes, members,
    // supports, load cases and nodal loads are always written, even as `[]`. Member profiles,
    // member loads, load combinations, analysis and pinned results are left out when empty or
    // absent; the records read an absent optional array as empty, so both forms compare equal
    // after a read.
    writer.begin_object();
    serialize_field_u32(writer, "format_version", file.format_version);
    writer.key("project");
    serialize_project_v1(file.project, writer);
    writer.key("units");
    serialize_units_v1(file.units, writer);
    serialize_field_list(writer, "materials", file.materials, serialize_material_v1);
    serialize_field_list(writer, "sections", file.sections, serialize_section_v1);
    if (!file.member_profiles.empty())
        serialize_field_list(writer, "member_profiles", file.member_profiles, serialize_member_profile_v1);
    serialize_field_list(writer, "nodes", file.nodes, serialize_node_v1);
    serialize_field_list(writer, "members", file.members, serialize_member_v1);
    serialize_field_list(writer, "supports", file.supports, serialize_support_v1);
    serialize_field_list(writer, "load_cases", file.load_cases, serialize_load_case_v1);
    serialize_field_list(writer, "nodal_loads", file.nodal_loads, serialize_nodal_load_v1);
    if (!file.member_loads.empty())
        serialize_field_list(writer, "member_loads", file.member_loads, serialize_member_load_v1);
    if (!file.load_combinations.empty())
        serialize_field_list(writer, "load_combinations", file.load_combinations, serialize_load_combination_v1);
    if (file.analysis) serialize_field_analysis(writer, "analysis", file.analysis);
    if (!file.pinned_results.empty()) serialize_field_result_pins(writer, "pinned_results", file.pinned_results);
    writer.end_object();
}

void serialize_project_v1(const ProjectV1& project, json::Writer& writer) {
    writer.begin_object();
    serialize_field_string(writer, "name", project.name);
    // Optional strings are left out when absent rather than written as null.
    if (project.description) serialize_field_option_string(writer, "description", project.description);
    if (project.author) serialize_field_option_string(writer, "author", project.author);
    writer.end_object();
}

void serialize_units_v1(const UnitsV1& units, json::Writer& writer) {
    writer.begin_object();
    serialize_field_string(writer, "length", units.length);
    serialize_field_string(writer, "section_dimension", units.section_dimension);
    serialize_field_string(writer, "force", units.force);
    serialize_field_string(writer, "moment", units.moment);
    serialize_field_string(writer, "distributed_load", units.distributed_load);
    serialize_field_string(writer, "stress", units.stress);
    serialize_field_string(writer, "displacement", units.displacement);
    serialize_field_string(writer, "rotation", units.rotation);
    // When left out, `area` and `inertia` take the default symbols noted in `UnitsV1`.
    if (units.area) serialize_field_option_string(writer, "area", units.area);
    if (units.inertia) serialize_field_option_string(writer, "inertia", units.inertia);
    writer.end_object();
}

void serialize_material_v1(const MaterialV1& material, json::Writer& writer) {
    writer.begin_object();
    serialize_field_u64(writer, "id", material.id);
    serialize_field_string(writer, "name", material.name);
    serialize_field_f64(writer, "young_modulus", material.young_modulus);
    serialize_field_f64(writer, "poisson_ratio", material.poisson_ratio);
    serialize_field_f64(writer, "density", material.density);
    // Thermal expansion refuses null on read, so a zero value is left out instead, and an absent
    // key reads back as 0.
    serialize_field_f64_unless_zero(writer, "thermal_expansion", material.thermal_expansion);
    if (material.description) serialize_field_option_string(writer, "description", material.description);
    writer.end_object();
}

void serialize_section_v1(const SectionV1& section, json::Writer& writer) {
    writer.begin_object();
    serialize_field_u64(writer, "id", section.id);
    serialize_field_string(writer, "name", section.name);
    writer.key("shape");
    serialize_shape_v1(section.shape, writer);
    // Optional booleans are written only when true; an absent key reads as false.
    if (section.rotated_90) serialize_field_bool(writer, "rotated_90", true);
    if (section.display_color) serialize_field_option_string(writer, "display_color", section.display_color);
    writer.end_object();
}

// Writes `type` first, with the name found by the variant's index in `shape_v1_names`, whose
// entries line up with the alternatives. Only `built_up` then writes `parts`. The dimension loop
// writes nothing for `built_up` and every number for the other shapes. For example, a
// `Rectangular` of 0.2 by 0.4 gives {"type":"rectangular","width":0.2,"height":0.4}.
void serialize_shape_v1(const ShapeV1& shape, json::Writer& writer) {
    writer.begin_object();
    serialize_field_str(writer, "type", shape_v1_names[shape.value.index()]);
    // Each part's shape recurses through `serialize_section_part_v1` back into this function, so
    // nested `built_up` parts produce nested objects.
    if (const auto* built_up = std::get_if<ShapeV1::BuiltUp>(&shape.value))
        serialize_field_list(writer, "parts", built_up->parts, serialize_section_part_v1);
    for (const NamedNumber& dimension : shape_v1_dimensions(shape))
        serialize_field_f64(writer, dimension.key, dimension.value);
    writer.end_object();
}

void serialize_section_part_v1(const SectionPartV1& part, json::Writer& writer) {
    writer.begin_object();
    if (part.label) serialize_field_option_string(writer, "label", part.label);
    writer.key("shape");
    serialize_shape_v1(part.shape, writer);
    // Offsets are always written, even when zero, unlike the default-zero numbers written with
    // `serialize_field_f64_unless_zero`.
    serialize_field_f64(writer, "offset_x", part.offset_x);
    serialize_field_f64(writer, "offset_y", part.offset_y);
    if (part.rotated_90) serialize_field_bool(writer, "rotated_90", true);
    if (part.flipped_y) serialize_field_bool(writer, "flipped_y", true);
    if (part.flipped_x) serialize_field_bool(writer, "flipped_x", true);
    // `material_id` is left out when the part has none.
    if (part.material_id) serialize_field_option_u64(writer, "material_id", part.material_id);
    writer.end_object();
}

void serialize_member_profile_v1(const MemberProfileV1& profile, json::Writer& writer) {
    writer.begin_object();
    serialize_field_u64(writer, "id", profile.id);
    serialize_field_string(writer, "name", profile.name);
    serialize_field_u64(writer, "section_id", profile.section_id);
    serialize_field_u64(writer, "material_id", profile.material_id);
    if (profile.default_theory) serialize_field_beam_theory(writer, "default_theory", profile.default_theory);
    writer.end_object();
}

void serialize_node_v1(const NodeV1& node, json::Writer& writer) {
    writer.begin_object();
    serialize_field_u64(writer, "id", node.id);
    serialize_field_f64(writer, "x", node.x);
    serialize_field_f64(writer, "y", node.y);
    if (node.label) serialize_field_option_string(writer, "label", node.label);
    // Metadata refuses null on read, so an empty map is left out and reads back as empty.
    if (!node.metadata.empty()) serialize_field_metadata(writer, "metadata", node.metadata);
    if (node.joint_through) serialize_field_option_u64(writer, "joint_through", node.joint_through);
    writer.end_object();
}

void serialize_member_v1(const MemberV1& member, json::Writer& writer) {
    writer.begin_object();
    serialize_field_u64(writer, "id", member.id);
    serialize_field_element_kind(writer, "type", member.type);
    serialize_field_u64(writer, "start_node", member.start_node);
    serialize_field_u64(writer, "end_node", member.end_node);
    serialize_field_u64(writer, "material_id", member.material_id);
    serialize_field_u64(writer, "section_id", member.section_id);
    if (member.theory) serialize_field_beam_theory(writer, "theory", member.theory);
    if (member.releases) serialize_field_end_releases(writer, "releases", member.releases);
    // The bow imperfection is left out at +0.0 and written for every other value.
    serialize_field_f64_unless_zero(writer, "bow_imperfection", member.bow_imperfection);
    if (member.profile_id) serialize_field_option_u64(writer, "profile_id", member.profile_id);
    if (member.label) serialize_field_option_string(writer, "label", member.label);
    writer.end_object();
}

// Each empty release list is left out, so an `EndReleasesV1` with both lists empty writes `{}`.
// That still differs from absent `releases`, which `serialize_member_v1` leaves out entirely.
void serialize_end_releases_v1(const EndReleasesV1& releases, json::Writer& writer) {
    writer.begin_object();
    if (!releases.start.empty()) serialize_field_release_list(writer, "start", releases.start);
    if (!releases.end.empty()) serialize_field_release_list(writer, "end", releases.end);
    writer.end_object();
}

void serialize_support_v1(const SupportV1& support, json::Writer& writer) {
    writer.begin_object();
    serialize_field_u64(writer, "node_id", support.node_id);
    // The three restraint flags are always written, even when false, unlike the optional booleans
    // elsewhere in this file.
    serialize_field_bool(writer, "ux", support.ux);
    serialize_field_bool(writer, "uy", support.uy);
    serialize_field_bool(writer, "rz", support.rz);
    if (support.springs) serialize_field_springs(writer, "springs", support.springs);
    serialize_field_f64_unless_zero(writer, "angle", support.angle);
    writer.end_object();
}

void serialize_load_case_v1(const LoadCaseV1& load_case, json::Writer& writer) {
    writer.begin_object();
    serialize_field_u64(writer, "id", load_case.id);
    serialize_field_string(writer, "name", load_case.name);
    // An empty description is left out; it reads back as "", and a null description is refused.
    if (!load_case.description.empty()) serialize_field_string(writer, "description", load_case.description);
    if (load_case.category) serialize_field_load_category(writer, "category", load_case.category);
    // `active` is always written, whether true or false.
    serialize_field_bool(writer, "active", load_case.active);
    if (load_case.include_self_weight) serialize_field_bool(writer, "include_self_weight", true);
    // When absent, gravity is left out and reads as the default noted in `LoadCaseV1`.
    if (load_case.gravity) serialize_field_gravity(writer, "gravity", load_case.gravity);
    if (!load_case.support_displacements.empty())
        serialize_field_list(writer, "support_displacements", load_case.support_displacements,
                             serialize_support_displacement_v1);
    serialize_field_f64_unless_zero(writer, "sway_imperfection", load_case.sway_imperfection);
    writer.end_object();
}

void serialize_support_displacement_v1(const SupportDisplacementV1& displacement, json::Writer& writer) {
    writer.begin_object();
    serialize_field_u64(writer, "node_id", displacement.node_id);
    serialize_field_f64(writer, "ux", displacement.ux);
    serialize_field_f64(writer, "uy", displacement.uy);
    serialize_field_f64(writer, "rz", displacement.rz);
    writer.end_object();
}

void serialize_nodal_load_v1(const NodalLoadV1& load, json::Writer& writer) {
    writer.begin_object();
    serialize_field_u64(writer, "id", load.id);
    serialize_field_u64(writer, "load_case_id", load.load_case_id);
    serialize_field_u64(writer, "node_id", load.node_id);
    serialize_field_f64(writer, "fx", load.fx);
    serialize_field_f64(writer, "fy", load.fy);
    serialize_field_f64(writer, "mz", load.mz);
    writer.end_object();
}

void serialize_member_load_v1(const MemberLoadV1& load, json::Writer& writer) {
    writer.begin_object();
    serialize_field_u64(writer, "id", load.id);
    serialize_field_u64(writer, "load_case_id", load.load_case_id);
    serialize_field_u64(writer, "member_id", load.member_id);
    serialize_field_load_coord_system(writer, "coordinate_system", load.coordinate_system);
    writer.key("load");
    serialize_member_load_kind_v1(load.load, writer);
    writer.end_object();
}

void serialize_member_load_kind_v1(const MemberLoadKindV1& kind, json::Writer& writer) {
    writer.begin_object();
    // Writes `type` from `member_load_kind_v1_names` using the variant's index, then the kind's
    // own keys through the visitor. For example, a thermal load gives
    // {"type":"thermal","delta_t_uniform":…,"delta_t_gradient":…}.
    serialize_field_str(writer, "type", member_load_kind_v1_names[kind.value.index()]);
    std::visit(MemberLoadKindFields{writer}, kind.value);
    writer.end_object();
}

void serialize_load_combination_v1(const LoadCombinationV1& combination, json::Writer& writer) {
    writer.begin_object();
    serialize_field_u64(writer, "id", combination.id);
    serialize_field_string(writer, "name", combination.name);
    if (!combination.description.empty()) serialize_field_string(writer, "description", combination.description);
    // `factors` is a required key, so it is written even when the list is empty, and any repeats
    // are kept in order.
    serialize_field_list(writer, "factors", combination.factors, serialize_combination_factor_v1);
    serialize_field_f64_unless_zero(writer, "sway_imperfection", combination.sway_imperfection);
    writer.end_object();
}

void serialize_combination_factor_v1(const CombinationFactorV1& factor, json::Writer& writer) {
    writer.begin_object();
    serialize_field_u64(writer, "load_case_id", factor.load_case_id);
    serialize_field_f64(writer, "factor", factor.factor);
    writer.end_object();
}

void serialize_analysis_v1(const AnalysisV1& analysis, json::Writer& writer) {
    writer.begin_object();
    // Once `analysis` is present, its order and all four second-order settings are written,
    // including values equal to their defaults.
    serialize_field_analysis_order(writer, "order", analysis.order);
    writer.key("second_order");
    serialize_second_order_v1(analysis.second_order, writer);
    writer.end_object();
}

void serialize_second_order_v1(const SecondOrderV1& second_order, json::Writer& writer) {
    writer.begin_object();
    serialize_field_u32(writer, "max_iterations", second_order.max_iterations);
    serialize_field_f64(writer, "displacement_tolerance", second_order.displacement_tolerance);
    serialize_field_f64(writer, "residual_tolerance", second_order.residual_tolerance);
    serialize_field_u32(writer, "member_subdivisions", second_order.member_subdivisions);
    writer.end_object();
}

}  // namespace kx::io
