// The export-docx runner: what it analyses, in which order buckling would run, and how it fails.
#include "cli/export_docx.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/project_reading.hpp"
#include "support/builders.hpp"
#include "analysis/analysis_error.hpp"
#include "core/validation/diagnostic.hpp"

namespace kx::cli {
namespace {

// KX_SOURCE_DIR is a string literal from the build, so the join happens at compile time; the
// trailing slash lets file names be appended directly.
const std::string program_data = KX_SOURCE_DIR "/tests/program/data/";

// Reads the whole file in binary, so the text that is matched and replaced keeps its exact bytes
// and line endings.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A temporary directory for project variants, removed afterwards.
class ExportDocxRunner : public ::testing::Test {
protected:
    // mkdtemp replaces the six X's in place and creates the directory, giving each test its own. A
    // null return fails the set-up.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kx-docx-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // Removes the directory together with every variant written into it.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The valid cantilever with one text replaced.
    std::filesystem::path cantilever_variant(const std::string& name, const std::string& from, const std::string& to) {
        // Only the first occurrence of from is replaced. If it is missing, the test is marked
        // failed, but the unchanged text is still written and the test goes on with the valid
        // project.
        std::string text = read_text(program_data + "valid_cantilever.json");
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        const std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path dir_;
};

// A DOCX file is a ZIP archive, so a good result begins with the four-byte ZIP local file header
// signature.
TEST_F(ExportDocxRunner, ReportOfAValidProject) {
    const auto bytes = render_report(program_data + "valid_cantilever.json", ExportDocxOptions{},
                                     command_line_reading());
    // On failure, the error's messages are printed to explain it.
    ASSERT_TRUE(bytes.has_value()) << ::testing::PrintToString(bytes.error().messages);
    ASSERT_GT(bytes->size(), 4u);
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "PK\x03\x04");
}

TEST_F(ExportDocxRunner, FailuresGiveTheirLinesAndStatus) {
    // A file that cannot be opened gives exit status 2 and one line carrying the operating-system
    // error text.
    const auto missing = render_report(dir_ / "missing.json", ExportDocxOptions{}, command_line_reading());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().exit_status, 2);
    ASSERT_EQ(missing.error().messages.size(), 1u);
    EXPECT_TRUE(missing.error().messages[0].starts_with("error: ")) << missing.error().messages[0];
    EXPECT_TRUE(missing.error().messages[0].ends_with("No such file or directory (os error 2)"))
        << missing.error().messages[0];

    // Member 1 names material 9, which does not exist; node 3 is connected to nothing.
    const auto invalid = render_report(program_data + "one_error_one_warning.json", ExportDocxOptions{},
                                       command_line_reading());
    // An invalid model gives status 1 and one line per diagnostic, error before warning, each led
    // by its severity and code.
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error().exit_status, 1);
    ASSERT_EQ(invalid.error().messages.size(), 2u);
    EXPECT_TRUE(invalid.error().messages[0].starts_with("ERROR FEM003: ")) << invalid.error().messages[0];
    EXPECT_TRUE(invalid.error().messages[1].starts_with("WARNING FEM101: ")) << invalid.error().messages[1];
}

TEST_F(ExportDocxRunner, NothingToAnalyseStillGivesAReport) {
    // The one load case inactive and no combination: no analysis, whatever the buckling count or the order.
    const auto inactive = cantilever_variant("inactive.json", "\"active\": true", "\"active\": false");
    const auto bytes = render_report(inactive, ExportDocxOptions{3, false, false}, command_line_reading());
    // A report is still produced even though nothing is analysed.
    EXPECT_TRUE(bytes.has_value());

    // One replacement both adds a second-order analysis section before load_cases and deactivates
    // the case, so it must match the data file's exact spacing and line break.
    const auto second_order = cantilever_variant(
        "inactive_second_order.json", "\"load_cases\": [\n    {\"id\": 1, \"name\": \"Dead\", \"active\": true}",
        "\"analysis\": {\"order\": \"second_order\"},\n  \"load_cases\": [\n    {\"id\": 1, \"name\": \"Dead\", "
        "\"active\": false}");
    EXPECT_TRUE(render_report(second_order, ExportDocxOptions{3, false, false}, command_line_reading()).has_value());
}

