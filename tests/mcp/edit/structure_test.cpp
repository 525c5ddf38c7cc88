// Node, member, release, catalogue section and material, and member profile edit operations.
#include "cli/mcp/edit/structure.hpp"

#include <gtest/gtest.h>

#include "core/model/store.hpp"
#include "core/sections/properties.hpp"
#include "edit_fixture.hpp"

namespace kx::mcp {
namespace {

using nlohmann::json;
using testing::failure_of;
using testing::model_with_nodes;

// A model with nodes 1 to 3, material 1, section 1, profile 1 (Timoshenko) and member 1 from node 1 to
// node 2 that carries member load 4 and member load 2.
core::Model frame_model() {
    core::Model model = model_with_nodes(3);
    // Profile 1 is added before member 1 so that add_members cases can name profile_id 1 and see
    // its section, material and Timoshenko default carried over.
    EXPECT_TRUE(core::add_member_profile(model, {1, "Stiff", 1, 1, core::BeamTheory::timoshenko}));
    EXPECT_TRUE(core::add_member(model, core::testing::frame(1, 1, 2)));
    // The loads go in as 4 then 2. The removal reply listing [2, 4] therefore shows sorting by ID,
    // not insertion order, and the refusal names load 2, the lower ID.
    for (core::EntityId load_id : {4u, 2u}) {
        core::MemberLoad load;
        load.id = load_id;
        load.load_case_id = 1;
        load.member_id = 1;
        EXPECT_TRUE(core::add_member_load(model, load));
    }
    return model;
}

// Several cases carry two faults to fix which check wins. A second member with start 9 and type
// "beam" reports the missing node. An unknown catalog name with id 0 reports the name. Missing
// section 8 and material 9 reports the section. Item messages are prefixed "nodes[i]: " or
// "members[i]: ", and the nested releases object adds "releases: ".
TEST(StructureOperations, RefusedOperationsGiveTheirMessages) {
    // profile_id together with material_id is refused as "not both", while material_id alone and
    // neither share the other message. remove_nodes [3, 3] removes node 3 and then fails on the
    // repeat. Node 1 is refused because member 1 uses it. Member 1 is refused without with_loads
    // because loads reference it, and with_loads does not excuse a missing member 8. A null name
    // counts as absent.
    const testing::RefusedOperation cases[] = {
        {"add_nodes without nodes", apply_add_nodes, R"({"op": "add_nodes"})", "`nodes` (an array of {x, y}) is required"},
        {"add_nodes missing y", apply_add_nodes, R"({"op": "add_nodes", "nodes": [{"x": 1}]})",
         "nodes[0]: `y` (a number) is required"},
        {"add_nodes element not object", apply_add_nodes, R"({"op": "add_nodes", "nodes": [{"x": 1, "y": 2}, 3]})",
         "nodes[1]: `arguments` must be a JSON object"},
        {"add_nodes unknown field", apply_add_nodes, R"({"op": "add_nodes", "nodes": [{"x": 1, "y": 2, "z": 0}]})",
         "nodes[0]: unknown argument `z`; expected one of: id, x, y, label"},
        {"add_nodes taken ID", apply_add_nodes, R"({"op": "add_nodes", "nodes": [{"id": 3, "x": 1, "y": 2}]})",
         "nodes[0]: node 3 already exists"},
        {"add_nodes extra field", apply_add_nodes, R"({"op": "add_nodes", "nodes": [], "foo": 1})",
         "unknown argument `foo`; expected one of: op, nodes"},
        {"add_members without members", apply_add_members, R"({"op": "add_members"})",
         "`members` (an array of {start, end, ...}) is required"},
        {"profile with material", apply_add_members,
         R"({"op": "add_members", "members": [{"start": 1, "end": 2, "profile_id": 1, "material_id": 1}]})",
         "members[0]: give `profile_id` or `material_id` + `section_id`, not both"},
        {"only material", apply_add_members,
         R"({"op": "add_members", "members": [{"start": 1, "end": 2, "material_id": 1}]})",
         "members[0]: give `profile_id`, or both `material_id` and `section_id`"},
        {"neither profile nor material", apply_add_members,
         R"({"op": "add_members", "members": [{"start": 1, "end": 2}]})",
         "members[0]: give `profile_id`, or both `material_id` and `section_id`"},
        {"missing start node before bad type", apply_add_members,
         R"({"op": "add_members", "members": [{"start": 1, "end": 2, "material_id": 1, "section_id": 1},
                                               {"start": 9, "end": 2, "type": "beam"}]})",
         "members[1]: node 9 does not exist"},
        {"missing end", apply_add_members, R"({"op": "add_members", "members": [{"start": 1}]})",
         "members[0]: `end` (an ID) is required"},
        {"Truss2d", apply_add_members,
         R"({"op": "add_members", "members": [{"start": 1, "end": 2, "type": "Truss2d"}]})",
         "members[0]: `type` `Truss2d` must be frame2d or truss2d"},
        {"missing profile", apply_add_members,
         R"({"op": "add_members", "members": [{"start": 1, "end": 2, "profile_id": 7}]})",
         "members[0]: member profile 7 does not exist"},
        {"missing section", apply_add_members,
         R"({"op": "add_members", "members": [{"start": 1, "end": 2, "material_id": 1, "section_id": 5}]})",
         "members[0]: section 5 does not exist"},
        {"bad theory", apply_add_members,
         R"({"op": "add_members", "members": [{"start": 1, "end": 2, "profile_id": 1, "theory": "Timoshenko"}]})",
         "members[0]: `theory` `Timoshenko` must be euler_bernoulli or timoshenko"},
        {"release bending", apply_add_members,
         R"({"op": "add_members", "members": [{"start": 1, "end": 2, "profile_id": 1,
                                               "releases": {"start": ["bending"]}}]})",
         "members[0]: `start` lists axial, shear or moment, not \"bending\""},
        {"release number", apply_add_members,
         R"({"op": "add_members", "members": [{"start": 1, "end": 2, "profile_id": 1, "releases": {"end": [1.5]}}]})",
         "members[0]: `end` lists axial, shear or moment, not 1.5"},
        {"releases middle", apply_add_members,
         R"({"op": "add_members", "members": [{"start": 1, "end": 2, "profile_id": 1, "releases": {"middle": []}}]})",
         "members[0]: releases: unknown argument `middle`; expected one of: start, end"},
        {"releases not an object", apply_add_members,
         R"({"op": "add_members", "members": [{"start": 1, "end": 2, "profile_id": 1, "releases": ["moment"]}]})",
         "members[0]: releases: `arguments` must be a JSON object"},
        {"taken member ID", apply_add_members,
         R"({"op": "add_members", "members": [{"id": 1, "start": 1, "end": 2, "profile_id": 1}]})",
         "members[0]: member 1 already exists"},
        {"remove_nodes twice", apply_remove_nodes, R"({"op": "remove_nodes", "nodes": [3, 3]})", "node 3 does not exist"},
        {"remove_nodes in use", apply_remove_nodes, R"({"op": "remove_nodes", "nodes": [1]})",
         "node 1 cannot be removed: it is used by member 1"},
        {"remove_nodes empty", apply_remove_nodes, R"({"op": "remove_nodes", "nodes": []})",
         "`nodes` must be a non-empty array of IDs"},
        {"remove_members loaded", apply_remove_members, R"({"op": "remove_members", "members": [1]})",
         "member 1 cannot be removed: it is used by member load 2"},
        {"remove_members empty", apply_remove_members, R"({"op": "remove_members", "members": []})",
         "`members` must be a non-empty array of IDs"},
        {"remove_members missing", apply_remove_members,
         R"({"op": "remove_members", "members": [8], "with_loads": true})", "member 8 does not exist"},
        {"releases of a missing member", apply_set_member_releases,
         R"({"op": "set_member_releases", "members": [1, 6], "start": ["moment"]})", "member 6 does not exist"},
        {"release list not an array", apply_set_member_releases,
         R"({"op": "set_member_releases", "members": [1], "end": "moment"})", "`end` must be an array"},
    };
    // frame_model is passed as the builder, and the flag is false here, unlike the load tests.
    testing::expect_refused(cases, frame_model, false);
}

