// The pretty project-file writer: exact bytes of layout, escaping, key order and omissions.
#include "io/schema_v1/writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace kx::io;

// Writes the whole project file with the pretty writer into a string and returns it.
std::string file_text(const ProjectFileV1& file) {
    std::string text;
    json::Writer writer = json::Writer::pretty(text);
    serialize_project_file_v1(file, writer);
    return text;
}

// Writes one record with the given serialize function through a pretty writer. The record's object
// starts at indent zero.
template <typename Record, typename Writer>
std::string record_text(const Record& record, Writer write) {
    std::string text;
    json::Writer writer = json::Writer::pretty(text);
    write(record, writer);
    return text;
}

// Sets the eight units that both project-file tests write. The middle dot in "kN·m" appears raw as
// UTF-8 in the expected output, not as an escape.
UnitsV1 default_units() {
    UnitsV1 units;
    units.length = "m";
    units.section_dimension = "mm";
    units.force = "kN";
    units.moment = "kN\u00B7m";
    units.distributed_load = "kN/m";
    units.stress = "MPa";
    units.displacement = "mm";
    units.rotation = "rad";
    return units;
}

NodeV1 node(std::uint64_t id, double x, double y) {
    NodeV1 n;
    n.id = id;
    n.x = x;
    n.y = y;
    return n;
}

// One material, one section, two nodes, one member released for moment at its end, one load case with
// its own gravity, non-default analysis settings and two pinned results.
TEST(ProjectFileWriter, WritesTheReferenceDocumentByteForByte) {
    // Fields left at their defaults show what is omitted: the member's "type" is still written as
    // "frame2d", and the load case's "active" as true.
    ProjectFileV1 file;
    file.project.name = "New project";
    file.units = default_units();
    MaterialV1& material = file.materials.emplace_back();
    material.id = 1;
    material.name = "S235";
    material.young_modulus = 210e9;
    material.poisson_ratio = 0.3;
    material.density = 7850.0;
    SectionV1& section = file.sections.emplace_back();
    section.id = 1;
    section.name = "IPE 200";
    section.shape = ShapeV1{ShapeV1::IProfile{0.2, 0.1, 0.0056, 0.0085, 0.012}};
    // The -0.0 is kept and written as "-0.0". 210e9 is spelled 210000000000.0 and 7850.0 as
    // "7850.0", so integral doubles keep a ".0".
    file.nodes = {node(1, 0.0, -0.0), node(2, 12.5, 0.0)};
    MemberV1& member = file.members.emplace_back();
    member.id = 1;
    member.start_node = 1;
    member.end_node = 2;
    member.material_id = 1;
    member.section_id = 1;
    // The start releases are empty and produce no key; only "end" appears, as a one-element array.
    member.releases = EndReleasesV1{.start = {}, .end = {ReleaseV1::moment}};
    LoadCaseV1& load_case = file.load_cases.emplace_back();
    load_case.id = 1;
    load_case.name = "G";
    load_case.category = LoadCategoryV1::dead;
    // The load case's gravity is written as a two-element array. The description, category-free
    // fields and include_self_weight false are left out.
    load_case.gravity = std::array<double, 2>{0.0, -9.81};
    load_case.sway_imperfection = 0.005;
    // The defaulted second-order settings are still written in full: 50 iterations, both
    // tolerances 1e-8 and 4 subdivisions.
    file.analysis = AnalysisV1{.order = AnalysisOrderV1::second_order, .second_order = {}};
    // Pins are set as reaction then moment, but the expected text lists "moment" first, so the
    // writer does not keep insertion order here.
    file.pinned_results = {ResultPin::reaction, ResultPin::moment};

    // supports and nodal_loads appear as empty arrays even with no entries, while member loads and
    // combinations have no key at all.
    const std::string expected = R"({
  "format_version": 1,
  "project": {
    "name": "New project"
  },
  "units": {
    "length": "m",
    "section_dimension": "mm",
    "force": "kN",
    "moment": "kN·m",
    "distributed_load": "kN/m",
    "stress": "MPa",
    "displacement": "mm",
    "rotation": "rad"
  },
  "materials": [
    {
      "id": 1,
      "name": "S235",
      "young_modulus": 210000000000.0,
      "poisson_ratio": 0.3,
      "density": 7850.0
    }
  ],
  "sections": [
    {
      "id": 1,
      "name": "IPE 200",
      "shape": {
        "type": "i_profile",
        "height": 0.2,
        "flange_width": 0.1,
        "web_thickness": 0.0056,
        "flange_thickness": 0.0085,
        "root_radius": 0.012
      }
    }
  ],
  "nodes": [
    {
      "id": 1,
      "x": 0.0,
      "y": -0.0
    },
    {
      "id": 2,
      "x": 12.5,
      "y": 0.0
    }
  ],
  "members": [
    {
      "id": 1,
      "type": "frame2d",
      "start_node": 1,
      "end_node": 2,
      "material_id": 1,
      "section_id": 1,
      "releases": {
        "end": [
          "moment"
        ]
      }
    }
  ],
  "supports": [],
  "load_cases": [
    {
      "id": 1,
      "name": "G",
      "category": "dead",
      "active": true,
      "gravity": [
        0.0,
        -9.81
      ],
      "sway_imperfection": 0.005
    }
  ],
  "nodal_loads": [],
  "analysis": {
    "order": "second_order",
    "second_order": {
      "max_iterations": 50,
      "displacement_tolerance": 1e-8,
      "residual_tolerance": 1e-8,
      "member_subdivisions": 4
    }
  },
  "pinned_results": [
    "moment",
    "reaction"
  ]
})";
    EXPECT_EQ(file_text(file), expected);
}

