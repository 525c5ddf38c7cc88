// Load cases, support displacements, nodal loads, member loads with their tagged kinds, combinations.
#include <gtest/gtest.h>

#include "read_test_support.hpp"

namespace kx::io {
namespace {

using testing::MessageCase;
using testing::read_failure;
using testing::read_message;
using testing::read_value;

MemberLoadKindV1 kind(std::string_view text) { return read_value(deserialize_member_load_kind_v1, text); }

// The "type" tag may stand anywhere in an object, or first in an array whose remaining elements
// fill the fields in declaration order; integer spellings such as 0 and -10000 are read as
// doubles.
TEST(MemberLoadKindReader, TagAnywhereNumbersAsFloats) {
    EXPECT_EQ(kind(R"({"type": "uniform", "qx": 0, "qy": -10000})"),
              (MemberLoadKindV1{MemberLoadKindV1::Uniform{0.0, -10000.0}}));
    // This is the record from the line above with the tag moved to the end, and it reads to the
    // same value.
    EXPECT_EQ(kind(R"({"qy": -10000, "qx": 0, "type": "uniform"})"),
              (MemberLoadKindV1{MemberLoadKindV1::Uniform{0.0, -10000.0}}));
    // In array form the values after the tag go by position: 2.5, 0 and -1000 fill position, fx
    // and fy.
    EXPECT_EQ(kind(R"(["concentrated_force", 2.5, 0, -1000])"),
              (MemberLoadKindV1{MemberLoadKindV1::ConcentratedForce{2.5, 0.0, -1000.0}}));
    // Object keys are matched by name, so "mz" written before "position" still gives
    // ConcentratedMoment{position 1, mz 5}.
    EXPECT_EQ(kind(R"({"type": "concentrated_moment", "mz": 5, "position": 1})"),
              (MemberLoadKindV1{MemberLoadKindV1::ConcentratedMoment{1.0, 5.0}}));
    EXPECT_EQ(kind(R"(["thermal", 20, -5])"), (MemberLoadKindV1{MemberLoadKindV1::Thermal{20.0, -5.0}}));
    EXPECT_EQ(kind(R"(["linearly_varying", 0, 1, 2, 3, 4, 5])"),
              (MemberLoadKindV1{MemberLoadKindV1::LinearlyVarying{0, 1, 2, 3, 4, 5}}));
    // The scrambled keys land by name: start 1, end 2, qx 3, qy 4.
    EXPECT_EQ(kind(R"({"end": 2, "qy": 4, "type": "partial_uniform", "start": 1, "qx": 3})"),
              (MemberLoadKindV1{MemberLoadKindV1::PartialUniform{1, 2, 3, 4}}));
}

// Each case pairs an input with its exact message, compared after read_message drops the " at line
// ... column ..." suffix. A short array reports the struct variant's field count, while a long one
// reports the held rest ("expected 2 elements in sequence"). An empty array has no tag, so it
// reports a missing `type`. A value beyond the double range is reported as "number out of range".
TEST(MemberLoadKindReader, Faults) {
    const MessageCase cases[] = {
        {R"(["concentrated_force", 2.5, 0])",
         "invalid length 2, expected struct variant MemberLoadKindV1::ConcentratedForce with 3 elements"},
        {R"(["uniform", 1, 2, 3])", "invalid length 3, expected 2 elements in sequence"},
        {R"({"type": "uniform", "qx": 0, "qy": 0, "start": 1})", "unknown field `start`, expected `qx` or `qy`"},
        {R"({"type": "partial_uniform", "start": 0, "qx": 0, "qy": 0})", "missing field `end`"},
        {R"({"type": "partial_uniform", "qx": 0, "qy": 0})", "missing field `start`"},
        {R"({"type": "Uniform"})",
         "unknown variant `Uniform`, expected one of `uniform`, `partial_uniform`, `linearly_varying`, "
         "`concentrated_force`, `concentrated_moment`, `thermal`"},
        {R"({"qx": 0, "extra": 1})", "missing field `type`"},
        {R"({"type": "thermal", "type": "thermal"})", "duplicate field `type`"},
        {R"({"type": 0})", "invalid type: integer `0`, expected variant identifier"},
        {"[]", "missing field `type`"},
        {"null", "invalid type: null, expected internally tagged enum MemberLoadKindV1"},
        {"\"uniform\"", "invalid type: string \"uniform\", expected internally tagged enum MemberLoadKindV1"},
        {R"({"type": "uniform", "qx": true, "qy": 0})", "invalid type: boolean `true`, expected f64"},
        {R"({"type": "uniform", "qx": [], "qy": 0})", "invalid type: sequence, expected f64"},
        {R"({"type": "uniform", "qx": 1e999})", "number out of range"},
    };
    // SCOPED_TRACE attaches the input text to any failed expectation, so the report shows which
    // case failed.
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_message(deserialize_member_load_kind_v1, c.text), c.expected);
    }
}