TEST(AddNodes, IdsFollowTheLargestAtTheMoment) {
    struct Case {
        const char* name;
        const char* nodes;
        // ids lists the IDs the reply must report, in request order.
        std::vector<core::EntityId> ids;
    };
    // With nodes 1 to 7 present, each new node without an id takes one above the largest ID at
    // that moment. Three such nodes get 8, 9, 10; with an explicit 20 in the middle, the third
    // gets 21, not 9. An empty list adds nothing and replies with an empty ids array.
    const Case cases[] = {
        {"three without id", R"([{"x": 0, "y": 0}, {"x": 1, "y": 0}, {"x": 2, "y": 0}])", {8, 9, 10}},
        {"second with id 20", R"([{"x": 0, "y": 0}, {"id": 20, "x": 1, "y": 0}, {"x": 2, "y": 0}])", {8, 20, 21}},
        {"none", "[]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seven nodes make 7 the largest ID, so the first generated one is 8.
        core::Model model = model_with_nodes(7);
        const auto result = apply_add_nodes(model, json{{"op", "add_nodes"}, {"nodes", json::parse(c.nodes)}});
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, (json{{"op", "add_nodes"}, {"ids", c.ids}}));
        // The node count grows by exactly the number of IDs reported.
        EXPECT_EQ(model.nodes.size(), 7 + c.ids.size());
    }
}

