// The whole report: title page, item table, current results, contents, document properties, figures.
#include "report/report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/builders.hpp"
#include "support/docx_reading.hpp"

namespace kx::report {
namespace report_test {
namespace {

using testing::Paragraph;
using testing::XmlDoc;
namespace make = core::testing;

// Three nodes, two members, two supports, load cases 1 and 2 and combination 1; revision 7.
core::Model frame_model() {
    // Revision 7 matches three_results(7), so those results count as current. Supports are keyed
    // by node, here nodes 1 and 3.
    core::Model model;
    model.revision = 7;
    model.nodes[1] = make::node(1, 0.0, 0.0);
    model.nodes[2] = make::node(2, 0.0, 4.0);
    model.nodes[3] = make::node(3, 6.0, 4.0);
    model.members[1] = make::frame(1, 1, 2);
    model.members[2] = make::frame(2, 2, 3);
    model.supports[1] = make::support(true, true, true);
    model.supports[3] = make::support(true, true, false);
    model.load_cases[1] = make::load_case(1, "Dead");
    model.load_cases[2] = make::load_case(2, "Wind");
    model.load_combinations[1] = make::combination(1, "ULS", {{1, 1.35}, {2, 1.5}});
    return model;
}

// A bare result tied to a load case or combination `id` and stamped with `revision`; every other
// field keeps its default.
analysis::CaseResult result_of(analysis::ResultSource::Kind kind, core::EntityId id, std::uint64_t revision) {
    analysis::CaseResult result;
    result.source = {kind, id};
    result.model_revision = revision;
    return result;
}

// Cases 1 and 2 and combination 1, all computed for `revision`.
analysis::StaticResults three_results(std::uint64_t revision) {
    // Passing a revision other than the model's, such as 6 against 7, makes all three results
    // belong to an earlier revision.
    analysis::StaticResults results;
    results.case_results[1] = result_of(analysis::ResultSource::Kind::load_case, 1, revision);
    results.case_results[2] = result_of(analysis::ResultSource::Kind::load_case, 2, revision);
    results.combination_results[1] = result_of(analysis::ResultSource::Kind::load_combination, 1, revision);
    return results;
}

// Parameters come in the order title, author, description. The struct receives them as title,
// description, author. Figures start off, and tests switch them on by setting options.figures.
ReportOptions options_without_figures(std::string title, std::string author = "", std::string description = "") {
    return ReportOptions{std::move(title), std::move(description), std::move(author), false, false};
}

// Default unit system, shared by every build.
const io::UnitSystem units;

struct Report {
    std::vector<std::uint8_t> bytes;
    // Maps each archive entry name to its contents.
    std::map<std::string, std::string> parts;
    std::vector<Paragraph> paragraphs;
    std::vector<std::vector<std::string>> items;  // the title page's Item/Value table
};

// On a build error, this records a failure and returns an empty Report, so later assertions fail
// on missing data. Otherwise it reads back the archive, the top-level paragraphs and the
// Item/Value table.
Report build(const core::Model& model, const analysis::StaticResults& results, const ReportOptions& options,
             std::span<const analysis::BucklingResult> buckling = {}) {
    Report report;
    auto bytes = build_report(ReportInput{model, units, results, buckling}, options);
    if (!bytes) {
        ADD_FAILURE() << fmt_report_error(bytes.error());
        return report;
    }
    report.bytes = std::move(*bytes);
    report.parts = testing::read_back(report.bytes);
    const XmlDoc doc(report.parts["word/document.xml"]);
    EXPECT_NE(doc.doc, nullptr);
    report.paragraphs = testing::top_paragraphs(doc);
    report.items = testing::table_rows(doc, 1);
    return report;
}

// Returns the texts of paragraphs with this style, in document order.
std::vector<std::string> texts_of_style(const Report& report, const std::string& style) {
    std::vector<std::string> texts;
    for (const Paragraph& p : report.paragraphs)
        if (p.style == style) texts.push_back(p.text);
    return texts;
}

TEST(BuildReport, TitlePageRowsAndProperties) {
    const core::Model model = frame_model();
    // The title carries a tab and an em space (U+2003), and the author has spaces around it. Both
    // must come back trimmed.
    const Report report = build(model, three_results(7), options_without_figures("\t Portal frame \u2003", "  Ann Lee  "));
    ASSERT_GE(report.paragraphs.size(), 2u);
    EXPECT_EQ(report.paragraphs[0], (Paragraph{"Title", "Portal frame"}));
    EXPECT_EQ(report.paragraphs[1], (Paragraph{"Subtitle", "Structural analysis report"}));
    // Node, member and support counts come from frame_model. The results row counts two load cases
    // and one combination.
    const std::vector<std::vector<std::string>> items{
        {"Item", "Value"},
        {"Author", "Ann Lee"},
        {"Program", "Kestrelix 0.1.0"},
        {"Model revision", "7"},
        {"Analysis theory", "First-order linear elastic"},
        {"Model", "3 nodes, 2 members, 2 supports"},
        {"Results reported", "2 load cases and 1 load combinations"},
    };
    EXPECT_EQ(report.items, items);

    const XmlDoc core_xml(report.parts.at("docProps/core.xml"));
    EXPECT_EQ(core_xml.value("//dc:title"), "Portal frame");
    EXPECT_EQ(core_xml.value("//dc:subject"), "Structural analysis report");
    EXPECT_EQ(core_xml.value("//dc:creator"), "Ann Lee");
    // No description was given, so the property is empty.
    EXPECT_EQ(core_xml.value("//dc:description"), "");
    // The first text of the footer repeats the title.
    EXPECT_EQ(XmlDoc(report.parts.at("word/footer1.xml")).value("(//w:t)[1]"), "Portal frame");
}

TEST(BuildReport, BlankNameAndAuthorFallBack) {
    struct NameCase {
        const char* name;
        std::string title, author;
    };
    // The blanks include an ideographic space (U+3000) and a newline. Text that is all blank is
    // treated like empty text.
    const NameCase cases[] = {{"empty", "", ""}, {"blanks", " \u3000\n ", " \t "}};
    const core::Model model = frame_model();
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Report report = build(model, three_results(7), options_without_figures(c.title, c.author));
        ASSERT_FALSE(report.paragraphs.empty());
        EXPECT_EQ(report.paragraphs[0], (Paragraph{"Title", "Untitled project"}));
        ASSERT_GE(report.items.size(), 2u);
        // With no author, the Author row is left out, so Program follows the header directly.
        EXPECT_EQ(report.items[1][0], "Program");  // no Author row
        const XmlDoc core_xml(report.parts.at("docProps/core.xml"));
        EXPECT_EQ(core_xml.value("//dc:title"), "Untitled project");
        EXPECT_EQ(core_xml.value("//dc:creator"), "");
        EXPECT_EQ(XmlDoc(report.parts.at("word/footer1.xml")).value("(//w:t)[1]"), "Untitled project");
    }
}

TEST(BuildReport, DescriptionIsTrimmedOnTheTitlePageAndInTheProperties) {
    const core::Model model = frame_model();
    const Report report = build(model, three_results(7), options_without_figures("Frame", "", "  Steel frame. \n"));
    ASSERT_GE(report.paragraphs.size(), 3u);
    EXPECT_EQ(report.paragraphs[2], (Paragraph{"Normal", "Steel frame."}));
    EXPECT_EQ(XmlDoc(report.parts.at("docProps/core.xml")).value("//dc:description"), "Steel frame.");
}

// All static results are from revision 6. Of the two buckling results, one is from revision 6 and
// one is stale at revision 7. Both are counted as earlier, giving "2 buckling result(s)".
TEST(BuildReport, ResultsOfAnEarlierRevisionAreLeftOut) {
    const core::Model model = frame_model();
    std::vector<analysis::BucklingResult> buckling(2);
    buckling[0].model_revision = 6;
    buckling[1].model_revision = 7;
    buckling[1].status = analysis::ResultStatus::stale;
    const Report report = build(model, three_results(6), options_without_figures("Frame"), buckling);
    ASSERT_FALSE(report.items.empty());
    // With nothing current, the results row reads "none".
    EXPECT_EQ(report.items.back(), (std::vector<std::string>{"Results reported", "none"}));
    EXPECT_EQ(texts_of_style(report, "Warning"),
              (std::vector<std::string>{
                  "No current analysis results: the result chapters are omitted. Run the analysis and export the "
                  "report again.",
                  "3 result(s) belong to an earlier model revision and are not reported.",
                  "2 buckling result(s) belong to an earlier model revision and are not reported."}));
}

// Every Heading1 gets exactly one TOC1 entry, and the last heading is Conventions.
TEST(BuildReport, ChaptersEndWithConventionsInTheContents) {
    const core::Model model = frame_model();
    const Report report = build(model, three_results(7), options_without_figures("Frame"));
    const std::vector<std::string> headings = texts_of_style(report, "Heading1");
    ASSERT_FALSE(headings.empty());
    EXPECT_EQ(headings.back(), "Conventions");
    const std::vector<std::string> contents = texts_of_style(report, "TOC1");
    ASSERT_FALSE(contents.empty());
    EXPECT_NE(contents.back().find("Conventions"), std::string::npos);
    EXPECT_EQ(contents.size(), headings.size());
    // No figure without figures.
    EXPECT_EQ(report.parts.size(), 9u);
}

TEST(BuildReport, SecondOrderModelNamesItsTheory) {
    core::Model model = frame_model();
    model.analysis.order = core::AnalysisOrder::second_order;
    // Empty results are enough; the theory row depends only on the model's analysis order.
    const Report report = build(model, {}, options_without_figures("Frame"));
    ASSERT_GE(report.items.size(), 4u);
    EXPECT_EQ(report.items[3], (std::vector<std::string>{"Analysis theory", "Second-order elastic (P-Δ and P-δ)"}));
}

// collect_static_results lists load cases by key, then combinations. current_static_results drops
// the failed case 2 but keeps case 4, although the model has no load case 4.
TEST(BuildReport, CurrentResultsKeepTheirOrder) {
    const core::Model model = frame_model();
    analysis::StaticResults results = three_results(7);
    results.case_results[2].status = analysis::ResultStatus::failed;
    results.case_results[4] = result_of(analysis::ResultSource::Kind::load_case, 4, 7);
    const std::vector<const analysis::CaseResult*> all = collect_static_results(results);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], &results.case_results[1]);
    EXPECT_EQ(all[1], &results.case_results[2]);
    EXPECT_EQ(all[2], &results.case_results[4]);
    EXPECT_EQ(all[3], &results.combination_results[1]);
    const std::vector<const analysis::CaseResult*> current = current_static_results(all, model);
    EXPECT_EQ(current, (std::vector<const analysis::CaseResult*>{all[0], all[2], all[3]}));
}

