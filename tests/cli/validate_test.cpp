// Tests of the validation report and of the JSON and text forms of diagnostics.
#include "cli/validate.hpp"

#include <gtest/gtest.h>

#include "cli/documents/json_text.hpp"
#include "cli/project_reading.hpp"

namespace kx::cli {
namespace validate_test {
namespace {

// Checks the validate command: the JSON object and display line made for each diagnostic, and the
// whole report for project files read from the test data folder. validation_report returns a
// CommandOutput whose exit status, messages and document are checked together. The status is 0 for
// a valid project, 1 when errors are found and 2 when the file cannot be read. program_data
// prefixes the data folder with KX_SOURCE_DIR, so these tests need that macro defined when they
// are built.
const std::string program_data = KX_SOURCE_DIR "/tests/program/data/";

// A nullopt subject gives a diagnostic about no particular entity, which the JSON writes as a null
// entity.
core::Diagnostic diagnostic(std::optional<core::EntityRef> subject, core::Severity severity,
                            core::DiagnosticCode code, std::string message) {
    core::Diagnostic d;
    d.subject = subject;
    d.severity = severity;
    d.code = code;
    d.message = std::move(message);
    return d;
}

TEST(DiagnosticsJson, ObjectsCarryCodeEntityMessageAndSeverity) {
    const auto about_support = diagnostic(core::EntityRef{core::EntityKind::support, 7}, core::Severity::warning,
                                          core::DiagnosticCode::FEM101, "Something about a support.");
    // The entity is an object with id and kind, and the keys come out in alphabetical order.
    EXPECT_EQ(json_compact(diagnostics_json(about_support)),
              R"({"code":"FEM101","entity":{"id":7,"kind":"support"},"message":"Something about a support.",)"
              R"("severity":"warning"})");
    const auto whole_model = diagnostic(std::nullopt, core::Severity::error, core::DiagnosticCode::FEM007, "Empty.");
    // A missing subject still writes the entity key, with null, rather than leaving it out.
    EXPECT_EQ(json_compact(diagnostics_json(whole_model)),
              R"({"code":"FEM007","entity":null,"message":"Empty.","severity":"error"})");
}

TEST(DiagnosticErrorLines, OneDisplayLinePerDiagnosticWarningsIncluded) {
    const std::vector<core::Diagnostic> list = {
        diagnostic(std::nullopt, core::Severity::error, core::DiagnosticCode::FEM003, "First."),
        diagnostic(std::nullopt, core::Severity::error, core::DiagnosticCode::FEM004, "Second."),
        diagnostic(std::nullopt, core::Severity::warning, core::DiagnosticCode::FEM101, "Third.")};
    // When diagnostics are present, the second argument is not used. Each diagnostic, warnings
    // included, gives one line of upper-case severity, code and message. With none, that argument
    // becomes a single "error: " line.
    EXPECT_EQ(diagnostic_error_lines(list, "ignored"),
              (std::vector<std::string>{"ERROR FEM003: First.", "ERROR FEM004: Second.", "WARNING FEM101: Third."}));
    EXPECT_EQ(diagnostic_error_lines({}, "equilibrium check failed"),
              (std::vector<std::string>{"error: equilibrium check failed"}));
}

TEST(ValidationReport, CleanProjectIsValidWithNoDiagnostics) {
    // A project with no diagnostics gives status 0, no messages, zero counts, and the path echoed
    // exactly as passed.
    const CommandOutput output = validation_report(program_data + "valid_cantilever.json", command_line_reading());
    EXPECT_EQ(output.exit_status, 0);
    EXPECT_TRUE(output.messages.empty());
    EXPECT_EQ(output.document["diagnostics"], nlohmann::json::array());
    EXPECT_EQ(output.document["errors"], 0);
    EXPECT_EQ(output.document["warnings"], 0);
    EXPECT_EQ(output.document["valid"], true);
    EXPECT_EQ(output.document["file"], program_data + "valid_cantilever.json");
}

TEST(ValidationReport, ErrorsMakeTheReportInvalid) {
    // One error is enough for status 1 and valid false, and the warning is still counted. The
    // expected order lists the error first.
    const CommandOutput output = validation_report(program_data + "one_error_one_warning.json", command_line_reading());
    EXPECT_EQ(output.exit_status, 1);
    EXPECT_EQ(output.document["errors"], 1);
    EXPECT_EQ(output.document["warnings"], 1);
    EXPECT_EQ(output.document["valid"], false);
    ASSERT_EQ(output.document["diagnostics"].size(), 2u);
    EXPECT_EQ(output.document["diagnostics"][0]["severity"], "error");
    EXPECT_EQ(output.document["diagnostics"][1]["severity"], "warning");
}

TEST(ValidationReport, UnreadableFileGivesTheLoadError) {
    // An unreadable file gives status 2 and a three-key document. Its single message is the
    // load_error text with "error: " in front, and it starts with "cannot read".
    const CommandOutput output = validation_report(program_data + "no_such_file.json", command_line_reading());
    EXPECT_EQ(output.exit_status, 2);
    ASSERT_EQ(output.messages.size(), 1u);
    EXPECT_EQ(output.messages[0].rfind("error: cannot read ", 0), 0u) << output.messages[0];
    EXPECT_EQ(output.document["valid"], false);
    EXPECT_EQ(output.document.size(), 3u);
    EXPECT_EQ("error: " + output.document["load_error"].get<std::string>(), output.messages[0]);
}

}  // namespace
}  // namespace validate_test
}  // namespace kx::cli
