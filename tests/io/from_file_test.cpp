// Tests of the conversion of parsed file records into a Project.
#include "io/from_file.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <variant>

#include "io/project_io_error.hpp"

namespace kx::io {
namespace from_file_test {
namespace {

// The ten symbols fill, in order, length, section dimension, force, moment, distributed load,
// stress, displacement, rotation, area and inertia. Area and inertia are left absent.
UnitsV1 si_units() {
    return UnitsV1{"m", "mm", "kN", "kN·m", "kN/m", "MPa", "mm", "mrad", std::nullopt, std::nullopt};
}

// Only the name and the units are set, so every entity list starts empty and conversion performs
// no store operations.
ProjectFileV1 empty_file() {
    ProjectFileV1 file;
    file.project.name = "Test";
    file.units = si_units();
    return file;
}

// Every material built here carries the same values, so two of them differ only in their ID.
MaterialV1 material(std::uint64_t id) { return MaterialV1{id, "S235", 210e9, 0.3, 7850.0, 1.2e-5, std::nullopt}; }

SectionV1 rectangle_section(std::uint64_t id) {
    SectionV1 section;
    section.id = id;
    section.name = "R";
    section.shape.value = ShapeV1::Rectangular{0.2, 0.4};
    return section;
}

// The optional fields are left absent and the metadata empty.
NodeV1 node(std::uint64_t id, double x, double y) { return NodeV1{id, x, y, std::nullopt, {}, std::nullopt}; }

// Every member refers to material 1 and section 1, which small_frame provides.
MemberV1 member(std::uint64_t id, std::uint64_t start, std::uint64_t end) {
    MemberV1 m;
    m.id = id;
    m.start_node = start;
    m.end_node = end;
    m.material_id = 1;
    m.section_id = 1;
    return m;
}

// All three flags are set, with no springs and an angle of 0.
SupportV1 support(std::uint64_t node_id) { return SupportV1{node_id, true, true, true, std::nullopt, 0.0}; }

LoadCaseV1 load_case(std::uint64_t id) {
    LoadCaseV1 c;
    c.id = id;
    c.name = "Dead";
    return c;
}

// The file of the revision example: 2 materials, 1 section, 3 nodes, 2 members, 2 supports, 1 load case,
// 1 nodal load: twelve store operations.
ProjectFileV1 small_frame() {
    // The analysis block is left absent, so it adds nothing to the revision count.
    ProjectFileV1 file = empty_file();
    file.materials = {material(1), material(2)};
    file.sections = {rectangle_section(1)};
    file.nodes = {node(1, 0, 0), node(2, 0, 3), node(3, 4, 3)};
    file.members = {member(1, 1, 2), member(2, 2, 3)};
    file.supports = {support(1), support(3)};
    file.load_cases = {load_case(1)};
    file.nodal_loads = {NodalLoadV1{1, 1, 2, 10e3, 0.0, 0.0}};
    return file;
}

// On success the placeholder "(loaded)" is returned, so a comparison against an expected error
// message fails with readable text.
std::string message_of(const std::expected<Project, ProjectIoError>& result) {
    if (result) return "(loaded)";
    return display_project_io_error(result.error());
}

TEST(ProjectFromFile, EmptyProjectLoadsWithRevisionZeroAndItsUnits) {
    ProjectFileV1 file = empty_file();
    // An empty description stays present and empty instead of becoming absent, as checked further
    // down.
    file.project.description = "";
    file.units.rotation = "deg";
    file.units.area = "mm²";
    const auto project = project_from_file(file);
    ASSERT_TRUE(project) << message_of(project);
    EXPECT_EQ(project->name, "Test");
    EXPECT_EQ(project->description, std::optional<std::string>(""));
    EXPECT_EQ(project->author, std::nullopt);
    // With no entities there are no store operations, so the revision stays at 0.
    EXPECT_EQ(project->model.revision, 0u);
    EXPECT_EQ(project->units.length, core::LengthUnit::m);
    EXPECT_EQ(project->units.section_dimension, core::LengthUnit::mm);
    EXPECT_EQ(project->units.force, core::ForceUnit::kN);
    EXPECT_EQ(project->units.moment, core::MomentUnit::kN_m);
    EXPECT_EQ(project->units.distributed_load, core::DistributedLoadUnit::kN_per_m);
    EXPECT_EQ(project->units.stress, core::StressUnit::MPa);
    EXPECT_EQ(project->units.displacement, core::LengthUnit::mm);
    EXPECT_EQ(project->units.rotation, core::RotationUnit::deg);
    EXPECT_EQ(project->units.area, core::AreaUnit::mm2);
    EXPECT_EQ(project->units.inertia, core::InertiaUnit::cm4);  // absent
    EXPECT_EQ(project->model.analysis, core::AnalysisSettings{});
}

// Each stored entity raises the revision by one. Analysis settings add one more only when they
// differ from the defaults.
TEST(ProjectFromFile, RevisionCountsStoreOperationsAndNonDefaultSettings) {
    {
        const auto project = project_from_file(small_frame());
        ASSERT_TRUE(project) << message_of(project);
        EXPECT_EQ(project->model.revision, 12u);
    }
    {
        ProjectFileV1 file = small_frame();
        file.analysis = AnalysisV1{};  // spells out exactly the defaults
        const auto project = project_from_file(file);
        ASSERT_TRUE(project) << message_of(project);
        // Settings equal to the defaults leave the count at the twelve store operations.
        EXPECT_EQ(project->model.revision, 12u);
        EXPECT_EQ(project->model.analysis, core::AnalysisSettings{});
    }
    {
        ProjectFileV1 file = small_frame();
        file.analysis = AnalysisV1{};
        file.analysis->second_order.displacement_tolerance = 1e-9;
        const auto project = project_from_file(file);
        ASSERT_TRUE(project) << message_of(project);
        // A single non-default field gives 12 + 1 = 13, while every other setting keeps its
        // default.
        EXPECT_EQ(project->model.revision, 13u);
        EXPECT_EQ(project->model.analysis.second_order.displacement_tolerance, 1e-9);
        EXPECT_EQ(project->model.analysis.order, core::AnalysisOrder::first_order);
    }
    {
        ProjectFileV1 file = small_frame();
        // Switching the order with default second-order values also gives 13. The defaults of that
        // block, 50 iterations and 4 subdivisions, come through unchanged.
        file.analysis = AnalysisV1{AnalysisOrderV1::second_order, SecondOrderV1{}};
        const auto project = project_from_file(file);
        ASSERT_TRUE(project) << message_of(project);
        EXPECT_EQ(project->model.revision, 13u);
        EXPECT_EQ(project->model.analysis.order, core::AnalysisOrder::second_order);
        EXPECT_EQ(project->model.analysis.second_order.max_iterations, 50u);
        EXPECT_EQ(project->model.analysis.second_order.member_subdivisions, 4u);
    }
}

TEST(ProjectFromFile, EntitiesCarryTheirValuesUnchanged) {
    ProjectFileV1 file = small_frame();
    // An empty label must stay present and empty, not absent.
    file.nodes[1].label = "";
    // The metadata is given out of key order, and it is read back by key.
    file.nodes[1].metadata = {{"b", "2"}, {"a", "1"}};
    file.members[0].theory = BeamTheoryV1::timoshenko;
    file.members[0].type = ElementKindV1::truss2d;
    // A negative zero must keep its sign bit through the conversion.
    file.members[0].bow_imperfection = -0.0;
    file.members[0].profile_id = 7;
    file.members[1].theory = BeamTheoryV1::euler_bernoulli;
    // The three spring values become kx, ky and krz, and the −0.0 in the middle keeps its sign.
    file.supports[0].springs = std::array<double, 3>{1e6, -0.0, 3.0};
    file.supports[0].angle = 0.5;
    // Profile 8 has no theory and ends up with euler_bernoulli. Profile 7 keeps the theory it was
    // given.
    file.member_profiles = {MemberProfileV1{7, "P", 1, 2, BeamTheoryV1::timoshenko},
                            MemberProfileV1{8, "Q", 1, 2, std::nullopt}};
    file.load_cases[0].category = LoadCategoryV1::wind;
    file.load_cases[0].description = "d";
    file.load_cases[0].include_self_weight = true;
    file.load_cases[0].sway_imperfection = 0.004;
    // Two factors for the same case 1 are both kept, in the given order, and are not merged.
    file.load_combinations = {LoadCombinationV1{3, "ULS", "", {{1, 1.35}, {1, 1.5}}, 0.0}};
    // The pins are listed in one order and compared as a set, so their order in the file does not
    // matter.
    file.pinned_results = {ResultPin::moment, ResultPin::deflection};

    const auto project = project_from_file(file);
    ASSERT_TRUE(project) << message_of(project);
    const core::Model& model = project->model;

    EXPECT_EQ(model.materials.at(2), (core::Material{2, "S235", 210e9, 0.3, 7850.0, 1.2e-5, std::nullopt}));
    const core::Node& n2 = model.nodes.at(2);
    EXPECT_EQ(n2.label, std::optional<std::string>(""));
    EXPECT_EQ(n2.metadata.size(), 2u);
    EXPECT_EQ(n2.metadata.at("a"), "1");

    const core::Member& m1 = model.members.at(1);
    EXPECT_EQ(m1.theory, core::BeamTheory::timoshenko);
    EXPECT_EQ(m1.type, core::ElementKind::truss2d);
    EXPECT_TRUE(std::signbit(m1.bow_imperfection));
    EXPECT_EQ(m1.profile_id, std::optional<core::EntityId>(7));
    EXPECT_EQ(model.members.at(2).theory, core::BeamTheory::euler_bernoulli);

    EXPECT_EQ(model.member_profiles.at(7).default_theory, core::BeamTheory::timoshenko);
    EXPECT_EQ(model.member_profiles.at(8).default_theory, core::BeamTheory::euler_bernoulli);

    const core::Support& s1 = model.supports.at(1);
    EXPECT_EQ(s1.kx, 1e6);
    EXPECT_TRUE(std::signbit(s1.ky));
    EXPECT_EQ(s1.krz, 3.0);
    EXPECT_EQ(s1.angle, 0.5);
    // support(3) carries no springs, so all three spring stiffnesses and the angle are 0.
    EXPECT_EQ(model.supports.at(3), (core::Support{true, true, true, 0.0, 0.0, 0.0, 0.0}));

    const core::LoadCase& lc = model.load_cases.at(1);
    EXPECT_EQ(lc.category, core::LoadCategory::wind);
    EXPECT_EQ(lc.description, "d");
    EXPECT_TRUE(lc.include_self_weight);
    EXPECT_EQ(lc.sway_imperfection, 0.004);

    EXPECT_EQ(model.nodal_loads.at(1), (core::NodalLoad{1, 1, 2, 10e3, 0.0, 0.0}));
    const core::LoadCombination& combination = model.load_combinations.at(3);
    ASSERT_EQ(combination.factors.size(), 2u);
    EXPECT_EQ(combination.factors[0], (core::CombinationFactor{1, 1.35}));
    EXPECT_EQ(combination.factors[1], (core::CombinationFactor{1, 1.5}));

    EXPECT_EQ(project->pinned_results, (std::set<ResultPin>{ResultPin::deflection, ResultPin::moment}));
}

// A case without gravity gets the standard value downwards, and a given vector is taken as it is.
TEST(ProjectFromFile, GravityDefaultsToStandardGravityDownwards) {
    ProjectFileV1 file = empty_file();
    file.load_cases = {load_case(1), load_case(2)};
    file.load_cases[1].gravity = std::array<double, 2>{0.0, -9.81};
    const auto project = project_from_file(file);
    ASSERT_TRUE(project) << message_of(project);
    const core::Gravity absent = project->model.load_cases.at(1).gravity;
    // A bit pattern of zero proves gx is positive zero, not a negative zero.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(absent.gx), 0u);
    EXPECT_EQ(absent.gy, -9.80665);
    EXPECT_EQ(project->model.load_cases.at(2).gravity.gy, -9.81);
}

TEST(ProjectFromFile, SupportDisplacementsAreKeyedByNode) {
    ProjectFileV1 file = empty_file();
    file.load_cases = {load_case(1), load_case(2)};
    // Each entry gives the node first. The two entries of case 1 end up in a map keyed by node, so
    // the order in the file does not matter.
    file.load_cases[0].support_displacements = {{7, 0.01, 0.0, 0.0}, {3, 0.0, -0.02, 0.001}};
    // Node 7 appears again, but in another case, and each case has its own map, so nothing
    // clashes.
    file.load_cases[1].support_displacements = {{7, 0.5, 0.0, 0.0}};  // same node, another case
    const auto project = project_from_file(file);
    ASSERT_TRUE(project) << message_of(project);
    const auto& displacements = project->model.load_cases.at(1).support_displacements;
    ASSERT_EQ(displacements.size(), 2u);
    EXPECT_EQ(displacements.at(3), (core::SupportDisplacement{0.0, -0.02, 0.001}));
    EXPECT_EQ(displacements.at(7), (core::SupportDisplacement{0.01, 0.0, 0.0}));
}

TEST(ProjectFromFile, MemberLoadKindsMatchByName) {
    ProjectFileV1 file = empty_file();
    using K = MemberLoadKindV1;
    const std::vector<std::pair<K::Variant, core::MemberLoadKind>> cases = {
        {K::Uniform{1, 2}, core::Uniform{1, 2}},
        {K::PartialUniform{1, 2, 3, 4}, core::PartialUniform{1, 2, 3, 4}},
        {K::LinearlyVarying{1, 2, 3, 4, 5, 6}, core::LinearlyVarying{1, 2, 3, 4, 5, 6}},
        {K::ConcentratedForce{2.5, 0, -1000}, core::ConcentratedForce{2.5, 0, -1000}},
        {K::ConcentratedMoment{1.5, 7}, core::ConcentratedMoment{1.5, 7}},
        {K::Thermal{30, -10}, core::Thermal{30, -10}},
    };
    // The loads get IDs 1 to 6 by pre-increment. The check loop below resets id to read back the
    // same IDs.
    std::uint64_t id = 0;
    for (const auto& c : cases)
        file.member_loads.push_back(
            MemberLoadV1{++id, 1, 9, LoadCoordSystemV1::global_projected, MemberLoadKindV1{c.first}});
    // The first two loads are switched to local and global, so all three coordinate systems are
    // covered.
    file.member_loads[0].coordinate_system = LoadCoordSystemV1::local;
    file.member_loads[1].coordinate_system = LoadCoordSystemV1::global;
    const auto project = project_from_file(file);
    ASSERT_TRUE(project) << message_of(project);
    id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(id + 1);
        const core::MemberLoad& load = project->model.member_loads.at(++id);
        EXPECT_EQ(load.load, c.second);
        EXPECT_EQ(load.load_case_id, 1u);
        EXPECT_EQ(load.member_id, 9u);
    }
    EXPECT_EQ(project->model.member_loads.at(1).coordinate_system, core::LoadCoordSystem::local);
    EXPECT_EQ(project->model.member_loads.at(2).coordinate_system, core::LoadCoordSystem::global);
    EXPECT_EQ(project->model.member_loads.at(3).coordinate_system, core::LoadCoordSystem::global_projected);
}

TEST(ProjectFromFile, EndReleasesSetTheNamedFlags) {
    // An absent release block and an empty one both give all flags false.
    EXPECT_EQ(end_releases_from_file(std::nullopt), core::EndReleases{});
    EXPECT_EQ(end_releases_from_file(EndReleasesV1{}), core::EndReleases{});
    const EndReleasesV1 start_only{{ReleaseV1::moment, ReleaseV1::moment, ReleaseV1::axial}, {}};
    // The start list fills only the first three flags. A release named twice still sets its flag
    // once.
    EXPECT_EQ(end_releases_from_file(start_only), (core::EndReleases{true, false, true, false, false, false}));
    const EndReleasesV1 both{{ReleaseV1::shear}, {ReleaseV1::moment, ReleaseV1::axial, ReleaseV1::shear}};
    // The end list sets the last three flags, and shear alone at the start sets the second.
    EXPECT_EQ(end_releases_from_file(both), (core::EndReleases{false, true, false, true, true, true}));
}

TEST(ProjectFromFile, JointThroughEntriesAreKeptUnchecked) {
    ProjectFileV1 file = small_frame();
    file.nodes[1].joint_through = 99;  // no such member
    const auto project = project_from_file(file);
    ASSERT_TRUE(project) << message_of(project);
    // The entry is kept in a map beside the model, keyed by node 2, with the unknown member ID as
    // it was given.
    EXPECT_EQ(project->joint_through, (std::map<core::EntityId, core::EntityId>{{2, 99}}));
}

TEST(ProjectFromFile, SectionShapesAndPartsConvert) {
    ProjectFileV1 file = empty_file();
    SectionV1 plain = rectangle_section(2);
    plain.shape.value = ShapeV1::AsymmetricI{0.5, 0.3, 0.02, 0.2, 0.015, 0.01};
    plain.rotated_90 = true;
    SectionV1 built = rectangle_section(3);
    SectionPartV1 web;
    web.shape.value = ShapeV1::Rectangular{0.01, 0.3};
    web.offset_y = 0.15;
    web.label = "web";
    web.flipped_x = true;
    web.material_id = 4;
    SectionPartV1 tube;
    tube.shape.value = ShapeV1::HollowCircular{0.1, 0.005};
    tube.offset_x = -0.2;
    tube.rotated_90 = true;
    built.shape.value = ShapeV1::BuiltUp{{web, tube}};
    // A built-up shape with no parts converts to an empty part list and is not refused.
    SectionV1 empty_built = rectangle_section(4);
    empty_built.shape.value = ShapeV1::BuiltUp{};
    file.sections = {plain, built, empty_built};

    const auto project = project_from_file(file);
    ASSERT_TRUE(project) << message_of(project);
    const core::Section& s2 = project->model.sections.at(2);
    EXPECT_TRUE(s2.rotated_90);
    EXPECT_EQ(s2.shape, core::SectionShape(core::AsymmetricI{0.5, 0.3, 0.02, 0.2, 0.015, 0.01}));
    const auto& parts = std::get<core::BuiltUp>(project->model.sections.at(3).shape).parts;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], (core::SectionPart{core::Rectangular{0.01, 0.3}, "web", 0.0, 0.15, false, false, true, 4}));
    EXPECT_EQ(parts[1], (core::SectionPart{core::HollowCircular{0.1, 0.005}, std::nullopt, -0.2, 0.0, true, false,
                                           false, std::nullopt}));
    EXPECT_TRUE(std::get<core::BuiltUp>(project->model.sections.at(4).shape).parts.empty());
}

