// Sections: internally tagged shapes read from the text, and the parts of built-up shapes read from
// the held content, where the shape tag may also be an index.
#include <gtest/gtest.h>

#include "read_test_support.hpp"

namespace kx::io {
namespace {

using testing::MessageCase;
using testing::read_failure;
using testing::read_message;
using testing::read_value;

// Reads one shape and records a test failure unless the whole text is consumed. The value is
// returned even after a failure.
ShapeV1 shape(std::string_view text) { return read_value(deserialize_shape_v1, text); }

// Wraps a shape text as the last member of a section with id and name set, so that only the shape
// can fault. The prefix is 27 characters long, so the shape starts at column 28 and its closing
// brace is followed directly by the section's.
std::string section_with_shape(std::string_view shape_text) {
    return R"({"id":1,"name":"s","shape":)" + std::string(shape_text) + "}";
}

// The tag may be first, middle or last among an object's keys, or first in an array followed by
// the fields in order.
TEST(ShapeReader, TagAnywhereOrFirstInAnArray) {
    const ShapeV1 rectangle{ShapeV1::Rectangular{0.3, 0.5}};
    EXPECT_EQ(shape(R"({"type": "rectangular", "width": 0.3, "height": 0.5})"), rectangle);
    EXPECT_EQ(shape(R"({"width": 0.3, "type": "rectangular", "height": 0.5})"), rectangle);
    EXPECT_EQ(shape(R"({"width": 0.3, "height": 0.5, "type": "rectangular"})"), rectangle);
    EXPECT_EQ(shape(R"(["rectangular", 0.3, 0.5])"), rectangle);
    // The reader does no range checks, so a negative thickness of -2 is accepted.
    EXPECT_EQ(shape(R"({"type": "hollow_circular", "diameter": 1, "thickness": -2})"),
              (ShapeV1{ShapeV1::HollowCircular{1.0, -2.0}}));
    EXPECT_EQ(shape(R"(["asymmetric_i", 1, 2, 3, 4, 5, 6])"), (ShapeV1{ShapeV1::AsymmetricI{1, 2, 3, 4, 5, 6}}));
    // Keys are written in reverse, yet they land by name: height 1, width 2, thickness 3,
    // root_radius 4.
    EXPECT_EQ(shape(R"({"type": "angle", "root_radius": 4, "thickness": 3, "width": 2, "height": 1})"),
              (ShapeV1{ShapeV1::Angle{1, 2, 3, 4}}));
    // An empty parts list gives a BuiltUp with no parts.
    EXPECT_EQ(shape(R"({"type": "built_up", "parts": []})"), (ShapeV1{ShapeV1::BuiltUp{}}));
}

// At this top level the tag must be a name; integer and null tags are refused as not being variant
// identifiers. Variant names are case-sensitive. A short array reports the count of fields after
// the tag ("invalid length 0" for circular). Input that is not an object or array, such as a
// string, null or a number, is refused as not being an internally tagged enum.
TEST(ShapeReader, RefusesWhatNamesNoVariantOrField) {
    const MessageCase cases[] = {
        {R"({"type": "circular"})", "missing field `diameter`"},
        {R"({"type": "circular", "diameter": 0.2, "type": "circular"})", "duplicate field `type`"},
        {R"({"type": 1, "diameter": 0.2})", "invalid type: integer `1`, expected variant identifier"},
        {R"({"type": 3})", "invalid type: integer `3`, expected variant identifier"},
        {R"({"type": null})", "invalid type: null, expected variant identifier"},
        {R"({"type": "box"})",
         "unknown variant `box`, expected one of `rectangular`, `circular`, `generic`, `i_profile`, `tapered_i`, "
         "`channel`, `t_section`, `angle`, `asymmetric_i`, `hollow_rectangular`, `hollow_circular`, `built_up`"},
        {R"({"type": "Rectangular"})",
         "unknown variant `Rectangular`, expected one of `rectangular`, `circular`, `generic`, `i_profile`, "
         "`tapered_i`, `channel`, `t_section`, `angle`, `asymmetric_i`, `hollow_rectangular`, `hollow_circular`, "
         "`built_up`"},
        {R"({"type": "circular", "radius": 0.1})", "unknown field `radius`, expected `diameter`"},
        {R"({"type": "circular", "diameter": 0.2, "width": 1})", "unknown field `width`, expected `diameter`"},
        {R"({"type": "circular", "diameter": 0.2, "diameter": 0.3})", "duplicate field `diameter`"},
        {R"({"type": "circular", "diameter": "0.2"})", "invalid type: string \"0.2\", expected f64"},
        {R"({"type": "t_section", "height": 1, "flange_width": 1, "web_thickness": 1})",
         "missing field `flange_thickness`"},
        {R"({"type": "angle", "height": 1, "width": 1})", "missing field `thickness`"},
        {R"({"width": 1, "colour": "red"})", "missing field `type`"},
        {"[]", "missing field `type`"},
        {R"(["circular"])", "invalid length 0, expected struct variant ShapeV1::Circular with 1 element"},
        {R"(["rectangular", 1])", "invalid length 1, expected struct variant ShapeV1::Rectangular with 2 elements"},
        {R"(["circular", 1, 2])", "invalid length 2, expected 1 element in sequence"},  // the held rest
        {R"(["rectangular", 1, 2, 3])", "invalid length 3, expected 2 elements in sequence"},
        {R"("rectangular")", "invalid type: string \"rectangular\", expected internally tagged enum ShapeV1"},
        {"null", "invalid type: null, expected internally tagged enum ShapeV1"},
        {"2.5", "invalid type: floating point `2.5`, expected internally tagged enum ShapeV1"},
        {R"({"type": "built_up", "parts": 5})", "invalid type: integer `5`, expected a sequence"},
        {R"({"type": "built_up", "parts": {}})", "invalid type: map, expected a sequence"},
        {R"({"type": "built_up"})", "missing field `parts`"},
        {R"(["built_up", [], []])", "invalid length 2, expected 1 element in sequence"},
        {R"({"type": "built_up", "parts": [], "parts": []})", "duplicate field `parts`"},
    };
    // Every case is read with deserialize_shape_v1 and compared without its position suffix.
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_message(deserialize_shape_v1, c.text), c.expected);
    }
}