TEST(AddNodes, LabelsAreTrimmedAndBlankOnesAbsent) {
    // In an empty model the first generated node ID is 1.
    core::Model model;
    // A whitespace-only label, " Apex\t" and a null label are sent. The tab is trimmed like
    // spaces, and blank or null labels are stored as no label.
    const auto result = apply_add_nodes(model, json::parse(R"({"op": "add_nodes", "nodes": [
        {"x": 1.5, "y": -2, "label": "   "}, {"x": 0, "y": 0, "label": " Apex\t"}, {"x": 0, "y": 1, "label": null}]})"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(model.nodes.at(1).label, std::nullopt);
    EXPECT_EQ(model.nodes.at(1).x, 1.5);
    EXPECT_EQ(model.nodes.at(1).y, -2.0);
    EXPECT_EQ(model.nodes.at(2).label, "Apex");
    EXPECT_EQ(model.nodes.at(3).label, std::nullopt);
    // Adding a node leaves its metadata empty.
    EXPECT_TRUE(model.nodes.at(1).metadata.empty());
}

TEST(AddMembers, ProfileOrMaterialAndSectionGiveTheMember) {
    core::Model model = frame_model();
    // The four members cover: profile only; profile with a theory and label of its own; explicit
    // id with material, section, truss type and releases; and material with section, explicit
    // theory and null releases.
    const auto result = apply_add_members(model, json::parse(R"({"op": "add_members", "members": [
        {"start": 2, "end": 3, "profile_id": 1},
        {"start": 2, "end": 3, "profile_id": 1, "theory": "euler_bernoulli", "label": " Rafter "},
        {"id": 10, "start": 3, "end": 3, "material_id": 1, "section_id": 1, "type": "truss2d",
         "releases": {"start": ["moment"], "end": ["moment", "moment", "axial"]}},
        {"start": 1, "end": 3, "material_id": 1, "section_id": 1, "theory": "timoshenko", "releases": null}]})"));
    ASSERT_TRUE(result) << result.error();
    // IDs 2 and 3 follow member 1, 10 is given, and 11 follows the then-largest 10.
    EXPECT_EQ((*result)["ids"], json({2, 3, 10, 11}));

    // A member given only profile_id takes section, material and theory (Timoshenko) from profile
    // 1 and defaults to frame2d.
    const core::Member& inherited = model.members.at(2);
    EXPECT_EQ(inherited.profile_id, 1u);
    EXPECT_EQ(inherited.material_id, 1u);
    EXPECT_EQ(inherited.section_id, 1u);
    EXPECT_EQ(inherited.theory, core::BeamTheory::timoshenko);
    EXPECT_EQ(inherited.type, core::ElementKind::frame2d);
    // An explicit theory on the member overrides the profile's default, and the label " Rafter "
    // is trimmed.
    EXPECT_EQ(model.members.at(3).theory, core::BeamTheory::euler_bernoulli);
    EXPECT_EQ(model.members.at(3).label, "Rafter");

    // Equal end nodes are left to validation.
    const core::Member& bar = model.members.at(10);
    EXPECT_EQ(bar.type, core::ElementKind::truss2d);
    // A member built from material and section carries no profile.
    EXPECT_EQ(bar.profile_id, std::nullopt);
    // start ["moment"] and end ["moment", "moment", "axial"] map onto start axial, shear, moment
    // then end axial, shear, moment as {false, false, true, true, false, true}. The repeated
    // moment is simply set twice.
    EXPECT_EQ(bar.releases, (core::EndReleases{false, false, true, true, false, true}));
    // bow_imperfection defaults to 0.
    EXPECT_EQ(bar.bow_imperfection, 0.0);
    EXPECT_EQ(model.members.at(11).theory, core::BeamTheory::timoshenko);
    // releases: null gives no releases.
    EXPECT_EQ(model.members.at(11).releases, core::EndReleases{});
}

