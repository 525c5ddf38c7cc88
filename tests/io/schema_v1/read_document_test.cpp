// The version probe and the strict read of the whole document with its small records.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "read_test_support.hpp"
#include "io/schema_v1/reader.hpp"

namespace kx::io {
namespace {

using testing::MessageCase;
using testing::read_failure;
using testing::read_message;
using testing::read_value;

// Collapses a probe result into one comparable string: the parser's error text on failure,
// otherwise the version number, or "none" when the text parses but holds no usable version.
std::string probe(std::string_view text) {
    const auto result = probe_format_version(text);
    if (!result) return result.error();
    return result->format_version ? std::to_string(*result->format_version) : "none";
}

TEST(VersionProbe, ReadsOnlyTheVersion) {
    // 18446744073709551615, the largest u64, is still a version, while one more is "none". The
    // probe accepts an object or a one-element array, never a bare string, number or null.
    const MessageCase cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"format_version": 1})", "1"},
        {R"({"format_version": 0})", "0"},
        {R"({"format_version": 18446744073709551615})", "18446744073709551615"},
        // Everything else is skipped unread: unknown keys, wrong values, unknown versions.
        {R"({"extra": {"a": [1, {"b": null}], "c": "\u00e9"}, "format_version": 2, "materials": 5})", "2"},
        // Every value that is not an unsigned integer names no version.
        {R"({"format_version": "1"})", "none"},
        {R"({"format_version": 1.0})", "none"},
        {R"({"format_version": 1e0})", "none"},
        {R"({"format_version": -1})", "none"},
        {R"({"format_version": -0})", "none"},
        {R"({"format_version": 18446744073709551616})", "none"},
        {R"({"format_version": true})", "none"},
        {R"({"format_version": null})", "none"},
        {R"({"format_version": [1]})", "none"},
        {R"({"format_version": {"v": 1}})", "none"},
        {R"({})", "none"},
        {"{\"format_version\": 1}\n \t\r\n", "1"},
        // The whole text must still be well-formed.
        {R"({"format_version": 2, "x": [1 2]})", "expected `,` or `]` at line 1 column 31"},
        {R"({"format_version": 1} x)", "trailing characters at line 1 column 23"},
        {R"({"format_version": 1, "format_version": 1})", "duplicate field `format_version` at line 1 column 38"},
        {"\xEF\xBB\xBF{\"format_version\": 1}", "expected value at line 1 column 1"},
        // A top-level array is one value taken as the version.
        {"[]", "invalid length 0, expected struct VersionProbe with 1 element at line 1 column 2"},
        {"[1]", "1"},
        {"[2]", "2"},
        {"[1, 2]", "trailing characters at line 1 column 5"},
        {R"("x")", "invalid type: string \"x\", expected struct VersionProbe at line 1 column 3"},
        {"7", "invalid type: integer `7`, expected struct VersionProbe at line 1 column 1"},
        {"null", "invalid type: null, expected struct VersionProbe at line 1 column 4"},
    };
    // SCOPED_TRACE shows which input text failed.
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(probe(c.text), c.expected);
    }
}

TEST(VersionProbe, SkipsAMillionNestedBracketsWithoutRecursion) {
    const std::size_t depth = 1'000'000;
    const std::string open(depth, '['), close(depth, ']');
    // Values other than the version are skipped by scanning, not recursive descent, so a million
    // nested brackets pass.
    EXPECT_EQ(probe("{\"x\": " + open + close + ", \"format_version\": 1}"), "1");
    // The EOF is reported at column 1000006: six characters of {"x": plus the million brackets.
    EXPECT_EQ(probe("{\"x\": " + open), "EOF while parsing a list at line 1 column 1000006");
    // The version itself is read as a value and meets the nesting limit, as does a top-level array.
    EXPECT_EQ(probe(open), "recursion limit exceeded at line 1 column 128");
    // {"format_version": takes 19 columns and the object is level 1. With 126 brackets the nest
    // reaches level 127 and reads, then gives "none" as no integer. With 127, the last bracket at
    // column 19 + 127 = 146 is level 128 and exceeds the limit. A bare array likewise fails at its
    // 128th bracket, column 128.
    EXPECT_EQ(probe("{\"format_version\": " + std::string(126, '[') + std::string(126, ']') + "}"), "none");
    EXPECT_EQ(probe("{\"format_version\": " + std::string(127, '[') + std::string(127, ']') + "}"),
              "recursion limit exceeded at line 1 column 146");
}

