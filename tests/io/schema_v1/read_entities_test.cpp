// Materials, member profiles, nodes, members with their end releases, and supports.
#include <gtest/gtest.h>

#include <cmath>

#include "read_test_support.hpp"

namespace kx::io {
namespace {

using testing::MessageCase;
using testing::read_failure;
using testing::read_message;
using testing::read_value;

TEST(MaterialReader, IdsAreUnsigned64BitIntegers) {
    // Ids are unsigned 64-bit integers. Negatives and numbers written with a fraction or exponent
    // are refused, and 1e2 is reported as the float 100.0. 18446744073709551616, one past the
    // largest u64, is parsed as a float and refused as one. A missing name is reported at the
    // closing brace.
    const MessageCase cases[] = {
        {R"({"id":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 8"},
        {R"({"id":1.0})", "invalid type: floating point `1.0`, expected u64 at line 1 column 9"},
        {R"({"id":1e2})", "invalid type: floating point `100.0`, expected u64 at line 1 column 9"},
        {R"({"id":18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 26"},
        {R"({"id":"1"})", "invalid type: string \"1\", expected u64 at line 1 column 9"},
        {R"({"id":null})", "invalid type: null, expected u64 at line 1 column 10"},
        {R"({"id":1})", "missing field `name` at line 1 column 8"},
        {R"({"id":1,"id":2})", "duplicate field `id` at line 1 column 12"},
        {"{\"id\":1,\n \"Name\":\"S\"}", "unknown field `Name`, expected one of `id`, `name`, `young_modulus`, "
                                       "`poisson_ratio`, `density`, `thermal_expansion`, `description` at line 2 column 7"},
        {R"(5)", "invalid type: integer `5`, expected struct MaterialV1 at line 1 column 1"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_failure(read_material_v1, c.text), c.expected);
    }
    // 18446744073709551615, the largest u64, reads exactly, and an empty name and zero values
    // satisfy the required fields.
    const MaterialV1 largest = read_value(read_material_v1,
                                          R"({"id":18446744073709551615,"name":"","young_modulus":1,"poisson_ratio":0,"density":0})");
    EXPECT_EQ(largest.id, 18446744073709551615ull);
}

TEST(MaterialReader, NumbersDefaultsAndNull) {
    // Object keys may come in any order. A missing thermal_expansion reads as 0.0, and a null
    // description leaves it absent.
    const MaterialV1 m = read_value(
        read_material_v1, R"({"density": 7850, "name": "S235", "id": 1, "poisson_ratio": 0.3, "young_modulus": 210000000000,
                              "description": null})");
    EXPECT_EQ(m.young_modulus, 2.1e11);
    EXPECT_EQ(m.density, 7850.0);
    EXPECT_EQ(m.thermal_expansion, 0.0);
    EXPECT_FALSE(m.description);
    // In array form the seven fields follow the order of the unknown-field list. -0.0 keeps its
    // sign, and an empty description string counts as present.
    const MaterialV1 negative_zero =
        read_value(read_material_v1, R"([1, "S", 2e11, 0.3, 7850, -0.0, ""])");
    EXPECT_TRUE(std::signbit(negative_zero.thermal_expansion));
    EXPECT_EQ(negative_zero.description, std::optional<std::string>(""));

