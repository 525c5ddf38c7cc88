// Tool calls: names, argument checks in each tool's reading order, and the wrapped outcomes.
#include "cli/mcp/dispatch.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "cli/export_docx.hpp"
#include "cli/export_svg.hpp"
#include "cli/mcp/tool_result.hpp"
#include "server_context.hpp"

namespace kx::mcp {
namespace {

using nlohmann::json;
using testing::server_context;

// KX_SOURCE_DIR is joined by literal concatenation, so fixtures are read from the source tree
// whatever the working directory.
const std::string program_data = KX_SOURCE_DIR "/tests/program/data/";
// No argument error below may read a file: every path names one that does not exist. Integers are
// written unsigned (1u), as the JSON reader gives a number without sign.
const std::string missing = program_data + "no_such_project.json";

// Returns the text of the first content item of a tool result; every reply checked here carries
// its output there.
std::string text_of(const json& result) { return result["content"][0]["text"].get<std::string>(); }

// call_tool gives nullopt for any name it does not know. The match is exact, so a capital, a
// trailing blank, a hyphen in place of the underscore or a bare prefix names no tool.
TEST(CallTool, UnknownNamesAreNoTool) {
    for (const char* name : {"", "Analyze", "analyze ", "edit-model", "list"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call_tool(name, json::object(), server_context()), std::nullopt);
    }
}

// Argument errors come back as tool results with isError true and the text "error: " plus the
// message, not as nullopt. Each case also shows which check comes first in that tool.
TEST(CallTool, ArgumentErrorsInEachToolsOrder) {
    struct Case {
        const char* name;
        const char* tool;
        json arguments;
        std::string message;
    };
    // Note the order each tool follows. A blank or null path counts as absent. analyze checks
    // theory before it looks at path. query_member requires member before it weighs positions
    // against samples, and checks path last. export_svg checks theme before the case/combination
    // clash. edit_model without create_if_missing reports the missing project.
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
        // Every case runs with a fresh server context from the test helper.
        const auto result = call_tool(c.tool, c.arguments, server_context());
        ASSERT_TRUE(result);
        EXPECT_EQ((*result)["isError"], true);
        EXPECT_EQ(text_of(*result), "error: " + c.message);
    }
}

// analyze, unlike buckling and export_svg, accepts case and combination together. Its reply lacks
// "not both" because it fails instead on the missing file.
TEST(CallTool, AnalyzeTakesACaseAndACombinationTogether) {
    const auto result = call_tool("analyze", {{"path", missing}, {"case", "1"}, {"combination", "1"}},
                                  server_context());
    ASSERT_TRUE(result);
    EXPECT_EQ(text_of(*result).find("not both"), std::string::npos);
}

// Findings in a project still make a successful call: isError is false although valid is false
// with one error. Only a project that cannot be loaded sets isError, and that reply is still a
// JSON report.
TEST(CallTool, ValidateProjectFailsOnlyWhenTheFileCannotBeLoaded) {
    const auto findings = call_tool("validate_project", {{"path", program_data + "one_error_one_warning.json"}},
                                    server_context());
    ASSERT_TRUE(findings);
    EXPECT_EQ((*findings)["isError"], false);
    const json report = json::parse(text_of(*findings));
    EXPECT_EQ(report["valid"], false);
    EXPECT_EQ(report["errors"], 1);
    // Pretty text without a final line feed.
    EXPECT_EQ(text_of(*findings).substr(0, 4), "{\n  ");
    // The report is pretty-printed with a two-space indent and ends without a line feed.
    EXPECT_NE(text_of(*findings).back(), '\n');

    const auto unreadable = call_tool("validate_project", {{"path", missing}}, server_context());
    ASSERT_TRUE(unreadable);
    EXPECT_EQ((*unreadable)["isError"], true);
    const json load_error = json::parse(text_of(*unreadable));
    EXPECT_EQ(load_error["valid"], false);
    // The load error carries the system's message and number, here a missing file as os error 2.
    EXPECT_EQ(load_error["load_error"], "cannot read " + missing + ": No such file or directory (os error 2)");
}

TEST(CallTool, AnalyzeReturnsTheResultsDocument) {
    // Cantilever of 4 m, rectangle 0.2 x 0.4 m, E = 210 GPa, tip load 1 kN down: uy = -P L^3 / (3 E I).
    const double inertia = 0.2 * 0.4 * 0.4 * 0.4 / 12.0;
    // L³ = 64 for L = 4 m, so uy = -64000 / (3 × 210e9 × 1.0667e-3) ≈ -9.52e-5 m.
    const double expected_uy = -1000.0 * 64.0 / (3.0 * 210e9 * inertia);
    const auto result = call_tool("analyze", {{"path", program_data + "valid_cantilever.json"}, {"case", "Dead"}},
                                  server_context());
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["isError"], false);
    const json document = json::parse(text_of(*result));
    EXPECT_EQ(document["status"], "success");
    EXPECT_EQ(document["detail"], "full");
    // The tolerance is relative, 1e-9 of the deflection's size. The value checked is the second
    // displacement entry of the first result.
    EXPECT_NEAR(document["results"][0]["displacements"][1]["uy"].get<double>(), expected_uy, 1e-9 * -expected_uy);