// The shape starts at column 28. In the first case the closing quote of "box" is at column 40. In
// the second case a value was expected at column 62, where the shape's closing brace stands.
TEST(ShapeReader, TagFaultsAreFoundWhereTheyStandContentFaultsWhenTheSectionEnds) {
    // A repeated or unknown tag is reported right after it, before a syntax error that follows it.
    EXPECT_EQ(read_failure(read_section_v1, section_with_shape(R"({"type":"box", x})")),
              "unknown variant `box`, expected one of `rectangular`, `circular`, `generic`, `i_profile`, "
              "`tapered_i`, `channel`, `t_section`, `angle`, `asymmetric_i`, `hollow_rectangular`, "
              "`hollow_circular`, `built_up` at line 1 column 40");
    // A fault inside the held fields comes after a syntax check of the whole value...
    EXPECT_EQ(read_failure(read_section_v1, section_with_shape(R"({"type":"circular","radius":1,"x":})")),
              "expected value at line 1 column 62");
    // ...and carries the position after the section's closing brace (or of what follows the shape).
    EXPECT_EQ(read_failure(read_section_v1, section_with_shape(R"({"type":"circular"})")),
              "missing field `diameter` at line 1 column 47");
    // The shape's brace is at column 35, and column 36 is the space that follows it, before the
    // comma and the name.
    EXPECT_EQ(read_failure(read_section_v1, R"({"id":1,"shape":{"type":"circular"} ,"name":"s"})"),
              "missing field `diameter` at line 1 column 36");
}

// Places one part in a built-up shape's parts list and returns the failure message without its
// position, or "ok".
std::string part_message(std::string_view part) {
    return read_message(deserialize_shape_v1, R"({"type":"built_up","parts":[)" + std::string(part) + "]}");
}

// Reads one part through a built-up shape. If the shape is not built-up or does not hold exactly
// one part, it records a failure and returns a default part so the test can go on.
SectionPartV1 part(std::string_view text) {
    const ShapeV1 s = shape(R"({"type":"built_up","parts":[)" + std::string(text) + "]}");
    const auto* built_up = std::get_if<ShapeV1::BuiltUp>(&s.value);
    if (built_up == nullptr || built_up->parts.size() != 1) {
        ADD_FAILURE() << text;
        return {};
    }
    return built_up->parts[0];
}