TEST_F(ExportDocxRunner, SecondOrderAndBucklingRunBeforeTheReport) {
    // Here the analysis section goes in before the load_cases key while the case stays active, so
    // a second-order analysis has to succeed before the report is rendered.
    const auto second_order =
        cantilever_variant("second_order.json", "\"load_cases\"",
                           "\"analysis\": {\"order\": \"second_order\"},\n  \"load_cases\"");
    const auto second = render_report(second_order, ExportDocxOptions{2, false, false}, command_line_reading());
    EXPECT_TRUE(second.has_value()) << ::testing::PrintToString(second.error().messages);

    // The portal frame example is rendered with the last two options switched on as well.
    const auto portal = render_report(KX_SOURCE_DIR "/examples/portal_frame.json", ExportDocxOptions{2, true, true},
                                      command_line_reading());
    EXPECT_TRUE(portal.has_value()) << ::testing::PrintToString(portal.error().messages);
}

// Load cases are inserted out of order and case 2 is inactive. The sources are the active cases by
// ascending ID, 1 then 3, followed by the combinations.
TEST(ReportBucklingSources, ActiveLoadCasesThenCombinationsAscending) {
    core::Model model;
    namespace build = core::testing;
    model.load_cases[3] = build::load_case(3, "Snow");
    model.load_cases[1] = build::load_case(1, "Dead");
    model.load_cases[2] = build::load_case(2, "Wind");
    model.load_cases[2].active = false;
    // Combination 1 uses only the inactive case 2, yet it is still listed as a source.
    model.load_combinations[1] = build::combination(1, "ULS", {{2, 1.5}});
    using Kind = analysis::ResultSource::Kind;
    EXPECT_EQ(report_buckling_sources(model),
              (std::vector<analysis::ResultSource>{{Kind::load_case, 1}, {Kind::load_case, 3}, {Kind::load_combination,
               1}}));
    // A model with no cases and no combinations has no sources.
    EXPECT_TRUE(report_buckling_sources(core::Model{}).empty());
}

// Each diagnostic becomes "SEVERITY CODE: message" with status 1; the entity reference does not
// appear in the line.
TEST(ReportAnalysisFailure, DiagnosticLinesWithStatusOne) {
    const core::Diagnostic error{core::EntityRef{core::EntityKind::member, 4}, "Member 4 is broken.",
                                 core::Severity::error, core::DiagnosticCode::FEM003};
    const core::Diagnostic warning{std::nullopt, "Node 7 is alone.", core::Severity::warning,
                                   core::DiagnosticCode::FEM101};
    const analysis::AnalysisError validation{analysis::AnalysisError::Validation{{error, warning}}};
    EXPECT_EQ(report_analysis_failure(validation),
              (CommandFailure{{"ERROR FEM003: Member 4 is broken.", "WARNING FEM101: Node 7 is alone."}, 1}));

    // A failed equilibrium check has no validation list: it becomes its one FEM008 line.
    analysis::AnalysisError equilibrium{
        analysis::AnalysisError::EquilibriumFailed{{analysis::ResultSource::Kind::load_case, 2}, {}}};
    // Status 1 as for validation; the text after the code is not pinned here.
    const CommandFailure failure = report_analysis_failure(equilibrium);
    EXPECT_EQ(failure.exit_status, 1);
    ASSERT_EQ(failure.messages.size(), 1u);
    EXPECT_TRUE(failure.messages[0].starts_with("ERROR FEM008: ")) << failure.messages[0];
}

}  // namespace
}  // namespace kx::cli
