// Load cases with their support displacements, nodal loads, member loads with their tagged load
// kinds, and load combinations with their factors.
#include "io/json/record.hpp"
#include "io/json/tagged.hpp"
#include "io/schema_v1/read_records.hpp"

namespace kx::io {

using json::FloatVariantLayout;
using json::Reader;
using json::RecordLayout;

namespace {

// All four fields are required: the node and its three prescribed displacements as f64.
const RecordLayout<SupportDisplacementV1, 4> support_displacement_layout{
    "struct SupportDisplacementV1",
    "struct SupportDisplacementV1 with 4 elements",
    {{
        {"node_id", true, [](Reader& r, SupportDisplacementV1& d) { return r.read_u64(d.node_id); }},
        {"ux", true, [](Reader& r, SupportDisplacementV1& d) { return r.read_f64(d.ux); }},
        {"uy", true, [](Reader& r, SupportDisplacementV1& d) { return r.read_f64(d.uy); }},
        {"rz", true, [](Reader& r, SupportDisplacementV1& d) { return r.read_f64(d.rz); }},
    }}};

// `id`, `name` and `active` are required. `description` is a plain string, so a null there fails,
// while an absent key keeps the default.
const RecordLayout<LoadCaseV1, 9> load_case_layout{
    "struct LoadCaseV1",
    "struct LoadCaseV1 with 9 elements",
    {{
        {"id", true, [](Reader& r, LoadCaseV1& c) { return r.read_u64(c.id); }},
        {"name", true, [](Reader& r, LoadCaseV1& c) { return r.read_string(c.name); }},
        {"description", false, [](Reader& r, LoadCaseV1& c) { return r.read_string(c.description); }},
        {"category", false,
         [](Reader& r, LoadCaseV1& c) {
             // The category may be null; otherwise it must be a name from
             // `load_category_v1_names`.
             return json::read_optional(r, c.category, [](Reader& reader, LoadCategoryV1& category) {
                 return json::read_enum_value(reader, load_category_v1_names, category);
             });
         }},
        {"active", true, [](Reader& r, LoadCaseV1& c) { return r.read_bool(c.active); }},
        {"include_self_weight", false, [](Reader& r, LoadCaseV1& c) { return r.read_bool(c.include_self_weight); }},
        {"gravity", false,
         [](Reader& r, LoadCaseV1& c) {
             // When present, gravity must be an array of exactly two floats.
             return json::read_optional(r, c.gravity, [](Reader& reader, std::array<double, 2>& gravity) {
                 return json::read_float_array(reader, gravity, "an array of length 2");
             });
         }},
        {"support_displacements", false,
         [](Reader& r, LoadCaseV1& c) {
             // The displacements are full records, each read through
             // `read_support_displacement_v1`.
             return json::read_vector(r, c.support_displacements, read_support_displacement_v1);
         }},
        {"sway_imperfection", false, [](Reader& r, LoadCaseV1& c) { return r.read_f64(c.sway_imperfection); }},
    }}};

// Every field is required: the load's id, its case, its node, and the two forces and moment as
// f64.
const RecordLayout<NodalLoadV1, 6> nodal_load_layout{
    "struct NodalLoadV1",
    "struct NodalLoadV1 with 6 elements",
    {{
        {"id", true, [](Reader& r, NodalLoadV1& l) { return r.read_u64(l.id); }},
        {"load_case_id", true, [](Reader& r, NodalLoadV1& l) { return r.read_u64(l.load_case_id); }},
        {"node_id", true, [](Reader& r, NodalLoadV1& l) { return r.read_u64(l.node_id); }},
        {"fx", true, [](Reader& r, NodalLoadV1& l) { return r.read_f64(l.fx); }},
        {"fy", true, [](Reader& r, NodalLoadV1& l) { return r.read_f64(l.fy); }},
        {"mz", true, [](Reader& r, NodalLoadV1& l) { return r.read_f64(l.mz); }},
    }}};

// All five fields are required. The coordinate system is read by name, and `load` is an internally
// tagged value decoded by `deserialize_member_load_kind_v1`.
const RecordLayout<MemberLoadV1, 5> member_load_layout{
    "struct MemberLoadV1",
    "struct MemberLoadV1 with 5 elements",
    {{
        {"id", true, [](Reader& r, MemberLoadV1& l) { return r.read_u64(l.id); }},
        {"load_case_id", true, [](Reader& r, MemberLoadV1& l) { return r.read_u64(l.load_case_id); }},
        {"member_id", true, [](Reader& r, MemberLoadV1& l) { return r.read_u64(l.member_id); }},
        {"coordinate_system", true,
         [](Reader& r, MemberLoadV1& l) {
             // Must be a name from `load_coord_system_v1_names`.
             return json::read_enum_value(r, load_coord_system_v1_names, l.coordinate_system);
         }},
        {"load", true, [](Reader& r, MemberLoadV1& l) { return deserialize_member_load_kind_v1(r, l.load); }},
    }}};

// Both fields are required: the case the factor applies to and the factor itself.
const RecordLayout<CombinationFactorV1, 2> combination_factor_layout{
    "struct CombinationFactorV1",
    "struct CombinationFactorV1 with 2 elements",
    {{
        {"load_case_id", true, [](Reader& r, CombinationFactorV1& f) { return r.read_u64(f.load_case_id); }},
        {"factor", true, [](Reader& r, CombinationFactorV1& f) { return r.read_f64(f.factor); }},
    }}};

// `factors` is required and may hold any number of entries. `description` and `sway_imperfection`
// are optional.
const RecordLayout<LoadCombinationV1, 5> load_combination_layout{
    "struct LoadCombinationV1",
    "struct LoadCombinationV1 with 5 elements",
    {{
        {"id", true, [](Reader& r, LoadCombinationV1& c) { return r.read_u64(c.id); }},
        {"name", true, [](Reader& r, LoadCombinationV1& c) { return r.read_string(c.name); }},
        {"description", false, [](Reader& r, LoadCombinationV1& c) { return r.read_string(c.description); }},
        {"factors", true,
         [](Reader& r, LoadCombinationV1& c) { return json::read_vector(r, c.factors, read_combination_factor_v1); }},
        {"sway_imperfection", false,
         [](Reader& r, LoadCombinationV1& c) { return r.read_f64(c.sway_imperfection); }},
    }}};

using Kind = MemberLoadKindV1;

// Each float layout pairs its i-th key with its i-th member pointer, so the two lists must stay in
// the same order and have the same length. The first string is the text used when describing that
// alternative.
const FloatVariantLayout<Kind::Uniform, 2> uniform_layout{
    "struct variant MemberLoadKindV1::Uniform with 2 elements",
    {"qx", "qy"},
    {&Kind::Uniform::qx, &Kind::Uniform::qy}};
// For a partial load, `start` and `end` bound the stretch and `qx` and `qy` are its intensities.
const FloatVariantLayout<Kind::PartialUniform, 4> partial_uniform_layout{
    "struct variant MemberLoadKindV1::PartialUniform with 4 elements",
    {"start", "end", "qx", "qy"},
    {&Kind::PartialUniform::start, &Kind::PartialUniform::end, &Kind::PartialUniform::qx, &Kind::PartialUniform::qy}};
// Six floats: the stretch, then the two components at each end.
const FloatVariantLayout<Kind::LinearlyVarying, 6> linearly_varying_layout{
    "struct variant MemberLoadKindV1::LinearlyVarying with 6 elements",
    {"start", "end", "qx_start", "qy_start", "qx_end", "qy_end"},
    {&Kind::LinearlyVarying::start, &Kind::LinearlyVarying::end, &Kind::LinearlyVarying::qx_start,
     &Kind::LinearlyVarying::qy_start, &Kind::LinearlyVarying::qx_end, &Kind::LinearlyVarying::qy_end}};
// For concentrated loads, `position` comes first in both the key list and the member list.
const FloatVariantLayout<Kind::ConcentratedForce, 3> concentrated_force_layout{
    "struct variant MemberLoadKindV1::ConcentratedForce with 3 elements",
    {"position", "fx", "fy"},
    {&Kind::ConcentratedForce::position, &Kind::ConcentratedForce::fx, &Kind::ConcentratedForce::fy}};
const FloatVariantLayout<Kind::ConcentratedMoment, 2> concentrated_moment_layout{
    "struct variant MemberLoadKindV1::ConcentratedMoment with 2 elements",
    {"position", "mz"},
    {&Kind::ConcentratedMoment::position, &Kind::ConcentratedMoment::mz}};
// The thermal alternative holds a uniform and a gradient temperature change.
const FloatVariantLayout<Kind::Thermal, 2> thermal_layout{
    "struct variant MemberLoadKindV1::Thermal with 2 elements",
    {"delta_t_uniform", "delta_t_gradient"},
    {&Kind::Thermal::delta_t_uniform, &Kind::Thermal::delta_t_gradient}};

}  // namespace

bool read_load_case_v1(Reader& reader, LoadCaseV1& out) { return json::read_record(reader, load_case_layout, out); }
bool read_support_displacement_v1(Reader& reader, SupportDisplacementV1& out) {
    return json::read_record(reader, support_displacement_layout, out);
}
bool read_nodal_load_v1(Reader& reader, NodalLoadV1& out) { return json::read_record(reader, nodal_load_layout, out); }
bool read_member_load_v1(Reader& reader, MemberLoadV1& out) {
    return json::read_record(reader, member_load_layout, out);
}
bool read_load_combination_v1(Reader& reader, LoadCombinationV1& out) {
    return json::read_record(reader, load_combination_layout, out);
}
bool read_combination_factor_v1(Reader& reader, CombinationFactorV1& out) {
    return json::read_record(reader, combination_factor_layout, out);
}

// `read_tagged` finds the tag among `member_load_kind_v1_names` and holds the remaining content in
// `tagged.rest`. Its index selects the layout, so the case numbers must follow the order of that
// name table. For example, index 3 reads `position`, `fx` and `fy` into a concentrated force.
bool deserialize_member_load_kind_v1(Reader& reader, MemberLoadKindV1& out) {
    json::Tagged tagged;
    // When the tag is absent or unknown, this returns false with the reader's failure already
    // recorded.
    if (!json::read_tagged(reader, "internally tagged enum MemberLoadKindV1", member_load_kind_v1_names, tagged)) {
        return false;
    }
    switch (tagged.variant) {
        case 0: return json::read_float_alternative(reader, tagged.rest, uniform_layout, out);
        case 1: return json::read_float_alternative(reader, tagged.rest, partial_uniform_layout, out);
        case 2: return json::read_float_alternative(reader, tagged.rest, linearly_varying_layout, out);
        case 3: return json::read_float_alternative(reader, tagged.rest, concentrated_force_layout, out);
        case 4: return json::read_float_alternative(reader, tagged.rest, concentrated_moment_layout, out);
        // Index 5 is the last name, so the default case serves the thermal alternative.
        default: return json::read_float_alternative(reader, tagged.rest, thermal_layout, out);
    }
}

}  // namespace kx::io