// A member load record whose keys are in reverse order still reads by name. Its load is given in
// the tagged array form.
TEST(MemberLoadReader, Record) {
    const MemberLoadV1 l = read_value(
        read_member_load_v1,
        R"({"load": ["uniform", 1, 2], "coordinate_system": "global_projected", "member_id": 3, "load_case_id": 2, "id": 1})");
    EXPECT_EQ(l.coordinate_system, LoadCoordSystemV1::global_projected);
    EXPECT_EQ(l.member_id, 3u);
    // The array form takes five elements: id, load_case_id, member_id, coordinate_system, load.
    // Here the coordinate system is the object {"local": null}, which reads the same as the plain
    // unit variant.
    EXPECT_EQ(read_value(read_member_load_v1, R"([1, 2, 3, {"local": null}, ["thermal", 1, 2]])").coordinate_system,
              LoadCoordSystemV1::local);
    // A four-element array is short of the five fields. A sixth element is reported as trailing
    // characters, not as a length fault.
    const MessageCase cases[] = {
        {R"({"id": 1, "load_case_id": 1, "member_id": 1, "load": ["thermal", 1, 2]})", "missing field `coordinate_system`"},
        {R"({"coordinate_system": "Global"})",
         "unknown variant `Global`, expected one of `local`, `global`, `global_projected`"},
        {R"([1, 2, 3, "local"])", "invalid length 4, expected struct MemberLoadV1 with 5 elements"},
        {R"([1, 2, 3, "local", ["thermal", 1, 2], 6])", "trailing characters"},
        {R"({"id": 1, "kind": 2})",
         "unknown field `kind`, expected one of `id`, `load_case_id`, `member_id`, `coordinate_system`, `load`"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_message(read_member_load_v1, c.text), c.expected);
    }
}

// Only id, name and active are required. Description defaults to empty, category and gravity to
// absent, and include_self_weight to false. Support displacements default to an empty list and
// sway_imperfection to 0.
TEST(LoadCaseReader, DefaultsNullAndArrayForm) {
    const LoadCaseV1 minimal = read_value(read_load_case_v1, R"({"id": 1, "name": "G", "active": false})");
    EXPECT_EQ(minimal.description, "");
    EXPECT_FALSE(minimal.category);
    EXPECT_FALSE(minimal.active);
    EXPECT_FALSE(minimal.include_self_weight);
    EXPECT_FALSE(minimal.gravity);
    EXPECT_TRUE(minimal.support_displacements.empty());
    EXPECT_EQ(minimal.sway_imperfection, 0.0);

    // The category is an externally tagged object whose unit variant carries null. The support
    // displacement list mixes the object form and the array form (node_id, ux, uy, rz).
    const LoadCaseV1 full = read_value(
        read_load_case_v1, R"({"id": 2, "name": "W", "description": "d", "category": {"wind": null}, "active": true,
                               "include_self_weight": true, "gravity": [0, -9.81],
                               "support_displacements": [{"node_id": 4, "ux": 0, "uy": -0.01, "rz": 0}, [4, 1, 2, 3]],
                               "sway_imperfection": 0.005})");
    EXPECT_EQ(full.category, LoadCategoryV1::wind);
    EXPECT_EQ(full.gravity, (std::array<double, 2>{0.0, -9.81}));
    ASSERT_EQ(full.support_displacements.size(), 2u);  // the repeated node is refused when loading, not here
    EXPECT_EQ(full.support_displacements[1], (SupportDisplacementV1{4, 1, 2, 3}));
    // An explicit null for gravity or category reads as absent. Description does not accept null;
    // see the cases below.
    EXPECT_FALSE(read_value(read_load_case_v1, R"({"id": 1, "name": "G", "active": true, "gravity": null, "category": null})").gravity);
    // The array form needs at least the first five of the nine fields (id, name, description,
    // category, active); the trailing four may be left off.
    const LoadCaseV1 array = read_value(read_load_case_v1, R"([3, "A", "", null, true])");
    EXPECT_EQ(array.id, 3u);
    EXPECT_TRUE(array.active);

    // A unit category variant must carry null, so {"dead": 1} is refused. Gravity must have
    // exactly two elements, and a third element is reported as trailing characters. A short load
    // case array reports the full count of 9.
    const MessageCase cases[] = {
        {R"({"id": 1, "name": "G"})", "missing field `active`"},
        {R"({"id": 1, "name": "G", "description": null})", "invalid type: null, expected a string"},
        {R"({"category": "Dead"})", "unknown variant `Dead`, expected one of `dead`, `live`, `snow`, `wind`, `custom`"},
        {R"({"category": {"dead": 1}})", "invalid type: integer `1`, expected unit"},
        {R"({"category": 1})", "expected value"},
        {R"({"gravity": [1]})", "invalid length 1, expected an array of length 2"},
        {R"({"gravity": [1, 2, 3]})", "trailing characters"},
        {R"({"include_self_weight": null})", "invalid type: null, expected a boolean"},
        {R"({"support_displacements": null})", "invalid type: null, expected a sequence"},
        {R"({"support_displacements": [[4, 1, 2]]})", "invalid length 3, expected struct SupportDisplacementV1 with 4 elements"},
        {R"([3, "A", "", null])", "invalid length 4, expected struct LoadCaseV1 with 9 elements"},
        {R"([3, "A", null])", "invalid type: null, expected a string"},
    };
    // Every case runs against read_load_case_v1 with the input traced on failure.
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_message(read_load_case_v1, c.text), c.expected);
    }
}