// Only shape, offset_x and offset_y are required. Label and material_id default to absent, and the
// three flags default to false.
TEST(SectionPartReader, ObjectFormWithDefaults) {
    const SectionPartV1 p = part(R"({"shape": {"type": "rectangular", "width": 0.2, "height": 0.01}, "offset_x": 0, "offset_y": 0.1})");
    EXPECT_FALSE(p.label);
    EXPECT_FALSE(p.material_id);
    EXPECT_FALSE(p.rotated_90 || p.flipped_x || p.flipped_y);
    EXPECT_EQ(p.offset_x, 0.0);
    EXPECT_EQ(p.offset_y, 0.1);
    EXPECT_EQ(p.shape, (ShapeV1{ShapeV1::Rectangular{0.2, 0.01}}));

    // Inside a part the tag may be a variant index. In the variant list, 0 is rectangular, 1
    // circular, 2 generic and 3 i_profile, so 3 gives IProfile{1, 2, 3, 4, 5}. A null label reads
    // as absent.
    const SectionPartV1 q = part(R"({"material_id": 4, "flipped_x": true, "offset_y": -1, "label": null,
                                     "shape": {"type": 3, "height": 1, "flange_width": 2, "web_thickness": 3,
                                               "flange_thickness": 4, "root_radius": 5},
                                     "rotated_90": false, "offset_x": 2, "flipped_y": true})");
    EXPECT_EQ(q.shape, (ShapeV1{ShapeV1::IProfile{1, 2, 3, 4, 5}}));
    EXPECT_EQ(q.material_id, std::optional<std::uint64_t>(4));
    EXPECT_TRUE(q.flipped_x && q.flipped_y && !q.rotated_90);
    // A part's shape tag may be the variant's position; built-up and generic parts pass the reader.
    EXPECT_EQ(part(R"({"shape": {"type": 1, "diameter": 0.2}, "offset_x": 0, "offset_y": 0})").shape,
              (ShapeV1{ShapeV1::Circular{0.2}}));
    // Index 11 is built_up, the twelfth variant. The empty array after it is its parts list.
    EXPECT_EQ(part(R"({"shape": [11, []], "offset_x": 0, "offset_y": 0})").shape, (ShapeV1{ShapeV1::BuiltUp{}}));
    EXPECT_EQ(part(R"({"shape": ["generic", 1, 2], "offset_x": 0, "offset_y": 0})").shape,
              (ShapeV1{ShapeV1::Generic{1, 2}}));
}

// Array form: label, shape, offset_x, offset_y, rotated_90, flipped_y, flipped_x, material_id, and
// only the first four are needed.
TEST(SectionPartReader, ArrayForm) {
    const SectionPartV1 p = part(R"([null, {"type": "circular", "diameter": 0.1}, 0.5, 0.0])");
    EXPECT_FALSE(p.label);
    EXPECT_EQ(p.shape, (ShapeV1{ShapeV1::Circular{0.1}}));
    EXPECT_EQ(p.offset_x, 0.5);
    // Note that flipped_y precedes flipped_x. So true, false, true gives rotated_90 true,
    // flipped_y false and flipped_x true.
    const SectionPartV1 full = part(R"(["L", ["circular", 1], 1, 2, true, false, true, 9])");
    EXPECT_EQ(full.label, std::optional<std::string>("L"));
    EXPECT_TRUE(full.rotated_90 && full.flipped_x && !full.flipped_y);
    EXPECT_EQ(full.material_id, std::optional<std::uint64_t>(9));
}