TEST(BuildReport, TitlePageFigureOnlyWithFiguresAndMembers) {
    struct FigureCase {
        const char* name;
        bool figures;
        bool members;
        bool title_page_figure;
    };
    const FigureCase cases[] = {
        {"figures and members", true, true, true},
        {"figures off", false, true, false},
        {"no member", true, false, false},
    };
    for (const FigureCase& c : cases) {
        SCOPED_TRACE(c.name);
        core::Model model = frame_model();
        if (!c.members) model.members.clear();
        ReportOptions options = options_without_figures("Frame");
        options.figures = c.figures;
        const Report report = build(model, three_results(7), options);
        // Every chapter figure has a caption; the title page's has none.
        const std::size_t figures = texts_of_style(report, "Figure").size();
        const std::size_t captions = texts_of_style(report, "Caption").size();
        EXPECT_EQ(figures - captions, c.title_page_figure ? 1u : 0u);
        if (!c.figures) {
            EXPECT_EQ(figures, 0u);
        }
        // Every figure adds two entries to the nine base parts.
        EXPECT_EQ(report.parts.size(), 9u + 2u * figures);  // a PNG and an SVG per figure
        if (c.title_page_figure) {
            EXPECT_EQ(report.paragraphs[2].style, "Figure");
            // The title-page figure is the first media pair, right after the nine base parts.
            EXPECT_EQ(testing::entry_names(report.bytes).at(9), "word/media/figure1.png");
            EXPECT_EQ(testing::entry_names(report.bytes).at(10), "word/media/figure1.svg");
        }
    }
}