TEST(RemoveMembers, WithLoadsRemovesThemAscendingAndKeepsTheNodes) {
    core::Model model = frame_model();
    // with_loads removes the member loads that reference member 1 together with the member.
    const auto result =
        apply_remove_members(model, json::parse(R"({"op": "remove_members", "members": [1], "with_loads": true})"));
    ASSERT_TRUE(result) << result.error();
    // The reply lists removed loads ascending, [2, 4], though they were added 4 then 2.
    EXPECT_EQ(*result, json::parse(R"({"op": "remove_members", "members": [1], "removed_member_loads": [2, 4]})"));
    EXPECT_TRUE(model.members.empty());
    EXPECT_TRUE(model.member_loads.empty());
    // Nodes 1 to 3 remain; removing members does not remove their nodes.
    EXPECT_EQ(model.nodes.size(), 3u);

    core::Model unloaded = model_with_nodes(2);
    EXPECT_TRUE(core::add_member(unloaded, core::testing::frame(5, 1, 2)));
    const auto plain = apply_remove_members(unloaded, json::parse(R"({"op": "remove_members", "members": [5]})"));
    ASSERT_TRUE(plain) << plain.error();
    // Without with_loads, and with no loads to remove, removed_member_loads is still present as an
    // empty array.
    EXPECT_EQ((*plain)["removed_member_loads"], json::array());
}

TEST(RemoveNodes, ListsTheIdsAsSent) {
    core::Model model = model_with_nodes(4);
    const auto result = apply_remove_nodes(model, json::parse(R"({"op": "remove_nodes", "nodes": [4, 2]})"));
    ASSERT_TRUE(result) << result.error();
    // The reply echoes the IDs in the order sent, [4, 2], not sorted. Removing nodes 4 and 2
    // leaves 1 and 3.
    EXPECT_EQ(*result, json::parse(R"({"op": "remove_nodes", "nodes": [4, 2]})"));
    EXPECT_EQ(model.nodes.size(), 2u);
}