// An empty description is written because it is present, while the absent author is left out.
TEST(ProjectFileWriter, EmptyProjectHasOnlyTheRequiredKeys) {
    ProjectFileV1 file;
    file.project = ProjectV1{.name = "P", .description = "", .author = std::nullopt};
    file.units = default_units();
    // The optional area unit is written last among the units, as "m²" in raw UTF-8.
    file.units.area = "m\u00B2";
    // Analysis and pinned_results are absent from the output when not set.
    const std::string expected = R"({
  "format_version": 1,
  "project": {
    "name": "P",
    "description": ""
  },
  "units": {
    "length": "m",
    "section_dimension": "mm",
    "force": "kN",
    "moment": "kN·m",
    "distributed_load": "kN/m",
    "stress": "MPa",
    "displacement": "mm",
    "rotation": "rad",
    "area": "m²"
  },
  "materials": [],
  "sections": [],
  "nodes": [],
  "members": [],
  "supports": [],
  "load_cases": [],
  "nodal_loads": []
})";
    EXPECT_EQ(file_text(file), expected);
}

TEST(ProjectFileWriter, EscapesOnlyQuoteBackslashAndControlBytes) {
    const std::string name = std::string("a\"b\\c\td\x01") + "\x1b/\x7f\n\r\b\f\u00E9\u00B2";
    NodeV1 labelled = node(1, 0.0, 0.0);
    labelled.label = name;
    const std::string text = record_text(labelled, serialize_node_v1);
    EXPECT_NE(text.find(R"("label": "a\"b\\c\td\u0001\u001b/)" "\x7f" R"(\n\r\b\f)" "\u00E9\u00B2\""),
              std::string::npos)
        << text;
}

// Each of five defaulted-zero fields is written with one value, then checked for presence or
// absence.
TEST(ProjectFileWriter, DefaultZeroNumbersAreLeftOutOnlyForPositiveZero) {
    struct Case {
        const char* name;
        double value;
        bool written;
        const char* text;
    };
    // -0.0 compares equal to 0.0 but is still written, so omission depends on the sign bit as well
    // as the value. The smallest subnormal 5e-324 is written in its shortest form.
    const Case cases[] = {{"positive zero", 0.0, false, ""},
                          {"negative zero", -0.0, true, "-0.0"},
                          {"small", 5e-324, true, "5e-324"},
                          {"one", 1.0, true, "1.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto check = [&](const std::string& text, const std::string& key) {
            // The pattern needs a newline right after the value, so it matches only when the key
            // is the record's last member. A following member would put a comma first.
            const std::string member = "\"" + key + "\": " + c.text + "\n";
            // For positive zero the key must not appear anywhere in the record.
            if (c.written) EXPECT_NE(text.find(member), std::string::npos) << text;
            else EXPECT_EQ(text.find(key), std::string::npos) << text;
        };
        MaterialV1 material;
        material.thermal_expansion = c.value;
        check(record_text(material, serialize_material_v1), "thermal_expansion");
        MemberV1 member;
        member.bow_imperfection = c.value;
        check(record_text(member, serialize_member_v1), "bow_imperfection");
        SupportV1 support;
        support.angle = c.value;
        check(record_text(support, serialize_support_v1), "angle");
        LoadCaseV1 load_case;
        load_case.sway_imperfection = c.value;
        check(record_text(load_case, serialize_load_case_v1), "sway_imperfection");
        LoadCombinationV1 combination;
        combination.sway_imperfection = c.value;
        check(record_text(combination, serialize_load_combination_v1), "sway_imperfection");
    }
}

