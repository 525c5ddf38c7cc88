// The tool list: order, the written form of tool objects, hint sets and the schema details agents rely on.
#include "cli/mcp/schemas.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/documents/json_text.hpp"

namespace kx::mcp {
namespace {

using nlohmann::json;

// A linear search by name that returns a reference into tools, so the reference is valid only
// while tools lives. It throws when the name is absent, so the test fails naming the tool instead
// of indexing null.
const json& find_tool(const json& tools, const std::string& name) {
    for (const json& tool : tools)
        if (tool["name"] == name) return tool;
    throw std::runtime_error("no tool " + name);
}

// The inputSchema properties object of the named tool. It has the same lifetime rule as find_tool.
const json& properties_of(const json& tools, const std::string& name) {
    return find_tool(tools, name)["inputSchema"]["properties"];
}

TEST(ToolDefinitions, TenToolsInOrderAndTheSameEveryTime) {
    const json tools = tool_definitions();
    std::vector<std::string> names;
    for (const json& tool : tools) names.push_back(tool["name"].get<std::string>());
    EXPECT_EQ(names, (std::vector<std::string>{"validate_project", "inspect_model", "list_catalog", "analyze",
                                               "buckling", "query_member", "export_svg", "export_docx",
                                               "render_preview", "edit_model"}));
    // Two separate calls give identical compact text, so the definitions, including key order, do
    // not vary between calls.
    EXPECT_EQ(cli::json_compact(tools), cli::json_compact(tool_definitions()));
}

// The compact text puts keys in byte order at every level: annotations, description, inputSchema,
// name, then title, and inside the schema properties, required, then type.
TEST(ToolDefinitions, ToolObjectIsWrittenInKeyOrder) {
    EXPECT_EQ(cli::json_compact(tool_definitions()[0]),
              R"({"annotations":{"openWorldHint":false,"readOnlyHint":true},)"
              R"("description":"Check a Kestrelix project for modelling errors and warnings before analysis. )"
              R"(Returns `valid`, error/warning counts and coded diagnostics.",)"
              R"("inputSchema":{"properties":{"path":{"description":"Kestrelix project file (.json), absolute or )"
              R"(relative to the server's working directory.","type":"string"}},"required":["path"],"type":"object"},)"
              R"("name":"validate_project","title":"Validate project"})");
}

// Three sets of hints. The two export tools write files and are idempotent, edit_model writes but
// is not idempotent, and every other tool carries only the two read-only keys.
TEST(ToolDefinitions, HintSets) {
    const json tools = tool_definitions();
    const std::string read_only = R"({"openWorldHint":false,"readOnlyHint":true})";
    const std::string file_writing = R"({"destructiveHint":true,"idempotentHint":true,"openWorldHint":false,"readOnlyHint":false})";
    const std::string editing = R"({"destructiveHint":true,"idempotentHint":false,"openWorldHint":false,"readOnlyHint":false})";
    for (const json& tool : tools) {
        const std::string name = tool["name"].get<std::string>();
        SCOPED_TRACE(name);
        const std::string expected =
            name == "export_svg" || name == "export_docx" ? file_writing : name == "edit_model" ? editing : read_only;
        EXPECT_EQ(cli::json_compact(tool["annotations"]), expected);
    }
}

// Only the maxima print with a fraction (10000.0 and 3000.0); defaults and minima stay integers.
// The preview's width limit is 3000 against export_svg's 10000.
TEST(ToolDefinitions, PageSizeMaximaAloneCarryAFraction) {
    const json tools = tool_definitions();
    EXPECT_EQ(cli::json_compact(properties_of(tools, "export_svg")["width"]),
              R"({"default":1200,"description":"Page width (px).","maximum":10000.0,"minimum":240,"type":"number"})");
    EXPECT_EQ(cli::json_compact(properties_of(tools, "export_svg")["height"]),
              R"({"default":850,"description":"Page height (px).","maximum":10000.0,"minimum":200,"type":"number"})");
    EXPECT_EQ(cli::json_compact(properties_of(tools, "render_preview")["width"]),
              R"({"default":1200,"description":"Page width (px).","maximum":3000.0,"minimum":240,"type":"number"})");
}