// The smallest document that reads, with one key replaced or added.
constexpr std::string_view units =
    R"({"length": "m", "section_dimension": "mm", "force": "kN", "moment": "kN·m", "distributed_load": "kN/m", )"
    R"("stress": "MPa", "displacement": "mm", "rotation": "rad"})";

// Builds the smallest document that reads. Extra text is spliced in just before the closing brace,
// so adding a key that is already present makes a duplicate instead of replacing it.
std::string document(std::string_view extra = "") {
    std::string text = R"({"format_version": 1, "project": {"name": "P"}, "units": )";
    text += units;
    text += R"(, "materials": [], "sections": [], "nodes": [], "members": [], "supports": [], "load_cases": [], )"
            R"("nodal_loads": [])";
    text += extra;
    text += "}";
    return text;
}

// Collapses the read to "ok" or to the full error text with its position.
std::string read_document(std::string_view text) {
    const auto result = read_project_file_v1(text);
    return result ? "ok" : result.error();
}

// Cuts the error at its last " at line ", so the cases compare messages without positions; text
// with no position, "ok" included, comes back whole.
std::string message_of(std::string_view text) {
    std::string failure = read_document(text);
    const auto at = failure.rfind(" at line ");
    return at == std::string::npos ? failure : failure.substr(0, at);
}

