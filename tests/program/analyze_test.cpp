// The analyze command run as a process: documents, messages and exit statuses.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "joint_load_frame.hpp"
#include "program_run.hpp"

namespace analyze_test {
namespace {

using kx::testing::JointLoadFrame;
using kx::testing::ProcessResult;
using kx::testing::ProgramRun;

// Both end in a slash so that file names can be appended directly.
const std::string data_dir = KX_TEST_DATA_DIR "/";
const std::string examples_dir = KX_SOURCE_DIR "/examples/";

// With exceptions off, bad text parses to a discarded value instead of throwing, so the checks
// that follow fail rather than abort the test.
nlohmann::json parsed(const std::string& text) { return nlohmann::json::parse(text, nullptr, false); }

// Cantilever L = 4, rectangle 0.2 × 0.4 (I = 0.2·0.4³/12), E = 210 GPa, tip load −1 kN: uy = −PL³/3EI.
TEST_F(ProgramRun, AnalyzeCantilever) {
    const ProcessResult r = run({"analyze", data_dir + "valid_cantilever.json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(r.out.ends_with("}\n"));
    const nlohmann::json document = parsed(r.out);
    EXPECT_EQ(document["status"], "success");
    EXPECT_EQ(document["detail"], "full");
    EXPECT_EQ(document["analysis_type"], "linear_static_2d");
    // EI = 210e9 · 0.0128 / 12 = 2.24e8 N·m², so the tip deflection is −64000 / 6.72e8 ≈ −9.52e-5
    // m.
    const double ei = 210e9 * 0.2 * 0.064 / 12.0;
    const nlohmann::json& tip = document["results"][0]["displacements"][1];
    EXPECT_EQ(tip["node"], 2u);
    EXPECT_NEAR(tip["uy"].get<double>(), -1000.0 * 64.0 / (3.0 * ei), 1e-12);
    // The fixed end's moment reaction is P·L = 1000 · 4 = 4000. The summary below reports the
    // governing member moment as −4000.
    EXPECT_NEAR(document["results"][0]["reactions"][0]["mz"].get<double>(), 4000.0, 1e-8);

    const ProcessResult summary = run({"analyze", data_dir + "valid_cantilever.json", "--summary"});
    EXPECT_EQ(summary.status, 0);
    const nlohmann::json block = parsed(summary.out)["results"][0];
    EXPECT_EQ(block["equilibrium"]["passed"], true);
    EXPECT_EQ(block["max_displacement"]["node"], 2u);
    EXPECT_NEAR(block["governing"]["m"]["value"].get<double>(), -4000.0, 1e-8);
}

TEST_F(ProgramRun, AnalyzeShippedExamples) {
    for (const char* name : {"portal_frame.json", "truss.json"}) {
        SCOPED_TRACE(name);
        const ProcessResult r = run({"analyze", examples_dir + name, "--summary"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const nlohmann::json document = parsed(r.out);
        // Both the load case results and the combination results must balance in each example.
        for (const auto* list : {&document["results"], &document["combination_results"]}) {
            for (const nlohmann::json& entry : *list) EXPECT_EQ(entry["equilibrium"]["passed"], true);
        }
    }
}

// Warnings alone keep the exit status at 0 and leave standard error empty.
TEST_F(ProgramRun, AnalyzeWarningsExitZeroAndCombinationsUseInactiveCases) {
    const ProcessResult r = run({"analyze", data_dir + "cantilever_with_warning.json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const nlohmann::json document = parsed(r.out);
    ASSERT_EQ(document["diagnostics"].size(), 2u);  // once, though both results carry them
    EXPECT_EQ(document["diagnostics"][0]["code"], "FEM101");
    EXPECT_EQ(document["diagnostics"][1]["code"], "FEM103");
    EXPECT_EQ(document["results"].size(), 1u);  // load case 2 is inactive: only in the combination
    ASSERT_EQ(document["combination_results"].size(), 1u);
    EXPECT_EQ(document["combination_results"][0]["load_combination_name"], "ULS");
}

// A selection error exits 2 and prints "error: " to standard error. The document carries the same
// text without the prefix, still has model_revision because the file was read, and has no detail
// field.
TEST_F(ProgramRun, AnalyzeUnknownCaseExitsTwoWithTheRevision) {
    const ProcessResult r = run({"analyze", data_dir + "valid_cantilever.json", "--case", "nosuch"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "error: no load case matches `nosuch`\n");
    const nlohmann::json document = parsed(r.out);
    EXPECT_EQ(document["status"], "failed");
    EXPECT_EQ(document["error"], "no load case matches `nosuch`");
    EXPECT_TRUE(document["model_revision"].is_number_unsigned());
    EXPECT_FALSE(document.contains("detail"));
}

// An unreadable file also exits 2. The document still names the analysis type chosen by --theory,
// and model_revision is null because no model was loaded.
TEST_F(ProgramRun, AnalyzeMissingFile) {
    const std::string path = data_dir + "no_such_file.json";
    const std::string load_error = "cannot read " + path + ": No such file or directory (os error 2)";
    for (const bool second_order : {true, false}) {
        SCOPED_TRACE(second_order);
        std::vector<std::string> words = {"analyze", path};
        if (second_order) words.insert(words.end(), {"--theory", "second-order"});
        const ProcessResult r = run(words);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "error: " + load_error + "\n");
        const nlohmann::json document = parsed(r.out);
        EXPECT_EQ(document["analysis_type"], second_order ? "second_order_static_2d" : "linear_static_2d");
        EXPECT_TRUE(document["model_revision"].is_null());
        EXPECT_EQ(document["error"], load_error);
    }
}

// Without axial force second order adds nothing: uy = −PL³/3EI as in first order. The project's own
// order and --theory second-order both run it; --theory first-order overrides the project.
TEST_F(ProgramRun, AnalyzeSecondOrder) {
    const double ei = 210e9 * 0.2 * 0.064 / 12.0;
    const std::vector<std::vector<std::string>> runs = {
        {"analyze", data_dir + "valid_cantilever.json", "--theory", "second-order"},
        {"analyze", data_dir + "second_order_cantilever.json"}};
    for (const std::vector<std::string>& words : runs) {
        SCOPED_TRACE(words[1]);
        const ProcessResult r = run(words);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const nlohmann::json document = parsed(r.out);
        EXPECT_EQ(document["analysis_type"], "second_order_static_2d");
        EXPECT_EQ(document["status"], "success");
        const nlohmann::json& entry = document["results"][0];
        // Only the project's two nodes are reported, with no points added along the member, though
        // the second order here gives member_subdivisions 4.
        ASSERT_EQ(entry["displacements"].size(), 2u);  // the given nodes only
        EXPECT_EQ(entry["member_end_forces"].size(), 1u);
        EXPECT_NEAR(entry["displacements"][1]["uy"].get<double>(), -1000.0 * 64.0 / (3.0 * ei), 1e-12);
        const nlohmann::json& second_order = entry["second_order"];
        ASSERT_TRUE(second_order.is_object());
        // The full document has four second_order fields; the summary below keeps only iterations
        // and displacement_change.
        EXPECT_EQ(second_order.size(), 4u);
        EXPECT_EQ(second_order["member_subdivisions"], 4u);
        EXPECT_TRUE(second_order["iterations"].is_number_unsigned());
        EXPECT_TRUE(second_order["displacement_change"].is_number());
        EXPECT_TRUE(second_order["residual"].is_number());
    }

    const ProcessResult summary =
        run({"analyze", data_dir + "second_order_cantilever.json", "--summary"});
    EXPECT_EQ(summary.status, 0);
    const nlohmann::json block = parsed(summary.out)["results"][0]["second_order"];
    EXPECT_EQ(block.size(), 2u);
    EXPECT_TRUE(block.contains("iterations") && block.contains("displacement_change"));

    const ProcessResult first =
        run({"analyze", data_dir + "second_order_cantilever.json", "--theory", "first-order"});
    EXPECT_EQ(parsed(first.out)["analysis_type"], "linear_static_2d");
    // The results entry is not const, so reading the missing key yields null. This confirms first
    // order writes no second_order block.
    EXPECT_TRUE(parsed(first.out)["results"][0]["second_order"].is_null());

    // A selection error is reported with the type of the theory in effect.
    const ProcessResult selection =
        run({"analyze", data_dir + "second_order_cantilever.json", "--combination", "x"});
    EXPECT_EQ(selection.status, 2);
    EXPECT_EQ(selection.err, "error: no load combination matches `x`\n");
    EXPECT_EQ(parsed(selection.out)["analysis_type"], "second_order_static_2d");
}

// Validation errors exit 1. Standard error lists every diagnostic, the error before the warning,
// and the document states the error count.
TEST_F(ProgramRun, AnalyzeValidationErrorsAndMechanismExitOne) {
    const ProcessResult invalid = run({"analyze", data_dir + "one_error_one_warning.json"});
    EXPECT_EQ(invalid.status, 1);
    EXPECT_EQ(invalid.err,
              "ERROR FEM003: Member 1 references material 9, which does not exist.\n"
              "WARNING FEM101: Node 3 is not connected to any member.\n");
    const nlohmann::json document = parsed(invalid.out);
    EXPECT_EQ(document["error"], "model validation failed with 1 error(s)");
    EXPECT_EQ(document["diagnostics"].size(), 2u);

    // A structure that is a mechanism also exits 1, with an FEM002 diagnostic per load case that
    // names the node.
    const ProcessResult mechanism = run({"analyze", data_dir + "two_rollers.json"});
    EXPECT_EQ(mechanism.status, 1);
    EXPECT_TRUE(mechanism.err.starts_with("ERROR FEM002: load case 1: ")) << mechanism.err;
    const nlohmann::json failed = parsed(mechanism.out);
    ASSERT_EQ(failed["diagnostics"].size(), 1u);
    EXPECT_EQ(failed["diagnostics"][0]["entity"], (nlohmann::json{{"id", 1}, {"kind", "node"}}));
}

TEST_F(ProgramRun, AnalyzeOutputFileAndWriteFailures) {
    const std::string target = (dir_ / "results.json").string();
    const ProcessResult written = run({"analyze", data_dir + "valid_cantilever.json", "--output", target});
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(parsed(kx::testing::read_all(target))["status"], "success");

    const std::filesystem::path directory = dir_ / "existing";
    std::filesystem::create_directory(directory);
    std::filesystem::create_directory(directory / "inside");
    // A directory as the output path exits 2 with nothing on standard output, and leaves the
    // directory and its contents in place.
    const ProcessResult refused =
        run({"analyze", data_dir + "valid_cantilever.json", "--output", directory.string()});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(refused.err.starts_with("error: cannot write " + directory.string() + ": ")) << refused.err;
    EXPECT_TRUE(std::filesystem::is_directory(directory / "inside"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++entries;
    EXPECT_EQ(entries, 4u);  // stdout, stderr, results.json, existing: no temporary file left behind

    // Standard output is sent to /dev/full, where every write fails for lack of space, so the
    // failure must surface as exit 2 and not be lost.
    const ProcessResult full = run({"analyze", data_dir + "valid_cantilever.json"}, "/dev/full");
    EXPECT_EQ(full.status, 2);
    EXPECT_TRUE(full.err.starts_with("error: cannot write standard output: ")) << full.err;
}

// A frame of 50 storeys × 50 bays (7,650 equations: enough for the supernodal factorization, whose regions the
// program runs on its own thread) with the same vertical load P at every joint above the fixed bases: the top sinks
// by P h S (S + 1) / (2 E A_c), and nothing bends (`JointLoadFrame`).
TEST_F(ProgramRun, AnalyzeSupernodalFrameUnderJointLoads) {
    // 51 × 51 = 2601 joints, less 51 fixed bases, leaves 2550 free joints × 3 degrees of freedom =
    // 7650 equations.
    const JointLoadFrame frame{.storeys = 50, .bays = 50};
    const int storeys = frame.storeys, bays = frame.bays;
    const double height = JointLoadFrame::height, load = JointLoadFrame::load;
    const std::string path = (dir_ / "joint_loads.json").string();
    std::ofstream(path, std::ios::binary) << frame.project().dump();

    // The summary's extremes cover every joint and member: the top sinks furthest, the lowest columns carry the
    // most, and no member bends or turns.
    const ProcessResult r = run({"analyze", path, "--summary"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json result = parsed(r.out)["results"][0];
    const double top_sinking = frame.top_sinking();  // 12.2 mm
    const nlohmann::json& furthest = result["max_displacement"];
    // The test takes joints to be numbered row by row from 1, with bays + 1 = 51 per row, so (id −
    // 1) / 51 is the row. The furthest joint must lie in row 50, the top.
    EXPECT_EQ((furthest["node"].get<int>() - 1) / (bays + 1), storeys) << furthest;
    EXPECT_NEAR(furthest["uy"].get<double>(), -top_sinking, 1e-9 * top_sinking);
    EXPECT_NEAR(furthest["ux"].get<double>(), 0.0, 1e-9 * top_sinking);
    EXPECT_NEAR(result["max_rotation"]["value"].get<double>(), 0.0, 1e-9 * top_sinking / height);
    EXPECT_NEAR(result["max_member_deflection"]["value"].get<double>(), 0.0, 1e-9 * top_sinking);
    const nlohmann::json& governing = result["governing"];
    // The lowest columns carry the load of all 50 joints above them, so N = −50 · P and each
    // base's vertical reaction is 50 · P.
    EXPECT_NEAR(governing["n"]["value"].get<double>(), -load * storeys, 1e-6 * load);
    EXPECT_NEAR(governing["v"]["value"].get<double>(), 0.0, 1e-6 * load);
    EXPECT_NEAR(governing["m"]["value"].get<double>(), 0.0, 1e-6 * load * height);
    const nlohmann::json& reactions = result["max_reactions"];
    EXPECT_NEAR(reactions["ry"]["value"].get<double>(), load * storeys, 1e-6 * load);
    EXPECT_NEAR(reactions["rx"]["value"].get<double>(), 0.0, 1e-6 * load);
    EXPECT_NEAR(reactions["mz"]["value"].get<double>(), 0.0, 1e-6 * load * height);
    EXPECT_EQ(result["equilibrium"]["passed"], true);
}

// The shipped portal frame with a beam of so small a second moment (subnormal) that EI cannot be divided by: its
// deflection is NaN, and every command and tool that would report or draw it fails naming the member instead of
// printing null or leaving the deformed line out of a drawing.
TEST_F(ProgramRun, ResultsThatAreNotFiniteFailInEveryCommandAndTool) {
    const std::string message = "member 2: the displacements or internal forces along the member are not finite: its "
                                "stiffness (EA, EI or GA_s) is too small to divide by";
    // Both inertias are subnormal doubles: 5e-324 is the smallest, and 1e-320 is larger but still
    // below the normal range.
    for (const double inertia : {5e-324, 1e-320}) {
        SCOPED_TRACE(inertia);
        nlohmann::json project = nlohmann::json::parse(kx::testing::read_all(examples_dir + "portal_frame.json"));
        // The second section is replaced by a generic shape with this inertia, keeping a finite
        // area.
        project["sections"][1]["shape"] = {{"type", "generic"}, {"area", 5.38e-3}, {"inertia", inertia}};
        const std::string path = (dir_ / "thin_beam.json").string();
        std::ofstream(path, std::ios::binary) << project.dump();
        const std::string svg = (dir_ / "thin_beam.svg").string();
        const std::string docx = (dir_ / "thin_beam.docx").string();

        // Wind is load case 2 in this project. export-docx below reports load case 1 because it
        // covers every case and stops at the first failure.
        const ProcessResult analyzed = run({"analyze", path, "--case", "Wind"});
        EXPECT_EQ(analyzed.status, 1);
        EXPECT_EQ(analyzed.err, "ERROR FEM009: load case 2: " + message + "\n");
        const nlohmann::json document = parsed(analyzed.out);
        EXPECT_EQ(document["status"], "failed");
        EXPECT_EQ(document["results"], nlohmann::json::array());
        ASSERT_EQ(document["diagnostics"].size(), 1u) << document;
        EXPECT_EQ(document["diagnostics"][0]["entity"], (nlohmann::json{{"id", 2}, {"kind", "member"}}));

        const ProcessResult drawn = run({"export-svg", path, "--case", "Wind", "--diagram", "deformed", "--output", svg});
        EXPECT_EQ(drawn.status, 1);
        EXPECT_EQ(drawn.err, "ERROR FEM009: load case 2: " + message + "\n");
        // A failed drawing or report leaves no output file behind.
        EXPECT_FALSE(std::filesystem::exists(svg));
        const ProcessResult reported = run({"export-docx", path, "--output", docx});
        EXPECT_EQ(reported.status, 1);
        EXPECT_EQ(reported.err, "ERROR FEM009: load case 1: " + message + "\n");
        EXPECT_FALSE(std::filesystem::exists(docx));

        std::string requests;
        const std::vector<std::pair<std::string, nlohmann::json>> calls = {
            {"analyze", {{"path", path}, {"case", "Wind"}}},
            {"query_member", {{"path", path}, {"case", "Wind"}, {"member", 2}}},
            {"render_preview", {{"path", path}, {"case", "Wind"}, {"diagram", "deformed"}}},
        };
        // One JSON-RPC line per call, with ids 0 to 2, all sent to a single server process.
        for (std::size_t i = 0; i < calls.size(); ++i)
            requests += nlohmann::json{{"id", i}, {"method", "tools/call"},
                                       {"params", {{"name", calls[i].first}, {"arguments", calls[i].second}}}}
                            .dump() +
                        "\n";
        // The server itself exits 0. Each tool failure is returned in its reply with isError true
        // and the member message.
        const ProcessResult served = run_with_input({"mcp"}, requests);
        EXPECT_EQ(served.status, 0);
        std::istringstream lines(served.out);
        std::size_t replies = 0;
        for (std::string line; std::getline(lines, line); ++replies) {
            const nlohmann::json reply = parsed(line);
            SCOPED_TRACE(line);
            EXPECT_EQ(reply["result"]["isError"], true);
            EXPECT_NE(reply["result"]["content"][0]["text"].get<std::string>().find(message), std::string::npos);
        }
        // Exactly one reply line per request line.
        EXPECT_EQ(replies, calls.size());
    }
}

}  // namespace
}  // namespace analyze_test