TEST(ToolDefinitions, SchemaDetails) {
    const json tools = tool_definitions();
    const json& catalog = find_tool(tools, "list_catalog")["inputSchema"];
    // list_catalog has no required arguments, and its schema holds only type and properties.
    EXPECT_FALSE(catalog.contains("required"));
    EXPECT_EQ(catalog.size(), 2u);
    EXPECT_EQ(cli::json_compact(catalog["properties"]["kind"]),
              R"({"default":"all","enum":["materials","sections","all"],"type":"string"})");

    EXPECT_EQ(properties_of(tools, "export_svg").size(), 12u);
    EXPECT_EQ(cli::json_compact(properties_of(tools, "export_svg")["output"]),
              R"({"description":"SVG file to write.","type":"string"})");
    EXPECT_EQ(find_tool(tools, "export_svg")["inputSchema"]["required"], json({"path", "output"}));
    // render_preview has export_svg's 12 properties minus output, and requires only path.
    EXPECT_EQ(properties_of(tools, "render_preview").size(), 11u);
    EXPECT_FALSE(properties_of(tools, "render_preview").contains("output"));
    EXPECT_EQ(find_tool(tools, "render_preview")["inputSchema"]["required"], json({"path"}));

    // Only export_docx describes its theme.
    EXPECT_FALSE(properties_of(tools, "export_svg")["theme"].contains("description"));
    EXPECT_EQ(properties_of(tools, "export_docx")["theme"]["description"], "Colors of the drawings.");
    EXPECT_FALSE(properties_of(tools, "buckling").contains("theory"));
    EXPECT_EQ(cli::json_compact(properties_of(tools, "query_member")["member"]),
              R"({"description":"Member ID.","minimum":1,"type":"integer"})");
    EXPECT_EQ(find_tool(tools, "query_member")["inputSchema"]["required"], json({"path", "member"}));
    EXPECT_EQ(cli::json_compact(properties_of(tools, "query_member")["positions"]["items"]), R"({"type":"number"})");

    // Every tool that has them shares the same path, case, combination and theory schemas.
    for (const char* tool : {"analyze", "query_member"}) {
        SCOPED_TRACE(tool);
        EXPECT_EQ(properties_of(tools, tool)["theory"], properties_of(tools, "export_svg")["theory"]);
        EXPECT_EQ(properties_of(tools, tool)["case"], properties_of(tools, "buckling")["case"]);
        EXPECT_NE(properties_of(tools, tool)["case"], properties_of(tools, "export_svg")["case"]);
    }
}

// An empty list of modes has two reasons, and the description names both, with the eigensolver's limit.
TEST(ToolDefinitions, BucklingSaysWhatAnEmptyListMeans) {
    // The whole description is fixed text, including both reasons for an empty modes list and the
    // limit of 1000.
    EXPECT_EQ(find_tool(tool_definitions(), "buckling")["description"],
              "Linearized elastic buckling of one load case or combination (default: the first active case): "
              "critical load factors and normalized mode shapes, lowest first. An empty `modes` list means nothing "
              "is in compression, or no load factor lies below 1000.");
}

// Each operation item declares and requires only op, one of 15 names, and the list must hold at
// least one item.
TEST(ToolDefinitions, EditOperationsDeclareOnlyTheirName) {
    const json tools = tool_definitions();
    const json& operations = properties_of(tools, "edit_model")["operations"];
    EXPECT_EQ(cli::json_compact(operations),
              R"({"items":{"properties":{"op":{"enum":["add_material_from_catalog","add_section_from_catalog",)"
              R"("add_member_profile","add_nodes","add_members","set_member_profile","set_member_releases",)"
              R"("remove_members","remove_nodes","set_support","add_load_case","add_nodal_load","add_member_load",)"
              R"("add_load_combination","set_analysis_settings"],"type":"string"}},"required":["op"],)"
              R"("type":"object"},"minItems":1,"type":"array"})");
}

TEST(ToolDefinitions, TextsArePlainAsciiAndSayAKestrelixProject) {
    const std::string text = cli::json_compact(tool_definitions());
    // Each byte of the compact text must lie between 0x20 and 0x7F. That excludes control
    // characters and all multi-byte UTF-8, including escaped forms written back as raw bytes.
    for (char c : text) ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80 && c >= 0x20);
    // Guards the article before the project name; the positive check below pins one full phrase.
    EXPECT_EQ(text.find("an Kestrelix"), std::string::npos);
    EXPECT_NE(text.find("Draw a Kestrelix project as an SVG file"), std::string::npos);
}

// drawing_tool_properties adds output only when given a description. It passes path and theory
// through unchanged and uses the given maximum for the page size, printed here as 500.0.
TEST(DrawingToolProperties, OutputOnlyWhenDescribed) {
    const json path = {{"type", "string"}};
    const json theory = {{"type", "string"}, {"enum", {"first-order", "second-order"}}};
    const json with_output = drawing_tool_properties(path, theory, 500.0, "Where.");
    const json without = drawing_tool_properties(path, theory, 500.0, std::nullopt);
    EXPECT_EQ(cli::json_compact(with_output["output"]), R"({"description":"Where.","type":"string"})");
    EXPECT_FALSE(without.contains("output"));
    EXPECT_EQ(with_output["path"], path);
    EXPECT_EQ(with_output["theory"], theory);
    EXPECT_EQ(cli::json_compact(without["height"]["maximum"]), "500.0");
}

}  // namespace
}  // namespace kx::mcp