TEST(DocumentReader, RequiredOptionalAndUnknownKeys) {
    // The minimal document leaves every optional key absent: no area unit, empty profile, load,
    // combination and pin lists, and no analysis block.
    const auto minimal = read_project_file_v1(document());
    ASSERT_TRUE(minimal) << minimal.error();
    EXPECT_EQ(minimal->format_version, 1u);
    EXPECT_EQ(minimal->project.name, "P");
    EXPECT_EQ(minimal->units.moment, "kN·m");
    EXPECT_FALSE(minimal->units.area);
    EXPECT_TRUE(minimal->member_profiles.empty());
    EXPECT_TRUE(minimal->member_loads.empty());
    EXPECT_TRUE(minimal->load_combinations.empty());
    EXPECT_FALSE(minimal->analysis);
    EXPECT_TRUE(minimal->pinned_results.empty());

    // A duplicate key is reported before its value is read, so "materials": {} fails as a
    // duplicate, not as a wrong type. Null is refused for list keys such as member_loads rather
    // than read as empty. format_version must fit in 32 bits. The array form's message counts 15
    // fields, one for each key named in the unknown-field list.
    const MessageCase cases[] = {
        {document(R"(, "extra": 1)"),
         "unknown field `extra`, expected one of `format_version`, `project`, `units`, `materials`, `sections`, "
         "`member_profiles`, `nodes`, `members`, `supports`, `load_cases`, `nodal_loads`, `member_loads`, "
         "`load_combinations`, `analysis`, `pinned_results`"},
        {R"({"format_version": 1, "project": {"name": "P"}})", "missing field `units`"},
        {R"({"project": {"name": "P"}, "nodes": []})", "missing field `format_version`"},
        {document(R"(, "nodes": [])"), "duplicate field `nodes`"},
        {document(R"(, "member_loads": null)"), "invalid type: null, expected a sequence"},
        {document(R"(, "pinned_results": null)"), "invalid type: null, expected a sequence"},
        {document(R"(, "materials": {})"), "duplicate field `materials`"},
        {R"({"format_version": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"format_version": 1.0})", "invalid type: floating point `1.0`, expected u32"},
        {"[1]", "invalid length 1, expected struct ProjectFileV1 with 15 elements"},
        {document() + " x", "trailing characters"},
        {document(R"(, "project": {"name": "P"})"), "duplicate field `project`"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(message_of(c.text), c.expected);
    }
    // Empty input fails at column 0, before any character.
    EXPECT_EQ(read_document(""), "EOF while parsing a value at line 1 column 0");
    EXPECT_EQ(read_document("[1]"), "invalid length 1, expected struct ProjectFileV1 with 15 elements at line 1 column 3");
    // A missing key is reported after the closing brace, an unknown one right after the key.
    EXPECT_EQ(read_document("{\"format_version\": 1\n}"), "missing field `project` at line 2 column 1");
    // Column 11 is the closing quote of "Project", after two spaces of indent and the
    // nine-character quoted key.
    EXPECT_EQ(read_document("{\n  \"format_version\": 1,\n  \"Project\": {}\n}"),
              "unknown field `Project`, expected one of `format_version`, `project`, `units`, `materials`, "
              "`sections`, `member_profiles`, `nodes`, `members`, `supports`, `load_cases`, `nodal_loads`, "
              "`member_loads`, `load_combinations`, `analysis`, `pinned_results` at line 3 column 11");
}

TEST(DocumentReader, NestingLimitCountsTheDocumentAsTheFirstLevel) {
    // Document, sections, section and shape are levels 1 to 4; the shape's held content goes on.
    auto with_width = [](int arrays) {
        // A nest of empty arrays, arrays deep, stands where the rectangle's width number belongs.
        const std::string width = std::string(static_cast<std::size_t>(arrays), '[') +
                                  std::string(static_cast<std::size_t>(arrays), ']');
        // The project is written in its array form ["P"]. It is a sibling of the sections, so its
        // nesting adds nothing to the level count traced here.
        std::string text = R"({"format_version": 1, "project": ["P"], "units": )";
        text += units;
        text += R"(, "materials": [], "sections": [{"id": 1, "name": "s", "shape": {"type": "rectangular", "width": )";
        return text + width + R"(, "height": 1}}], "nodes": [], "members": [], "supports": [], "load_cases": [], )"
                              R"("nodal_loads": []})";
    };
    // 127 levels are read (and then refused as a width), the 128th is not.
    EXPECT_EQ(message_of(with_width(123)), "invalid type: sequence, expected f64");
    EXPECT_EQ(message_of(with_width(124)), "recursion limit exceeded");
}

// read_failure gives the error with its position and read_message the same error without it, as
// the paired Name cases show. ProjectV1 reads from an object or from an array holding its fields
// in order.
TEST(ProjectAndUnitsRecords, ObjectAndArrayForms) {
    EXPECT_EQ(read_message(read_project_v1, R"({"Name": "P"})"),
              "unknown field `Name`, expected one of `name`, `description`, `author`");
    EXPECT_EQ(read_failure(read_project_v1, R"({"Name": "P"})"),
              "unknown field `Name`, expected one of `name`, `description`, `author` at line 1 column 7");
    EXPECT_EQ(read_failure(read_project_v1, R"("P")"), "invalid type: string \"P\", expected struct ProjectV1 at line 1 column 3");
    // An empty array fails for lack of the name, while ["P"] below reads with the optional
    // trailing fields left out. A fourth element counts as trailing text rather than a length
    // error, and a comma before ] is refused.
    EXPECT_EQ(read_failure(read_project_v1, "[]"), "invalid length 0, expected struct ProjectV1 with 3 elements at line 1 column 2");
    EXPECT_EQ(read_failure(read_project_v1, R"(["P", null, "A", 4])"), "trailing characters at line 1 column 18");
    EXPECT_EQ(read_failure(read_project_v1, R"(["P", null, "A",])"), "trailing comma at line 1 column 17");

    const ProjectV1 only_name = read_value(read_project_v1, R"(["P"])");
    EXPECT_EQ(only_name.name, "P");
    EXPECT_FALSE(only_name.description);
    // An empty author string stays present, unlike null, which leaves the description absent.
    const ProjectV1 full = read_value(read_project_v1, R"({"author": "", "description": null, "name": "N"})");
    EXPECT_EQ(full.author, std::optional<std::string>(""));
    EXPECT_FALSE(full.description);

    const UnitsV1 from_array =
        read_value(read_units_v1, R"(["m", "cm", "N", "N\u00b7m", "N/m", "Pa", "m", "deg", "m²", null])");
    EXPECT_EQ(from_array.moment, "N·m");
    EXPECT_EQ(from_array.area, std::optional<std::string>("m²"));
    EXPECT_FALSE(from_array.inertia);
    EXPECT_EQ(read_message(read_units_v1, R"(["m", "cm", "N", "N·m", "N/m", "Pa", "m"])"),
              "invalid length 7, expected struct UnitsV1 with 10 elements");
    // Unit values must be strings, and the object form reports the first missing required key,
    // here section_dimension.
    EXPECT_EQ(read_message(read_units_v1, R"({"length": 1})"), "invalid type: integer `1`, expected a string");
    EXPECT_EQ(read_message(read_units_v1, R"({"length": "m"})"), "missing field `section_dimension`");
}

TEST(AnalysisRecords, DefaultsAndIntegerRanges) {
    // An empty array reads as all defaults. Choosing second_order alone leaves its settings at 50
    // iterations, tolerances of 1e-8 and 4 subdivisions.
    const AnalysisV1 empty = read_value(read_analysis_v1, "[]");
    EXPECT_EQ(empty, AnalysisV1{});
    const AnalysisV1 second = read_value(read_analysis_v1, R"({"order": "second_order"})");
    EXPECT_EQ(second.order, AnalysisOrderV1::second_order);
    EXPECT_EQ(second.second_order.max_iterations, 50u);
    EXPECT_EQ(second.second_order.displacement_tolerance, 1e-8);
    EXPECT_EQ(second.second_order.residual_tolerance, 1e-8);
    EXPECT_EQ(second.second_order.member_subdivisions, 4u);
    // A two-element array sets max_iterations and then displacement_tolerance, leaving the
    // remaining settings at their defaults.
    const AnalysisV1 partial = read_value(read_analysis_v1, R"({"second_order": [7, 1e-9]})");
    EXPECT_EQ(partial.second_order.max_iterations, 7u);
    EXPECT_EQ(partial.second_order.displacement_tolerance, 1e-9);
    EXPECT_EQ(partial.second_order.residual_tolerance, 1e-8);
    // 4294967295 is the largest u32 and reads exactly; the first case below refuses one more.
    EXPECT_EQ(read_value(read_second_order_v1, R"({"max_iterations": 4294967295})").max_iterations, 4294967295u);

    // Counts are unsigned 32-bit integers that refuse negatives and floats written as 2.0.
    // Tolerances refuse null, and 1e400 overflows a double, so it fails as out of range.
    const MessageCase cases[] = {
        {R"({"max_iterations": 4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 29"},
        {R"({"max_iterations": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 21"},
        {R"({"member_subdivisions": 2.0})", "invalid type: floating point `2.0`, expected u32 at line 1 column 27"},
        {R"({"residual_tolerance": null})", "invalid type: null, expected f64 at line 1 column 27"},
        {R"({"displacement_tolerance": 1e400})", "number out of range at line 1 column 32"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_failure(read_second_order_v1, c.text), c.expected);
    }
    // Variant names are matched case-sensitively.
    EXPECT_EQ(read_message(read_analysis_v1, R"({"order": "Second_order"})"),
              "unknown variant `Second_order`, expected `first_order` or `second_order`");
    // null for the whole block is the caller's business: absent settings.
    const auto with_null = read_project_file_v1(document(R"(, "analysis": null)"));
    ASSERT_TRUE(with_null) << with_null.error();
    EXPECT_FALSE(with_null->analysis);
}

TEST(PinnedResults, StringsOrOneKeyObjectsCollapsingRepeats) {
    // A pin may be a plain string or a one-key object with a null value. The result is a std::set,
    // so the repeated moment collapses and the order comes from the set, not from the input.
    const auto read = read_project_file_v1(document(R"(, "pinned_results": ["moment", "deflection", "moment", {"reaction": null}])"));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->pinned_results, (std::set<ResultPin>{ResultPin::deflection, ResultPin::moment, ResultPin::reaction}));
    // Pin names are case-sensitive too, and the message lists every variant the reader accepts.
    EXPECT_EQ(message_of(document(R"(, "pinned_results": ["Reaction"])")),
              "unknown variant `Reaction`, expected one of `deflection`, `moment`, `shear`, `axial`, `reaction`");
}