    // summary true changes detail from "full" to "summary".
    const auto summary = call_tool("analyze", {{"path", program_data + "valid_cantilever.json"}, {"summary", true}},
                                   server_context());
    ASSERT_TRUE(summary);
    EXPECT_EQ(json::parse(text_of(*summary))["detail"], "summary");

    // For analyze, a missing project is still a JSON document, with status "failed" and isError
    // true.
    const auto unreadable = call_tool("analyze", {{"path", missing}}, server_context());
    ASSERT_TRUE(unreadable);
    EXPECT_EQ((*unreadable)["isError"], true);
    EXPECT_EQ(json::parse(text_of(*unreadable))["status"], "failed");

    // The project's order cannot be read: the requested theory names the analysis type.
    const auto second = call_tool("analyze", {{"path", missing}, {"theory", "Second-Order"}}, server_context());
    ASSERT_TRUE(second);
    const json failure = json::parse(text_of(*second));
    // The theory is accepted in any letter case ("Second-Order"). With no project to read, the
    // theory alone decides analysis_type.
    EXPECT_EQ(failure["error"], "cannot read " + missing + ": No such file or directory (os error 2)");
    EXPECT_EQ(failure["analysis_type"], "second_order_static_2d");
}

TEST(CallTool, OverviewAndCatalogueRunTheirTools) {
    const auto overview = call_tool("inspect_model", {{"path", program_data + "valid_cantilever.json"}},
                                    server_context());
    ASSERT_TRUE(overview);
    EXPECT_EQ((*overview)["isError"], false);
    // inspect_model echoes the path exactly as given in "file".
    EXPECT_EQ(json::parse(text_of(*overview))["file"], program_data + "valid_cantilever.json");
    const auto unreadable = call_tool("inspect_model", {{"path", missing}}, server_context());
    // On a read failure inspect_model answers with plain "error: " text, not JSON, wrapped by
    // tool_result with isError true.
    EXPECT_EQ(*unreadable, tool_result("error: cannot read " + missing + ": No such file or directory (os error 2)",
                                       true));

    // The catalogue through call_tool: family "ipe" and query "300" give IPE 300 first. A bad
    // limit comes back as an error result with the range message.
    const auto catalogue = call_tool("list_catalog", {{"family", "ipe"}, {"query", "300"}}, server_context());
    ASSERT_TRUE(catalogue);
    EXPECT_EQ((*catalogue)["isError"], false);
    EXPECT_EQ(json::parse(text_of(*catalogue))["sections"]["entries"][0]["name"], "IPE 300");
    EXPECT_EQ(*call_tool("list_catalog", {{"limit", 0u}}, server_context()),
              tool_result("error: `limit` must be an integer in 1..=500", true));
}

TEST(CallTool, QueryMemberRunsTheQuery) {
    const auto result = call_tool("query_member",
                                  {{"path", program_data + "valid_cantilever.json"},
                                   {"member", 1u},
                                   {"positions", {0.0, 1.0}},
                                   {"normalized", true}},
                                  server_context());
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["isError"], false) << text_of(*result);
    // Normalized positions 0 and 1 give one station each, so two stations.
    EXPECT_EQ(json::parse(text_of(*result))["stations"].size(), 2u);

    const auto no_member = call_tool("query_member", {{"path", program_data + "valid_cantilever.json"}, {"member",
                                     99u}}, server_context());
    ASSERT_TRUE(no_member);
    EXPECT_EQ((*no_member)["isError"], true);
    // An unknown member ID is an error result whose JSON names the ID.
    EXPECT_EQ(json::parse(text_of(*no_member))["error"], "no member has ID 99");
}