TEST(ProjectFileWriter, OptionalKeysAndEmptyContainers) {
    // A present but empty material description is written; empty case and combination descriptions are not.
    MaterialV1 material;
    // The material description is optional, so a present empty string is still written.
    material.description = "";
    EXPECT_NE(record_text(material, serialize_material_v1).find("\"description\": \"\""), std::string::npos);
    // A default load case has an empty description, which is not written.
    EXPECT_EQ(record_text(LoadCaseV1{}, serialize_load_case_v1).find("description"), std::string::npos);

    // With no releases at either end the object is written as "{}" on one line, with no inner
    // newline.
    EXPECT_EQ(record_text(EndReleasesV1{}, serialize_end_releases_v1), "{}");
    LoadCombinationV1 combination;
    combination.id = 3;
    combination.name = "C";
    // factors is written as [] even when empty, while the description and a zero sway_imperfection
    // are left out.
    EXPECT_EQ(record_text(combination, serialize_load_combination_v1),
              "{\n  \"id\": 3,\n  \"name\": \"C\",\n  \"factors\": []\n}");
    EXPECT_EQ(record_text(ShapeV1{ShapeV1::BuiltUp{}}, serialize_shape_v1),
              "{\n  \"type\": \"built_up\",\n  \"parts\": []\n}");
    // The maximum u64 is written exactly. uy and rz are written as false even though they are
    // defaulted.
    SupportV1 support;
    support.node_id = std::numeric_limits<std::uint64_t>::max();
    support.ux = true;
    // Inside springs, both zeros are written ("0.0" and "-0.0"). 1e16 is spelled "1e+16", whereas
    // the next test writes 1e15 in full and 1e-6 with no plus sign.
    support.springs = std::array<double, 3>{0.0, -0.0, 1e16};
    EXPECT_EQ(record_text(support, serialize_support_v1),
              "{\n  \"node_id\": 18446744073709551615,\n  \"ux\": true,\n  \"uy\": false,\n  \"rz\": false,\n"
              "  \"springs\": [\n    0.0,\n    -0.0,\n    1e+16\n  ]\n}");
}

// Metadata keys are sorted by byte value, so "B" (0x42) comes before "a" and "b". The present
// empty label is written, and joint_through comes last.
TEST(ProjectFileWriter, NodeMetadataInByteOrderAndJointThroughLast) {
    NodeV1 marked = node(4, 1e15, 0.000001);
    marked.label = "";
    marked.metadata = {{"b", "2"}, {"a", "1"}, {"B", "0"}};
    marked.joint_through = 9;
    EXPECT_EQ(record_text(marked, serialize_node_v1),
              "{\n  \"id\": 4,\n  \"x\": 1000000000000000.0,\n  \"y\": 1e-6,\n  \"label\": \"\",\n"
              "  \"metadata\": {\n    \"B\": \"0\",\n    \"a\": \"1\",\n    \"b\": \"2\"\n  },\n"
              "  \"joint_through\": 9\n}");
}

TEST(ProjectFileWriter, BuiltUpPartsAndMemberLoadsKeepTheirFieldOrder) {
    // Only flipped_x is true, so rotated_90 and flipped_y, being false, are left out. offset_x is
    // written as 0.0 even though it is zero.
    const SectionPartV1 part{.label = "web",
                             .shape = ShapeV1{ShapeV1::Rectangular{0.01, 0.3}},
                             .offset_x = 0.0,
                             .offset_y = -0.15,
                             .flipped_x = true,
                             .material_id = 2};
    EXPECT_EQ(record_text(part, serialize_section_part_v1),
              "{\n  \"label\": \"web\",\n  \"shape\": {\n    \"type\": \"rectangular\",\n    \"width\": 0.01,\n"
              "    \"height\": 0.3\n  },\n  \"offset_x\": 0.0,\n  \"offset_y\": -0.15,\n  \"flipped_x\": true,\n"
              "  \"material_id\": 2\n}");

    // The keys follow the field order id, load_case_id, member_id, coordinate_system, load, and
    // the load kind's object is nested one level deeper.
    const MemberLoadV1 load{.id = 7,
                            .load_case_id = 1,
                            .member_id = 3,
                            .coordinate_system = LoadCoordSystemV1::global_projected,
                            .load = MemberLoadKindV1{MemberLoadKindV1::ConcentratedMoment{2.5, -1000.0}}};
    EXPECT_EQ(record_text(load, serialize_member_load_v1),
              "{\n  \"id\": 7,\n  \"load_case_id\": 1,\n  \"member_id\": 3,\n"
              "  \"coordinate_system\": \"global_projected\",\n  \"load\": {\n    \"type\": \"concentrated_moment\",\n"
              "    \"position\": 2.5,\n    \"mz\": -1000.0\n  }\n}");
}

