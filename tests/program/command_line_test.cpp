// The built program run as a process: what reaches standard output, standard error and the exit status.
#include <gtest/gtest.h>

#include "program_run.hpp"

namespace {

using kx::testing::ProcessResult;
using kx::testing::ProgramRun;

// The seven lines are compared whole, so any change to the wording or the order of these lines
// fails the test.
TEST_F(ProgramRun, InfoPrintsSevenLines) {
    const ProcessResult r = run({"info"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Kestrelix 0.1.0\n"
              "Internal units: m, N, N\xC2\xB7m, Pa, rad (SI)\n"
              "Analysis: first- and second-order static, 2D frames and trusses (`analyze`)\n"
              "Stability: linearized elastic buckling (`buckling`)\n"
              "Export: SVG drawings of models and results (`export-svg`)\n"
              "Report: full engineering report as DOCX (`export-docx`)\n"
              "Agents: MCP server over stdio (`mcp`)\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(ProgramRun, VersionAndHelp) {
    const ProcessResult version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kestrelix-cli 0.1.0\n");
    EXPECT_EQ(version.err, "");

    // Run with no arguments, the program prints its usage to standard error, exits with status 2
    // and writes nothing to standard output.
    const ProcessResult nothing = run({});
    EXPECT_EQ(nothing.status, 2);
    EXPECT_EQ(nothing.out, "");
    EXPECT_NE(nothing.err.find("Kestrelix 2D structural analysis (headless)"), std::string::npos);
    EXPECT_NE(nothing.err.find("Usage: kestrelix-cli"), std::string::npos);

    // Both ways of asking for a subcommand's help must exit with status 0 and print the same text
    // on standard output.
    const ProcessResult help_analyze = run({"help", "analyze"});
    const ProcessResult analyze_help = run({"analyze", "--help"});
    EXPECT_EQ(help_analyze.status, 0);
    EXPECT_EQ(analyze_help.status, 0);
    EXPECT_EQ(help_analyze.err, "");
    EXPECT_NE(help_analyze.out.find("Run a static analysis (first or second order) and print the results as JSON"),
              std::string::npos);
    EXPECT_EQ(help_analyze.out, analyze_help.out);
}

// One refused command line. The name labels the case in failure output, and message_part is a
// piece of text that standard error must contain.
struct RefusedCase {
    const char* name;
    std::vector<std::string> words;
    const char* message_part;
};

TEST_F(ProgramRun, CommandLineErrorsExitTwoOnStandardError) {
    // Every case must fail on its arguments alone, because p.json is never meant to be read. The
    // --modes cases try 0 and 101. Diagram names are lower-case only. Subcommand names are
    // case-sensitive, so "Info" is unknown. A negative width given as a separate word is refused,
    // and so is --version placed after a subcommand.
    const RefusedCase cases[] = {
        {"modes_0", {"buckling", "p.json", "--modes", "0"}, "--modes <MODES>"},
        {"modes_101", {"buckling", "p.json", "--modes", "101"}, "--modes <MODES>"},
        {"docx_buckling_21", {"export-docx", "p.json", "--output", "r.docx", "--buckling", "21"}, "--buckling"},
        {"case_twice", {"analyze", "p.json", "--case", "a", "--case", "a"}, "cannot be used multiple times"},
        {"svg_without_output", {"export-svg", "p.json"}, "--output <OUTPUT>"},
        {"diagram_capital_m", {"export-svg", "p.json", "--output", "o.svg", "--diagram", "M"},
         "[possible values: none, deformed, n, v, m, buckling]"},
        {"width_negative_separate", {"export-svg", "p.json", "--output", "o.svg", "--width", "-5"}, "'-5'"},
        {"empty_output", {"export-svg", "p.json", "--output", ""}, "must not be empty"},
        {"version_after_subcommand", {"info", "--version"}, "--version"},
        {"info_with_file", {"info", "p.json"}, "p.json"},
        {"unknown_subcommand", {"Info"}, "Info"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = run(c.words);
        // Unlike the buckling failures, a refused command line leaves standard output empty, with
        // no failure document.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("error: ")) << r.err;
        EXPECT_NE(r.err.find(c.message_part), std::string::npos) << r.err;
    }
}

// When an argument is refused, the file named by --output must not be created, not even as an
// empty file.
TEST_F(ProgramRun, RefusedOutputFileIsNotCreated) {
    const std::filesystem::path target = dir_ / "o.svg";
    const ProcessResult r = run({"export-svg", "p.json", "--output", target.string(), "--diagram", "M"});
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