TEST(ProjectFromFile, EveryShapeKeepsItsKindAndValues) {
    using S = ShapeV1;
    const std::vector<std::pair<S::Variant, core::SectionShape>> cases = {
        {S::Rectangular{1, 2}, core::Rectangular{1, 2}},
        {S::Circular{3}, core::Circular{3}},
        {S::Generic{4, 5}, core::Generic{4, 5}},
        {S::IProfile{1, 2, 3, 4, 5}, core::IProfile{1, 2, 3, 4, 5}},
        {S::TaperedI{1, 2, 3, 4, 5, 6, 7}, core::TaperedI{1, 2, 3, 4, 5, 6, 7}},
        {S::Channel{5, 4, 3, 2, 1}, core::Channel{5, 4, 3, 2, 1}},
        {S::TSection{1, 2, 3, 4}, core::TSection{1, 2, 3, 4}},
        {S::Angle{1, 2, 3, 4}, core::Angle{1, 2, 3, 4}},
        {S::AsymmetricI{1, 2, 3, 4, 5, 6}, core::AsymmetricI{1, 2, 3, 4, 5, 6}},
        {S::HollowRectangular{1, 2, 3}, core::HollowRectangular{1, 2, 3}},
        {S::HollowCircular{1, 2}, core::HollowCircular{1, 2}},
    };
    for (const auto& c : cases) {
        // The variant index names which alternative failed.
        SCOPED_TRACE(c.first.index());
        // The first argument is the section ID, which is used only in error messages.
        const auto shape = shape_from_file(1, ShapeV1{c.first});
        ASSERT_TRUE(shape);
        EXPECT_EQ(*shape, c.second);
    }
}