// Every variant of the two tagged unions: `type` first, then its fields in declaration order, each value
// in the float spelling. The values 1, 2, 3, ... show which field went where.
TEST(ProjectFileWriter, EveryTaggedVariantWritesItsFieldsInOrder) {
    struct Case {
        std::string text;
        std::string type;
        std::vector<std::string> keys;
    };
    // Builds the expected text from the case: the type first, then the i-th key with value i+1
    // written as "1.0", "2.0" and so on, each on its own line.
    const auto expected_object = [](const Case& c) {
        std::string text = "{\n  \"type\": \"" + c.type + "\"";
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            text += ",\n  \"" + c.keys[i] + "\": " + std::to_string(i + 1) + ".0";
        return text + "\n}";
    };
    using S = ShapeV1;
    using K = MemberLoadKindV1;
    // Wraps a bare variant in a ShapeV1 and writes it with serialize_shape_v1.
    const auto shape = [](S::Variant v) { return record_text(S{std::move(v)}, serialize_shape_v1); };
    // Wraps a bare variant in a MemberLoadKindV1 and writes it with serialize_member_load_kind_v1.
    const auto load = [](K::Variant v) { return record_text(K{std::move(v)}, serialize_member_load_kind_v1); };
    const Case cases[] = {
        {shape(S::Rectangular{1, 2}), "rectangular", {"width", "height"}},
        {shape(S::Circular{1}), "circular", {"diameter"}},
        {shape(S::Generic{1, 2}), "generic", {"area", "inertia"}},
        {shape(S::IProfile{1, 2, 3, 4, 5}),
         "i_profile",
         {"height", "flange_width", "web_thickness", "flange_thickness", "root_radius"}},
        {shape(S::TaperedI{1, 2, 3, 4, 5, 6, 7}),
         "tapered_i",
         {"height", "flange_width", "web_thickness", "flange_thickness", "root_radius", "toe_radius",
          "flange_slope"}},
        {shape(S::Channel{1, 2, 3, 4, 5}),
         "channel",
         {"height", "flange_width", "web_thickness", "flange_thickness", "root_radius"}},
        {shape(S::TSection{1, 2, 3, 4}), "t_section", {"height", "flange_width", "web_thickness", "flange_thickness"}},
        {shape(S::Angle{1, 2, 3, 4}), "angle", {"height", "width", "thickness", "root_radius"}},
        {shape(S::AsymmetricI{1, 2, 3, 4, 5, 6}),
         "asymmetric_i",
         {"height", "top_flange_width", "top_flange_thickness", "bottom_flange_width", "bottom_flange_thickness",
          "web_thickness"}},
        {shape(S::HollowRectangular{1, 2, 3}), "hollow_rectangular", {"width", "height", "thickness"}},
        {shape(S::HollowCircular{1, 2}), "hollow_circular", {"diameter", "thickness"}},
        {load(K::Uniform{1, 2}), "uniform", {"qx", "qy"}},
        {load(K::PartialUniform{1, 2, 3, 4}), "partial_uniform", {"start", "end", "qx", "qy"}},
        {load(K::LinearlyVarying{1, 2, 3, 4, 5, 6}),
         "linearly_varying",
         {"start", "end", "qx_start", "qy_start", "qx_end", "qy_end"}},
        {load(K::ConcentratedForce{1, 2, 3}), "concentrated_force", {"position", "fx", "fy"}},
        {load(K::ConcentratedMoment{1, 2}), "concentrated_moment", {"position", "mz"}},
        {load(K::Thermal{1, 2}), "thermal", {"delta_t_uniform", "delta_t_gradient"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.text, expected_object(c));
    }
    // BuiltUp has no numbered fields, so it is checked apart from the others: its parts are
    // written as an empty list.
    EXPECT_EQ(shape(S::BuiltUp{}), "{\n  \"type\": \"built_up\",\n  \"parts\": []\n}");
}

// The field writers write null for an absent string, an absent gravity and NaN, rather than
// omitting the key.
TEST(ProjectFileWriter, MemberWritersWriteNullForAbsentValues) {
    std::string text;
    json::Writer writer = json::Writer::pretty(text);
    writer.begin_object();
    serialize_field_option_string(writer, "label", std::nullopt);
    serialize_field_gravity(writer, "gravity", std::nullopt);
    serialize_field_f64(writer, "x", std::numeric_limits<double>::quiet_NaN());
    writer.end_object();
    EXPECT_EQ(text, "{\n  \"label\": null,\n  \"gravity\": null,\n  \"x\": null\n}");
}

}  // namespace
