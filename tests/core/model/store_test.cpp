// Store operations: lookup, next free ID, add, set, replace, remove with in-use checks, and the revision.
#include "core/model/store.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/builders.hpp"

namespace kx::core {
namespace store_test {
namespace {

using testing::load_case;
using testing::nodal_load;
using testing::node;

// Builds on testing::frame, which takes the section as its fourth argument, and then overrides the
// material. The defaults give every member material 1 and section 1.
Member member(EntityId id, EntityId start, EntityId end, EntityId material = 1, EntityId section = 1) {
    Member m = testing::frame(id, start, end, section);
    m.material_id = material;
    return m;
}

// The name defaults to empty; several tests need only the ID.
Material material(EntityId id, std::string name = {}) {
    Material m;
    m.id = id;
    m.name = std::move(name);
    return m;
}

// The shape is moved in. The tests pass Rectangular, Circular and BuiltUp values here.
Section section(EntityId id, SectionShape shape) {
    Section s;
    s.id = id;
    s.shape = std::move(shape);
    return s;
}

// A profile names a section, a material and a default beam theory; assign_member_profile copies
// these three into the member.
MemberProfile profile(EntityId id, EntityId section_id, EntityId material_id,
                      BeamTheory theory = BeamTheory::euler_bernoulli) {
    MemberProfile p;
    p.id = id;
    p.section_id = section_id;
    p.material_id = material_id;
    p.default_theory = theory;
    return p;
}

// A member load with only its ID, case and member set, enough for the in-use searches.
MemberLoad member_load(EntityId id, EntityId case_id, EntityId member_id) {
    MemberLoad l;
    l.id = id;
    l.load_case_id = case_id;
    l.member_id = member_id;
    return l;
}

// Factors pair a load case ID with a factor: {1, 1.35} makes combination 2 a user of case 1
// further down.
LoadCombination combination(EntityId id, std::vector<CombinationFactor> factors = {}) {
    LoadCombination c;
    c.id = id;
    c.factors = std::move(factors);
    return c;
}

// Sets the three restraint flags and, optionally, the kx spring; all other fields keep their
// defaults.
Support support(bool ux, bool uy, bool rz, double kx = 0.0) {
    Support s;
    s.ux = ux;
    s.uy = uy;
    s.rz = rz;
    s.kx = kx;
    return s;
}

// A built-up section part may carry its own material, and that alone makes the material in use.
SectionPart part(SectionShape shape, std::optional<EntityId> material_id = std::nullopt) {
    SectionPart p;
    p.shape = std::move(shape);
    p.material_id = material_id;
    return p;
}

std::string message(const ModelError& error) { return format_model_error(error); }

// Records a failure when the result holds a value, and returns "<no error>" instead of calling
// error(), which std::expected does not allow on a value. The caller's comparison then also fails
// with readable text.
template <class T>
std::string error_message(const std::expected<T, ModelError>& result) {
    EXPECT_FALSE(result.has_value());
    return result.has_value() ? std::string("<no error>") : message(result.error());
}

// Supports are referred to as "support at node N" because they are keyed by node ID. InUse names
// the blocked entity first and the user second, InvalidId repeats the rejected ID, and IDs print
// across the full 64-bit range.
TEST(ModelErrorText, EveryVariantAndKind) {
    struct Case {
        ModelError error;
        std::string text;
    };
    const Case cases[] = {
        {{ModelError::AlreadyExists{{EntityKind::node, 3}}}, "node 3 already exists"},
        {{ModelError::NotFound{{EntityKind::load_case, 7}}}, "load case 7 does not exist"},
        {{ModelError::NotFound{{EntityKind::support, 9}}}, "support at node 9 does not exist"},
        {{ModelError::InUse{{EntityKind::node, 1}, {EntityKind::support, 1}}},
         "node 1 cannot be removed: it is used by support at node 1"},
        {{ModelError::InUse{{EntityKind::material, 2}, {EntityKind::member_profile, 4}}},
         "material 2 cannot be removed: it is used by member profile 4"},
        {{ModelError::ZeroLength{12}}, "member 12 has zero or non-finite length"},
        {{ModelError::InvalidId{{EntityKind::member, 0}}}, "member 0 has invalid ID 0; IDs must be positive integers"},
        {{ModelError::NotFound{{EntityKind::nodal_load, 18446744073709551615ULL}}},
         "nodal load 18446744073709551615 does not exist"},
    };
    for (const Case& c : cases) EXPECT_EQ(message(c.error), c.text);

    // format_entity_ref uses spaced words, while entity_kind_json_name uses snake_case names.
    const std::pair<EntityKind, std::string> labels[] = {
        {EntityKind::section, "section 5"},           {EntityKind::member_load, "member load 5"},
        {EntityKind::load_combination, "load combination 5"}, {EntityKind::material, "material 5"},
    };
    for (const auto& [kind, text] : labels) EXPECT_EQ(format_entity_ref({kind, 5}), text);
    EXPECT_EQ(format_id(0), "0");
    EXPECT_EQ(entity_kind_json_name(EntityKind::member_profile), "member_profile");
    EXPECT_EQ(entity_kind_json_name(EntityKind::load_combination), "load_combination");
}

// A fresh model has revision 0 and default analysis settings, and every next_*_id starts at 1.
// Every get_* reports NotFound with its own kind label, and get_support holds no value.
TEST(ModelStore, EmptyModel) {
    const Model model;
    EXPECT_EQ(model.revision, 0u);
    EXPECT_TRUE(analysis_settings_are_default(model.analysis));
    EXPECT_EQ(next_node_id(model), 1u);
    EXPECT_EQ(next_member_id(model), 1u);
    EXPECT_EQ(next_material_id(model), 1u);
    EXPECT_EQ(next_section_id(model), 1u);
    EXPECT_EQ(next_member_profile_id(model), 1u);
    EXPECT_EQ(next_load_case_id(model), 1u);
    EXPECT_EQ(next_nodal_load_id(model), 1u);
    EXPECT_EQ(next_member_load_id(model), 1u);
    EXPECT_EQ(next_load_combination_id(model), 1u);
    EXPECT_EQ(error_message(get_node(model, 1)), "node 1 does not exist");
    EXPECT_EQ(error_message(get_member(model, 2)), "member 2 does not exist");
    EXPECT_EQ(error_message(get_material(model, 3)), "material 3 does not exist");
    EXPECT_EQ(error_message(get_section(model, 4)), "section 4 does not exist");
    EXPECT_EQ(error_message(get_member_profile(model, 5)), "member profile 5 does not exist");
    EXPECT_EQ(error_message(get_load_case(model, 7)), "load case 7 does not exist");
    EXPECT_EQ(error_message(get_member_load(model, 8)), "member load 8 does not exist");
    EXPECT_EQ(error_message(get_load_combination(model, 9)), "load combination 9 does not exist");
    EXPECT_FALSE(get_support(model, 1).has_value());
}

// Adding checks for ID 0 before checking for a taken ID. A failure leaves the maps and the
// revision untouched, and each successful add raises the revision by one.
TEST(ModelStore, AddRejectsIdZeroAndTakenIdsWithoutChange) {
    Model model;
    const auto zero = add_node(model, node(0));
    ASSERT_FALSE(zero.has_value());
    EXPECT_EQ(zero.error(), (ModelError{ModelError::InvalidId{{EntityKind::node, 0}}}));
    EXPECT_EQ(message(zero.error()), "node 0 has invalid ID 0; IDs must be positive integers");
    EXPECT_EQ(model.revision, 0u);
    EXPECT_TRUE(model.nodes.empty());

    ASSERT_TRUE(add_node(model, node(3, 1.0, 2.0)).has_value());
    EXPECT_EQ(model.revision, 1u);
    // The duplicate ID 3 is refused, and the stored node keeps its first coordinates (1,2) rather
    // than (5,6).
    const auto again = add_node(model, node(3, 5.0, 6.0));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(message(again.error()), "node 3 already exists");
    EXPECT_EQ(model.revision, 1u);
    EXPECT_EQ(model.nodes.at(3).x, 1.0);
    EXPECT_EQ(model.nodes.at(3).y, 2.0);

    const auto member_zero = add_member(model, member(0, 1, 2));
    EXPECT_EQ(error_message(member_zero), "member 0 has invalid ID 0; IDs must be positive integers");

    // Every kind refuses 0 with its own label.
    EXPECT_EQ(error_message(add_material(model, Material{})), "material 0 has invalid ID 0; IDs must be positive integers");
    EXPECT_EQ(error_message(add_section(model, Section{})), "section 0 has invalid ID 0; IDs must be positive integers");
    EXPECT_EQ(error_message(add_member_profile(model, MemberProfile{})),
              "member profile 0 has invalid ID 0; IDs must be positive integers");
    EXPECT_EQ(error_message(add_load_case(model, LoadCase{})), "load case 0 has invalid ID 0; IDs must be positive integers");
    EXPECT_EQ(error_message(add_nodal_load(model, NodalLoad{})),
              "nodal load 0 has invalid ID 0; IDs must be positive integers");
    EXPECT_EQ(error_message(add_member_load(model, MemberLoad{})),
              "member load 0 has invalid ID 0; IDs must be positive integers");
    EXPECT_EQ(error_message(add_load_combination(model, LoadCombination{})),
              "load combination 0 has invalid ID 0; IDs must be positive integers");
    // Seven failed adds of the other kinds left the revision at 1.
    EXPECT_EQ(model.revision, 1u);
}

// Adding does not check references: member 1 names nodes 10 and 11, material 12 and section 13,
// none of which exist. The member load names case 4 and member 99. Both adds succeed and count as
// revisions.
TEST(ModelStore, AddAcceptsDanglingReferences) {
    Model model;
    ASSERT_TRUE(add_member(model, member(1, 10, 11, 12, 13)).has_value());
    ASSERT_TRUE(add_member_load(model, member_load(1, 4, 99)).has_value());
    EXPECT_EQ(model.revision, 2u);
    const auto got = get_member(model, 1);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->start_node, 10u);
    EXPECT_EQ(got->section_id, 13u);
}

// The next ID is one above the largest ID, not the lowest gap. Nodes 1 and 5 give 6, and after 5
// is removed the largest is 1, so 2 follows; gaps below the largest are never offered.
TEST(ModelStore, NextIdLeavesGapsAndSaturates) {
    Model model;
    ASSERT_TRUE(add_node(model, node(1)).has_value());
    ASSERT_TRUE(add_node(model, node(5)).has_value());
    EXPECT_EQ(next_node_id(model), 6u);
    ASSERT_TRUE(remove_node(model, 5).has_value());
    EXPECT_EQ(next_node_id(model), 2u);

    // At the largest ID, max + 1 would wrap to the invalid 0, so next_node_id returns the maximum
    // itself. Adding with it then fails as AlreadyExists and leaves the revision unchanged.
    constexpr EntityId largest = std::numeric_limits<EntityId>::max();
    ASSERT_TRUE(add_node(model, node(largest)).has_value());
    EXPECT_EQ(next_node_id(model), largest);
    const std::uint64_t revision = model.revision;
    const auto taken = add_node(model, node(next_node_id(model)));
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error(), (ModelError{ModelError::AlreadyExists{{EntityKind::node, largest}}}));
    EXPECT_EQ(model.revision, revision);
}

// set_support returns the previous support, or none when there was none. It accepts a node that
// does not exist and even node 0, and each of the three calls raises the revision.
TEST(ModelStore, SetSupportReturnsPreviousAndNeverFails) {
    Model model;
    const Support first = support(true, true, false);
    const Support second = support(false, false, true, 5.0);
    EXPECT_FALSE(set_support(model, 4, first).has_value());  // node 4 does not exist: still accepted
    const auto previous = set_support(model, 4, second);
    ASSERT_TRUE(previous.has_value());
    EXPECT_EQ(*previous, first);
    EXPECT_EQ(model.revision, 2u);
    EXPECT_EQ(get_support(model, 4), second);
    EXPECT_FALSE(set_support(model, 0, first).has_value());
    EXPECT_EQ(model.revision, 3u);
}

// Replacing needs an existing ID and returns the old entity. A failed replace leaves the members
// and the revision as they were.
TEST(ModelStore, ReplaceReturnsOldOrNotFound) {
    Model model;
    ASSERT_TRUE(add_member(model, member(2, 1, 2)).has_value());
    const Model before = model;

    const auto missing = replace_member(model, member(9, 1, 2));
    EXPECT_EQ(error_message(missing), "member 9 does not exist");
    EXPECT_EQ(model.revision, before.revision);
    EXPECT_EQ(model.members, before.members);

    const auto replaced = replace_member(model, member(2, 3, 4));
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(replaced->start_node, 1u);
    EXPECT_EQ(model.members.at(2).start_node, 3u);
    EXPECT_EQ(model.revision, before.revision + 1);

    // Replace checks no in-use rule: a load case may change while loads use it.
    ASSERT_TRUE(add_load_case(model, load_case(1, "Dead")).has_value());
    ASSERT_TRUE(add_nodal_load(model, nodal_load(1, 1, 1)).has_value());
    // Load case 1 is replaced while nodal load 1 still refers to it, and the old name comes back.
    const auto old_case = replace_load_case(model, load_case(1, "Live"));
    ASSERT_TRUE(old_case.has_value());
    EXPECT_EQ(old_case->name, "Dead");
    EXPECT_EQ(error_message(replace_nodal_load(model, nodal_load(2, 1, 1))), "nodal load 2 does not exist");
    EXPECT_EQ(error_message(replace_load_combination(model, combination(3))),
              "load combination 3 does not exist");
}

// The in-use searches: the first map that has a user decides, within it the lowest ID.
TEST(ModelStore, RemoveNodeReportsFirstUserInOrder) {
    // Node 1 is used by members 7 and 3, by a support keyed on node 1, by nodal load 4, and by
    // load case 6 through a prescribed support displacement at node 1.
    Model model;
    ASSERT_TRUE(add_node(model, node(1)).has_value());
    ASSERT_TRUE(add_node(model, node(2)).has_value());
    ASSERT_TRUE(add_member(model, member(7, 2, 1)).has_value());
    ASSERT_TRUE(add_member(model, member(3, 1, 2)).has_value());
    set_support(model, 1, support(true, false, false));
    ASSERT_TRUE(add_nodal_load(model, nodal_load(4, 1, 1)).has_value());
    LoadCase prescribing = load_case(6, "Settlement");
    prescribing.support_displacements[1] = SupportDisplacement{0.0, -0.01, 0.0};
    ASSERT_TRUE(add_load_case(model, prescribing).has_value());

    // Each failed removal must also leave the revision and the node map unchanged.
    const auto expect_user = [&](const std::string& text) {
        const Model before = model;
        EXPECT_EQ(error_message(remove_node(model, 1)), text);
        EXPECT_EQ(model.revision, before.revision);
        EXPECT_EQ(model.nodes, before.nodes);
    };
    // Members are searched before supports, nodal loads and load cases. Within members the lowest
    // ID, 3, is reported, even though member 7 was added first.
    expect_user("node 1 cannot be removed: it is used by member 3");
    ASSERT_TRUE(remove_member(model, 3).has_value());
    expect_user("node 1 cannot be removed: it is used by member 7");
    ASSERT_TRUE(remove_member(model, 7).has_value());
    expect_user("node 1 cannot be removed: it is used by support at node 1");
    ASSERT_TRUE(remove_support(model, 1).has_value());
    expect_user("node 1 cannot be removed: it is used by nodal load 4");
    ASSERT_TRUE(remove_nodal_load(model, 4).has_value());
    // Load case 6 uses node 1 only through its support_displacements entry keyed by node 1.
    expect_user("node 1 cannot be removed: it is used by load case 6");
    ASSERT_TRUE(remove_load_case(model, 6).has_value());

    const std::uint64_t revision = model.revision;
    // A successful removal returns the removed node and raises the revision by one.
    const auto removed = remove_node(model, 1);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->id, 1u);
    EXPECT_EQ(model.revision, revision + 1);
    EXPECT_EQ(error_message(remove_node(model, 1)), "node 1 does not exist");
    // Unlike set_support, removing a support that is not there fails with NotFound.
    EXPECT_EQ(error_message(remove_support(model, 9)), "support at node 9 does not exist");
}

