// Materials, member profiles, nodes, members with their end releases, and supports.
#include "io/json/record.hpp"
#include "io/schema_v1/read_records.hpp"

namespace kx::io {

using json::Reader;
using json::RecordLayout;

namespace {

// An id that may be null: null leaves the optional empty, and anything else must be a u64.
bool read_optional_id(Reader& r, std::optional<std::uint64_t>& out) {
    return json::read_optional(r, out, [](Reader& reader, std::uint64_t& id) { return reader.read_u64(id); });
}

// A beam theory that may be null; otherwise it must be a name from `beam_theory_v1_names`.
bool read_optional_theory(Reader& r, std::optional<BeamTheoryV1>& out) {
    return json::read_optional(
        r, out, [](Reader& reader, BeamTheoryV1& theory) { return json::read_enum_value(reader, beam_theory_v1_names, theory); });
}

// The first five fields are required, and the three physical constants are read as f64.
// `thermal_expansion` and `description` fall back to the record's defaults when absent.
const RecordLayout<MaterialV1, 7> material_layout{
    "struct MaterialV1",
    "struct MaterialV1 with 7 elements",
    {{
        {"id", true, [](Reader& r, MaterialV1& m) { return r.read_u64(m.id); }},
        {"name", true, [](Reader& r, MaterialV1& m) { return r.read_string(m.name); }},
        {"young_modulus", true, [](Reader& r, MaterialV1& m) { return r.read_f64(m.young_modulus); }},
        {"poisson_ratio", true, [](Reader& r, MaterialV1& m) { return r.read_f64(m.poisson_ratio); }},
        {"density", true, [](Reader& r, MaterialV1& m) { return r.read_f64(m.density); }},
        {"thermal_expansion", false, [](Reader& r, MaterialV1& m) { return r.read_f64(m.thermal_expansion); }},
        {"description", false, [](Reader& r, MaterialV1& m) { return json::read_optional_string(r, m.description); }},
    }}};

// A profile refers to a section and a material by id only. This reader does not check that those
// ids exist.
const RecordLayout<MemberProfileV1, 5> member_profile_layout{
    "struct MemberProfileV1",
    "struct MemberProfileV1 with 5 elements",
    {{
        {"id", true, [](Reader& r, MemberProfileV1& p) { return r.read_u64(p.id); }},
        {"name", true, [](Reader& r, MemberProfileV1& p) { return r.read_string(p.name); }},
        {"section_id", true, [](Reader& r, MemberProfileV1& p) { return r.read_u64(p.section_id); }},
        {"material_id", true, [](Reader& r, MemberProfileV1& p) { return r.read_u64(p.material_id); }},
        {"default_theory", false,
         [](Reader& r, MemberProfileV1& p) { return read_optional_theory(r, p.default_theory); }},
    }}};

// A node's free data: an object of strings; a repeated key keeps its last value.
bool read_metadata(Reader& r, std::map<std::string, std::string>& out) {
    // Cleared first, so keys from earlier content do not survive. `insert_or_assign` then lets a
    // repeated key overwrite: `{"a":"1","a":"2"}` leaves `a` mapped to `"2"` instead of failing.
    out.clear();
    return r.read_map("a map", [&](std::string_view key) {
        // The key is copied into an owned string before the colon and value are parsed.
        std::string name(key);
        std::string value;
        // Every value must be a string; a number or null fails the whole node.
        if (!r.parse_object_colon() || !r.read_string(value)) return false;
        out.insert_or_assign(std::move(name), std::move(value));
        return true;
    });
}

// `id`, `x` and `y` are required. The label, the metadata map and `joint_through` are optional,
// and `joint_through` takes an id or null.
const RecordLayout<NodeV1, 6> node_layout{
    "struct NodeV1",
    "struct NodeV1 with 6 elements",
    {{
        {"id", true, [](Reader& r, NodeV1& n) { return r.read_u64(n.id); }},
        {"x", true, [](Reader& r, NodeV1& n) { return r.read_f64(n.x); }},
        {"y", true, [](Reader& r, NodeV1& n) { return r.read_f64(n.y); }},
        {"label", false, [](Reader& r, NodeV1& n) { return json::read_optional_string(r, n.label); }},
        {"metadata", false, [](Reader& r, NodeV1& n) { return read_metadata(r, n.metadata); }},
        {"joint_through", false, [](Reader& r, NodeV1& n) { return read_optional_id(r, n.joint_through); }},
    }}};

// A list of release names, each checked against `release_v1_names`. Its elements are read one by
// one through `read_vector`.
bool read_release_list(Reader& r, std::vector<ReleaseV1>& out) {
    return json::read_vector(r, out, [](Reader& reader, ReleaseV1& release) {
        return json::read_enum_value(reader, release_v1_names, release);
    });
}

// Both ends are optional, so an empty object is a valid record holding the defaults of
// `EndReleasesV1`.
const RecordLayout<EndReleasesV1, 2> end_releases_layout{
    "struct EndReleasesV1",
    "struct EndReleasesV1 with 2 elements",
    {{
        {"start", false, [](Reader& r, EndReleasesV1& e) { return read_release_list(r, e.start); }},
        {"end", false, [](Reader& r, EndReleasesV1& e) { return read_release_list(r, e.end); }},
    }}};

// The id, the type, both end nodes, the material and the section are required. The type is read by
// name from `element_kind_v1_names`. `releases` is optional, and when present it is a full
// `EndReleasesV1` record or null.
const RecordLayout<MemberV1, 11> member_layout{
    "struct MemberV1",
    "struct MemberV1 with 11 elements",
    {{
        {"id", true, [](Reader& r, MemberV1& m) { return r.read_u64(m.id); }},
        {"type", true, [](Reader& r, MemberV1& m) { return json::read_enum_value(r, element_kind_v1_names, m.type); }},
        {"start_node", true, [](Reader& r, MemberV1& m) { return r.read_u64(m.start_node); }},
        {"end_node", true, [](Reader& r, MemberV1& m) { return r.read_u64(m.end_node); }},
        {"material_id", true, [](Reader& r, MemberV1& m) { return r.read_u64(m.material_id); }},
        {"section_id", true, [](Reader& r, MemberV1& m) { return r.read_u64(m.section_id); }},
        {"theory", false, [](Reader& r, MemberV1& m) { return read_optional_theory(r, m.theory); }},
        {"releases", false,
         [](Reader& r, MemberV1& m) { return json::read_optional(r, m.releases, read_end_releases_v1); }},
        {"bow_imperfection", false, [](Reader& r, MemberV1& m) { return r.read_f64(m.bow_imperfection); }},
        {"profile_id", false, [](Reader& r, MemberV1& m) { return read_optional_id(r, m.profile_id); }},
        {"label", false, [](Reader& r, MemberV1& m) { return json::read_optional_string(r, m.label); }},
    }}};

// The node and its three fixity flags are required booleans. `angle` is optional, and `springs`
// may be null or absent.
const RecordLayout<SupportV1, 6> support_layout{
    "struct SupportV1",
    "struct SupportV1 with 6 elements",
    {{
        {"node_id", true, [](Reader& r, SupportV1& s) { return r.read_u64(s.node_id); }},
        {"ux", true, [](Reader& r, SupportV1& s) { return r.read_bool(s.ux); }},
        {"uy", true, [](Reader& r, SupportV1& s) { return r.read_bool(s.uy); }},
        {"rz", true, [](Reader& r, SupportV1& s) { return r.read_bool(s.rz); }},
        {"springs", false,
         [](Reader& r, SupportV1& s) {
             // When present, the springs must be an array of exactly three floats.
             return json::read_optional(r, s.springs, [](Reader& reader, std::array<double, 3>& springs) {
                 return json::read_float_array(reader, springs, "an array of length 3");
             });
         }},
        {"angle", false, [](Reader& r, SupportV1& s) { return r.read_f64(s.angle); }},
    }}};

}  // namespace

// Public wrappers, one per record. They keep the layouts private to this file.
bool read_material_v1(Reader& reader, MaterialV1& out) { return json::read_record(reader, material_layout, out); }
bool read_member_profile_v1(Reader& reader, MemberProfileV1& out) {
    return json::read_record(reader, member_profile_layout, out);
}
bool read_node_v1(Reader& reader, NodeV1& out) { return json::read_record(reader, node_layout, out); }
bool read_member_v1(Reader& reader, MemberV1& out) { return json::read_record(reader, member_layout, out); }
bool read_end_releases_v1(Reader& reader, EndReleasesV1& out) {
    return json::read_record(reader, end_releases_layout, out);
}
bool read_support_v1(Reader& reader, SupportV1& out) { return json::read_record(reader, support_layout, out); }

}  // namespace kx::io