TEST(ProjectFromFile, RefusedPartsNameSectionAndPartNumber) {
    SectionPartV1 good;
    good.shape.value = ShapeV1::Rectangular{0.1, 0.1};
    SectionPartV1 generic;
    generic.shape.value = ShapeV1::Generic{1, 1};
    SectionPartV1 nested;
    SectionPartV1 nested_generic = generic;  // would be refused too, but is never looked at
    nested.shape.value = ShapeV1::BuiltUp{{nested_generic}};

    // Parts are numbered from 1, so the generic third part is reported as part 3.
    const auto generic_third = shape_from_file(5, ShapeV1{ShapeV1::BuiltUp{{good, good, generic}}});
    ASSERT_FALSE(generic_third);
    EXPECT_EQ(display_project_io_error(generic_third.error()),
              "invalid project file: section 5, part 3: a generic part has no geometry");

    // The nested part comes first and is the one reported; the generic second part is never
    // reached.
    const auto nested_first = shape_from_file(6, ShapeV1{ShapeV1::BuiltUp{{nested, generic}}});
    ASSERT_FALSE(nested_first);
    EXPECT_EQ(display_project_io_error(nested_first.error()),
              "invalid project file: section 6, part 1: a built-up part cannot nest");

    // Numbering starts again at 1 in the next section.
    ProjectFileV1 file = empty_file();
    SectionV1 first = rectangle_section(1);
    first.shape.value = ShapeV1::BuiltUp{{good, good}};
    SectionV1 second = rectangle_section(2);
    // The generic part is the first part of section 2, so it is reported as part 1 and not part 3.
    second.shape.value = ShapeV1::BuiltUp{{generic}};
    file.sections = {first, second};
    EXPECT_EQ(message_of(project_from_file(file)),
              "invalid project file: section 2, part 1: a generic part has no geometry");
}