// Removing a member is blocked only by member loads: load 5 names member 2. Removing member 1
// leaves its nodes and the support at node 1 in place.
TEST(ModelStore, RemoveMemberOnlyChecksMemberLoads) {
    Model model;
    ASSERT_TRUE(add_node(model, node(1)).has_value());
    ASSERT_TRUE(add_node(model, node(2, 1.0)).has_value());
    ASSERT_TRUE(add_member(model, member(1, 1, 2)).has_value());
    ASSERT_TRUE(add_member(model, member(2, 1, 2)).has_value());
    set_support(model, 1, support(true, false, false));
    ASSERT_TRUE(add_member_load(model, member_load(5, 1, 2)).has_value());

    EXPECT_EQ(error_message(remove_member(model, 2)), "member 2 cannot be removed: it is used by member load 5");
    const auto removed = remove_member(model, 1);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(model.nodes.size(), 2u);  // nothing cascades
    EXPECT_EQ(model.supports.size(), 1u);
}

TEST(ModelStore, RemoveMaterialSearchesMembersProfilesAndParts) {
    Model model;
    ASSERT_TRUE(add_material(model, material(1, "S355")).has_value());
    ASSERT_TRUE(add_material(model, material(2, "C30/37")).has_value());
    const SectionPart steel_plate = part(Rectangular{0.2, 0.01}, 1);
    const SectionPart slab = part(Rectangular{1.0, 0.2});
    ASSERT_TRUE(add_section(model, section(8, BuiltUp{{slab, steel_plate}})).has_value());
    ASSERT_TRUE(add_member_profile(model, profile(4, 8, 1)).has_value());
    ASSERT_TRUE(add_member(model, member(6, 1, 2, 1, 8)).has_value());

    // Materials are searched in members, then member profiles, then section parts. Member 6 uses
    // material 1 directly; once it is switched to material 2, profile 4 is the next user reported.
    EXPECT_EQ(error_message(remove_material(model, 1)), "material 1 cannot be removed: it is used by member 6");
    ASSERT_TRUE(replace_member(model, member(6, 1, 2, 2, 8)).has_value());
    EXPECT_EQ(error_message(remove_material(model, 1)), "material 1 cannot be removed: it is used by member profile 4");

    // A model whose only user is a part of a built-up section.
    Model parts_only;
    // Here the only user of material 1 is the steel plate in built-up section 8; the slab part has
    // no material of its own.
    ASSERT_TRUE(add_material(parts_only, material(1)).has_value());
    ASSERT_TRUE(add_section(parts_only, section(8, BuiltUp{{slab, steel_plate}})).has_value());
    EXPECT_EQ(error_message(remove_material(parts_only, 1)), "material 1 cannot be removed: it is used by section 8");

    // Material 2 is used by member 6 only; after the member goes it is free.
    EXPECT_EQ(error_message(remove_material(model, 2)), "material 2 cannot be removed: it is used by member 6");
    // With member 6 gone, nothing refers to material 2: profile 4 and the plate in section 8 name
    // material 1.
    ASSERT_TRUE(remove_member(model, 6).has_value());
    EXPECT_TRUE(remove_material(model, 2).has_value());
}

