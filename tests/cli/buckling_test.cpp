// The buckling runner and its documents. The column has EI = 1000 N·m², L = 1 m and a 1 kN thrust, so its
// load factors are those of the unit column: four cubic pieces give 9.874659.
#include "cli/buckling.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "cli/documents/json_text.hpp"
#include "cli/project_reading.hpp"

namespace kx::cli {
namespace buckling_test {
namespace {

// Both directories come from compile definitions, and the trailing slash lets a file name be
// appended directly.
const std::string data_dir = KX_TEST_DATA_DIR "/";
const std::string program_data = KX_SOURCE_DIR "/tests/program/data/";

// Builds a selection that names only a load case and leaves the other two fields empty; the tests
// use it for the cases Pull and Wind.
CaseSelection case_named(std::string name) { return CaseSelection{std::move(name), std::nullopt, std::nullopt}; }

TEST(BucklingCommand, SuccessDocument) {
    // The third argument is the number of modes asked for. The empty selection takes the default
    // case, which the source object below shows to be case 1, Push.
    const CommandOutput output = run_buckling(data_dir + "pinned_column.json", CaseSelection{}, 3,
                                              command_line_reading());
    EXPECT_EQ(output.exit_status, 0);
    EXPECT_TRUE(output.messages.empty());
    const nlohmann::json& d = output.document;
    EXPECT_EQ(d["status"], "success");
    EXPECT_EQ(d["analysis_type"], "elastic_buckling_2d");
    EXPECT_EQ(d["schema_version"], 1u);
    // The four subdivisions match the four cubic pieces whose first load factor, 9.874659, is
    // checked below.
    EXPECT_EQ(d["member_subdivisions"], 4u);
    EXPECT_EQ(d["note"], std::string(buckling_note));
    EXPECT_EQ(d["sign_conventions"], "global_right_handed_xy_ccw_positive");
    EXPECT_EQ(d["units"], nlohmann::json({{"angle", "rad"}, {"force", "N"}, {"length", "m"}, {"moment", "N*m"}}));
    EXPECT_EQ(d["source"], nlohmann::json({{"load_case_id", 1}, {"load_case_name", "Push"}}));
    EXPECT_FALSE(d.contains("internal_force_convention"));
    EXPECT_FALSE(d.contains("error"));
    // Three modes are asked for and three come back, numbered from 1.
    ASSERT_EQ(d["modes"].size(), 3u);
    const nlohmann::json& first = d["modes"][0];
    EXPECT_EQ(first["mode"], 1u);
    // The tolerance is relative: one part in a million of the expected factor.
    EXPECT_NEAR(first["load_factor"].get<double>(), 9.874659, 9.874659 * 1e-6);
    ASSERT_EQ(first["displacements"].size(), 3u);  // nodes 1, 2, 3; no inner node
    EXPECT_EQ(first["displacements"][0]["node"], 1u);
    // Node 1 is the pinned end, so its mode shape shows up as rotation rather than translation;
    // the tolerance here is absolute.
    EXPECT_NEAR(first["displacements"][0]["rz"].get<double>(), 3.14151153, 1e-6);
    EXPECT_TRUE(first["displacements"][2]["rz"].is_null());  // node 3 only has the truss: no rotation
    // One entry per member, in member order. Member 1 carries the 1 kN thrust as −1000 N, so
    // compression is negative in this document.
    EXPECT_EQ(d["reference_axial_forces"].size(), 2u);
    EXPECT_EQ(d["reference_axial_forces"][0]["member"], 1u);
    EXPECT_NEAR(d["reference_axial_forces"][0]["n"].get<double>(), -1000.0, 1e-6);
    // Keys come out sorted.
    EXPECT_TRUE(json_pretty(d).starts_with("{\n  \"analysis_type\""));
}

// Three modes are asked for, but this model has a single positive load factor. The document lists
// only that one and does not pad the list.
TEST(BucklingCommand, FewerModesThanAskedAndNodesWithoutRotation) {
    // A vertical bar on a horizontal spring k under a weight P: K_e = k and K_g = −P/L on the tip's Ux, so
    // the only load factor is k L / P = 500 · 1 / 1000.
    const CommandOutput output = run_buckling(data_dir + "spring_truss.json", CaseSelection{}, 3,
                                              command_line_reading());
    EXPECT_EQ(output.exit_status, 0);
    const nlohmann::json& modes = output.document["modes"];
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0]["mode"], 1u);
    EXPECT_NEAR(modes[0]["load_factor"].get<double>(), 0.5, 1e-9);
    // Index 1 is the second displacement entry, node 2, the tip. Its Ux is compared exactly with
    // 1.0, so the mode vector is scaled rather than left at the solver's arbitrary length.
    const nlohmann::json& tip = modes[0]["displacements"][1];
    EXPECT_EQ(tip["node"], 2u);
    EXPECT_DOUBLE_EQ(tip["ux"].get<double>(), 1.0);
    EXPECT_TRUE(tip["rz"].is_null());
}

TEST(BucklingCommand, CombinationSourceAndModeNumbering) {
    // The second field of the selection names a combination, so case and combination are picked by
    // different fields.
    const CommandOutput output =
        run_buckling(data_dir + "pinned_column.json", CaseSelection{std::nullopt, "Push twice", std::nullopt}, 1,
                     command_line_reading());
    EXPECT_EQ(output.exit_status, 0);
    const nlohmann::json& d = output.document;
    EXPECT_EQ(d["source"], nlohmann::json({{"load_combination_id", 1}, {"load_combination_name", "Push twice"}}));
    ASSERT_EQ(d["modes"].size(), 1u);
    // Linear buckling scales inversely with the reference load. A combination that doubles the
    // Push thrust halves the factor: 9.874659 / 2 ≈ 4.937330.
    EXPECT_NEAR(d["modes"][0]["load_factor"].get<double>(), 9.874659 / 2.0, 9.874659 * 1e-6);
}

TEST(BucklingCommand, NothingInCompressionSucceedsWithoutModes) {
    // In the Pull case member 1 is in tension (+1000 N below). With nothing compressed, the run
    // still succeeds with an empty mode list and still reports the reference forces.
    const CommandOutput output = run_buckling(data_dir + "pinned_column.json", case_named("Pull"), 3,
                                              command_line_reading());
    EXPECT_EQ(output.exit_status, 0);
    EXPECT_EQ(output.document["status"], "success");
    EXPECT_EQ(output.document["modes"], nlohmann::json::array());
    ASSERT_EQ(output.document["reference_axial_forces"].size(), 2u);
    EXPECT_NEAR(output.document["reference_axial_forces"][0]["n"].get<double>(), 1000.0, 1e-6);
}

// A node hung from six slender ties and propped from below by a truss strut, every member in 20 pieces. The
// ties' tension hides the strut's one positive load factor from the eigensolver's basis for a long time; a
// dense generalized solve of the same stiffness matrices gives 3.912338. With stout ties and a light strut
// (still compressed) no load factor is positive at all.
TEST(BucklingCommand, ModeBehindTiesInTensionIsFoundAndItsAbsenceShown) {
    // Only one mode is asked for, and it must be the strut's, even though the ties' modes dominate
    // the solver's early basis.
    const CommandOutput output = run_buckling(data_dir + "hung_node.json", CaseSelection{}, 1, command_line_reading());
    EXPECT_EQ(output.exit_status, 0);
    ASSERT_EQ(output.document["modes"].size(), 1u);
    EXPECT_NEAR(output.document["modes"][0]["load_factor"].get<double>(), 3.912338, 3.912338 * 1e-6);

    // Same layout with stout ties and a light strut. The strut is still compressed, but no
    // positive factor exists, so success comes with no modes.
    const CommandOutput none = run_buckling(data_dir + "hung_node_stout_ties.json", CaseSelection{}, 3,
                                            command_line_reading());
    EXPECT_EQ(none.exit_status, 0);
    EXPECT_EQ(none.document["status"], "success");
    EXPECT_EQ(none.document["modes"], nlohmann::json::array());
    // Seven members: the six ties and the strut. The seventh entry is member 20, so member ids
    // here are not consecutive.
    ASSERT_EQ(none.document["reference_axial_forces"].size(), 7u);
    EXPECT_EQ(none.document["reference_axial_forces"][6]["member"], 20u);
    EXPECT_LT(none.document["reference_axial_forces"][6]["n"].get<double>(), 0.0);  // the strut is compressed
}

// A basis of fewer vectors than the search needs is an analysis failure, never an empty success.
TEST(BucklingCommand, BasisLimitIsAnAnalysisFailure) {
    // The error text joins the load case, the failure category and the detail. The console message
    // adds the code prefix "ERROR FEM009: " in front of the same text.
    const std::string text =
        "load case 1: numerical failure: the buckling eigensolver reached its basis limit of 0 vectors before the "
        "lowest modes converged";
    // The extra final argument makes this run end at the eigensolver's basis limit. The same model
    // succeeds above when it is left out.
    const CommandOutput output = run_buckling(data_dir + "hung_node.json", CaseSelection{}, 1, command_line_reading(),
                                              1000);
    // An analysis failure exits with status 1. The document still carries modes as an empty array,
    // so readers can index it without checking status first.
    EXPECT_EQ(output.exit_status, 1);
    EXPECT_EQ(output.document["status"], "failed");
    EXPECT_EQ(output.document["error"], text);
    EXPECT_EQ(output.document["modes"], nlohmann::json::array());
    ASSERT_EQ(output.messages.size(), 1u);
    EXPECT_EQ(output.messages[0], "ERROR FEM009: " + text);
}

TEST(BucklingCommand, FailureDocuments) {
    // status is the expected exit status. revision says whether the document should carry a
    // model_revision, which it does only once the file has been read.
    struct Case {
        const char* name;
        std::string path;
        CaseSelection selection;
        std::uint8_t status;
        bool revision;
    };
    // A missing file and a bad selection both exit with 2. A model that fails validation exits
    // with 1. Only the missing file has no model_revision.
    const Case cases[] = {
        {"unreadable", data_dir + "no_such_file.json", CaseSelection{}, 2, false},
        {"both_named", data_dir + "pinned_column.json", CaseSelection{"Push", "Push twice", std::nullopt}, 2, true},
        {"unknown_case", data_dir + "pinned_column.json", case_named("Wind"), 2, true},
        {"validation", program_data + "one_error_one_warning.json", CaseSelection{}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandOutput output = run_buckling(c.path, c.selection, 1, command_line_reading());
        EXPECT_EQ(output.exit_status, c.status);
        const nlohmann::json& d = output.document;
        EXPECT_EQ(d["status"], "failed");
        EXPECT_EQ(d["modes"], nlohmann::json::array());
        // model_revision is null exactly when the file could not be read.
        EXPECT_EQ(d["model_revision"].is_null(), !c.revision);
        // None of these failures produces the fields of a successful run: source, reference forces
        // and subdivisions are all left out.
        EXPECT_FALSE(d.contains("source"));
        EXPECT_FALSE(d.contains("reference_axial_forces"));
        EXPECT_FALSE(d.contains("member_subdivisions"));
        ASSERT_TRUE(d["error"].is_string());
        // Status-2 failures carry no diagnostics and print a single line: "error: " followed by
        // the document's error text.
        if (c.status == 2) {
            EXPECT_EQ(d["diagnostics"], nlohmann::json::array());
            EXPECT_EQ(output.messages, (std::vector<std::string>{"error: " + d["error"].get<std::string>()}));
        }
    }
    // The loop checks only the shape of each document. These two runs pin the exact error texts.
    const CommandOutput both = run_buckling(data_dir + "pinned_column.json",
                                            CaseSelection{"Push", "Push twice", std::nullopt}, 1,
                                            command_line_reading());
    EXPECT_EQ(both.document["error"], "name either --case or --combination, not both");

    const CommandOutput invalid = run_buckling(program_data + "one_error_one_warning.json", CaseSelection{}, 1,
                                               command_line_reading());
    EXPECT_EQ(invalid.document["error"], "model validation failed with 1 error(s)");
    // The validation case yields two diagnostics, one error and one warning. Only the error counts
    // toward the failure, yet both are reported and printed in order.
    ASSERT_EQ(invalid.document["diagnostics"].size(), 2u);
    ASSERT_EQ(invalid.messages.size(), 2u);
    EXPECT_TRUE(invalid.messages[0].starts_with("ERROR "));
    EXPECT_TRUE(invalid.messages[1].starts_with("WARNING "));
}

TEST(BucklingDocument, ModeAndForceObjects) {
    // The mode is built by hand, so only the formatting is tested, not the analysis.
    analysis::BucklingMode mode;
    mode.load_factor = 2.5;
    mode.residual = 1e-12;
    // Displacements are keyed by node id. A NaN component and an empty optional both come out as
    // JSON null.
    mode.displacements[4] = analysis::NodeDisplacement{0.5, std::nan(""), std::nullopt};
    // Compact output has no spaces and sorts keys, both in the mode object and in each
    // displacement object. The mode number is the one passed in, 2.
    EXPECT_EQ(json_compact(buckling_mode_json(mode, 2)),
              R"({"displacements":[{"node":4,"rz":null,"ux":0.5,"uy":null}],"load_factor":2.5,"mode":2,)"
              R"("residual":1e-12})");
    // A force object holds only the member id and the axial force n.
    EXPECT_EQ(json_compact(reference_axial_force_json(7, -12.5)), R"({"member":7,"n":-12.5})");
}

}  // namespace
}  // namespace buckling_test
}  // namespace kx::cli