TEST(ProjectFromFile, DisplayColours) {
    struct Case {
        const char* text;
        Rgb expected;
    };
    const Case accepted[] = {
        {"#FF8000", {255, 128, 0}}, {"#ff8000", {255, 128, 0}}, {"#FFAA00", {255, 170, 0}},
        {"#+f+f+f", {15, 15, 15}},  {"#000000", {0, 0, 0}},     {"#a1B2c3", {0xa1, 0xb2, 0xc3}},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.text);
        // The second argument is the section ID quoted in the error message.
        const auto color = parse_display_color(c.text, 1);
        ASSERT_TRUE(color);
        EXPECT_EQ(*color, c.expected);
    }
    // These are refused: non-hex digits, five or seven digits, a missing '#', an empty string, a
    // space, multi-byte characters and a "0x" prefix.
    const char* refused[] = {"#gg0000", "#ff800", "ff8000", "#ff80000", "", "#f+0000", "#++0000",
                             "#-f0000", "#ff 000", "#\xc3\xa9" "0000", "#0x0000"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        const auto color = parse_display_color(text, 4);
        ASSERT_FALSE(color);
        EXPECT_EQ(display_project_io_error(color.error()),
                  std::string("invalid `display_color` `") + text + "` for section 4: expected `#rrggbb`");
    }
    // Output is lowercase and each byte is zero-padded to two digits, so 15 becomes "0f".
    EXPECT_EQ(format_display_color({255, 128, 0}), "#ff8000");
    EXPECT_EQ(format_display_color({15, 15, 15}), "#0f0f0f");
    EXPECT_EQ(format_display_color({0, 0, 0}), "#000000");
}