TEST(CallTool, BucklingComputesOneModeUnlessAsked) {
    // Pinned-pinned column, EI = 2e11 × 5e-9 = 1000 N·m², L = 1 m, 1000 N of compression:
    // λ ≈ π² EI / (L² P) = 9.8696 (four sub-elements give it within 0.1 %).
    const std::string column = KX_SOURCE_DIR "/tests/cli/data/pinned_column.json";
    const auto result = call_tool("buckling", {{"path", column}, {"case", "push"}}, server_context());
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["isError"], false) << text_of(*result);
    const json document = json::parse(text_of(*result));
    // With no modes argument, exactly one mode is computed.
    ASSERT_EQ(document["modes"].size(), 1u);
    // π² × 1000 / (1² × 1000) ≈ 9.8696. The 1e-3 relative tolerance covers the sub-element error
    // allowed above.
    const double euler = 3.14159265358979 * 3.14159265358979 * 1000.0 / 1000.0;
    EXPECT_NEAR(document["modes"][0]["load_factor"].get<double>(), euler, 1e-3 * euler);
    EXPECT_EQ(json::parse(text_of(*call_tool("buckling", {{"path", column}, {"modes", 3u}},
                                             server_context())))["modes"].size(), 3u);

    // An unknown case name is an error result whose JSON names the case as given.
    const auto unknown = call_tool("buckling", {{"path", column}, {"case", "Wind"}}, server_context());
    EXPECT_EQ((*unknown)["isError"], true);
    EXPECT_EQ(json::parse(text_of(*unknown))["error"], "no load case matches `Wind`");
}