TEST(SetMemberReleases, AnOmittedEndIsCleared) {
    core::Model model = frame_model();
    core::Member member = model.members.at(1);
    // All six releases start set and a label is added, so the test can show that only the releases
    // change.
    member.releases = {true, true, true, true, true, true};
    member.label = "Beam";
    ASSERT_TRUE(core::replace_member(model, member));
    const auto result =
        apply_set_member_releases(model, json::parse(R"({"op": "set_member_releases", "members": [1, 1], "start": ["moment"]})"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, json::parse(R"({"op": "set_member_releases", "members": [1, 1]})"));
    // Only start moment stays true. The omitted end is cleared, and start axial and shear go false
    // too, because only the listed kinds end up set.
    EXPECT_EQ(model.members.at(1).releases, (core::EndReleases{false, false, true, false, false, false}));
    // The label survives, so the operation touches the releases and nothing else.
    EXPECT_EQ(model.members.at(1).label, "Beam");
}

TEST(ReleaseList, AbsentNullAndEmptyReleaseNothing) {
    // An absent key, null and an empty array all yield no releases.
    for (const char* object : {R"({})", R"({"start": null})", R"({"start": []})"}) {
        SCOPED_TRACE(object);
        EXPECT_EQ(*parse_release_list(json::parse(object), "start"), EndReleaseSet{});
    }
    // Listing order does not matter: ["shear", "axial"] sets axial and shear and leaves moment
    // false.
    EXPECT_EQ(*parse_release_list(json::parse(R"({"end": ["shear", "axial"]})"), "end"), (EndReleaseSet{true, true, false}));
    // A non-string entry is quoted in the message as compact JSON.
    EXPECT_EQ(parse_release_list(json::parse(R"({"end": [{"a": 1}]})"), "end").error(),
              "`end` lists axial, shear or moment, not {\"a\":1}");
}

TEST(CatalogOperations, RefusedOperationsGiveTheirMessages) {
    // "IPE 301" and "S356" are not in the catalog, and the message points to list_catalog. Taken
    // IDs are refused for sections and materials as for other entities. set_member_profile accepts
    // no theory argument.
    const testing::RefusedOperation cases[] = {
        {"unknown profile before a bad id", apply_add_section_from_catalog,
         R"({"op": "add_section_from_catalog", "name": "IPE 301", "id": 0})",
         "no catalog profile is named `IPE 301`; see list_catalog"},
        {"section without name", apply_add_section_from_catalog, R"({"op": "add_section_from_catalog"})",
         "`name` (a catalog profile, e.g. IPE 300) is required"},
        {"taken section ID", apply_add_section_from_catalog,
         R"({"op": "add_section_from_catalog", "name": "HEB 200", "id": 1})", "section 1 already exists"},
        {"unknown grade", apply_add_material_from_catalog, R"({"op": "add_material_from_catalog", "name": "S356"})",
         "no catalog material is named `S356`; see list_catalog"},
        {"grade without name", apply_add_material_from_catalog, R"({"op": "add_material_from_catalog", "name": null})",
         "`name` (a catalog grade, e.g. S355) is required"},
        {"taken material ID", apply_add_material_from_catalog,
         R"({"op": "add_material_from_catalog", "name": "S355", "id": 1})", "material 1 already exists"},
        {"missing section before missing material", apply_add_member_profile,
         R"({"op": "add_member_profile", "section_id": 8, "material_id": 9})", "section 8 does not exist"},
        {"missing material", apply_add_member_profile,
         R"({"op": "add_member_profile", "section_id": 1, "material_id": 9})", "material 9 does not exist"},
        {"profile without material", apply_add_member_profile, R"({"op": "add_member_profile", "section_id": 1})",
         "`material_id` (an ID) is required"},
        {"profile with a bad theory", apply_add_member_profile,
         R"({"op": "add_member_profile", "section_id": 1, "material_id": 1, "theory": "shear"})",
         "`theory` `shear` must be euler_bernoulli or timoshenko"},
        {"set profile of a missing member", apply_set_member_profile,
         R"({"op": "set_member_profile", "members": [1, 99], "profile_id": 1})", "member 99 does not exist"},
        {"set a missing profile", apply_set_member_profile,
         R"({"op": "set_member_profile", "members": [1], "profile_id": 3})", "member profile 3 does not exist"},
        {"set profile without profile", apply_set_member_profile, R"({"op": "set_member_profile", "members": [1]})",
         "`profile_id` (an ID) is required"},
        {"set profile extra field", apply_set_member_profile,
         R"({"op": "set_member_profile", "members": [1], "profile_id": 1, "theory": "timoshenko"})",
         "unknown argument `theory`; expected one of: op, members, profile_id"},
    };
    testing::expect_refused(cases, frame_model, false);
}

// IPE 300 as published: I_y = 8356 cm⁴ about the major axis, I_z = 603.8 cm⁴ about the minor one.
TEST(AddSectionFromCatalog, NormalisedNameAndRotatedAxes) {
    core::Model model = frame_model();
    // "ipe300", lower case and without a space, matches IPE 300. The reply gives the catalog
    // spelling and ID 2, since section 1 is taken.
    const auto major = apply_add_section_from_catalog(model, json::parse(R"({"op": "add_section_from_catalog", "name": "ipe300"})"));
    ASSERT_TRUE(major) << major.error();
    EXPECT_EQ(*major, json::parse(R"({"op": "add_section_from_catalog", "id": 2, "name": "IPE 300"})"));
    // The same catalog profile can be added again under id 7 with rotated_90.
    const auto minor = apply_add_section_from_catalog(
        model, json::parse(R"({"op": "add_section_from_catalog", "name": "IPE 300", "id": 7, "rotated_90": true})"));
    ASSERT_TRUE(minor) << minor.error();
    EXPECT_EQ(model.sections.at(2).name, "IPE 300");
    EXPECT_FALSE(model.sections.at(2).rotated_90);
    EXPECT_TRUE(model.sections.at(7).rotated_90);
    // 8356 cm⁴ is 8.356e-5 m⁴, since 1 cm⁴ = 1e-8 m⁴, and the tolerance is 0.5 % of the value. For
    // the rotated section, section_inertia gives the minor-axis 603.8 cm⁴ = 6.038e-6 m⁴, so
    // rotated_90 swaps the bending axis.
    EXPECT_NEAR(core::section_inertia(model.sections.at(2)), 8.356e-5, 0.005 * 8.356e-5);
    EXPECT_NEAR(core::section_inertia(model.sections.at(7)), 6.038e-6, 0.005 * 6.038e-6);
}

TEST(AddMaterialFromCatalog, TrimmedNameAnyAsciiCase) {
    core::Model model;
    // "  s355 " is trimmed and matched regardless of ASCII case. The reply and stored material use
    // the catalog spelling S355, with ID 1 in the empty model.
    const auto result = apply_add_material_from_catalog(model, json::parse(R"({"op": "add_material_from_catalog", "name": "  s355 "})"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, json::parse(R"({"op": "add_material_from_catalog", "id": 1, "name": "S355"})"));
    EXPECT_EQ(model.materials.at(1).name, "S355");
    // A Young's modulus of 2.1e11 is 210 GPa in SI units.
    EXPECT_EQ(model.materials.at(1).young_modulus, 2.1e11);
}

TEST(AddMemberProfile, NameMadeFromTheSectionAndMaterial) {
    struct Case {
        const char* name;
        const char* section_name;
        const char* material_name;
        const char* expected;
    };
    // With a blank name, the profile name is built from the section and material names. When both
    // are present they are joined with " · ", e.g. "IPE 300 · S355". An empty section name leaves
    // just "S355". When both are blank (" " and "") the fallback is "Profile".
    const Case cases[] = {
        {"both named", "IPE 300", "S355", "IPE 300 · S355"},
        {"section unnamed", "", "S355", "S355"},
        {"both blank", " ", "", "Profile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::Model model = frame_model();
        // The fixture's section 1 and material 1 are renamed before each call.
        model.sections.at(1).name = c.section_name;
        model.materials.at(1).name = c.material_name;
        const auto result =
            apply_add_member_profile(model, json::parse(R"({"op": "add_member_profile", "section_id": 1, "material_id": 1, "name": "  "})"));
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ((*result)["name"], c.expected);
        // ID 2 follows profile 1, and the theory defaults to euler_bernoulli when omitted.
        EXPECT_EQ((*result)["id"], 2);
        EXPECT_EQ(model.member_profiles.at(2).name, c.expected);
        EXPECT_EQ(model.member_profiles.at(2).default_theory, core::BeamTheory::euler_bernoulli);
    }
    core::Model model = frame_model();
    // A non-blank name is trimmed to "Column", and an explicit id and theory are stored as given.
    const auto named = apply_add_member_profile(model, json::parse(
        R"({"op": "add_member_profile", "section_id": 1, "material_id": 1, "name": " Column ", "id": 5, "theory": "timoshenko"})"));
    ASSERT_TRUE(named) << named.error();
    EXPECT_EQ(*named, json::parse(R"({"op": "add_member_profile", "id": 5, "name": "Column"})"));
    EXPECT_EQ(model.member_profiles.at(5), (core::MemberProfile{5, "Column", 1, 1, core::BeamTheory::timoshenko}));
}

TEST(SetMemberProfile, TakesSectionAndMaterialAndKeepsTheTheory) {
    core::Model model = frame_model();
    // Material 2, section 3 and profile 4 all differ from the member's current ones, so every ID
    // the operation copies is seen to change.
    core::Material other;
    other.id = 2;
    ASSERT_TRUE(core::add_material(model, other));
    core::Section wide;
    wide.id = 3;
    ASSERT_TRUE(core::add_section(model, wide));
    ASSERT_TRUE(core::add_member_profile(model, {4, "Light", 3, 2, core::BeamTheory::euler_bernoulli}));
    core::Member member = model.members.at(1);
    // The member gets Timoshenko theory and an end moment release, while profile 4 defaults to
    // euler_bernoulli. This shows the profile's default does not overwrite them.
    member.theory = core::BeamTheory::timoshenko;
    member.releases.end_moment = true;
    ASSERT_TRUE(core::replace_member(model, member));

    const auto result =
        apply_set_member_profile(model, json::parse(R"({"op": "set_member_profile", "members": [1], "profile_id": 4})"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, json::parse(R"({"op": "set_member_profile", "members": [1], "profile_id": 4})"));
    // Only profile, section and material are expected to change. The rest of the member, theory
    // and releases included, must compare equal.
    member.profile_id = 4;
    member.section_id = 3;
    member.material_id = 2;
    EXPECT_EQ(model.members.at(1), member);
}

}  // namespace
}  // namespace kx::mcp