TEST(ProjectFromFile, DisplayColoursAreKeptBesideTheModel) {
    ProjectFileV1 file = empty_file();
    file.sections = {rectangle_section(1), rectangle_section(2)};
    file.sections[0].display_color = "#FFAA00";
    const auto project = project_from_file(file);
    ASSERT_TRUE(project) << message_of(project);
    // Only sections that have a colour get an entry, so section 2 is absent. "#FFAA00" gives 255,
    // 170 and 0.
    EXPECT_EQ(project->display_colors, (std::map<core::EntityId, Rgb>{{1, Rgb{255, 170, 0}}}));
}

TEST(ProjectFromFile, StoreRefusalsAndLoadRules) {
    struct Case {
        const char* name;
        void (*edit)(ProjectFileV1&);
        const char* message;
    };
    const Case cases[] = {
        {"second material", [](ProjectFileV1& f) { f.materials.push_back(material(2)); },
         "invalid project file: material 2 already exists"},
        {"material ID 0", [](ProjectFileV1& f) { f.materials[0].id = 0; },
         "invalid project file: material 0 has invalid ID 0; IDs must be positive integers"},
        {"second section", [](ProjectFileV1& f) { f.sections.push_back(rectangle_section(1)); },
         "invalid project file: section 1 already exists"},
        {"second node", [](ProjectFileV1& f) { f.nodes.push_back(node(2, 9, 9)); },
         "invalid project file: node 2 already exists"},
        {"second member", [](ProjectFileV1& f) { f.members.push_back(member(2, 1, 3)); },
         "invalid project file: member 2 already exists"},
        {"second support at one node", [](ProjectFileV1& f) { f.supports.push_back(support(3)); },
         "invalid project file: support at node 3 already exists"},
        {"support at node 0", [](ProjectFileV1& f) { f.supports.push_back(support(0)); },
         "invalid project file: support at node 0 has invalid ID 0; IDs must be positive integers"},
        {"second load case", [](ProjectFileV1& f) { f.load_cases.push_back(load_case(1)); },
         "invalid project file: load case 1 already exists"},
        {"duplicate support displacement",
         [](ProjectFileV1& f) { f.load_cases[0].support_displacements = {{4, 0, 0, 0}, {2, 0, 0, 0}, {4, 1, 0, 0}}; },
         "invalid project file: load case 1 defines more than one support displacement for node 4"},
        {"duplicate displacement before duplicate case ID",
         [](ProjectFileV1& f) {
             // This case repeats ID 1 and also lists node 5 twice. The repeated node is reported,
             // so a case's displacements are checked before the case is stored.
             LoadCaseV1 again = load_case(1);
             again.support_displacements = {{5, 0, 0, 0}, {5, 0, 0, 0}};
             f.load_cases.push_back(again);
         },
         "invalid project file: load case 1 defines more than one support displacement for node 5"},
        {"second nodal load", [](ProjectFileV1& f) { f.nodal_loads.push_back(f.nodal_loads[0]); },
         "invalid project file: nodal load 1 already exists"},
        {"member load ID 0",
         [](ProjectFileV1& f) {
             // ID 0 is refused before the load's kind or its references come into play.
             f.member_loads.push_back(MemberLoadV1{0, 1, 1, LoadCoordSystemV1::local, {}});
         },
         "invalid project file: member load 0 has invalid ID 0; IDs must be positive integers"},
        {"second combination",
         [](ProjectFileV1& f) {
             f.load_combinations = {LoadCombinationV1{2, "a", "", {}, 0.0}, LoadCombinationV1{2, "b", "", {}, 0.0}};
         },
         "invalid project file: load combination 2 already exists"},
        {"second profile",
         [](ProjectFileV1& f) {
             f.member_profiles = {MemberProfileV1{1, "a", 1, 1, {}}, MemberProfileV1{1, "b", 1, 1, {}}};
         },
         "invalid project file: member profile 1 already exists"},
        {"invalid colour", [](ProjectFileV1& f) { f.sections[0].display_color = "#gg0000"; },
         "invalid `display_color` `#gg0000` for section 1: expected `#rrggbb`"},
        {"colour before part before ID",
         [](ProjectFileV1& f) {
             // Three faults at once, in the colour, the part and the ID: the colour is reported
             // first.
             SectionV1 bad = rectangle_section(0);
             bad.display_color = "#12345";
             SectionPartV1 generic;
             generic.shape.value = ShapeV1::Generic{1, 1};
             bad.shape.value = ShapeV1::BuiltUp{{generic}};
             f.sections.push_back(bad);
         },
         "invalid `display_color` `#12345` for section 0: expected `#rrggbb`"},
        {"part before ID",
         [](ProjectFileV1& f) {
             // The part fault is reported before the ID clash with section 1.
             SectionV1 bad = rectangle_section(1);
             SectionPartV1 generic;
             generic.shape.value = ShapeV1::Generic{1, 1};
             bad.shape.value = ShapeV1::BuiltUp{{generic}};
             f.sections.push_back(bad);
         },
         "invalid project file: section 1, part 1: a generic part has no geometry"},
        // Kinds are converted in a fixed order, whatever the order of faults in the text.
        {"duplicate node reported before a bad unit",
         [](ProjectFileV1& f) {
             // The bad force unit is not reported: nodes are converted before the units are
             // checked.
             f.units.force = "KN";
             f.nodes.push_back(node(1, 5, 5));
         },
         "invalid project file: node 1 already exists"},
        {"combination reported before a bad unit",
         [](ProjectFileV1& f) {
             f.units.length = "M";
             // Load combinations are also converted before the units are checked, so the ID 0 is
             // what gets reported.
             f.load_combinations = {LoadCombinationV1{0, "a", "", {}, 0.0}};
         },
         "invalid project file: load combination 0 has invalid ID 0; IDs must be positive integers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits a fresh small_frame, so edits never carry over from one case to the
        // next.
        ProjectFileV1 file = small_frame();
        c.edit(file);
        EXPECT_EQ(message_of(project_from_file(std::move(file))), c.message);
    }
}

TEST(ProjectFromFile, UnitSymbolsMatchExactlyInKeyOrder) {
    struct Case {
        const char* name;
        void (*edit)(UnitsV1&);
        const char* message;  // nullptr: loads
    };
    const Case cases[] = {
        {"upper-case K", [](UnitsV1& u) { u.force = "KN"; }, "unknown unit `KN` for `units.force`"},
        {"kN.m", [](UnitsV1& u) { u.moment = "kN.m"; }, "unknown unit `kN.m` for `units.moment`"},
        {"kNm", [](UnitsV1& u) { u.moment = "kNm"; }, "unknown unit `kNm` for `units.moment`"},
        {"plain digit area", [](UnitsV1& u) { u.area = "m2"; }, "unknown unit `m2` for `units.area`"},
        {"caret inertia", [](UnitsV1& u) { u.inertia = "cm^4"; }, "unknown unit `cm^4` for `units.inertia`"},
        {"empty", [](UnitsV1& u) { u.stress = ""; }, "unknown unit `` for `units.stress`"},
        {"blank", [](UnitsV1& u) { u.length = " m"; }, "unknown unit ` m` for `units.length`"},
        {"section dimension", [](UnitsV1& u) { u.section_dimension = "MM"; },
         "unknown unit `MM` for `units.section_dimension`"},
        {"displacement", [](UnitsV1& u) { u.displacement = "in"; }, "unknown unit `in` for `units.displacement`"},
        {"distributed", [](UnitsV1& u) { u.distributed_load = "kN/M"; },
         "unknown unit `kN/M` for `units.distributed_load`"},
        {"rotation", [](UnitsV1& u) { u.rotation = "degree"; }, "unknown unit `degree` for `units.rotation`"},
        {"first in key order wins",
         [](UnitsV1& u) {
             // Three bad symbols are set, and force is reported because it comes before rotation
             // and inertia in key order.
             u.inertia = "x";
             u.rotation = "y";
             u.force = "z";
         },
         "unknown unit `z` for `units.force`"},
        {"every accepted symbol",
         [](UnitsV1& u) {
             // Every field gets a symbol other than its SI default here, and the checks below read
             // each one back.
             u = UnitsV1{"cm", "m", "MN", "MN·m", "MN/m", "GPa", "cm", "rad", "m²", "mm⁴"};
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectFileV1 file = empty_file();
        c.edit(file.units);
        const auto project = project_from_file(std::move(file));
        if (c.message) {
            EXPECT_EQ(message_of(project), c.message);
        } else {
            ASSERT_TRUE(project) << message_of(project);
            const UnitSystem& units = project->units;
            EXPECT_EQ(units.length, core::LengthUnit::cm);
            EXPECT_EQ(units.section_dimension, core::LengthUnit::m);
            EXPECT_EQ(units.force, core::ForceUnit::MN);
            EXPECT_EQ(units.moment, core::MomentUnit::MN_m);
            EXPECT_EQ(units.distributed_load, core::DistributedLoadUnit::MN_per_m);
            EXPECT_EQ(units.stress, core::StressUnit::GPa);
            EXPECT_EQ(units.displacement, core::LengthUnit::cm);
            EXPECT_EQ(units.rotation, core::RotationUnit::rad);
            EXPECT_EQ(units.area, core::AreaUnit::m2);
            EXPECT_EQ(units.inertia, core::InertiaUnit::mm4);
        }
    }
}

}  // namespace
}  // namespace from_file_test
}  // namespace kx::io
