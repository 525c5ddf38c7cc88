// Sections, their internally tagged shapes, and the parts of built-up shapes, which are read from the
// held content of the shape that holds them.
#include "io/json/messages.hpp"
#include "io/json/record.hpp"
#include "io/json/tagged.hpp"
#include "io/schema_v1/read_records.hpp"

namespace kx::io {

using json::FloatVariantLayout;
using json::Held;
using json::Reader;
using json::RecordLayout;

namespace {

// Shared by both shape readers for their error messages.
constexpr std::string_view shape_union_text = "internally tagged enum ShapeV1";
// Appears in the failure when a held part's tag is given as a number outside 0 to 11.
constexpr std::string_view shape_index_text = "variant index 0 <= i < 12";

// Indices 0 to 10 of `shape_v1_names` are these float-only shapes, each read through the same
// float-variant path. Index 11 is `BuiltUp`.
const FloatVariantLayout<ShapeV1::Rectangular, 2> rectangular_layout{
    "struct variant ShapeV1::Rectangular with 2 elements",
    {"width", "height"},
    {&ShapeV1::Rectangular::width, &ShapeV1::Rectangular::height}};
const FloatVariantLayout<ShapeV1::Circular, 1> circular_layout{
    "struct variant ShapeV1::Circular with 1 element", {"diameter"}, {&ShapeV1::Circular::diameter}};
const FloatVariantLayout<ShapeV1::Generic, 2> generic_layout{
    "struct variant ShapeV1::Generic with 2 elements",
    {"area", "inertia"},
    {&ShapeV1::Generic::area, &ShapeV1::Generic::inertia}};
const FloatVariantLayout<ShapeV1::IProfile, 5> i_profile_layout{
    "struct variant ShapeV1::IProfile with 5 elements",
    {"height", "flange_width", "web_thickness", "flange_thickness", "root_radius"},
    {&ShapeV1::IProfile::height, &ShapeV1::IProfile::flange_width, &ShapeV1::IProfile::web_thickness,
     &ShapeV1::IProfile::flange_thickness, &ShapeV1::IProfile::root_radius}};
const FloatVariantLayout<ShapeV1::TaperedI, 7> tapered_i_layout{
    "struct variant ShapeV1::TaperedI with 7 elements",
    {"height", "flange_width", "web_thickness", "flange_thickness", "root_radius", "toe_radius", "flange_slope"},
    {&ShapeV1::TaperedI::height, &ShapeV1::TaperedI::flange_width, &ShapeV1::TaperedI::web_thickness,
     &ShapeV1::TaperedI::flange_thickness, &ShapeV1::TaperedI::root_radius, &ShapeV1::TaperedI::toe_radius,
     &ShapeV1::TaperedI::flange_slope}};
const FloatVariantLayout<ShapeV1::Channel, 5> channel_layout{
    "struct variant ShapeV1::Channel with 5 elements",
    {"height", "flange_width", "web_thickness", "flange_thickness", "root_radius"},
    {&ShapeV1::Channel::height, &ShapeV1::Channel::flange_width, &ShapeV1::Channel::web_thickness,
     &ShapeV1::Channel::flange_thickness, &ShapeV1::Channel::root_radius}};
const FloatVariantLayout<ShapeV1::TSection, 4> t_section_layout{
    "struct variant ShapeV1::TSection with 4 elements",
    {"height", "flange_width", "web_thickness", "flange_thickness"},
    {&ShapeV1::TSection::height, &ShapeV1::TSection::flange_width, &ShapeV1::TSection::web_thickness,
     &ShapeV1::TSection::flange_thickness}};
const FloatVariantLayout<ShapeV1::Angle, 4> angle_layout{
    "struct variant ShapeV1::Angle with 4 elements",
    {"height", "width", "thickness", "root_radius"},
    {&ShapeV1::Angle::height, &ShapeV1::Angle::width, &ShapeV1::Angle::thickness, &ShapeV1::Angle::root_radius}};
const FloatVariantLayout<ShapeV1::AsymmetricI, 6> asymmetric_i_layout{
    "struct variant ShapeV1::AsymmetricI with 6 elements",
    {"height", "top_flange_width", "top_flange_thickness", "bottom_flange_width", "bottom_flange_thickness",
     "web_thickness"},
    {&ShapeV1::AsymmetricI::height, &ShapeV1::AsymmetricI::top_flange_width,
     &ShapeV1::AsymmetricI::top_flange_thickness, &ShapeV1::AsymmetricI::bottom_flange_width,
     &ShapeV1::AsymmetricI::bottom_flange_thickness, &ShapeV1::AsymmetricI::web_thickness}};
const FloatVariantLayout<ShapeV1::HollowRectangular, 3> hollow_rectangular_layout{
    "struct variant ShapeV1::HollowRectangular with 3 elements",
    {"width", "height", "thickness"},
    {&ShapeV1::HollowRectangular::width, &ShapeV1::HollowRectangular::height,
     &ShapeV1::HollowRectangular::thickness}};
const FloatVariantLayout<ShapeV1::HollowCircular, 2> hollow_circular_layout{
    "struct variant ShapeV1::HollowCircular with 2 elements",
    {"diameter", "thickness"},
    {&ShapeV1::HollowCircular::diameter, &ShapeV1::HollowCircular::thickness}};

// `BuiltUp` has a single field, `parts`. This array supplies the expected key for unknown-field
// messages.
constexpr std::array<std::string_view, 1> built_up_names = {"parts"};
constexpr std::string_view built_up_array_text = "struct variant ShapeV1::BuiltUp with 1 element";

// `parts`: a held sequence of parts, each read in order.
bool read_parts(Reader& r, Held& value, std::vector<SectionPartV1>& out) {
    // The parts must be a held sequence; anything else fails with a description of what was found.
    if (value.kind != Held::Kind::sequence) return r.fail(json::invalid_type(json::describe(value), "a sequence"));
    out.clear();
    // Cleared and then reserved to the item count, so the vector never reallocates while parts are
    // read in.
    out.reserve(value.items.size());
    for (Held& item : value.items) {
        // Each part starts default-constructed, so optional fields left out keep their defaults.
        // On failure the vector keeps the parts read so far, and the caller sees false.
        out.emplace_back();
        if (!visit_section_part_v1(r, item, out.back())) return false;
    }
    return true;
}

// A built-up shape takes its parts either from a map or from an array of field values. `parts` is
// read into a local and reaches `out` only on success.
bool read_built_up(Reader& r, Held& rest, ShapeV1& out) {
    ShapeV1::BuiltUp built_up;
    if (rest.kind == Held::Kind::map) {
        bool seen = false;
        // The held entries keep repeated keys. For example, `{"parts":[],"parts":[]}` reads the
        // first and fails on the second.
        for (auto& [key, value] : rest.entries) {
            if (key != built_up_names[0]) return r.fail(json::unknown_field(key, built_up_names));
            if (seen) return r.fail(json::duplicate_field(built_up_names[0]));
            seen = true;
            if (!read_parts(r, value, built_up.parts)) return false;
        }
        // A map without `parts`, including an empty one, fails.
        if (!seen) return r.fail(json::missing_field(built_up_names[0]));
    } else {
        // In the array form, an empty array fails with length 0.
        if (rest.items.empty()) return r.fail(json::invalid_length(0, built_up_array_text));
        // The first element is read before the length is checked. With two elements, an error
        // inside the parts is therefore reported ahead of the length error.
        if (!read_parts(r, rest.items[0], built_up.parts)) return false;
        if (rest.items.size() > 1) {
            return r.fail(json::invalid_length(rest.items.size(), json::elements_in_sequence(1)));
        }
    }
    // `out` is touched only here, so any failure above leaves its earlier shape unchanged.
    out.value = std::move(built_up);
    return true;
}

// The index comes from either tagged reader and selects the shape by position in `shape_v1_names`.
// The case order must match that table. The default case is index 11, `BuiltUp`, whose content is
// parts, not floats.
bool shape_from_tagged(Reader& r, json::Tagged& tagged, ShapeV1& out) {
    switch (tagged.variant) {
        case 0: return json::read_float_alternative(r, tagged.rest, rectangular_layout, out);
        case 1: return json::read_float_alternative(r, tagged.rest, circular_layout, out);
        case 2: return json::read_float_alternative(r, tagged.rest, generic_layout, out);
        case 3: return json::read_float_alternative(r, tagged.rest, i_profile_layout, out);
        case 4: return json::read_float_alternative(r, tagged.rest, tapered_i_layout, out);
        case 5: return json::read_float_alternative(r, tagged.rest, channel_layout, out);
        case 6: return json::read_float_alternative(r, tagged.rest, t_section_layout, out);
        case 7: return json::read_float_alternative(r, tagged.rest, angle_layout, out);
        case 8: return json::read_float_alternative(r, tagged.rest, asymmetric_i_layout, out);
        case 9: return json::read_float_alternative(r, tagged.rest, hollow_rectangular_layout, out);
        case 10: return json::read_float_alternative(r, tagged.rest, hollow_circular_layout, out);
        default: return read_built_up(r, tagged.rest, out);
    }
}

// Position in this array is three things at once: the field number for `read_part_field`, the bit
// in the seen mask, and the element index in the array form.
constexpr std::array<std::string_view, 8> part_names = {"label",      "shape",     "offset_x",  "offset_y",
                                                         "rotated_90", "flipped_y", "flipped_x", "material_id"};
constexpr std::string_view part_text = "struct SectionPartV1";
constexpr std::string_view part_array_text = "struct SectionPartV1 with 8 elements";

// One value of a part, by field position.
bool read_part_field(Reader& r, std::size_t field, Held& value, SectionPartV1& out) {
    switch (field) {
        case 0:
            // A null label clears any label already present. Any other value must be a string.
            if (value.kind == Held::Kind::null) {
                out.label.reset();
                return true;
            }
            out.label.emplace();
            return json::held_string(r, value, *out.label);
        // A part's shape comes from held content, so its tag may be given as a name or as a
        // position.
        case 1: return deserialize_shape_v1(r, value, out.shape);
        case 2: return json::held_f64(r, value, out.offset_x);
        case 3: return json::held_f64(r, value, out.offset_y);
        case 4: return json::held_bool(r, value, out.rotated_90);
        case 5: return json::held_bool(r, value, out.flipped_y);
        case 6: return json::held_bool(r, value, out.flipped_x);
        default:
            // The default case is field 7, `material_id`. Null empties it, and any other value
            // must be a u64.
            if (value.kind == Held::Kind::null) {
                out.material_id.reset();
                return true;
            }
            out.material_id.emplace();
            return json::held_u64(r, value, *out.material_id);
    }
}

// Fields 1 to 3, the shape and the two offsets, are the only ones a part needs.
bool part_field_required(std::size_t field) { return field >= 1 && field <= 3; }

// `id`, `name` and `shape` are required. `display_color` may be null.
const RecordLayout<SectionV1, 5> section_layout{
    "struct SectionV1",
    "struct SectionV1 with 5 elements",
    {{
        {"id", true, [](Reader& r, SectionV1& s) { return r.read_u64(s.id); }},
        {"name", true, [](Reader& r, SectionV1& s) { return r.read_string(s.name); }},
        {"shape", true, [](Reader& r, SectionV1& s) { return deserialize_shape_v1(r, s.shape); }},
        {"rotated_90", false, [](Reader& r, SectionV1& s) { return r.read_bool(s.rotated_90); }},
        {"display_color", false,
         [](Reader& r, SectionV1& s) { return json::read_optional_string(r, s.display_color); }},
    }}};

}  // namespace

// The public reader of a section record.
bool read_section_v1(Reader& reader, SectionV1& out) { return json::read_record(reader, section_layout, out); }

// The reader-level form: the tag must be a string, and the rest of the content is held for the
// layout.
bool deserialize_shape_v1(Reader& reader, ShapeV1& out) {
    json::Tagged tagged;
    if (!json::read_tagged(reader, shape_union_text, shape_v1_names, tagged)) return false;
    return shape_from_tagged(reader, tagged, out);
}

// The held form used for parts nested inside a built-up shape. Here the tag may also be an index
// from 0 to 11.
bool deserialize_shape_v1(Reader& reader, Held& value, ShapeV1& out) {
    json::Tagged tagged;
    if (!json::read_tagged_held(reader, value, shape_union_text, shape_v1_names, shape_index_text, tagged)) {
        return false;
    }
    return shape_from_tagged(reader, tagged, out);
}

// Fields not given keep the values already in `out`; in `read_parts` those are the defaults.
bool visit_section_part_v1(Reader& reader, Held& value, SectionPartV1& out) {
    if (value.kind == Held::Kind::map) {
        // A bit mask of the fields already read. Bit `field` marks field `field`, and all eight
        // fit in the mask.
        std::uint32_t seen = 0;
        for (auto& [key, field_value] : value.entries) {
            std::size_t field = 0;
            while (field < part_names.size() && part_names[field] != key) ++field;
            // The key is found by linear search over the eight names. An unknown key fails at
            // once.
            if (field == part_names.size()) return reader.fail(json::unknown_field(key, part_names));
            if (seen & (1u << field)) return reader.fail(json::duplicate_field(part_names[field]));
            seen |= 1u << field;
            if (!read_part_field(reader, field, field_value, out)) return false;
        }
        // Checked only after every entry. For example, `{"shape":...,"offset_x":0}` fails on
        // `offset_y`.
        for (std::size_t field = 1; field <= 3; ++field) {
            if (!(seen & (1u << field))) return reader.fail(json::missing_field(part_names[field]));
        }
        return true;
    }
    if (value.kind == Held::Kind::sequence) {
        // The array form is positional, so a label can be skipped only by placing null at position
        // 0.
        for (std::size_t field = 0; field < part_names.size(); ++field) {
            if (field >= value.items.size()) {
                // At the first missing required field, `field` equals the item count. For example,
                // three items fail with length 3, while four or more pass this check.
                if (part_field_required(field)) return reader.fail(json::invalid_length(field, part_array_text));
                continue;
            }
            if (!read_part_field(reader, field, value.items[field], out)) return false;
        }
        // All eight fields are read before this check, so extra items fail after any error inside
        // the first eight.
        if (value.items.size() > part_names.size()) {
            return reader.fail(json::invalid_length(value.items.size(), json::elements_in_sequence(part_names.size())));
        }
        return true;
    }
    // A part that is neither a map nor a sequence fails, naming the kind found.
    return reader.fail(json::invalid_type(json::describe(value), part_text));
}

}  // namespace kx::io