// A short array reports the full count of 8. Both [] and [null] are reported as length 1. A ninth
// element is reported against the held rest. A variant index must lie in 0..11, and negative or
// fractional tags are refused as identifiers. material_id must be a non-negative integer.
TEST(SectionPartReader, Faults) {
    const MessageCase cases[] = {
        {"5", "invalid type: integer `5`, expected struct SectionPartV1"},
        {"null", "invalid type: null, expected struct SectionPartV1"},
        {R"({"offset_x": 0, "offset_y": 0, "colour": "red"})",
         "unknown field `colour`, expected one of `label`, `shape`, `offset_x`, `offset_y`, `rotated_90`, "
         "`flipped_y`, `flipped_x`, `material_id`"},
        {R"({"shape": ["circular", 1], "offset_x": 0})", "missing field `offset_y`"},
        {R"({"shape": ["circular", 1]})", "missing field `offset_x`"},
        {R"({"offset_y": 0, "offset_x": 0})", "missing field `shape`"},
        {R"({"offset_x": 0, "offset_x": 0})", "duplicate field `offset_x`"},
        {"[]", "invalid length 1, expected struct SectionPartV1 with 8 elements"},
        {R"([null])", "invalid length 1, expected struct SectionPartV1 with 8 elements"},
        {R"([null, ["circular", 1]])", "invalid length 2, expected struct SectionPartV1 with 8 elements"},
        {R"([null, ["circular", 1], 0])", "invalid length 3, expected struct SectionPartV1 with 8 elements"},
        {R"([null, ["circular", 1], 0, 0, false, false, false, null, 1])", "invalid length 9, expected 8 elements in sequence"},
        {R"({"shape": ["circular", 1], "offset_x": 0, "offset_y": 0, "rotated_90": null})",
         "invalid type: null, expected a boolean"},
        {R"({"shape": null})", "invalid type: null, expected internally tagged enum ShapeV1"},
        {R"({"shape": "circular"})", "invalid type: string \"circular\", expected internally tagged enum ShapeV1"},
        {R"({"offset_x": null})", "invalid type: null, expected f64"},
        {R"({"offset_x": "0"})", "invalid type: string \"0\", expected f64"},
        {R"({"material_id": -1})", "invalid value: integer `-1`, expected u64"},
        {R"({"material_id": 1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"label": 7})", "invalid type: integer `7`, expected a string"},
        {R"({"shape": {"type": 12}})", "invalid value: integer `12`, expected variant index 0 <= i < 12"},
        {R"({"shape": [12]})", "invalid value: integer `12`, expected variant index 0 <= i < 12"},
        {R"({"shape": {"type": -1}})", "invalid type: integer `-1`, expected variant identifier"},
        {R"({"shape": {"type": 1.0}})", "invalid type: floating point `1.0`, expected variant identifier"},
        {R"({"shape": {"type": "Circular"}})",
         "unknown variant `Circular`, expected one of `rectangular`, `circular`, `generic`, `i_profile`, `tapered_i`, "
         "`channel`, `t_section`, `angle`, `asymmetric_i`, `hollow_rectangular`, `hollow_circular`, `built_up`"},
        {R"({"shape": {"type": 1, "type": 1}})", "duplicate field `type`"},
        {R"({"shape": {"diameter": 1}})", "missing field `type`"},
        {R"({"shape": []})", "missing field `type`"},
        // The parts of a nested built-up part are read too, so their faults are reported.
        {R"({"shape": {"type": "built_up", "parts": [{"bad": 1}]}})",
         "unknown field `bad`, expected one of `label`, `shape`, `offset_x`, `offset_y`, `rotated_90`, `flipped_y`, "
         "`flipped_x`, `material_id`"},
    };
    // Each case goes through part_message, so the part is always read inside a built-up shape.
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(part_message(c.text), c.expected);
    }
}

// Keys may come in any order, and an empty name is accepted. display_color is an optional string.
TEST(SectionReader, Record) {
    const SectionV1 s = read_value(read_section_v1, R"({"shape":["circular",0.2],"display_color":"#FF8000","rotated_90":true,"name":"","id":4})");
    EXPECT_EQ(s.id, 4u);
    EXPECT_TRUE(s.rotated_90);
    EXPECT_EQ(s.display_color, std::optional<std::string>("#FF8000"));
    // The array form is id, name, shape, rotated_90, display_color. A null last element leaves
    // display_color absent.
    EXPECT_FALSE(read_value(read_section_v1, R"([1,"s",["circular",1],false,null])").display_color);
    // A two-element array is short of the five fields. rotated_90 does not accept null.
    const MessageCase cases[] = {
        {R"({"id":1,"name":"s"})", "missing field `shape`"},
        {R"([1,"s"])", "invalid length 2, expected struct SectionV1 with 5 elements"},
        {R"({"id":1,"rotated_90":null})", "invalid type: null, expected a boolean"},
        {R"({"id":1,"colour":"#fff"})",
         "unknown field `colour`, expected one of `id`, `name`, `shape`, `rotated_90`, `display_color`"},
        {R"(true)", "invalid type: boolean `true`, expected struct SectionV1"},
    };
    // Every case runs against read_section_v1 with the input traced on failure.
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_message(read_section_v1, c.text), c.expected);
    }
}

}  // namespace
}  // namespace kx::io
