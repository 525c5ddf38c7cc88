// Tests of the model overview tool: stiffness and self-weight of a hand-built model checked against hand
// calculation, dangling references as problems, the empty project, and the round trip through a file.
#include "cli/mcp/inspect.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <limits>

#include "cli/mcp/dispatch.hpp"
#include "core/model/store.hpp"
#include "io/save.hpp"
#include "support/builders.hpp"

namespace kx::mcp {
namespace {

namespace fs = std::filesystem;

// E 210 GPa, ν 0.3, ρ 7850 kg/m³; G = E / 2.6.
core::Material steel(core::EntityId id) { return core::Material{id, "Steel", 210e9, 0.3, 7850.0, 1.2e-5, std::nullopt}; }

// The expectations below read the rectangle as 0.2 wide and 0.4 high: A = 0.08 m², I = 0.2·0.4³/12
// ≈ 1.0667e-3 m⁴ and h = 0.4.
core::Section rectangle(core::EntityId id) { return core::Section{id, "R 200x400", core::Rectangular{0.2, 0.4}, false}; }

using core::testing::frame;

// One 5 m member (a 3-4-5 triangle) of the 0.2 × 0.4 m rectangle in steel, with a profile of the same pair.
io::Project one_member_project() {
    io::Project project;
    project.name = "Portal";
    core::Model& model = project.model;
    // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's ASSERT macros only work in functions
    // returning void; a failed add still fails the calling test while the project is returned.
    EXPECT_TRUE(core::add_material(model, steel(1)).has_value());
    EXPECT_TRUE(core::add_section(model, rectangle(1)).has_value());
    EXPECT_TRUE(core::add_member_profile(model, core::MemberProfile{1, "Beam", 1, 1}).has_value());
    EXPECT_TRUE(core::add_node(model, core::testing::node(1, 0.0, 0.0)).has_value());
    // Node 2 is 3 m across and 4 m up from node 1, so the member is 5 m long and its mass is 628
    // kg/m × 5 m = 3140 kg.
    EXPECT_TRUE(core::add_node(model, core::testing::node(2, 3.0, 4.0)).has_value());
    EXPECT_TRUE(core::add_member(model, frame(1, 1, 2, 1)).has_value());
    return project;
}

// The member is 5 m long, so every expectation below follows from the rectangle, steel and that
// length, with nothing else in the model.
TEST(InspectModel, ProfileStiffnessAndSelfWeightFollowFromTheRectangle) {
    const nlohmann::json overview = model_overview_json(one_member_project(), "portal.json");
    const nlohmann::json& profile = overview["member_profiles"][0];
    EXPECT_EQ(profile["id"], 1);
    EXPECT_EQ(profile["name"], "Beam");
    EXPECT_EQ(profile["section_id"], 1);
    EXPECT_EQ(profile["material_id"], 1);
    EXPECT_DOUBLE_EQ(profile["EA"].get<double>(), 1.68e10);                           // 210e9 × 0.08
    EXPECT_DOUBLE_EQ(profile["EI"].get<double>(), 2.24e8);                            // 210e9 × 0.2·0.4³/12
    EXPECT_NEAR(profile["GA_s"].get<double>(), 5.384615384615385e9, 1.0);             // 210e9/2.6 × 0.08·5/6
    EXPECT_DOUBLE_EQ(profile["rho_A"].get<double>(), 628.0);                          // 7850 × 0.08
    EXPECT_DOUBLE_EQ(overview["self_weight"]["mass"].get<double>(), 3140.0);          // 628 × 5
    EXPECT_NEAR(overview["self_weight"]["weight"].get<double>(), 30792.881, 1e-9);   // 3140 × 9.80665
    // With every reference resolved, no problem is listed and the array is empty rather than
    // absent.
    EXPECT_EQ(overview["problems"], nlohmann::json::array());

    const nlohmann::json& section = overview["sections"][0];
    EXPECT_EQ(section["id"], 1);
    EXPECT_EQ(section["name"], "R 200x400");
    EXPECT_EQ(section["rotated_90"], false);
    EXPECT_DOUBLE_EQ(section["h"].get<double>(), 0.4);
    // The shear area is 5/6 of the area, 0.08 × 5/6 ≈ 0.0667 m², and it is the same factor used in
    // GA_s above.
    EXPECT_DOUBLE_EQ(section["A_s"].get<double>(), 0.08 * 5.0 / 6.0);

    // The whole object is compared, so a material whose optional last field is empty must leave
    // that key out entirely.
    EXPECT_EQ(overview["materials"][0], (nlohmann::json{{"id", 1}, {"name", "Steel"}, {"E", 210e9}, {"nu", 0.3},
                                                         {"rho", 7850.0}, {"alpha", 1.2e-5}}));
    EXPECT_EQ(overview["bounds"], (nlohmann::json{{"min", {0.0, 0.0}}, {"max", {3.0, 4.0}}}));
    EXPECT_EQ(overview["project"], (nlohmann::json{{"name", "Portal"}, {"description", nullptr}, {"author", nullptr}}));
}

TEST(InspectModel, BuiltUpSectionWeightsEachPartByItsOwnMaterial) {
    // A 0.2 × 0.4 steel rectangle centred at the origin with a 0.2 × 0.02 aluminium plate centred 0.21 above.
    io::Project project = one_member_project();
    core::Model& model = project.model;
    ASSERT_TRUE(core::add_material(model, core::Material{2, "Aluminium", 70e9, 0.33, 2700.0, 2.3e-5, std::nullopt})
                    .has_value());
    // The web sets neither an offset nor a material; the expected numbers treat it as steel at the
    // origin, the profile's material 1.
    core::SectionPart web;
    web.shape = core::Rectangular{0.2, 0.4};
    core::SectionPart plate;
    plate.shape = core::Rectangular{0.2, 0.02};
    plate.offset_y = 0.21;
    plate.material_id = 2;
    ASSERT_TRUE(core::add_section(model, core::Section{2, "Plated", core::BuiltUp{{web, plate}}, false}).has_value());
    ASSERT_TRUE(core::add_member_profile(model, core::MemberProfile{2, "Plated beam", 2, 1}).has_value());

    // EA = 210e9·0.08 + 70e9·0.004; z̄ = 70e9·0.004·0.21 / EA = 0.0034426…;
    // EI = 210e9·(0.2·0.4³/12 + 0.08·z̄²) + 70e9·(0.2·0.02³/12 + 0.004·(0.21 − z̄)²);
    // GA_s = 210e9/2.6·(5/6·0.08) + 70e9/2.66·(5/6·0.004); ρA = 7850·0.08 + 2700·0.004.
    const nlohmann::json profile = model_overview_json(project, "p.json")["member_profiles"][1];
    // 210e9·0.08 + 70e9·0.004 = 1.68e10 + 2.8e8 = 1.708e10.
    EXPECT_DOUBLE_EQ(profile["EA"].get<double>(), 1.708e10);
    EXPECT_NEAR(profile["EI"].get<double>(), 236154907.1038252, 1e-3);
    EXPECT_NEAR(profile["GA_s"].get<double>(), 5472334682.860999, 1e-2);
    // 628 for the steel web plus 2700 × 0.004 = 10.8 for the plate.
    EXPECT_NEAR(profile["rho_A"].get<double>(), 638.8, 1e-10);

    // A part without a shear area (the generic shape defines none) makes GA_s null.
    core::SectionPart generic;
    // The first value is the area, as the EA check below shows: 0.08 + 0.004 = 0.084.
    generic.shape = core::Generic{0.004, 1e-7};
    ASSERT_TRUE(core::add_section(model, core::Section{3, "With generic", core::BuiltUp{{web, generic}},
                                  false}).has_value());
    ASSERT_TRUE(core::add_member_profile(model, core::MemberProfile{3, "Generic part", 3, 1}).has_value());
    const nlohmann::json with_generic = model_overview_json(project, "p.json")["member_profiles"][2];
    EXPECT_TRUE(with_generic["GA_s"].is_null());
    // EA and ρA still add the generic part's area with steel, since neither part names its own
    // material.
    EXPECT_DOUBLE_EQ(with_generic["EA"].get<double>(), 210e9 * 0.084);
    EXPECT_DOUBLE_EQ(with_generic["rho_A"].get<double>(), 7850.0 * 0.084);
    // The generic part has no position in the section either, so its share of EI cannot be placed.
    EXPECT_TRUE(with_generic["EI"].is_null());
}

TEST(InspectModel, DanglingReferencesBecomeProblemsProfilesFirst) {
    io::Project project = one_member_project();
    core::Model& model = project.model;
    ASSERT_TRUE(core::add_node(model, core::testing::node(3, 6.0, 0.0)).has_value());
    ASSERT_TRUE(core::add_member(model, frame(3, 2, 3, 99)).has_value());  // no section 99
    ASSERT_TRUE(core::add_member(model, frame(4, 3, 7, 1)).has_value());   // no node 7
    // Profile 5 points at material 42, which does not exist.
    ASSERT_TRUE(core::add_member_profile(model, core::MemberProfile{5, "Orphan", 1, 42}).has_value());
    core::SectionPart part;
    part.shape = core::Rectangular{0.1, 0.1};
    // Profile 6 names material 1, which exists, yet fails through the part's own material 77.
    part.material_id = 77;
    ASSERT_TRUE(core::add_section(model, core::Section{4, "Missing part material", core::BuiltUp{{part}},
                                  false}).has_value());
    ASSERT_TRUE(core::add_member_profile(model, core::MemberProfile{6, "Part orphan", 4, 1}).has_value());

    const nlohmann::json overview = model_overview_json(project, "p.json");
    // Profiles come before members, each in id order; member 1 is complete and so is not listed.
    EXPECT_EQ(overview["problems"],
              (nlohmann::json{"member profile 5 `Orphan`: its section or a material is missing",
                              "member profile 6 `Part orphan`: its section or a material is missing",
                              "member 3: its mass cannot be computed (missing node, section or material)",
                              "member 4: its mass cannot be computed (missing node, section or material)"}));
    // A single member whose mass cannot be found makes the totals null instead of a partial sum.
    EXPECT_TRUE(overview["self_weight"]["mass"].is_null());
    EXPECT_TRUE(overview["self_weight"]["weight"].is_null());
    // The profiles list as 1, 5, 6, so index 1 is the orphan and index 2 is the profile whose part
    // material is missing.
    const nlohmann::json& orphan = overview["member_profiles"][1];
    EXPECT_EQ(orphan["id"], 5);
    EXPECT_EQ(orphan["material_id"], 42);
    for (const char* key : {"EA", "EI", "GA_s", "rho_A"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(orphan[key].is_null());
        EXPECT_TRUE(overview["member_profiles"][2][key].is_null());
    }
    // Members with dangling references are still counted: 1, 3 and 4.
    EXPECT_EQ(overview["counts"]["members"], 3);
}

TEST(InspectModel, EmptyProjectGivesNullBoundsZeroCountsAndZeroMass) {
    io::Project project;
    project.name = "Empty";
    // An empty description is kept as "", not treated as unset.
    project.description = "";
    project.author = "A. Engineer";
    const nlohmann::json overview = model_overview_json(project, "empty.json");
    EXPECT_TRUE(overview["bounds"].is_null());
    // Twelve count keys exist even with nothing in the model, and each of them is 0.
    EXPECT_EQ(overview["counts"].size(), 12u);
    for (const auto& [key, count] : overview["counts"].items()) {
        SCOPED_TRACE(key);
        EXPECT_EQ(count, 0);
    }
    for (const char* key : {"materials", "sections", "member_profiles", "load_cases", "load_combinations", "problems"})
        EXPECT_EQ(overview[key], nlohmann::json::array()) << key;
    // Zero and not null: no member exists, so no mass is missing.
    EXPECT_EQ(overview["self_weight"]["mass"].get<double>(), 0.0);
    EXPECT_EQ(overview["self_weight"]["weight"].get<double>(), 0.0);
    EXPECT_EQ(overview["self_weight"]["note"],
              "Sum of rho*A*L over all members (kg) and its weight at g0 = 9.80665 m/s^2 (N); load cases may use "
              "another gravity.");
    EXPECT_EQ(overview["project"], (nlohmann::json{{"name", "Empty"}, {"description", ""}, {"author", "A. Engineer"}}));
    // Settings never touched report first-order analysis together with the second-order defaults.
    EXPECT_EQ(overview["analysis_settings"],
              (nlohmann::json{{"order", "first-order"},
                              {"second_order",
                               {{"max_iterations", 50},
                                {"displacement_tolerance", 1e-8},
                                {"residual_tolerance", 1e-8},
                                {"member_subdivisions", 4}}}}));
    EXPECT_EQ(overview["units"], (nlohmann::json{{"length", "m"},
                                                {"force", "N"},
                                                {"modulus", "Pa"},
                                                {"density", "kg/m^3"},
                                                {"rigidity", "EA, GA_s in N; EI in N*m^2"},
                                                {"mass_per_length", "kg/m"}}));
    // A freshly built model reports revision 0.
    EXPECT_EQ(overview["model_revision"], 0);
}

TEST(InspectModel, CountsLoadCasesCombinationsAndBounds) {
    io::Project project;
    core::Model& model = project.model;
    ASSERT_TRUE(core::add_node(model, core::testing::node(4, -2.5, 7.0)).has_value());
    // Both ends sit on node 4, so the bounds collapse to that single point.
    core::Member released = frame(1, 4, 4, 1);
    // Only member 1 is released, so members_with_releases is 1 of 2.
    released.releases.end_moment = true;
    ASSERT_TRUE(core::add_member(model, released).has_value());
    ASSERT_TRUE(core::add_member(model, frame(2, 4, 4, 1)).has_value());
    core::set_support(model, 4, core::Support{.ux = true});
    core::LoadCase dead;
    dead.id = 1;
    dead.name = "Dead";
    dead.category = core::LoadCategory::dead;
    dead.include_self_weight = true;
    core::LoadCase other;
    other.id = 2;
    other.name = "Other";
    // Leaving the category unset gives a null category in the output and a false self_weight.
    other.active = false;
    ASSERT_TRUE(core::add_load_case(model, dead).has_value());
    ASSERT_TRUE(core::add_load_case(model, other).has_value());
    ASSERT_TRUE(core::add_nodal_load(model, core::NodalLoad{1, 1, 4, 1.0, 0.0, 0.0}).has_value());
    ASSERT_TRUE(core::add_member_load(model, core::MemberLoad{1, 1, 1, core::LoadCoordSystem::local, core::Uniform{}})
                    .has_value());
    // The factors are listed in the order given, case 2 before case 1, not sorted by id.
    ASSERT_TRUE(core::add_load_combination(model, core::LoadCombination{1, "ULS", "", {{2, 1.5}, {1, 1.35}},
                                           0.0}).has_value());
    // A combination with no factors gives an empty factors array.
    ASSERT_TRUE(core::add_load_combination(model, core::LoadCombination{2, "Empty", "", {}, 0.0}).has_value());
    model.analysis.order = core::AnalysisOrder::second_order;

    const nlohmann::json overview = model_overview_json(project, "p.json");
    EXPECT_EQ(overview["bounds"], (nlohmann::json{{"min", {-2.5, 7.0}}, {"max", {-2.5, 7.0}}}));
    const nlohmann::json& counts = overview["counts"];
    EXPECT_EQ(counts["nodes"], 1);
    EXPECT_EQ(counts["members"], 2);
    EXPECT_EQ(counts["members_with_releases"], 1);
    EXPECT_EQ(counts["supports"], 1);
    EXPECT_EQ(counts["load_cases"], 2);
    EXPECT_EQ(counts["active_load_cases"], 1);
    EXPECT_EQ(counts["nodal_loads"], 1);
    EXPECT_EQ(counts["member_loads"], 1);
    EXPECT_EQ(counts["load_combinations"], 2);
    EXPECT_EQ(overview["load_cases"],
              (nlohmann::json{{{"id", 1}, {"name", "Dead"}, {"category", "dead"}, {"active", true}, {"self_weight",
               true}},
                              {{"id", 2}, {"name", "Other"}, {"category", nullptr}, {"active", false}, {"self_weight", false}}}));
    EXPECT_EQ(overview["load_combinations"][0]["factors"],
              (nlohmann::json{{{"load_case_id", 2}, {"factor", 1.5}}, {{"load_case_id", 1}, {"factor", 1.35}}}));
    EXPECT_EQ(overview["load_combinations"][1]["factors"], nlohmann::json::array());
    EXPECT_EQ(overview["analysis_settings"]["order"], "second-order");
    // Compared with the model's own counter, since the test does not fix how much each add raises
    // it.
    EXPECT_EQ(overview["model_revision"], model.revision);
}

TEST(InspectModel, NodeWithCoordinateThatIsNotFiniteGivesNullBounds) {
    io::Project project;
    ASSERT_TRUE(core::add_node(project.model, core::testing::node(1, 0.0, 0.0)).has_value());
    ASSERT_TRUE(core::add_node(project.model, core::testing::node(2, std::numeric_limits<double>::infinity(),
                                                                  0.0)).has_value());
    // One infinite coordinate nulls the whole bounds, not just the corner it would set.
    EXPECT_TRUE(model_overview_json(project, "p.json")["bounds"].is_null());
}

// Each test gets a fresh temporary directory that is deleted afterwards.
class InspectFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps separate test processes from sharing the directory.
        dir_ = fs::temp_directory_path() / ("kx_inspect_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(InspectFile, LoadsTheFileAndRepeatsThePathExactly) {
    // The space and the trailing blank test that the path reaches the overview unchanged.
    const std::string path = (dir_ / "portal model.json ").string();  // the trailing blank belongs to the name
    ASSERT_TRUE(io::save_project(path, one_member_project()).has_value());
    // Reads the saved file and returns the overview as text, or the load message as the error.
    const auto text = run_inspect_model(path, tool_server_reading());
    ASSERT_TRUE(text.has_value()) << text.error();
    // The text is indented by two spaces and does not end in a newline.
    EXPECT_NE(text->back(), '\n');
    EXPECT_EQ(text->substr(0, 4), "{\n  ");
    const nlohmann::json overview = nlohmann::json::parse(*text);
    EXPECT_EQ(overview["file"], path);
    // The file round trip gives the same mass and EA as the in-memory project.
    EXPECT_DOUBLE_EQ(overview["self_weight"]["mass"].get<double>(), 3140.0);
    EXPECT_DOUBLE_EQ(overview["member_profiles"][0]["EA"].get<double>(), 1.68e10);
}

TEST_F(InspectFile, UnreadableFileGivesTheLoadMessage) {
    const std::string path = (dir_ / "missing.json").string();
    const auto text = run_inspect_model(path, tool_server_reading());
    ASSERT_FALSE(text.has_value());
    // A missing file yields the OS error text and code after the path.
    EXPECT_EQ(text.error(), "cannot read " + path + ": No such file or directory (os error 2)");

    ASSERT_TRUE(io::save_project(dir_ / "p.json", one_member_project()).has_value());
    // Cutting the saved file to 10 bytes leaves text that no longer parses as a project.
    fs::resize_file(dir_ / "p.json", 10);
    const auto truncated = run_inspect_model((dir_ / "p.json").string(), tool_server_reading());
    ASSERT_FALSE(truncated.has_value());
    // Only the 21-character prefix is fixed; the parser's detail after it is not checked.
    EXPECT_EQ(truncated.error().substr(0, 21), "invalid project file:");
}

}  // namespace
}  // namespace kx::mcp
