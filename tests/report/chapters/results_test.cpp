// The Results chapter read back as paragraphs and tables: a beam analysed for real against its closed
// forms, then hand-built results for titles, the equilibrium cells and ties between extremes.
#include "report/chapters/results.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/docx_reading.hpp"
#include "analysed_beam.hpp"
#include "report/report.hpp"

namespace kx::report {
namespace results_test {
namespace {

using testing::Paragraph;
using testing::XmlDoc;
using Rows = std::vector<std::vector<std::string>>;
namespace make = core::testing;

// The em dash stands in cells with no value, such as a missing rotation or an unrestrained
// reaction component.
const std::string dash = "\u2014";
const io::UnitSystem units;  // m, kN, kN·m, mm, mrad

// Unlike the Model chapter's helper, this one keeps every table in order plus the bold cells.
struct Chapter {
    std::vector<Paragraph> paragraphs;
    std::vector<Rows> tables;  // equilibrium, displacements, reactions, end forces, extremes
    // The text of each table cell that holds a bold run. In the beam test only the reactions Σ row
    // qualifies.
    std::vector<std::string> bold_cells;
    std::size_t media = 0;
};

// Writes one results chapter with title "Beam" into an empty body and a fresh FigureStore, expects
// success, and parses the body. It also expects exactly one table-of-contents entry, the chapter's
// Heading1.
Chapter write_chapter(const core::Model& model, const analysis::CaseResult& result, bool figures = false) {
    const ReportContext context{"Beam", model, units, false, figures};
    DocxBody body;
    FigureStore store{{}, make_render_options(), 0};
    const auto written = write_results_chapter(body, store, context, result);
    EXPECT_TRUE(written.has_value());
    const XmlDoc doc(testing::wrap_body(body.xml));
    EXPECT_NE(doc.doc, nullptr);
    Chapter chapter;
    chapter.paragraphs = testing::top_paragraphs(doc);
    chapter.tables = testing::all_tables(doc);
    chapter.bold_cells = doc.values("//w:tc[w:p/w:r/w:rPr/w:b]");
    chapter.media = store.media.size();
    EXPECT_EQ(body.toc.size(), 1u);
    return chapter;
}

// Copying the model's revision marks the result as current. The source stays default-constructed
// unless one is passed.
analysis::CaseResult hand_result(const core::Model& model, analysis::ResultSource source = {}) {
    analysis::CaseResult result;
    result.source = source;
    result.model_revision = model.revision;
    return result;
}

TEST(ResultsChapter, SimplySupportedBeamMatchesClosedForms) {
    const core::Model model = testing::simply_supported_beam();
    const analysis::StaticResults results = testing::analyse(model);
    // The analysis must have produced load case 1, which is then read with at().
    ASSERT_EQ(results.case_results.count(1), 1u);
    const Chapter chapter = write_chapter(model, results.case_results.at(1));

    const std::vector<Paragraph> expected{
        {"Heading1", "Results: Load case 1 \"Dead\""},
        {"Normal", "First-order linear elastic analysis."},
        {"Heading2", "Equilibrium check"},
        {"TableGap", ""},
        {"Heading2", "Drawings"},  // figures off: the heading stands alone
        {"Heading2", "Nodal displacements"},
        {"TableGap", ""},
        {"Heading2", "Support reactions"},
        {"TableGap", ""},
        {"Heading2", "Member end forces"},
        {"TableGap", ""},
        {"Heading2", "Member force extremes"},
        {"TableGap", ""},
        {"Note", "Extremes are taken from the exact piecewise-polynomial diagrams along each member; x is measured "
                 "from the member's start node."},
    };
    EXPECT_EQ(chapter.paragraphs, expected);
    // Equilibrium, displacements, reactions, end forces and extremes, in that order.
    ASSERT_EQ(chapter.tables.size(), 5u);

    const Rows& equilibrium = chapter.tables[0];
    // A header plus eight check rows, the last two being the tolerance and the verdict.
    ASSERT_EQ(equilibrium.size(), 9u);
    EXPECT_EQ(equilibrium[0], (std::vector<std::string>{"Check", "Value"}));
    EXPECT_EQ(equilibrium[1][0], "ΣFx residual [kN]");
    EXPECT_EQ(equilibrium[3][0], "ΣMz residual [kN·m]");
    EXPECT_EQ(equilibrium[7], (std::vector<std::string>{"Tolerance", "1e-8"}));
    EXPECT_EQ(equilibrium[8], (std::vector<std::string>{"Result", "passed"}));

    // θ = qL³/24EI = 12000·216/(24·2e7) = 5.4 mrad, clockwise at the left end.
    const Rows& displacements = chapter.tables[1];
    ASSERT_EQ(displacements.size(), 3u);
    EXPECT_EQ(displacements[0], (std::vector<std::string>{"Node", "ux [mm]", "uy [mm]", "rz [mrad]"}));
    EXPECT_EQ(displacements[1], (std::vector<std::string>{"N1", "0.000", "0.000", "-5.400"}));
    EXPECT_EQ(displacements[2], (std::vector<std::string>{"N2", "0.000", "0.000", "5.400"}));

    // qL/2 = 36 kN at each support; the roller has no Rx, neither support an Mz.
    const Rows expected_reactions{
        {"Node", "Rx [kN]", "Ry [kN]", "Mz [kN·m]"},
        {"N1", "0.000", "36.000", dash},
        {"N2", dash, "36.000", dash},
        {"Σ", "0.000", "72.000", ""},
    };
    EXPECT_EQ(chapter.tables[2], expected_reactions);
    // Only the Σ row is bold, including its empty Mz cell.
    EXPECT_EQ(chapter.bold_cells, (std::vector<std::string>{"Σ", "0.000", "72.000", ""}));

    const Rows expected_end_forces{
        {"Member", "N start [kN]", "V start [kN]", "M start [kN·m]", "N end [kN]", "V end [kN]", "M end [kN·m]"},
        {"M1", "0.00", "36.00", "0.00", "0.00", "-36.00", "0.00"},
    };
    EXPECT_EQ(chapter.tables[3], expected_end_forces);

    // M = 36x − 6x² kN·m: qL²/8 = 54 at x = 3; V = dM/dx from 36 down to −36.
    const Rows expected_extremes{
        {"Member", "N min [kN]", "N max [kN]", "V min [kN]", "V max [kN]", "M min [kN·m]", "at x [m]",
         "M max [kN·m]", "at x [m]"},
        {"M1", "0.00", "0.00", "-36.00", "36.00", "0.00", "0.000", "54.00", "3.000"},
    };
    EXPECT_EQ(chapter.tables[4], expected_extremes);
}

// Names are trimmed of tabs, ideographic, em and no-break spaces as well as ASCII blanks. A name
// left blank drops the quoted part, and quotes inside a name are kept as they are. An id missing
// from the model still titles the chapter by id alone.
TEST(ResultsChapter, TitlesTrimAndQuoteTheNameOrFallBackToTheId) {
    core::Model model;
    model.load_cases[1] = make::load_case(1, "  Dead ");
    model.load_cases[2] = make::load_case(2, " \u3000\t");
    model.load_cases[3] = make::load_case(3, "Snow \"heavy\"");
    model.load_combinations[1] = make::combination(1, "\u2003ULS 1\u00a0");
    using Kind = analysis::ResultSource::Kind;
    struct TitleCase {
        const char* name;
        analysis::ResultSource source;
        std::string title;
    };
    const TitleCase cases[] = {
        {"trimmed name", {Kind::load_case, 1}, "Load case 1 \"Dead\""},
        {"blank name", {Kind::load_case, 2}, "Load case 2"},
        {"quotes kept", {Kind::load_case, 3}, "Load case 3 \"Snow \"heavy\"\""},
        {"missing case", {Kind::load_case, 9}, "Load case 9"},
        {"combination", {Kind::load_combination, 1}, "Load combination 1 \"ULS 1\""},
        {"missing combination", {Kind::load_combination, 7}, "Load combination 7"},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(case_or_combination_title(model, c.source), c.title);
    }
}

// Paragraph 1 is the line under the heading. For second order it reads the iteration count and the
// parts per member (7 and 4); the two tolerance fields do not appear.
TEST(ResultsChapter, AnalysisLineNamesTheOrder) {
    const core::Model model;
    analysis::CaseResult second = hand_result(model);
    second.order = core::AnalysisOrder::second_order;
    second.second_order = analysis::SecondOrderInfo{1e-9, 1e-10, 7, 4};
    EXPECT_EQ(write_chapter(model, second).paragraphs.at(1).text,
              "Second-order analysis (P-Δ and P-δ), converged in 7 iterations with 4 internal parts per frame "
              "member.");
    EXPECT_EQ(write_chapter(model, hand_result(model)).paragraphs.at(1).text, "First-order linear elastic analysis.");
}

// Each value is shown as a three-decimal mantissa with an unpadded exponent, forces converted from
// N to kN, and −0.0 losing its sign ("0.000e0"). A NaN prints "NaN". The verdict turns to FAILED
// for a NaN relative moment or for an algebraic residual of 2e-8 above the 1e-8 tolerance.
TEST(ResultsChapter, EquilibriumCellsInExponentForm) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct EquilibriumCase {
        const char* name;
        analysis::EquilibriumReport report;
        std::vector<std::string> values;  // the eight Value cells
    };
    analysis::EquilibriumReport small;
    small.force_x = 0.002;            // N → 2e-6 kN
    small.force_y = 0.0;
    small.moment_z = -1234.5;         // N·m → −1.2345 kN·m, the exact binary value just below
    small.relative_force = 1.2345e-9;
    small.relative_moment = -0.0;
    small.algebraic_relative = 5e-9;
    analysis::EquilibriumReport failing = small;
    failing.relative_moment = nan;
    analysis::EquilibriumReport over = small;
    over.algebraic_relative = 2e-8;
    const EquilibriumCase cases[] = {
        {"passing", small,
         {"2.000e-6", "0.000e0", "-1.234e0", "1.235e-9", "0.000e0", "5.000e-9", "1e-8", "passed"}},
        {"NaN residual", failing,
         {"2.000e-6", "0.000e0", "-1.234e0", "1.235e-9", "NaN", "5.000e-9", "1e-8", "FAILED"}},
        {"above the tolerance", over,
         {"2.000e-6", "0.000e0", "-1.234e0", "1.235e-9", "0.000e0", "2.000e-8", "1e-8", "FAILED"}},
    };
    const core::Model model;
    for (const EquilibriumCase& c : cases) {
        SCOPED_TRACE(c.name);
        analysis::CaseResult result = hand_result(model);
        result.equilibrium = c.report;
        const Rows table = write_chapter(model, result).tables.at(0);
        std::vector<std::string> values;
        // Column 1 of rows 1 to 8, skipping the header.
        for (std::size_t i = 1; i < table.size(); ++i) values.push_back(table[i].at(1));
        EXPECT_EQ(values, c.values);
    }
}

TEST(ResultsChapter, EqualMaximaOnTwoSegmentsReportTheFirst) {
    // M = 1 − (t − 1)² kN·m on [0, 2] and again on [2, 4]: maxima of exactly 1 kN·m at x = 1 and x = 3.
    fem::PiecewisePolynomial m;
    // Both segments carry 0, 2000, −1000, which the expected cells read as 2000t − 1000t² N·m with
    // t measured from each segment start. That gives 1000 N·m = 1 kN·m at t = 1 and 0 at t = 0 and
    // 2.
    m.segments = {{{0.0, 2000.0, -1000.0}, 0.0, 2.0}, {{0.0, 2000.0, -1000.0}, 2.0, 4.0}};
    const core::Model model;
    analysis::CaseResult result = hand_result(model);
    // Zero axial force over 4 m, shear as the derivative of M, then M itself and the 4 m length.
    result.member_diagrams[1] = analysis::MemberDiagrams{fem::PiecewisePolynomial::single_segment({0.0}, 4.0),
                                                         m.derivative(), m, 4.0};
    const Rows table = write_chapter(model, result).tables.at(4);
    ASSERT_EQ(table.size(), 2u);
    // Columns 7 and 8 are M max and its x. The two equal peaks at x = 1 and x = 3 report the
    // first.
    EXPECT_EQ(table[1][7], "1.00");
    EXPECT_EQ(table[1][8], "1.000");
    EXPECT_EQ(table[1][5], "0.00");
    EXPECT_EQ(table[1][6], "0.000");  // the minimum 0 at x = 0, 2 and 4: the first
}

TEST(ResultsChapter, MissingComponentsAndEmptyMapsKeepTheirTables) {
    core::Model model;
    model.nodes[4] = make::node(4, 1.0, 2.0);
    model.nodes[4].label = "  Apex ";
    analysis::CaseResult result = hand_result(model);
    // A nullopt rotation prints the dash. Node 2 is not in the model, so it shows as "N2". Rows
    // are sorted by id, and 0.001 m → 1.000 mm, 0.0001 rad → 0.100 mrad.
    result.displacements[4] = analysis::NodeDisplacement{0.001, -0.002, std::nullopt};  // a truss-only node
    result.displacements[2] = analysis::NodeDisplacement{0.0, 0.0, 0.0001};
    const Chapter chapter = write_chapter(model, result);
    ASSERT_EQ(chapter.tables.size(), 5u);
    const Rows displacements{
        {"Node", "ux [mm]", "uy [mm]", "rz [mrad]"},
        {"N2", "0.000", "0.000", "0.100"},
        {"Apex", "1.000", "-2.000", dash},
    };
    EXPECT_EQ(chapter.tables[1], displacements);
    // With no reactions, the table keeps its header and a Σ row of zeros.
    const Rows reactions{{"Node", "Rx [kN]", "Ry [kN]", "Mz [kN·m]"}, {"Σ", "0.000", "0.000", ""}};
    EXPECT_EQ(chapter.tables[2], reactions);
    // End forces and extremes keep a header-only table when there are no member results.
    EXPECT_EQ(chapter.tables[3].size(), 1u);
    EXPECT_EQ(chapter.tables[4].size(), 1u);
}

// With figures on, the chapter gets four drawings, each with a numbered Caption naming the case.
// The eight media entries are two per drawing, as in the model test.
TEST(ResultsChapter, FiguresOnAddFourCaptionedDrawings) {
    const core::Model model = testing::simply_supported_beam();
    const analysis::StaticResults results = testing::analyse(model);
    ASSERT_EQ(results.case_results.count(1), 1u);
    const Chapter chapter = write_chapter(model, results.case_results.at(1), true);
    std::vector<std::string> captions;
    std::size_t figures = 0;
    for (const Paragraph& p : chapter.paragraphs) {
        if (p.style == "Caption") captions.push_back(p.text);
        if (p.style == "Figure") ++figures;
    }
    const std::vector<std::string> expected{
        "Figure 1. Deformed shape and support reactions, Load case 1 \"Dead\".",
        "Figure 2. Axial force N, Load case 1 \"Dead\".",
        "Figure 3. Shear force V, Load case 1 \"Dead\".",
        "Figure 4. Bending moment M, Load case 1 \"Dead\".",
    };
    EXPECT_EQ(captions, expected);
    EXPECT_EQ(figures, 4u);
    EXPECT_EQ(chapter.media, 8u);
}

TEST(ResultsChapter, ReportHasOneChapterPerCurrentResultCasesFirst) {
    core::Model model = testing::simply_supported_beam();
    model.load_cases[3] = make::load_case(3, "Snow");
    // Gives load case 3 a load of its own, so the analysis yields a result for it.
    model.member_loads[2] = make::member_load(2, 3, 1, core::LoadCoordSystem::global, core::Uniform{0.0, -2000.0});
    model.load_combinations[1] = make::combination(1, "ULS", {{1, 1.35}, {3, 1.5}});
    analysis::StaticResults results = testing::analyse(model);
    // A result of an earlier revision is left out.
    results.case_results[2] = hand_result(model, {analysis::ResultSource::Kind::load_case, 2});
    results.case_results[2].model_revision = model.revision - 1;
    const ReportOptions options{"Beam", "", "", false, false};
    // Builds the whole report. The resulting bytes are read back as archive entries to get the
    // document XML.
    const auto bytes = build_report(ReportInput{model, units, results, {}}, options);
    ASSERT_TRUE(bytes.has_value());
    const XmlDoc doc(testing::read_back(*bytes).at("word/document.xml"));
    std::vector<std::string> chapters;
    for (const std::string& heading : doc.values("//w:p[w:pPr/w:pStyle/@w:val='Heading1']"))
        if (heading.starts_with("Results: ")) chapters.push_back(heading);
    // Load cases come before the combination, and stale case 2 is absent.
    EXPECT_EQ(chapters, (std::vector<std::string>{"Results: Load case 1 \"Dead\"", "Results: Load case 3 \"Snow\"",
                                                  "Results: Load combination 1 \"ULS\""}));
    const std::vector<std::string> contents = doc.values("//w:p[w:pPr/w:pStyle/@w:val='TOC1']");
    // The Snow chapter appears exactly once in the table of contents.
    EXPECT_EQ(std::count(contents.begin(), contents.end(), "Results: Load case 3 \"Snow\""), 1);
}

}  // namespace
}  // namespace results_test
}  // namespace kx::report
