// The Analysis chapter read back as paragraphs and tables.
#include "report/chapters/analysis.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/docx_reading.hpp"

namespace kx::report {
namespace analysis_test {
namespace {

using testing::Paragraph;
using testing::XmlDoc;

// Every chapter is expected to carry this sentence as its third top-level paragraph, right after
// the theory line.
const std::string equilibrium_sentence =
    "Each result passed the post-solve equilibrium check (global force and moment balance of applied loads and "
    "reactions, and the algebraic residual of the solved equations) before it was reported.";

// The parts of the written chapter that the tests compare, read back from the parsed XML.
struct Chapter {
    std::vector<Paragraph> paragraphs;
    std::vector<std::vector<std::string>> table;  // the first table's rows, empty without one
    std::size_t tables = 0;
    // Holds the XPath count as text, so "0" means the run is not bold.
    std::string theory_label_bold;                // "1" when the label's run is bold
};

// Builds the context with the default unit system, writes the chapter into a bare body and wraps
// that body into a whole document so XPath can parse it. On a parse failure the raw XML is
// printed.
Chapter write_chapter(const core::Model& model, const std::vector<const analysis::CaseResult*>& results,
                      std::size_t current, std::size_t stale, std::size_t stale_buckling) {
    const io::UnitSystem units;
    const ReportContext context{"Frame", model, units, false, false};
    DocxBody body;
    write_analysis_chapter(body, context, results, current, stale, stale_buckling);
    const XmlDoc doc(testing::wrap_body(body.xml));
    EXPECT_NE(doc.doc, nullptr) << body.xml;
    Chapter chapter;
    chapter.paragraphs = testing::top_paragraphs(doc);
    chapter.tables = doc.values("//w:tbl").size();
    // Rows are read only when a table exists, so a chapter without one leaves `table` empty.
    if (chapter.tables > 0) chapter.table = testing::table_rows(doc, 1);
    // The second body paragraph is the theory line, and this counts the bold marks on its first
    // run, which holds the "Theory:" label.
    chapter.theory_label_bold = doc.value("count(//w:body/w:p[2]/w:r[1]/w:rPr/w:b)");
    return chapter;
}

// Builds a warning without an entity, so only its code and message can show in the chapter.
core::Diagnostic warning(core::DiagnosticCode code, std::string message) {
    return core::Diagnostic{std::nullopt, std::move(message), core::Severity::warning, code};
}

// A default model is first-order. With one current result and no diagnostics, the chapter ends
// with the "Model warnings" heading and a "no warnings" sentence, and has no table.
TEST(AnalysisChapter, FirstOrderModelHasTheTheoryLineAndNoParameterTable) {
    const core::Model model;
    const analysis::CaseResult result;
    const Chapter chapter = write_chapter(model, {&result}, 1, 0, 0);
    const std::vector<Paragraph> expected{
        {"Heading1", "Analysis"},
        {"Normal", "Theory: First-order linear elastic"},
        {"Normal", equilibrium_sentence},
        {"Heading2", "Model warnings"},
        {"Normal", "Validation reported no warnings."},
    };
    EXPECT_EQ(chapter.paragraphs, expected);
    EXPECT_EQ(chapter.theory_label_bold, "1");
    EXPECT_EQ(chapter.tables, 0u);
}

// Results and counts are empty here, because the theory line and the parameter table depend only
// on the model's analysis settings.
TEST(AnalysisChapter, SecondOrderModelListsItsParameters) {
    struct ParameterCase {
        const char* name;
        core::SecondOrderSettings settings;
        std::vector<std::string> values;
    };
    // "defaults" checks the values of a default SecondOrderSettings. "own values" checks the
    // number texts: 7 and 1 stay integers, 2.5e-10 keeps its exponent form, and 0.0025 becomes
    // "2.5e-3".
    const ParameterCase cases[] = {
        {"defaults", {}, {"50", "1e-8", "1e-8", "4"}},
        {"own values", {7, 2.5e-10, 0.0025, 1}, {"7", "2.5e-10", "2.5e-3", "1"}},
    };
    for (const ParameterCase& c : cases) {
        SCOPED_TRACE(c.name);
        core::Model model;
        model.analysis.order = core::AnalysisOrder::second_order;
        model.analysis.second_order = c.settings;
        const Chapter chapter = write_chapter(model, {}, 0, 0, 0);
        ASSERT_GE(chapter.paragraphs.size(), 2u);
        EXPECT_EQ(chapter.paragraphs[1], (Paragraph{"Normal", "Theory: Second-order elastic (P-Δ and P-δ)"}));
        ASSERT_EQ(chapter.tables, 1u);
        // The header row comes first, then the four settings in this fixed order.
        const std::vector<std::vector<std::string>> expected{
            {"Second-order parameter", "Value"},
            {"Maximum iterations", c.values[0]},
            {"Displacement tolerance (relative)", c.values[1]},
            {"Residual tolerance (relative)", c.values[2]},
            {"Internal parts per frame member", c.values[3]},
        };
        EXPECT_EQ(chapter.table, expected);
    }
}

TEST(AnalysisChapter, WarnsAboutMissingAndOutdatedResults) {
    struct CountCase {
        const char* name;
        std::size_t current, stale, stale_buckling;
        std::vector<std::string> warnings;
    };
    // This warning appears whenever there is no current result. An outdated-results warning
    // follows it when some results are stale.
    const std::string none_current =
        "No current analysis results: the result chapters are omitted. Run the analysis and export the report again.";
    // "stale buckling only" shows that outdated buckling results are counted separately, and that
    // their warning appears even when static results are current.
    const CountCase cases[] = {
        {"all current", 3, 0, 0, {}},
        {"three from an earlier revision", 0, 3, 0,
         {none_current, "3 result(s) belong to an earlier model revision and are not reported."}},
        {"nothing analysed", 0, 0, 0, {none_current}},
        {"stale buckling only", 2, 0, 1,
         {"1 buckling result(s) belong to an earlier model revision and are not reported."}},
    };
    const core::Model model;
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Chapter chapter = write_chapter(model, {}, c.current, c.stale, c.stale_buckling);
        std::vector<std::string> warnings;
        // Warnings are picked out by their "Warning" paragraph style, so the order of the
        // collected texts is the order of the chapter.
        for (const Paragraph& p : chapter.paragraphs)
            if (p.style == "Warning") warnings.push_back(p.text);
        EXPECT_EQ(warnings, c.warnings);
        // The equilibrium sentence stays, right before the warnings.
        ASSERT_GE(chapter.paragraphs.size(), 3u);
        EXPECT_EQ(chapter.paragraphs[2].text, equilibrium_sentence);
        if (!c.warnings.empty()) {
            // The first warning sits at index 3, immediately after the equilibrium sentence.
            EXPECT_EQ(chapter.paragraphs[3].text, c.warnings.front());
        }
    }
}

// FEM105 appears in two results but is listed once. The lines sort by their text ("FEM101" <
// "FEM102" < "FEM105") rather than by result order, and the stale result's FEM102 is included
// although the counts mark it outdated.
TEST(AnalysisChapter, EveryDistinctWarningOnceInByteOrder) {
    analysis::CaseResult first;
    first.diagnostics = {warning(core::DiagnosticCode::FEM105, "A rotation of 0.120 rad exceeds the limit."),
                         warning(core::DiagnosticCode::FEM101, "Node 7 is not connected to any member.")};
    analysis::CaseResult second;
    second.diagnostics = {warning(core::DiagnosticCode::FEM105, "A rotation of 0.120 rad exceeds the limit.")};
    analysis::CaseResult stale;  // not current, yet its warnings count too
    stale.model_revision = 99;
    stale.diagnostics = {warning(core::DiagnosticCode::FEM102, "Member 2 is slender.")};
    const Chapter chapter = write_chapter(core::Model{}, {&first, &second, &stale}, 2, 1, 0);
    ASSERT_GE(chapter.paragraphs.size(), 4u);
    // Only the last four paragraphs are compared: the warnings heading and the three distinct
    // lines.
    const std::vector<Paragraph> tail(chapter.paragraphs.end() - 4, chapter.paragraphs.end());
    const std::vector<Paragraph> expected{
        {"Heading2", "Model warnings"},
        {"Normal", "WARNING FEM101: Node 7 is not connected to any member."},
        {"Normal", "WARNING FEM102: Member 2 is slender."},
        {"Normal", "WARNING FEM105: A rotation of 0.120 rad exceeds the limit."},
    };
    EXPECT_EQ(tail, expected);
}

}  // namespace
}  // namespace analysis_test
}  // namespace kx::report
