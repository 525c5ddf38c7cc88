// Support, load case, nodal and member load, combination and analysis-settings edit operations.
#include "cli/mcp/edit/loads.hpp"

#include <gtest/gtest.h>

#include "core/model/store.hpp"
#include "edit_fixture.hpp"

namespace kx::mcp {
namespace {

using nlohmann::json;
using testing::failure_of;
using testing::model_with_nodes;

// Nodes 1 to 3, material 1, section 1, member 1 from node 1 to node 2, load case 1, a fixed support at
// node 1.
core::Model loaded_model() {
    // EXPECT_TRUE is used here rather than ASSERT_TRUE because gtest's ASSERT macros return from
    // the enclosing function, so they only compile in functions returning void. A failed step is
    // recorded and the model is still returned.
    core::Model model = model_with_nodes(3);
    // Member 1 is the only member, so every member-load case targets it and a request for member 4
    // is refused.
    EXPECT_TRUE(core::add_member(model, core::testing::frame(1, 1, 2)));
    core::LoadCase dead;
    dead.id = 1;
    dead.name = "Dead";
    // With load case 1 taken, loads and combinations can name load_case 1. add_load_case without
    // an id is expected to hand out 2 and then 3, and an explicit id 1 is refused as already
    // existing.
    EXPECT_TRUE(core::add_load_case(model, dead));
    // Node 1 starts fully restrained while nodes 2 and 3 are bare. This lets the support cases
    // cover both replacing or removing an existing support and creating one on a free node.
    core::set_support(model, 1, {.ux = true, .uy = true, .rz = true});
    return model;
}

// Each refused case names the operation function, the request text and the exact error string.
// Several cases carry two faults at once, so the message pins down which check runs first.
TEST(LoadOperations, RefusedOperationsGiveTheirMessagesAndChangeNothing) {
    // Check order, traced from the cases: with load_case 5 and node 9 both missing, the load case
    // is reported; with max_iterations 10001 and member_subdivisions 0, the iteration count is
    // reported. Enumerations match case-sensitively, so "Dead", "Local" and "Second-Order" are
    // refused. Tolerances must lie strictly between 0 and 1, so both 0 and 1 fail. Errors inside
    // the nested load carry a "load: " prefix and those inside a factor item "factors[i]: " with i
    // counted from 0. A load given as a string fails with the same message as an object without a
    // type.
    const testing::RefusedOperation cases[] = {
        {"support without node", apply_set_support, R"({"op": "set_support", "ux": true})", "`node` (an ID) is required"},
        {"support at a missing node", apply_set_support, R"({"op": "set_support", "node": 9})", "node 9 does not exist"},
        {"two springs", apply_set_support, R"({"op": "set_support", "node": 2, "springs": [1, 2]})",
         "`springs` is [kx, ky, krz] (N/m, N/m, N*m/rad)"},
        {"springs not numbers", apply_set_support, R"({"op": "set_support", "node": 2, "springs": [1, 2, "3"]})",
         "`springs` must be an array of numbers"},
        {"support angle text", apply_set_support, R"({"op": "set_support", "node": 2, "ux": true, "angle": "0"})",
         "`angle` must be a number"},
        {"support field", apply_set_support, R"({"op": "set_support", "node": 2, "fixed": true})",
         "unknown argument `fixed`; expected one of: op, node, ux, uy, rz, springs, angle"},
        {"blank case name", apply_add_load_case, R"({"op": "add_load_case", "name": "   "})", "`name` is required"},
        {"case category Dead", apply_add_load_case, R"({"op": "add_load_case", "name": "G", "category": "Dead"})",
         "`category` `Dead` must be dead, live, snow, wind or custom"},
        {"taken case ID", apply_add_load_case, R"({"op": "add_load_case", "name": "G", "id": 1})",
         "load case 1 already exists"},
        {"case active text", apply_add_load_case, R"({"op": "add_load_case", "name": "G", "active": "yes"})",
         "`active` must be true or false"},
        {"missing case before missing node", apply_add_nodal_load,
         R"({"op": "add_nodal_load", "load_case": 5, "node": 9})", "load case 5 does not exist"},
        {"nodal load without case", apply_add_nodal_load, R"({"op": "add_nodal_load", "node": 1})",
         "`load_case` (an ID) is required"},
        {"nodal load at a missing node", apply_add_nodal_load,
         R"({"op": "add_nodal_load", "load_case": 1, "node": 9, "fy": -1})", "node 9 does not exist"},
        {"member load on a missing member", apply_add_member_load,
         R"({"op": "add_member_load", "load_case": 1, "member": 4, "load": {"type": "uniform"}})",
         "member 4 does not exist"},
        {"coordinate system Local", apply_add_member_load,
         R"({"op": "add_member_load", "load_case": 1, "member": 1, "coordinate_system": "Local", "load": {"type": "uniform"}})",
         "`coordinate_system` `Local` must be global, local or global_projected"},
        {"no load", apply_add_member_load, R"({"op": "add_member_load", "load_case": 1, "member": 1})",
         "`load` (an object with a `type`) is required"},
        {"load without type", apply_add_member_load,
         R"({"op": "add_member_load", "load_case": 1, "member": 1, "load": {"qy": 1}})", "load: `type` is required"},
        {"load not an object", apply_add_member_load,
         R"({"op": "add_member_load", "load_case": 1, "member": 1, "load": "uniform"})", "load: `type` is required"},
        {"load type point", apply_add_member_load,
         R"({"op": "add_member_load", "load_case": 1, "member": 1, "load": {"type": "point"}})",
         "load: `type` `point` must be uniform, partial_uniform, linearly_varying, concentrated_force, "
         "concentrated_moment or thermal"},
        {"uniform with position", apply_add_member_load,
         R"({"op": "add_member_load", "load_case": 1, "member": 1, "load": {"type": "uniform", "qy": -5000, "position": 1}})",
         "load: unknown argument `position`; expected one of: type, qx, qy"},
        {"partial uniform without end", apply_add_member_load,
         R"({"op": "add_member_load", "load_case": 1, "member": 1, "load": {"type": "partial_uniform", "start": 0}})",
         "load: `end` (a number) is required"},
        {"moment without position", apply_add_member_load,
         R"({"op": "add_member_load", "load_case": 1, "member": 1, "load": {"type": "concentrated_moment", "mz": 1}})",
         "load: `position` (a number) is required"},
        {"thermal text", apply_add_member_load,
         R"({"op": "add_member_load", "load_case": 1, "member": 1, "load": {"type": "thermal", "delta_t_uniform": "5"}})",
         "load: `delta_t_uniform` must be a number"},
        {"empty factors", apply_add_load_combination, R"({"op": "add_load_combination", "name": "ULS", "factors": []})",
         "`factors` (a non-empty array of {load_case, factor}) is required"},
        {"combination without name", apply_add_load_combination,
         R"({"op": "add_load_combination", "factors": [{"load_case": 1, "factor": 1}]})", "`name` is required"},
        {"item without factor", apply_add_load_combination,
         R"({"op": "add_load_combination", "name": "ULS", "factors": [{"load_case": 1, "factor": 1.35}, {"load_case": 1}]})",
         "factors[1]: `factor` (a number) is required"},
        {"item with a missing case", apply_add_load_combination,
         R"({"op": "add_load_combination", "name": "ULS", "factors": [{"load_case": 1, "factor": 1}, {"load_case": 9, "factor": 1}]})",
         "factors[1]: load case 9 does not exist"},
        {"item not an object", apply_add_load_combination,
         R"({"op": "add_load_combination", "name": "ULS", "factors": [1]})", "factors[0]: `arguments` must be a JSON object"},
        {"item extra field", apply_add_load_combination,
         R"({"op": "add_load_combination", "name": "ULS", "factors": [{"load_case": 1, "factor": 1, "case": 2}]})",
         "factors[0]: unknown argument `case`; expected one of: load_case, factor"},
        {"order Second-Order", apply_set_analysis_settings, R"({"op": "set_analysis_settings", "order": "Second-Order"})",
         "`order` `Second-Order` must be first-order or second-order"},
        {"displacement tolerance 0", apply_set_analysis_settings,
         R"({"op": "set_analysis_settings", "displacement_tolerance": 0})", "`displacement_tolerance` must be in (0, 1)"},
        {"displacement tolerance 1", apply_set_analysis_settings,
         R"({"op": "set_analysis_settings", "displacement_tolerance": 1})", "`displacement_tolerance` must be in (0, 1)"},
        {"residual tolerance negative", apply_set_analysis_settings,
         R"({"op": "set_analysis_settings", "residual_tolerance": -1e-8})", "`residual_tolerance` must be in (0, 1)"},
        {"subdivisions 0", apply_set_analysis_settings, R"({"op": "set_analysis_settings", "member_subdivisions": 0})",
         "`member_subdivisions` must be an integer in 1..=100"},
        {"iterations before subdivisions", apply_set_analysis_settings,
         R"({"op": "set_analysis_settings", "max_iterations": 10001, "member_subdivisions": 0})",
         "`max_iterations` must be an integer in 1..=10000"},
    };
    // loaded_model is handed over as a function rather than a built model. The flag is true here,
    // where the test name says refused operations change nothing; the structure tests, whose names
    // do not say so, pass false.
    testing::expect_refused(cases, loaded_model, true);
}

TEST(SetSupport, SetsReplacesOrRemoves) {
    // support_at_node is what get_support reports for the requested node afterwards, with nullopt
    // meaning no support. revisions is how far model.revision must have risen.
    struct Case {
        const char* name;
        const char* operation;
        const char* result;
        std::optional<core::Support> support_at_node;
        std::uint64_t revisions;
    };
    // An angle alone on bare node 2 restrains nothing, so no support is stored, the reply says
    // "removed": false and the revision does not move. Springs [0, 5000, 0] store only ky = 5000.
    // On node 1, all flags false with zero springs deletes the fixed support and replies
    // "removed": true. ux alone on node 1 yields a support with only ux, so the earlier uy and rz
    // are dropped, not merged. The "removed" key appears only when the resulting support is empty.
    const Case cases[] = {
        {"only an angle on a bare node", R"({"op": "set_support", "node": 2, "angle": 0.5})",
         R"({"op": "set_support", "node": 2, "removed": false})", std::nullopt, 0},
        {"a spring alone", R"({"op": "set_support", "node": 2, "springs": [0, 5000, 0]})",
         R"({"op": "set_support", "node": 2})", core::Support{.ky = 5000.0}, 1},
        {"inclined roller", R"({"op": "set_support", "node": 2, "uy": true, "angle": -0.25})",
         R"({"op": "set_support", "node": 2})", core::Support{.uy = true, .angle = -0.25}, 1},
        {"nothing on a supported node", R"({"op": "set_support", "node": 1, "ux": false, "uy": false, "rz": false, "springs": [0, 0, 0]})",
         R"({"op": "set_support", "node": 1, "removed": true})", std::nullopt, 1},
        {"ux alone replaces a fixed support", R"({"op": "set_support", "node": 1, "ux": true})",
         R"({"op": "set_support", "node": 1})", core::Support{.ux = true}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model per case keeps one case's support change from leaking into the next.
        core::Model model = loaded_model();
        // The revision is read before the call so the check below compares the rise, not an
        // absolute count.
        const std::uint64_t revision = model.revision;
        const json operation = json::parse(c.operation);
        const auto result = apply_set_support(model, operation);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, json::parse(c.result));
        // The node ID is read back from the parsed request, so each case checks the node it
        // addressed.
        EXPECT_EQ(core::get_support(model, operation["node"].get<core::EntityId>()), c.support_at_node);
        EXPECT_EQ(model.revision - revision, c.revisions);
    }
}

TEST(AddLoadCase, TrimmedNameAndDefaults) {
    core::Model model = loaded_model();
    // Surrounding spaces are trimmed from the name, and with load case 1 taken the new case gets
    // ID 2. The reply carries only op and id.
    const auto wind = apply_add_load_case(model, json::parse(R"({"op": "add_load_case", "name": "  Wind  "})"));
    ASSERT_TRUE(wind) << wind.error();
    EXPECT_EQ(*wind, json::parse(R"({"op": "add_load_case", "id": 2})"));
    // Given no id, Snow follows at 3, one above the largest existing ID. The description " drift "
    // is trimmed like the name.
    const auto snow = apply_add_load_case(model, json::parse(R"({"op": "add_load_case", "name": "Snow", "category": "snow",
        "active": false, "self_weight": true, "description": " drift "})"));
    ASSERT_TRUE(snow) << snow.error();
    EXPECT_EQ((*snow)["id"], 3);

    // Apart from id, name and gravity, the expected Wind case keeps every LoadCase default. So an
    // omitted category, active flag, self-weight flag and description must come out as those
    // defaults.
    core::LoadCase expected_wind;
    expected_wind.id = 2;
    expected_wind.name = "Wind";
    // The gravity vector points along negative y with standard gravity, 9.80665 m/s².
    expected_wind.gravity = {0.0, -9.80665};
    EXPECT_EQ(model.load_cases.at(2), expected_wind);
    const core::LoadCase& stored_snow = model.load_cases.at(3);
    EXPECT_EQ(stored_snow.category, core::LoadCategory::snow);
    EXPECT_FALSE(stored_snow.active);
    EXPECT_TRUE(stored_snow.include_self_weight);
    EXPECT_EQ(stored_snow.description, "drift");
}

TEST(AddNodalLoad, ComponentsDefaultToZero) {
    core::Model model = loaded_model();
    // Only fy is given. The other two components are expected as 0.0, and the first nodal load
    // gets ID 1.
    const auto result =
        apply_add_nodal_load(model, json::parse(R"({"op": "add_nodal_load", "load_case": 1, "node": 2, "fy": -1000})"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, json::parse(R"({"op": "add_nodal_load", "id": 1})"));
    // NodalLoad is built positionally: the IDs 1 and 1, node 2, then the three components with
    // only fy = -1000.
    EXPECT_EQ(model.nodal_loads.at(1), (core::NodalLoad{1, 1, 2, 0.0, -1000.0, 0.0}));
}

TEST(AddMemberLoad, EveryTypeWithItsFields) {
    struct Case {
        const char* name;
        const char* operation;
        // expected holds the whole stored load. Its id also predicts the reply, which is built
        // from it below.
        core::MemberLoad expected;
    };
    // Each load type keeps its own field order. partial_uniform becomes {start 0.5, end 1.5, qx
    // 10, qy 0}. linearly_varying with start 0, end 2, qy_start -1, qy_end -3, qx_end 4 becomes
    // {0, 2, 0, -1, 4, -3}: start, end, qx_start, qy_start, qx_end, qy_end, with the missing
    // qx_start at 0. thermal becomes {delta_t_uniform 0, delta_t_gradient 12}. Without
    // coordinate_system a load is global; without id it takes 1 as the first member load, while
    // the partial case keeps its given 6.
    const Case cases[] = {
        {"uniform, global by default",
         R"({"op": "add_member_load", "load_case": 1, "member": 1, "load": {"type": "uniform", "qy": -5000}})",
         {1, 1, 1, core::LoadCoordSystem::global, core::Uniform{0.0, -5000.0}}},
        {"partial uniform, local",
         R"({"op": "add_member_load", "id": 6, "load_case": 1, "member": 1, "coordinate_system": "local",
             "load": {"type": "partial_uniform", "start": 0.5, "end": 1.5, "qx": 10}})",
         {6, 1, 1, core::LoadCoordSystem::local, core::PartialUniform{0.5, 1.5, 10.0, 0.0}}},
        {"linearly varying, projected",
         R"({"op": "add_member_load", "load_case": 1, "member": 1, "coordinate_system": "global_projected",
             "load": {"type": "linearly_varying", "start": 0, "end": 2, "qy_start": -1, "qy_end": -3, "qx_end": 4}})",
         {1, 1, 1, core::LoadCoordSystem::global_projected, core::LinearlyVarying{0.0, 2.0, 0.0, -1.0, 4.0, -3.0}}},
        {"concentrated force",
         R"({"op": "add_member_load", "load_case": 1, "member": 1, "load": {"type": "concentrated_force", "position": 9, "fx": 2}})",
         {1, 1, 1, core::LoadCoordSystem::global, core::ConcentratedForce{9.0, 2.0, 0.0}}},
        {"concentrated moment",
         R"({"op": "add_member_load", "load_case": 1, "member": 1, "load": {"type": "concentrated_moment", "position": 1, "mz": 7}})",
         {1, 1, 1, core::LoadCoordSystem::global, core::ConcentratedMoment{1.0, 7.0}}},
        {"thermal",
         R"({"op": "add_member_load", "load_case": 1, "member": 1, "load": {"type": "thermal", "delta_t_gradient": 12}})",
         {1, 1, 1, core::LoadCoordSystem::global, core::Thermal{0.0, 12.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh model, so every load without an explicit id gets 1.
        core::Model model = loaded_model();
        const auto result = apply_add_member_load(model, json::parse(c.operation));
        ASSERT_TRUE(result) << result.error();
        // The reply is compared as a JSON object, so key order does not matter.
        EXPECT_EQ(*result, (json{{"id", c.expected.id}, {"op", "add_member_load"}}));
        EXPECT_EQ(model.member_loads.at(c.expected.id), c.expected);
    }
}

TEST(AddLoadCombination, FactorsInItemOrder) {
    core::Model model = loaded_model();
    // The name " ULS " is trimmed, the same load case may appear twice, and a negative factor is
    // accepted.
    const auto result = apply_add_load_combination(model, json::parse(R"({"op": "add_load_combination", "name": " ULS ",
        "factors": [{"load_case": 1, "factor": 1.35}, {"load_case": 1, "factor": -0.5}], "sway_imperfection": 0.004})"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, json::parse(R"({"op": "add_load_combination", "id": 1})"));
    // The expected combination is id 1, name "ULS", an empty third field, the pairs (1, 1.35) and
    // (1, -0.5) in request order, and sway_imperfection 0.004.
    EXPECT_EQ(model.load_combinations.at(1), (core::LoadCombination{1, "ULS", "", {{1, 1.35}, {1, -0.5}}, 0.004}));
}

TEST(SetAnalysisSettings, GivenFieldsChangeAndTheRevisionRisesOnce) {
    core::Model model = loaded_model();
    // The revision is captured once; each later check adds the number of calls made since.
    std::uint64_t revision = model.revision;
    // A request with no settings still succeeds. It echoes just the op, leaves the settings equal
    // to the defaults and still raises the revision by one.
    const auto nothing = apply_set_analysis_settings(model, json::parse(R"({"op": "set_analysis_settings"})"));
    ASSERT_TRUE(nothing) << nothing.error();
    EXPECT_EQ(*nothing, json::parse(R"({"op": "set_analysis_settings"})"));
    EXPECT_EQ(model.analysis, core::AnalysisSettings{});
    EXPECT_EQ(model.revision, revision + 1);

    // Four fields change in one call, yet the revision rises by only one more, to revision + 2.
    // The values 10000 and 100 pass as inclusive upper limits.
    const auto some = apply_set_analysis_settings(model, json::parse(R"({"op": "set_analysis_settings",
        "order": "second-order", "max_iterations": 10000, "residual_tolerance": 0.5, "member_subdivisions": 100})"));
    ASSERT_TRUE(some) << some.error();
    // The second inner value, 1e-8, was not in the request, so it keeps what the default settings
    // held, while residual_tolerance becomes 0.5.
    EXPECT_EQ(model.analysis, (core::AnalysisSettings{core::AnalysisOrder::second_order, {10000, 1e-8, 0.5, 100}}));
    EXPECT_EQ(model.revision, revision + 2);
}

}  // namespace
}  // namespace kx::mcp
