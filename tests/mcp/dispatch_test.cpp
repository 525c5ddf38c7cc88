// Tool calls: names, argument checks in each tool's reading order, and the wrapped outcomes.
#include "cli/mcp/dispatch.hpp"

#include <gtest/gtest.h>

namespace kx::mcp {
namespace {

using nlohmann::json;

const std::string program_data = KX_SOURCE_DIR "/tests/program/data/";
// No argument error below may read a file: every path names one that does not exist. Integers are
// written unsigned (1u), as the JSON reader gives a number without sign.
const std::string missing = program_data + "no_such_project.json";

std::string text_of(const json& result) { return result["content"][0]["text"].get<std::string>(); }

TEST(CallTool, UnknownNamesAreNoTool) {
    for (const char* name : {"", "Analyze", "analyze ", "edit-model", "list"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call_tool(name, json::object()), std::nullopt);
    }
}

TEST(CallTool, ArgumentErrorsInEachToolsOrder) {
    struct Case {
        const char* name;
        const char* tool;
        json arguments;
        std::string message;
    };
    const Case cases[] = {
        {"analyze cases", "analyze", {{"path", missing}, {"cases", "1"}},
         "unknown argument `cases`; expected one of: path, case, combination, theory, summary"},
        {"analyze null arguments", "analyze", nullptr, "`arguments` must be a JSON object"},
        {"analyze blank path", "analyze", {{"path", "   "}}, "`path` (a file path) is required"},
        {"analyze theory before path", "analyze", {{"path", 5}, {"theory", "third-order"}},
         "`theory` must be one of: first-order, second-order"},
        {"buckling both", "buckling", {{"path", missing}, {"case", "1"}, {"combination", "1"}},
         "give either `case` or `combination`, not both"},
        {"buckling modes 0", "buckling", {{"path", missing}, {"modes", 0u}}, "`modes` must be an integer in 1..=100"},
        {"buckling modes 101", "buckling", {{"path", missing}, {"modes", 101u}}, "`modes` must be an integer in 1..=100"},
        {"export_docx buckling 21", "export_docx", {{"path", missing}, {"output", "r.docx"}, {"buckling", 21u}},
         "`buckling` must be an integer in 0..=20"},
        {"export_docx without output", "export_docx", {{"path", missing}}, "`output` (a file path) is required"},
        {"query_member without member", "query_member", {{"path", missing}, {"positions", {0.5}}, {"samples", 3u}},
         "`member` (a member ID) is required"},
        {"query_member positions and samples", "query_member",
         {{"path", missing}, {"member", 1u}, {"positions", {0.5}}, {"samples", 3u}, {"normalized", true}},
         "give either `positions` or `samples`, not both"},
        {"query_member normalized alone", "query_member", {{"path", missing}, {"member", 1u}, {"normalized", true}},
         "`normalized` applies to `positions` only"},
        {"query_member samples 1", "query_member", {{"path", missing}, {"member", 1u}, {"samples", 1u}},
         "`samples` must be an integer in 2..=200"},
        {"query_member path last", "query_member", {{"member", 1u}}, "`path` (a file path) is required"},
        {"export_svg theme before not both", "export_svg",
         {{"path", missing}, {"output", "a.svg"}, {"case", ""}, {"combination", "ULS"}, {"theme", "grey"}},
         "`theme` must be one of: color, print"},
        {"export_svg not both", "export_svg", {{"path", missing}, {"output", "a.svg"}, {"case", ""}, {"combination", "ULS"}},
         "give either `case` or `combination`, not both"},
        {"validate_project extra", "validate_project", {{"path", missing}, {"json", true}},
         "unknown argument `json`; expected one of: path"},
        {"inspect_model null path", "inspect_model", {{"path", nullptr}}, "`path` (a file path) is required"},
        {"edit_model request error", "edit_model", {{"path", missing}, {"operations", json::array()}},
         missing + " does not exist; pass `create_if_missing: true` to create it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = call_tool(c.tool, c.arguments);
        ASSERT_TRUE(result);
        EXPECT_EQ((*result)["isError"], true);
        EXPECT_EQ(text_of(*result), "error: " + c.message);
    }
}

TEST(CallTool, AnalyzeTakesACaseAndACombinationTogether) {
    const auto result = call_tool("analyze", {{"path", missing}, {"case", "1"}, {"combination", "1"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(text_of(*result).find("not both"), std::string::npos);
}

TEST(CallTool, ValidateProjectFailsOnlyWhenTheFileCannotBeLoaded) {
    const auto findings = call_tool("validate_project", {{"path", program_data + "one_error_one_warning.json"}});
    ASSERT_TRUE(findings);
    EXPECT_EQ((*findings)["isError"], false);
    const json report = json::parse(text_of(*findings));
    EXPECT_EQ(report["valid"], false);
    EXPECT_EQ(report["errors"], 1);
    // Pretty text without a final line feed.
    EXPECT_EQ(text_of(*findings).substr(0, 4), "{\n  ");
    EXPECT_NE(text_of(*findings).back(), '\n');

    const auto unreadable = call_tool("validate_project", {{"path", missing}});
    ASSERT_TRUE(unreadable);
    EXPECT_EQ((*unreadable)["isError"], true);
    const json load_error = json::parse(text_of(*unreadable));
    EXPECT_EQ(load_error["valid"], false);
    EXPECT_EQ(load_error["load_error"], "cannot read " + missing + ": No such file or directory (os error 2)");
}

TEST(CallTool, AnalyzeReturnsTheResultsDocument) {
    // Cantilever of 4 m, rectangle 0.2 x 0.4 m, E = 210 GPa, tip load 1 kN down: uy = -P L^3 / (3 E I).
    const double inertia = 0.2 * 0.4 * 0.4 * 0.4 / 12.0;
    const double expected_uy = -1000.0 * 64.0 / (3.0 * 210e9 * inertia);
    const auto result = call_tool("analyze", {{"path", program_data + "valid_cantilever.json"}, {"case", "Dead"}});
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["isError"], false);
    const json document = json::parse(text_of(*result));
    EXPECT_EQ(document["status"], "success");
    EXPECT_EQ(document["detail"], "full");
    EXPECT_NEAR(document["results"][0]["displacements"][1]["uy"].get<double>(), expected_uy, 1e-9 * -expected_uy);

    const auto summary = call_tool("analyze", {{"path", program_data + "valid_cantilever.json"}, {"summary", true}});
    ASSERT_TRUE(summary);
    EXPECT_EQ(json::parse(text_of(*summary))["detail"], "summary");

    const auto unreadable = call_tool("analyze", {{"path", missing}});
    ASSERT_TRUE(unreadable);
    EXPECT_EQ((*unreadable)["isError"], true);
    EXPECT_EQ(json::parse(text_of(*unreadable))["status"], "failed");
}

}  // namespace
}  // namespace kx::mcp