TEST(CallTool, ExportDocxWritesTheReportWholeOrNotAtAll) {
    namespace fs = std::filesystem;
    // The process ID in the folder name keeps concurrent runs of this test apart.
    const fs::path dir = fs::temp_directory_path() / ("kx_dispatch_docx_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string project = program_data + "valid_cantilever.json";
    const std::string output = (dir / "report.docx").string();
    const auto result = call_tool("export_docx", {{"path", project}, {"output", output}, {"figures", false}},
                                  server_context());
    ASSERT_TRUE(result);
    ASSERT_EQ((*result)["isError"], false) << text_of(*result);
    ASSERT_TRUE(fs::exists(output));
    // The reply names the output and its byte count, which must equal the size of the file
    // written.
    EXPECT_EQ(text_of(*result), "wrote " + output + " (" + std::to_string(fs::file_size(output)) + " bytes)");
    // The same bytes as the report runner gives for the same request.
    const auto bytes = cli::render_report(project, cli::ExportDocxOptions{.buckling_modes = 0, .figures = false},
                                          tool_server_reading());
    ASSERT_TRUE(bytes);
    std::ifstream in(output, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, std::string(bytes->begin(), bytes->end()));

    // An output in a folder that does not exist fails with the system's message, and the folder is
    // not created.
    const std::string nowhere = (dir / "missing" / "r.docx").string();
    EXPECT_EQ(*call_tool("export_docx", {{"path", project}, {"output", nowhere}, {"figures", false}}, server_context()),
              tool_result("error: cannot write " + nowhere + ": No such file or directory (os error 2)", true));
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // A runner failure is its lines as written: here the load error.
    EXPECT_EQ(*call_tool("export_docx", {{"path", missing}, {"output", output}}, server_context()),
              tool_result("error: cannot read " + missing + ": No such file or directory (os error 2)", true));
    fs::remove_all(dir);
}

TEST(CallTool, ExportSvgWritesTheDrawingWholeOrNotAtAll) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kx_dispatch_svg_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string project = KX_SOURCE_DIR "/examples/portal_frame.json";
    const std::string output = (dir / "portal.svg").string();
    // Values given in mixed case ("uls", "M", "Print") and a fractional width are accepted; the
    // options built below mirror them one to one.
    const auto result = call_tool("export_svg", {{"path", project},
                                                 {"output", output},
                                                 {"combination", "uls"},
                                                 {"diagram", "M"},
                                                 {"reactions", true},
                                                 {"labels", false},
                                                 {"theme", "Print"},
                                                 {"width", 900.5}}, server_context());
    ASSERT_TRUE(result);
    ASSERT_EQ((*result)["isError"], false) << text_of(*result);
    ASSERT_TRUE(fs::exists(output));
    EXPECT_EQ(text_of(*result), "wrote " + output + " (" + std::to_string(fs::file_size(output)) + " bytes)");
    // The same bytes as the command's runner gives for the same request.
    cli::ExportSvgOptions options;
    options.combination = "uls";
    options.diagram = cli::ResultLayer::m;
    options.reactions = true;
    options.labels = false;
    options.theme = cli::Theme::print;
    options.width = 900.5;
    // This direct rendering is the reference; the file the tool wrote must match it byte for byte.
    const auto svg = cli::render_drawing(project, options, tool_server_reading());
    ASSERT_TRUE(svg);
    // Rereads the output on each call, so later checks see the file as it stands now.
    const auto read = [&] {
        std::ifstream in(output, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read(), *svg);

    const std::string nowhere = (dir / "missing" / "d.svg").string();
    // With only path and output, a folder that does not exist still fails and is not created.
    EXPECT_EQ(*call_tool("export_svg", {{"path", project}, {"output", nowhere}}, server_context()),
              tool_result("error: cannot write " + nowhere + ": No such file or directory (os error 2)", true));
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // Runner failures are its lines as written, each with its own "error: ", or the diagnostics unprefixed;
    // the earlier drawing stays.
    struct Failure {
        const char* name;
        json arguments;
        std::string text;
    };
    // Each failure is merged over path and output. A width of 100 is below 240. Mode 100 is asked
    // of a project that has no critical load factor. Validation diagnostics come unprefixed, one
    // per line. A missing project gives the load error.
    const Failure failures[] = {
        {"page", {{"width", 100u}}, "error: --width must be 240..=10000 px and --height must be 200..=10000 px"},
        {"mode", {{"diagram", "buckling"}, {"mode", 100u}, {"path", program_data + "cantilever_in_tension.json"}},
         "error: mode 100 does not exist: 0 critical load factor(s) found"},
        {"validation", {{"diagram", "v"}, {"path", program_data + "one_error_one_warning.json"}},
         "ERROR FEM003: Member 1 references material 9, which does not exist.\n"
         "WARNING FEM101: Node 3 is not connected to any member."},
        {"load", {{"path", missing}}, "error: cannot read " + missing + ": No such file or directory (os error 2)"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        json arguments = {{"path", project}, {"output", output}};
        // update replaces any key present in f.arguments, so a failure's own path wins over the
        // portal frame.
        arguments.update(f.arguments);
        EXPECT_EQ(*call_tool("export_svg", arguments, server_context()), tool_result(f.text, true));
        // After every failure the file still holds the earlier drawing, so nothing is written
        // unless rendering succeeds.
        EXPECT_EQ(read(), *svg);
    }
    fs::remove_all(dir);
}

// The two tools that write a file refuse an output that is the project itself, also through a symbolic or a
// hard link, or through more links (42) than one lookup of the system follows, with the tool error naming both;
// the project stays as it was.
TEST(CallTool, ExportToolsRefuseToWriteOverTheProject) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kx_dispatch_self_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string project = (dir / "self.json").string();
    // The project is a copy in a fresh folder, so every link made below points only at this copy.
    fs::copy_file(program_data + "valid_cantilever.json", project);
    const auto read = [&] {
        std::ifstream in(project, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = read();
    // A relative symbolic link, resolved inside dir, names the project by another path.
    fs::create_symlink("self.json", dir / "symbolic.json");
    // A hard link is the same file under a second name; only comparing the files themselves, not
    // their paths, can catch it.
    fs::create_hard_link(project, dir / "hard.json");
    std::string twenty;
    // Builds "d/" twenty times; d links to ".", so each step through d follows one more link and
    // stays in the same folder.
    for (int i = 0; i < 20; ++i) twenty += "d/";
    fs::create_directory_symlink(".", dir / "d");
    fs::create_symlink(twenty + "self.json", dir / "a");
    // Resolving "out" follows out itself, then 20 d links, then a, then 20 more d links: 42 in
    // all. The output must still be recognised as the project.
    fs::create_symlink(twenty + "a", dir / "out");
    for (const char* tool : {"export_svg", "export_docx"}) {
        for (const char* name : {"self.json", "symbolic.json", "hard.json", "out"}) {
            SCOPED_TRACE(std::string(tool) + " " + name);
            const std::string output = (dir / name).string();
            // Every name, for both tools, gives the same error naming the output as given and the
            // project.
            EXPECT_EQ(*call_tool(tool, {{"path", project}, {"output", output}}, server_context()),
                      tool_result("error: cannot write " + output + ": it is the project file " + project, true));
            // The project is unchanged after each refused call.
            EXPECT_EQ(read(), before);
        }
    }
    fs::remove_all(dir);
}

// The server's standard output carries its replies: an export written there, by any name of it, would put the
// file's bytes between them. Refused before anything is drawn or written.
TEST(CallTool, ExportToolsRefuseTheServersOwnStandardOutput) {
    const std::string project = program_data + "valid_cantilever.json";
    for (const char* tool : {"export_svg", "export_docx"}) {
        // Three names of file descriptor 1; each is refused by both tools with the same message.
        for (const char* output : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
            SCOPED_TRACE(std::string(tool) + " " + output);
            EXPECT_EQ(*call_tool(tool, {{"path", project}, {"output", output}}, server_context()),
                      tool_result(std::string("error: cannot write ") + output +
                                      ": it is the tool server's standard output, which carries its replies",
                                  true));
        }
    }
}

// A standard stream the server was started without is held open the other way round from its use (/dev/null read-only
// in place of standard output, write-only in place of standard input): it carries nothing, so /dev/null is neither
// refused as an output nor as a project for being the server's standard output or input.
TEST(CallTool, AStreamHeldInPlaceOfAClosedOneIsNoneOfTheServers) {
    // /dev/null is opened read-only to stand in for standard output and write-only to stand in for
    // standard input, the opposite of how those streams are used.
    const int output_held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int input_held = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(output_held, 0);
    ASSERT_GE(input_held, 0);
    ToolContext context = server_context();
    // The context is a copy, so changing its streams leaves server_context untouched. Each written
    // stream gets the read-only descriptor and each read stream the write-only one.
    for (io::OwnStream& stream : context.reading.own_streams)
        stream.fd = stream.use == io::OwnStream::Use::written ? output_held : input_held;
    const std::string project = program_data + "valid_cantilever.json";
    // Writing to /dev/null succeeds and reports it, so a descriptor open the other way round is
    // not taken for the server's output.
    const json written = *call_tool("export_svg", {{"path", project}, {"output", "/dev/null"}}, context);
    EXPECT_EQ(written["isError"], false) << text_of(written);
    EXPECT_TRUE(text_of(written).starts_with("wrote /dev/null (")) << text_of(written);
    // As a project, /dev/null is refused for being a character device, not for being the server's
    // input.
    EXPECT_EQ(*call_tool("inspect_model", {{"path", "/dev/null"}}, context),
              tool_result("error: cannot read /dev/null: it is a character device, not a project file", true));
    ::close(output_held);
    ::close(input_held);
}

// Every tool that reads a project refuses a FIFO that no process writes, at once, by what it is; so does every one
// whose project is too large for the server's limit (lowered here). Nothing is written, the FIFO stays a FIFO.
TEST(CallTool, EveryToolRefusesAFifoAndAProjectBeyondTheSizeLimit) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kx_dispatch_fifo_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path fifo = dir / "p.fifo";
    // The FIFO is made with mode 0600. No process opens its write end, so a blocking open for
    // reading would wait.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path project = dir / "p.json";
    fs::copy_file(program_data + "valid_cantilever.json", project);
    const std::uintmax_t project_bytes = fs::file_size(project);
    ToolContext limited = server_context();
    // The limit is one byte below the project's size, so the copy is just too large.
    limited.reading.max_bytes = static_cast<std::size_t>(project_bytes - 1);

    // Adds each tool's other required arguments, so the path check decides the outcome. edit_model
    // gets an operation that would change the file if the project were read.
    const auto arguments_for = [&](const char* tool, const fs::path& path) {
        json arguments = {{"path", path.string()}};
        const std::string_view name = tool;
        if (name == "query_member") arguments["member"] = 1u;
        if (name == "export_svg") arguments["output"] = (dir / "out.svg").string();
        if (name == "export_docx") arguments["output"] = (dir / "out.docx").string();
        if (name == "edit_model")
            arguments["operations"] = json::parse(R"([{"op": "add_nodes", "nodes": [{"x": 9, "y": 9}]}])");
        return arguments;
    };
    for (const char* tool : {"validate_project", "inspect_model", "analyze", "buckling", "query_member", "export_svg",
                             "export_docx", "render_preview", "edit_model"}) {
        SCOPED_TRACE(tool);
        // Timing the call makes a tool that waits on the FIFO show up as taking over 5 seconds.
        const auto started = std::chrono::steady_clock::now();
        const json from_fifo = *call_tool(tool, arguments_for(tool, fifo), server_context());
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_EQ(from_fifo["isError"], true);
        EXPECT_NE(text_of(from_fifo).find("cannot read " + fifo.string() + ": it is a FIFO, not a project file"),
                  std::string::npos)
            << text_of(from_fifo);
        // The same tools with the lowered limit must report that limit in bytes.
        const json too_large = *call_tool(tool, arguments_for(tool, project), limited);
        EXPECT_EQ(too_large["isError"], true);
        EXPECT_NE(text_of(too_large).find("cannot read " + project.string() + ": it is larger than " +
                                          std::to_string(project_bytes - 1) + " bytes, the limit for a project file"),
                  std::string::npos)
            << text_of(too_large);
        // After each tool the folder holds only the FIFO and the project, with no output or other
        // file.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"p.fifo", "p.json"}));
    }
    // The FIFO is still a FIFO, not replaced by a regular file.
    EXPECT_TRUE(fs::is_fifo(fifo));
    fs::remove_all(dir);
}

// A JSON string may hold U+0000; cut there, the path would name the project next to it. Every tool that
// takes a path fails and leaves the folder as it was.
TEST(CallTool, APathHoldingANulByteFailsForEveryToolAndTouchesNoFile) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kx_dispatch_nul_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path project = dir / "p.json";
    fs::copy_file(program_data + "valid_cantilever.json", project);
    const auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = read(project);
    // Cut at the NUL, "cut" would name p.json, and "cut_out" would name the project itself as an
    // output.
    const std::string cut = project.string() + std::string(1, '\0') + "x";
    const std::string out = (dir / "out.svg").string();
    const std::string cut_out = (dir / "p.json").string() + std::string(1, '\0') + ".svg";

    struct Case {
        const char* tool;
        json arguments;
    };
    // Covers every tool that takes a path, export_svg with the NUL in its output, and edit_model
    // with create_if_missing, which could otherwise create a file.
    const Case cases[] = {
        {"validate_project", {{"path", cut}}},
        {"inspect_model", {{"path", cut}}},
        {"analyze", {{"path", cut}}},
        {"buckling", {{"path", cut}}},
        {"query_member", {{"path", cut}, {"member", 1u}}},
        {"export_svg", {{"path", cut}, {"output", out}}},
        {"export_svg", {{"path", project.string()}, {"output", cut_out}}},
        {"export_docx", {{"path", cut}, {"output", (dir / "r.docx").string()}}},
        {"render_preview", {{"path", cut}}},
        {"edit_model", {{"path", cut}, {"operations", json::parse(R"([{"op": "remove_members", "members": [1]}])")}}},
        {"edit_model", {{"path", cut}, {"operations", json::array()}, {"create_if_missing", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const auto result = call_tool(c.tool, c.arguments, server_context());
        ASSERT_TRUE(result);
        EXPECT_EQ((*result)["isError"], true);
        // After each call the project's bytes are unchanged and the folder holds nothing but
        // p.json.
        EXPECT_EQ(read(project), before);
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
        EXPECT_EQ(names, std::set<std::string>{"p.json"});
    }
    // For these five tools the error text names the NUL byte.
    for (const char* tool : {"validate_project", "inspect_model", "analyze", "query_member", "edit_model"}) {
        SCOPED_TRACE(tool);
        json arguments = {{"path", cut}};
        if (std::string_view(tool) == "query_member") arguments["member"] = 1u;
        if (std::string_view(tool) == "edit_model") arguments["operations"] = json::array();
        EXPECT_NE(text_of(*call_tool(tool, arguments, server_context()))
                      .find("file name contained an unexpected NUL byte"),
                  std::string::npos);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kx::mcp