// Sections are searched in members before profiles, so profile 2 is reported only once member 5 is
// gone.
TEST(ModelStore, RemoveSectionSearchesMembersThenProfiles) {
    Model model;
    ASSERT_TRUE(add_section(model, section(1, Rectangular{0.2, 0.4})).has_value());
    ASSERT_TRUE(add_member_profile(model, profile(2, 1, 1)).has_value());
    ASSERT_TRUE(add_member(model, member(5, 1, 2, 1, 1)).has_value());
    EXPECT_EQ(error_message(remove_section(model, 1)), "section 1 cannot be removed: it is used by member 5");
    ASSERT_TRUE(remove_member(model, 5).has_value());
    EXPECT_EQ(error_message(remove_section(model, 1)), "section 1 cannot be removed: it is used by member profile 2");
    EXPECT_EQ(error_message(remove_section(model, 3)), "section 3 does not exist");
}

// Load cases are searched in nodal loads, then member loads, then combinations. Combination 2 also
// names case 3, which does not exist, and is still accepted.
TEST(ModelStore, RemoveLoadCaseSearchesLoadsThenCombinations) {
    Model model;
    ASSERT_TRUE(add_load_case(model, load_case(1)).has_value());
    ASSERT_TRUE(add_load_combination(model, combination(2, {{3, 1.0}, {1, 1.35}})).has_value());
    ASSERT_TRUE(add_member_load(model, member_load(9, 1, 1)).has_value());
    ASSERT_TRUE(add_nodal_load(model, nodal_load(4, 1, 1)).has_value());

    // Nodal load 4 was added after member load 9 yet is reported first, so the order follows the
    // kind of user, not the insertion order.
    EXPECT_EQ(error_message(remove_load_case(model, 1)), "load case 1 cannot be removed: it is used by nodal load 4");
    ASSERT_TRUE(remove_nodal_load(model, 4).has_value());
    EXPECT_EQ(error_message(remove_load_case(model, 1)), "load case 1 cannot be removed: it is used by member load 9");
    ASSERT_TRUE(remove_member_load(model, 9).has_value());
    EXPECT_EQ(error_message(remove_load_case(model, 1)),
              "load case 1 cannot be removed: it is used by load combination 2");
    ASSERT_TRUE(remove_load_combination(model, 2).has_value());
    EXPECT_TRUE(remove_load_case(model, 1).has_value());
    EXPECT_EQ(error_message(remove_member_load(model, 9)), "member load 9 does not exist");
}