// A nodal load's array form is id, load_case_id, node_id, fx, fy, mz, and every one of the six is
// required in either form.
TEST(NodalLoadAndCombinationReaders, Records) {
    EXPECT_EQ(read_value(read_nodal_load_v1, R"([1, 2, 3, 4, 5, 6])"), (NodalLoadV1{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(read_message(read_nodal_load_v1, R"({"id": 1, "load_case_id": 2, "node_id": 3, "fx": 0, "fy": 0})"),
              "missing field `mz`");
    EXPECT_EQ(read_message(read_nodal_load_v1, R"([1, 2, 3, 4, 5])"), "invalid length 5, expected struct NodalLoadV1 with 6 elements");

    // One factors list may mix the object form with the two-element array form [load_case_id,
    // factor]. A repeated load case id (1 twice) is accepted by the reader.
    const LoadCombinationV1 c = read_value(
        read_load_combination_v1,
        R"({"id": 1, "name": "ULS", "factors": [{"load_case_id": 1, "factor": 1.35}, [1, 1.5]], "sway_imperfection": 0.002})");
    ASSERT_EQ(c.factors.size(), 2u);
    EXPECT_EQ(c.factors[0], (CombinationFactorV1{1, 1.35}));
    EXPECT_EQ(c.factors[1], (CombinationFactorV1{1, 1.5}));
    // An empty factors list is accepted, but the key itself is required, as the first case below
    // shows.
    EXPECT_TRUE(read_value(read_load_combination_v1, R"({"id": 1, "name": "E", "factors": []})").factors.empty());
    // A bare number in the factors list is refused as not being a struct. A short combination
    // array reports the full count of 5 fields.
    const MessageCase cases[] = {
        {R"({"id": 1, "name": "E"})", "missing field `factors`"},
        {R"({"factors": [{"load_case_id": 1, "weight": 1}]})", "unknown field `weight`, expected `load_case_id` or `factor`"},
        {R"({"factors": [[1]]})", "invalid length 1, expected struct CombinationFactorV1 with 2 elements"},
        {R"({"factors": [5]})", "invalid type: integer `5`, expected struct CombinationFactorV1"},
        {R"({"description": null})", "invalid type: null, expected a string"},
        {R"([1, "E", ""])", "invalid length 3, expected struct LoadCombinationV1 with 5 elements"},
    };
    // The loop variable is named k because c already holds the combination read above.
    for (const MessageCase& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(read_message(read_load_combination_v1, k.text), k.expected);
    }
}

}  // namespace
}  // namespace kx::io