    // thermal_expansion may be left out but not given as null. Four elements stop before the
    // required density, and an eighth element is trailing text.
    const MessageCase cases[] = {
        {R"({"id":1,"name":"S","young_modulus":1,"poisson_ratio":0,"density":0,"thermal_expansion":null})",
         "invalid type: null, expected f64"},
        {R"({"id":1,"name":"S","young_modulus":1e400})", "number out of range"},
        {R"({"id":1,"name":"S","young_modulus":"2e11"})", "invalid type: string \"2e11\", expected f64"},
        {R"([1, "S", 2e11, 0.3])", "invalid length 4, expected struct MaterialV1 with 7 elements"},
        {R"([1, "S", 2e11, 0.3, 7850, 0, null, 8])", "trailing characters"},
        {R"({"id":1,"name":"S","young_modulus":1,"poisson_ratio":0})", "missing field `density`"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_message(read_material_v1, c.text), c.expected);
    }
}

TEST(MemberReader, EnumerationsAsStringsOrOneKeyObjects) {
    constexpr std::string_view head = R"({"id":1,"type":"frame2d","start_node":1,"end_node":2,"material_id":1,"section_id":1,"theory":)";
    auto member = [&](std::string_view theory) { return std::string(head) + std::string(theory) + "}"; };
    // Enumerations read either as a bare string or as an object with one key naming the variant
    // and a null value; a null theory leaves the field absent.
    EXPECT_EQ(read_value(read_member_v1, member(R"("timoshenko")")).theory, BeamTheoryV1::timoshenko);
    EXPECT_EQ(read_value(read_member_v1, member(R"({"timoshenko":null})")).theory, BeamTheoryV1::timoshenko);
    EXPECT_EQ(read_value(read_member_v1, member(R"( { "euler_bernoulli" : null } )")).theory,
              BeamTheoryV1::euler_bernoulli);
    EXPECT_FALSE(read_value(read_member_v1, member("null")).theory);

    // Columns count from 1, so the value starts at at + 1. For {"timoshenko":true} the quoted key
    // ends at at + 13, the colon is at + 14 and true ends at at + 18, where the error is reported.
    const std::size_t at = head.size();  // the column where the theory's value starts
    // Numbers and arrays fail as "expected value" at their first character and an empty object at
    // its closing brace. A non-string key is refused, and so is a second key after the variant.
    const MessageCase cases[] = {
        {R"("Timoshenko")", "unknown variant `Timoshenko`, expected `euler_bernoulli` or `timoshenko` at line 1 column " +
                                std::to_string(at + 12)},
        {R"({"timoshenko":true})", "invalid type: boolean `true`, expected unit at line 1 column " + std::to_string(at + 18)},
        {R"({"timoshenko":1})", "invalid type: integer `1`, expected unit at line 1 column " + std::to_string(at + 15)},
        {R"({"Timoshenko":null})", "unknown variant `Timoshenko`, expected `euler_bernoulli` or `timoshenko` at line 1 "
                                   "column " + std::to_string(at + 13)},
        {"1", "expected value at line 1 column " + std::to_string(at + 1)},
        {"[]", "expected value at line 1 column " + std::to_string(at + 1)},
        {"{}", "expected value at line 1 column " + std::to_string(at + 2)},
        {"{1:null}", "key must be a string at line 1 column " + std::to_string(at + 2)},
        {R"({"timoshenko":null,"x":null})", "expected value at line 1 column " + std::to_string(at + 18)},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_failure(read_member_v1, member(c.text)), c.expected);
    }
    // Element kinds are case-sensitive too, and the read stops at the bad type before the missing
    // fields are noticed.
    EXPECT_EQ(read_message(read_member_v1, R"({"id":1,"type":"Frame2d"})"),
              "unknown variant `Frame2d`, expected `frame2d` or `truss2d`");
}

TEST(MemberReader, ReleasesAndOptionalKeys) {
    // Releases may name only one end, leaving the other an empty list. Null is accepted for
    // profile_id but not for bow_imperfection or a release list.
    const MemberV1 m = read_value(
        read_member_v1, R"({"section_id":2,"material_id":3,"end_node":4,"start_node":5,"type":"truss2d","id":6,
                           "releases":{"start":["moment","moment","axial"]},"bow_imperfection":0.001,
                           "profile_id":null,"label":""})");
    EXPECT_EQ(m.type, ElementKindV1::truss2d);
    ASSERT_TRUE(m.releases);
    EXPECT_EQ(m.releases->start, (std::vector<ReleaseV1>{ReleaseV1::moment, ReleaseV1::moment, ReleaseV1::axial}));
    EXPECT_TRUE(m.releases->end.empty());
    EXPECT_EQ(m.bow_imperfection, 0.001);
    EXPECT_FALSE(m.profile_id);
    EXPECT_EQ(m.label, std::optional<std::string>(""));
    // An eight-element array with null in its last two places reads with no releases, while five
    // elements below are too few for the eleven-field form.
    EXPECT_FALSE(read_value(read_member_v1, R"([1,"frame2d",1,2,1,1,null,null])").releases);
    // An empty release array leaves both ends empty, and [["shear"]] fills only start, the first
    // field.
    EXPECT_EQ(read_value(read_end_releases_v1, "[]"), EndReleasesV1{});
    EXPECT_EQ(read_value(read_end_releases_v1, R"([["shear"]])").start, std::vector<ReleaseV1>{ReleaseV1::shear});

    const MessageCase cases[] = {
        {R"([1,"frame2d",1,2,1])", "invalid length 5, expected struct MemberV1 with 11 elements"},
        {R"({"id":1,"bow_imperfection":null})", "invalid type: null, expected f64"},
        {R"({"id":1,"releases":{"start":null}})", "invalid type: null, expected a sequence"},
        {R"({"id":1,"releases":{"start":["Axial"]}})", "unknown variant `Axial`, expected one of `axial`, `shear`, `moment`"},
        {R"({"id":1,"releases":{"middle":[]}})", "unknown field `middle`, expected `start` or `end`"},
        {R"({"id":1,"releases":"start"})", "invalid type: string \"start\", expected struct EndReleasesV1"},
        {R"({"id":1,"profile_id":-3})", "invalid value: integer `-3`, expected u64"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_message(read_member_v1, c.text), c.expected);
    }
}