// The member and the profile are both missing at first. Profile 3 carries section 11, material 12
// and Timoshenko theory, while the member starts with material 5 and section 6.
TEST(ModelStore, AssignMemberProfile) {
    Model model;
    ASSERT_TRUE(add_member_profile(model, profile(3, 11, 12, BeamTheory::timoshenko)).has_value());
    Member original = member(1, 1, 2, 5, 6);
    original.label = "Beam";
    original.bow_imperfection = 0.01;
    ASSERT_TRUE(add_member(model, original).has_value());

    Model before = model;
    EXPECT_EQ(error_message(assign_member_profile(model, 1, 4)), "member profile 4 does not exist");
    EXPECT_EQ(error_message(assign_member_profile(model, 2, 3)), "member 2 does not exist");
    // With both IDs missing, the member error is reported, so the member is looked up first.
    EXPECT_EQ(error_message(assign_member_profile(model, 2, 4)), "member 2 does not exist");  // member first
    EXPECT_EQ(model.revision, before.revision);
    EXPECT_EQ(model.members, before.members);

    // Assigning returns the member as it was before the change. It sets profile_id and copies
    // section, material and theory from the profile, while label and bow imperfection stay.
    const auto previous = assign_member_profile(model, 1, 3);
    ASSERT_TRUE(previous.has_value());
    EXPECT_EQ(*previous, original);
    const Member& given = model.members.at(1);
    EXPECT_EQ(given.profile_id, std::optional<EntityId>(3));
    EXPECT_EQ(given.material_id, 12u);
    EXPECT_EQ(given.section_id, 11u);
    EXPECT_EQ(given.theory, BeamTheory::timoshenko);
    EXPECT_EQ(given.label, original.label);
    EXPECT_EQ(given.bow_imperfection, 0.01);
    EXPECT_EQ(model.revision, before.revision + 1);

    // Passing nullopt clears only the profile link: the copied section, material and theory
    // remain, and the revision still goes up.
    ASSERT_TRUE(assign_member_profile(model, 1, std::nullopt).has_value());
    const Member& cleared = model.members.at(1);
    EXPECT_FALSE(cleared.profile_id.has_value());
    EXPECT_EQ(cleared.material_id, 12u);
    EXPECT_EQ(cleared.section_id, 11u);
    EXPECT_EQ(cleared.theory, BeamTheory::timoshenko);
    EXPECT_EQ(model.revision, before.revision + 2);
}