TEST(BuildReport, ModelThenLoadsBeforeAnalysis) {
    const core::Model model = frame_model();
    const Report report = build(model, three_results(7), options_without_figures("Frame"));
    const std::vector<std::string> headings = texts_of_style(report, "Heading1");
    // Returns the heading's index, or headings.size() when the title is absent. The assertion
    // below rules that case out for Model.
    const auto at = [&](const std::string& title) {
        return std::find(headings.begin(), headings.end(), title) - headings.begin();
    };
    ASSERT_LT(at("Model"), static_cast<std::ptrdiff_t>(headings.size()));
    EXPECT_EQ(at("Loads"), at("Model") + 1);
    EXPECT_EQ(at("Analysis"), at("Loads") + 1);
}

TEST(BuildReportSlow, SameInputGivesTheSameBytesAndLibreOfficeOpensIt) {
    const core::Model model = frame_model();
    ReportOptions options = options_without_figures("Portal frame", "Ann Lee", "A two-member frame.");
    options.figures = true;
    const analysis::StaticResults results = three_results(7);
    const Report first = build(model, results, options);
    const Report second = build(model, results, options);
    ASSERT_FALSE(first.bytes.empty());
    // Two builds from the same input must give identical bytes, figures included.
    EXPECT_EQ(first.bytes, second.bytes);
    EXPECT_NE(XmlDoc(first.parts.at("word/media/figure1.svg")).doc, nullptr);

    testing::TempDir dir;
    const std::filesystem::path file = dir.path / "report.docx";
    testing::write_file(file, first.bytes);
    // The written file must pass the external check with status 0. Its output is shown on failure.
    const testing::CheckResult checked = testing::run_checker(file, true);
    EXPECT_EQ(checked.status, 0) << checked.output;
}

}  // namespace
}  // namespace report_test
}  // namespace kx::report