TEST(NodeAndProfileReaders, MetadataAndOptionalIds) {
    // A repeated metadata key keeps its last value, "3" for b. The map orders its keys, so a comes
    // before b whatever their order in the text.
    const NodeV1 n = read_value(read_node_v1, R"({"id":1,"x":0,"y":-2.5,"metadata":{"b":"2","a":"1","b":"3"},"joint_through":7})");
    EXPECT_EQ(n.metadata, (std::map<std::string, std::string>{{"a", "1"}, {"b", "3"}}));
    EXPECT_EQ(n.joint_through, std::optional<std::uint64_t>(7));
    EXPECT_EQ(n.y, -2.5);
    EXPECT_TRUE(read_value(read_node_v1, R"({"id":1,"x":0,"y":0,"metadata":{}})").metadata.empty());
    // Metadata must be an object of strings; null and arrays are refused rather than read as
    // empty.
    const MessageCase cases[] = {
        {R"({"id":1,"x":0,"y":0,"metadata":{"a":3}})", "invalid type: integer `3`, expected a string"},
        {R"({"id":1,"x":0,"y":0,"metadata":null})", "invalid type: null, expected a map"},
        {R"({"id":1,"x":0,"y":0,"metadata":["a"]})", "invalid type: sequence, expected a map"},
        {R"({"id":1,"x":0})", "missing field `y`"},
        {R"([1,0])", "invalid length 2, expected struct NodeV1 with 6 elements"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_message(read_node_v1, c.text), c.expected);
    }
    // Four of the five fields read, leaving default_theory absent. Three fail, so a fourth element
    // is needed after section_id in third place.
    const MemberProfileV1 p = read_value(read_member_profile_v1, R"([1,"P",2,3])");
    EXPECT_EQ(p.section_id, 2u);
    EXPECT_FALSE(p.default_theory);
    EXPECT_EQ(read_message(read_member_profile_v1, R"([1,"P",2])"),
              "invalid length 3, expected struct MemberProfileV1 with 5 elements");
}

TEST(SupportReader, SpringsAreExactlyThreeNumbers) {
    // Springs are exactly three numbers, and the negative zero in the middle keeps its sign.
    const SupportV1 s = read_value(read_support_v1, R"({"node_id":3,"ux":true,"uy":false,"rz":true,"springs":[0,-0.0,1e3],"angle":0.5})");
    EXPECT_TRUE(s.ux);
    EXPECT_FALSE(s.uy);
    ASSERT_TRUE(s.springs);
    EXPECT_TRUE(std::signbit((*s.springs)[1]));
    EXPECT_EQ((*s.springs)[2], 1000.0);
    // Null in fifth place leaves springs absent, while three elements below are too few.
    EXPECT_FALSE(read_value(read_support_v1, R"([3,true,true,true,null])").springs);
    // Two springs give a length error at the closing bracket, and four report the fourth value as
    // trailing text. The flags refuse integers, the object form reports the first missing flag,
    // and angle may not be null.
    const MessageCase cases[] = {
        {R"({"node_id":3,"springs":[1,2]})", "invalid length 2, expected an array of length 3 at line 1 column 28"},
        {R"({"node_id":3,"springs":[1,2,3,4]})", "trailing characters at line 1 column 31"},
        {R"({"node_id":3,"springs":{}})", "invalid type: map, expected an array of length 3 at line 1 column 23"},
        {R"({"node_id":3,"ux":1})", "invalid type: integer `1`, expected a boolean at line 1 column 19"},
        {R"({"node_id":3,"ux":true,"uy":true})", "missing field `rz` at line 1 column 33"},
        {R"({"node_id":3,"angle":null})", "invalid type: null, expected f64 at line 1 column 25"},
        {R"([3,true,true])", "invalid length 3, expected struct SupportV1 with 6 elements at line 1 column 13"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_failure(read_support_v1, c.text), c.expected);
    }
}

}  // namespace
}  // namespace kx::io