// The tests expect any change to differ from the default: a tolerance of 1.0000000000000002e-8, a
// NaN tolerance, 51 iterations, 5 subdivisions, or second-order analysis.
TEST(ModelStore, DefaultAnalysisSettings) {
    EXPECT_TRUE(analysis_settings_are_default(AnalysisSettings{}));
    const auto changed = [](auto change) {
        AnalysisSettings settings;
        change(settings);
        return analysis_settings_are_default(settings);
    };
    EXPECT_FALSE(changed([](AnalysisSettings& s) { s.second_order.displacement_tolerance = 1.0000000000000002e-8; }));
    EXPECT_FALSE(changed([](AnalysisSettings& s) {
        s.second_order.residual_tolerance = std::numeric_limits<double>::quiet_NaN();
    }));
    EXPECT_FALSE(changed([](AnalysisSettings& s) { s.second_order.max_iterations = 51; }));
    EXPECT_FALSE(changed([](AnalysisSettings& s) { s.second_order.member_subdivisions = 5; }));
    EXPECT_FALSE(changed([](AnalysisSettings& s) { s.order = AnalysisOrder::second_order; }));
}

// Every failing operation leaves the whole model as it was, the revision included.
TEST(ModelStore, FailedOperationsChangeNothing) {
    // Setup gives every removal below a user: member 1 uses nodes 1 and 2, material 1 and section
    // 1. Member load 1 uses member 1 and case 1, profile 1 uses section 1 and material 1, and
    // combination 1 uses case 1.
    Model model;
    ASSERT_TRUE(add_node(model, node(1)).has_value());
    ASSERT_TRUE(add_node(model, node(2, 3.0)).has_value());
    ASSERT_TRUE(add_member(model, member(1, 1, 2)).has_value());
    ASSERT_TRUE(add_member_load(model, member_load(1, 1, 1)).has_value());
    ASSERT_TRUE(add_load_case(model, load_case(1)).has_value());
    ASSERT_TRUE(add_material(model, material(1)).has_value());
    ASSERT_TRUE(add_section(model, section(1, Circular{0.1})).has_value());
    ASSERT_TRUE(add_member_profile(model, profile(1, 1, 1)).has_value());
    ASSERT_TRUE(add_load_combination(model, combination(1, {{1, 1.0}})).has_value());
    const Model before = model;

    // Each call fails for its own reason: a taken ID, a missing ID to replace, an entity still in
    // use, an absent support or nodal load, or a missing profile to assign.
    EXPECT_FALSE(add_node(model, node(2, 9.0)).has_value());
    EXPECT_FALSE(add_member_profile(model, profile(1, 5, 5)).has_value());
    EXPECT_FALSE(replace_node(model, node(3)).has_value());
    EXPECT_FALSE(replace_material(model, material(2)).has_value());
    EXPECT_FALSE(replace_section(model, section(2, Circular{0.2})).has_value());
    EXPECT_FALSE(replace_member_load(model, member_load(2, 1, 1)).has_value());
    EXPECT_FALSE(remove_node(model, 1).has_value());
    EXPECT_FALSE(remove_member(model, 1).has_value());
    EXPECT_FALSE(remove_material(model, 1).has_value());
    EXPECT_FALSE(remove_section(model, 1).has_value());
    EXPECT_FALSE(remove_load_case(model, 1).has_value());
    EXPECT_FALSE(remove_support(model, 1).has_value());
    EXPECT_FALSE(remove_nodal_load(model, 1).has_value());
    EXPECT_FALSE(remove_load_combination(model, 2).has_value());
    EXPECT_FALSE(assign_member_profile(model, 1, 2).has_value());
    // Model equality covers every map and the revision, so one comparison checks that none of
    // these calls left a trace.
    EXPECT_TRUE(model == before);
}

// Copying a model keeps its revision, and later edits to the copy change neither the original's
// revision nor its nodes.
TEST(ModelStore, CopyIsIndependentAndKeepsRevision) {
    Model model;
    ASSERT_TRUE(add_node(model, node(1)).has_value());
    Model copy = model;
    EXPECT_EQ(copy.revision, 1u);
    ASSERT_TRUE(add_node(copy, node(2)).has_value());
    EXPECT_EQ(copy.revision, 2u);
    EXPECT_EQ(model.revision, 1u);
    EXPECT_EQ(model.nodes.size(), 1u);
}

}  // namespace
}  // namespace store_test
}  // namespace kx::core