TEST(DocumentReader, ReadsEveryRecordKind) {
    // Loads the fixture, found through KX_SOURCE_DIR, into one string. The checks sample one
    // feature of each record kind rather than every field.
    std::ifstream file(KX_SOURCE_DIR "/tests/io/json/data/every_record.json");
    std::stringstream bytes;
    bytes << file.rdbuf();
    const auto read = read_project_file_v1(bytes.str());
    ASSERT_TRUE(read) << read.error();
    const ProjectFileV1& d = *read;
    EXPECT_EQ(d.project.author, std::optional<std::string>("A. Author"));
    EXPECT_EQ(d.units.moment, "kN·m");
    ASSERT_EQ(d.materials.size(), 2u);
    EXPECT_EQ(d.materials[0].young_modulus, 210e9);
    EXPECT_EQ(d.materials[1].description, std::optional<std::string>("concrete"));
    ASSERT_EQ(d.sections.size(), 3u);
    EXPECT_EQ(std::get<ShapeV1::Rectangular>(d.sections[0].shape.value), (ShapeV1::Rectangular{0.3, 0.5}));
    // The second section is built up from three parts, each with its own shape, optional material
    // id, label and flip flags.
    const auto& parts = std::get<ShapeV1::BuiltUp>(d.sections[1].shape.value).parts;
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(std::get<ShapeV1::Circular>(parts[1].shape.value).diameter, 0.1);
    EXPECT_EQ(parts[1].material_id, std::optional<std::uint64_t>(3));
    EXPECT_TRUE(parts[1].flipped_y);
    EXPECT_EQ(parts[2].label, std::optional<std::string>("web"));
    EXPECT_TRUE(parts[2].flipped_x);
    EXPECT_EQ(std::get<ShapeV1::TaperedI>(d.sections[2].shape.value).flange_slope, 0.14);
    EXPECT_EQ(d.member_profiles.at(0).default_theory, BeamTheoryV1::timoshenko);
    EXPECT_EQ(d.nodes.at(0).metadata, (std::map<std::string, std::string>{{"a", "1"}, {"b", "3"}}));
    EXPECT_EQ(d.nodes.at(1).joint_through, std::optional<std::uint64_t>(1));
    EXPECT_EQ(d.members.at(0).releases->start,
              (std::vector<ReleaseV1>{ReleaseV1::moment, ReleaseV1::axial, ReleaseV1::moment}));
    // signbit reads the stored sign directly, which == comparisons cannot do for a zero.
    EXPECT_TRUE(std::signbit(d.members.at(0).bow_imperfection));
    EXPECT_EQ(d.members.at(1).type, ElementKindV1::truss2d);
    // Array equality treats -0.0 as equal to 0, so this line does not check the middle spring's
    // sign.
    EXPECT_EQ(d.supports.at(0).springs, (std::array<double, 3>{0, -0.0, 1e3}));
    EXPECT_EQ(d.load_cases.at(1).active, false);
    // The member load is compared as a whole variant, so both the alternative chosen and its three
    // values must match.
    EXPECT_EQ(d.member_loads.at(1).load.value,
              MemberLoadKindV1::Variant(MemberLoadKindV1::ConcentratedForce{2.5, 0.0, -1000.0}));
    EXPECT_EQ(d.load_combinations.at(0).factors.size(), 2u);
    EXPECT_EQ(d.analysis->second_order.max_iterations, 100u);
    EXPECT_EQ(d.pinned_results, (std::set<ResultPin>{ResultPin::deflection, ResultPin::moment}));
}

}  // namespace
}  // namespace kx::io
