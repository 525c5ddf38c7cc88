// The document, its small records, the version probe and the entry points of the reader.
#include <utility>

#include "io/json/messages.hpp"
#include "io/json/record.hpp"
#include "io/schema_v1/read_records.hpp"

namespace kx::io {

using json::FieldLayout;
using json::Reader;
using json::RecordLayout;

namespace {

// The project's identity: `name` is marked true, so it must be present; `description` and `author`
// are marked false. Each entry pairs a key with that flag and the lambda that reads its value into
// the record. A false entry that is absent leaves the record's default in place.
const RecordLayout<ProjectV1, 3> project_layout{
    "struct ProjectV1",
    "struct ProjectV1 with 3 elements",
    {{
        {"name", true, [](Reader& r, ProjectV1& p) { return r.read_string(p.name); }},
        {"description", false, [](Reader& r, ProjectV1& p) { return json::read_optional_string(r, p.description); }},
        {"author", false, [](Reader& r, ProjectV1& p) { return json::read_optional_string(r, p.author); }},
    }}};

// The eight base units are required strings. `area` and `inertia` may be left out, and when
// present they are read as optional strings.
const RecordLayout<UnitsV1, 10> units_layout{
    "struct UnitsV1",
    "struct UnitsV1 with 10 elements",
    {{
        {"length", true, [](Reader& r, UnitsV1& u) { return r.read_string(u.length); }},
        {"section_dimension", true, [](Reader& r, UnitsV1& u) { return r.read_string(u.section_dimension); }},
        {"force", true, [](Reader& r, UnitsV1& u) { return r.read_string(u.force); }},
        {"moment", true, [](Reader& r, UnitsV1& u) { return r.read_string(u.moment); }},
        {"distributed_load", true, [](Reader& r, UnitsV1& u) { return r.read_string(u.distributed_load); }},
        {"stress", true, [](Reader& r, UnitsV1& u) { return r.read_string(u.stress); }},
        {"displacement", true, [](Reader& r, UnitsV1& u) { return r.read_string(u.displacement); }},
        {"rotation", true, [](Reader& r, UnitsV1& u) { return r.read_string(u.rotation); }},
        {"area", false, [](Reader& r, UnitsV1& u) { return json::read_optional_string(r, u.area); }},
        {"inertia", false, [](Reader& r, UnitsV1& u) { return json::read_optional_string(r, u.inertia); }},
    }}};

// Every solver setting is optional, so an empty object yields a `SecondOrderV1` holding only its
// defaults. The iteration and subdivision counts must fit a u32, and the two tolerances are read
// as f64.
const RecordLayout<SecondOrderV1, 4> second_order_layout{
    "struct SecondOrderV1",
    "struct SecondOrderV1 with 4 elements",
    {{
        {"max_iterations", false, [](Reader& r, SecondOrderV1& s) { return r.read_u32(s.max_iterations); }},
        {"displacement_tolerance", false,
         [](Reader& r, SecondOrderV1& s) { return r.read_f64(s.displacement_tolerance); }},
        {"residual_tolerance", false, [](Reader& r, SecondOrderV1& s) { return r.read_f64(s.residual_tolerance); }},
        {"member_subdivisions", false,
         [](Reader& r, SecondOrderV1& s) { return r.read_u32(s.member_subdivisions); }},
    }}};

// `order` must be one of the names in `analysis_order_v1_names`. `second_order` is read as a whole
// nested record through `read_second_order_v1`.
const RecordLayout<AnalysisV1, 2> analysis_layout{
    "struct AnalysisV1",
    "struct AnalysisV1 with 2 elements",
    {{
        {"order", false,
         [](Reader& r, AnalysisV1& a) { return json::read_enum_value(r, analysis_order_v1_names, a.order); }},
        {"second_order", false, [](Reader& r, AnalysisV1& a) { return read_second_order_v1(r, a.second_order); }},
    }}};

// The pins form a set, so a sequence that names the same pin twice gives one entry. The set's own
// order replaces the order of the text.
bool read_pinned_results(Reader& r, std::set<ResultPin>& out) {
    // Cleared first, so pins already in `out` never mix with the pins read here.
    out.clear();
    return r.read_seq("a sequence", [&] {
        ResultPin pin{};
        // Each element must be a name from `result_pin_names`. A false return stops the sequence
        // at that element.
        if (!json::read_enum_value(r, result_pin_names, pin)) return false;
        out.insert(pin);
        return true;
    });
}

// The whole document. Ten keys are required and five are optional: `member_profiles`,
// `member_loads`, `load_combinations`, `analysis` and `pinned_results`. `format_version` must fit
// a u32 here, while the probe accepts any unsigned integer.
const RecordLayout<ProjectFileV1, 15> project_file_layout{
    "struct ProjectFileV1",
    "struct ProjectFileV1 with 15 elements",
    {{
        {"format_version", true, [](Reader& r, ProjectFileV1& f) { return r.read_u32(f.format_version); }},
        {"project", true, [](Reader& r, ProjectFileV1& f) { return read_project_v1(r, f.project); }},
        {"units", true, [](Reader& r, ProjectFileV1& f) { return read_units_v1(r, f.units); }},
        {"materials", true,
         [](Reader& r, ProjectFileV1& f) { return json::read_vector(r, f.materials, read_material_v1); }},
        {"sections", true,
         [](Reader& r, ProjectFileV1& f) { return json::read_vector(r, f.sections, read_section_v1); }},
        {"member_profiles", false,
         [](Reader& r, ProjectFileV1& f) { return json::read_vector(r, f.member_profiles, read_member_profile_v1); }},
        {"nodes", true, [](Reader& r, ProjectFileV1& f) { return json::read_vector(r, f.nodes, read_node_v1); }},
        {"members", true,
         [](Reader& r, ProjectFileV1& f) { return json::read_vector(r, f.members, read_member_v1); }},
        {"supports", true,
         [](Reader& r, ProjectFileV1& f) { return json::read_vector(r, f.supports, read_support_v1); }},
        {"load_cases", true,
         [](Reader& r, ProjectFileV1& f) { return json::read_vector(r, f.load_cases, read_load_case_v1); }},
        {"nodal_loads", true,
         [](Reader& r, ProjectFileV1& f) { return json::read_vector(r, f.nodal_loads, read_nodal_load_v1); }},
        {"member_loads", false,
         [](Reader& r, ProjectFileV1& f) { return json::read_vector(r, f.member_loads, read_member_load_v1); }},
        {"load_combinations", false,
         [](Reader& r, ProjectFileV1& f) {
             // Each combination is read as a full record through `read_load_combination_v1`.
             return json::read_vector(r, f.load_combinations, read_load_combination_v1);
         }},
        {"analysis", false,
         [](Reader& r, ProjectFileV1& f) { return json::read_optional(r, f.analysis, read_analysis_v1); }},
        {"pinned_results", false, [](Reader& r, ProjectFileV1& f) { return read_pinned_results(r, f.pinned_results); }},
    }}};

// One constant serves both the key match and the duplicate-field message in the probe loop.
constexpr std::string_view format_version_key = "format_version";

// The probe's `format_version`: any value (null: none), kept only when it is an unsigned integer.
bool read_probed_version(Reader& r, std::optional<std::uint64_t>& format_version) {
    bool present = false;
    // `read_option` lets a null stand for no version, which leaves `format_version` empty. Any
    // other value goes to the lambda.
    return r.read_option(present, [&] {
        json::Held value;
        // `read_held` takes a value of any type, so a wrong type here does not fail the probe. For
        // example, `"2"`, `-1` and `2.5` all leave the version empty, while `2` stores 2.
        if (!json::read_held(r, value)) return false;
        if (value.kind == json::Held::Kind::unsigned_integer) format_version = value.unsigned_value;
        return true;
    });
}

}  // namespace

// Each of these wrappers binds one private layout to `json::read_record`, so other files reach the
// records only through the functions declared in read_records.hpp.
bool read_project_v1(Reader& reader, ProjectV1& out) { return json::read_record(reader, project_layout, out); }
bool read_units_v1(Reader& reader, UnitsV1& out) { return json::read_record(reader, units_layout, out); }
bool read_analysis_v1(Reader& reader, AnalysisV1& out) { return json::read_record(reader, analysis_layout, out); }
bool read_second_order_v1(Reader& reader, SecondOrderV1& out) {
    return json::read_record(reader, second_order_layout, out);
}
// Reads the document value without checking what follows it; `read_project_file` adds that check.
bool read_project_file_v1_value(Reader& reader, ProjectFileV1& out) {
    return json::read_record(reader, project_file_layout, out);
}

bool read_version_probe(Reader& reader, std::optional<std::uint64_t>& format_version) {
    // Reset first, so a failed probe, or an object without the key, never reports a value left
    // from an earlier call.
    format_version.reset();
    // A struct may arrive as an object or as an array. The first lambda handles the object form
    // and the second the array form.
    return reader.read_struct(
        "struct VersionProbe",
        [&] {
            Reader::Map map;
            bool seen = false;
            for (;;) {
                std::string_view key;
                // `next_key` returns a negative value on error, zero at the closing brace, and a
                // positive value with `key` set.
                const int next = reader.next_key(map, key);
                if (next < 0) return false;
                if (next == 0) return true;
                if (key == format_version_key) {
                    // A second `format_version` fails even when the first one held a value of the
                    // wrong type.
                    if (seen) return reader.fail(json::duplicate_field(format_version_key));
                    seen = true;
                    // The colon must be consumed before the value. Every other key has its value
                    // skipped unread, so the probe yields the version whatever the other fields
                    // hold.
                    if (!reader.parse_object_colon() || !read_probed_version(reader, format_version)) return false;
                } else if (!reader.parse_object_colon() || !reader.ignore_value()) {
                    return false;
                }
            }
        },
        [&] {
            Reader::Seq seq;
            // In the array form the version is the first element. An empty array fails with length
            // 0.
            const int next = reader.next_element(seq);
            if (next < 0) return false;
            if (next == 0) return reader.fail(json::invalid_length(0, "struct VersionProbe with 1 element"));
            return read_probed_version(reader, format_version);
        }) && reader.end_of_text();
}

// The full strict read. Trailing text after a complete document makes the whole read fail.
bool read_project_file(Reader& reader, ProjectFileV1& out) {
    return read_project_file_v1_value(reader, out) && reader.end_of_text();
}

}  // namespace kx::io
