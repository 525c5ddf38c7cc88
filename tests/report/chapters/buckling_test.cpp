// The Elastic buckling chapter: the mode table's number texts, the refinement sentence and the mode figure,
// on hand-built results and on a pinned column analysed for real.
#include "report/chapters/buckling.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/builders.hpp"
#include "support/docx_reading.hpp"
#include "analysed_beam.hpp"
#include "analysis/buckling.hpp"
#include "report/report.hpp"

namespace kx::report {
namespace {

using testing::Paragraph;
using testing::XmlDoc;
using Rows = std::vector<std::vector<std::string>>;
using Kind = analysis::ResultSource::Kind;
namespace make = core::testing;

// Default units, shared by every chapter and by the whole report built in the last test.
const io::UnitSystem units;
// The chapter's first Normal paragraph, right after its heading, in every test.
const std::string intro =
    "Linearized elastic buckling of the reference state of each load case or combination: the loads multiplied by "
    "the critical load factor α_cr buckle the structure. Mode shapes are normalized and dimensionless.";
// The sentence written for a result with no modes whose reference state has nothing in
// compression.
const std::string no_mode = "No member is in compression: no critical load factor exists.";

// A 4 m column pinned at both ends, EI = 200 GPa × 1e-4 m⁴ = 2e7 N·m², 1 MN of compression in load case 1
// and 1 MN of tension in load case 2; combination 1 is 2 × case 1.
core::Model pinned_column() {
    // A vertical 4 m bar from node 1 at the origin to node 2 at (0, 4), with the section and
    // material of `steel_bar`.
    core::Model model = testing::steel_bar(0.0, 4.0);
    model.supports[1] = make::support(true, true, false);
    model.supports[2] = make::support(true, false, false);
    model.load_cases[1] = make::load_case(1, "Push");
    model.load_cases[2] = make::load_case(2, "Pull");
    // Scaling case 1 by 2 doubles the compression, so the combination's first load factor is half
    // the case's: 12.343 / 2 ≈ 6.172, as the third test expects.
    model.load_combinations[1] = make::combination(1, "Twice", {{1, 2.0}});
    // The loads of cases 1 and 2 are equal and opposite on the same node, which gives one
    // compressed case and one stretched case.
    model.nodal_loads[1] = make::nodal_load(1, 1, 2, 0.0, -1e6);
    model.nodal_loads[2] = make::nodal_load(2, 2, 2, 0.0, 1e6);
    return model;
}

// A failed analysis adds a test failure and returns an empty result, so later assertions fail
// without dereferencing an empty optional.
analysis::BucklingResult analysed(const core::Model& model, analysis::ResultSource source) {
    auto result = analysis::analyze_buckling(model, source, 2);
    if (!result) {
        ADD_FAILURE() << "the buckling analysis failed";
        return {};
    }
    return *result;
}

struct Chapter {
    std::vector<Paragraph> paragraphs;
    std::vector<Rows> tables;
    std::size_t media = 0;
};

// The `figures` flag in the context decides whether mode figures are drawn. `media` counts what
// the figure store collected, so it stays 0 without figures.
Chapter write_chapter(const core::Model& model, const std::vector<const analysis::BucklingResult*>& results,
                      bool figures) {
    const ReportContext context{"Column", model, units, false, figures};
    DocxBody body;
    FigureStore store{{}, make_render_options(), 0};
    EXPECT_TRUE(write_buckling_chapter(body, store, context, results).has_value());
    const XmlDoc doc(testing::wrap_body(body.xml));
    EXPECT_NE(doc.doc, nullptr);
    Chapter chapter;
    chapter.paragraphs = testing::top_paragraphs(doc);
    chapter.tables = testing::all_tables(doc);
    chapter.media = store.media.size();
    return chapter;
}

// The real result supplies valid mode shapes, and the last mode is copied to make three. The
// overridden numbers trace the formats: α_cr keeps four significant digits and drops trailing
// zeros (4.2567 → "4.257", 23.0004 → "23"), while residuals use three digits in exponent form
// (1e-9 → "1.00e-9", 0 → "0.00e0").
TEST(BucklingChapter, LoadFactorsAndResidualsInTheirNumberForms) {
    const core::Model model = pinned_column();
    analysis::BucklingResult result = analysed(model, {Kind::load_case, 1});
    ASSERT_EQ(result.modes.size(), 2u);
    result.modes.push_back(result.modes.back());
    result.modes[0].load_factor = 4.2567;
    result.modes[0].residual = 3.456e-12;
    result.modes[1].load_factor = 10.5;
    result.modes[1].residual = 1e-9;
    result.modes[2].load_factor = 23.0004;
    result.modes[2].residual = 0.0;
    const Chapter chapter = write_chapter(model, {&result}, true);
    const Rows expected{
        {"Mode", "α_cr", "Relative residual"},
        {"1", "4.257", "3.46e-12"},
        {"2", "10.5", "1.00e-9"},
        {"3", "23", "0.00e0"},
    };
    ASSERT_EQ(chapter.tables.size(), 1u);
    EXPECT_EQ(chapter.tables[0], expected);
    // "TableGap" stands where the mode table sits among the top-level paragraphs. Only mode 1 gets
    // a figure, numbered 1, and that single figure leaves two entries in the store's media.
    const std::vector<Paragraph> paragraphs{
        {"Heading1", "Elastic buckling"},
        {"Normal", intro},
        {"Heading2", "Load case 1 \"Push\""},
        {"TableGap", ""},
        {"Normal", "Computed with 4 internal parts per frame member."},
        {"Figure", ""},
        {"Caption", "Figure 1. Buckling mode 1, α_cr = 4.257, Load case 1 \"Push\"."},
    };
    EXPECT_EQ(chapter.paragraphs, paragraphs);
    EXPECT_EQ(chapter.media, 2u);
}

TEST(BucklingChapter, PinnedColumnNearEuler) {
    // Four cubic elements give 9.87466·EI/(L²P) = 9.87466·2e7/(16·1e6) = 12.343; Euler π²EI/(L²P) = 12.337.
    const core::Model model = pinned_column();
    const analysis::BucklingResult result = analysed(model, {Kind::load_case, 1});
    ASSERT_FALSE(result.modes.empty());
    EXPECT_NEAR(result.modes[0].load_factor, 12.343, 5e-4);
    const Chapter chapter = write_chapter(model, {&result}, false);
    ASSERT_EQ(chapter.tables.size(), 1u);
    ASSERT_GE(chapter.tables[0].size(), 2u);
    // 12.343 shown to four significant digits.
    EXPECT_EQ(chapter.tables[0][1][1], "12.34");
    // Figures off: the table and the sentence, no figure.
    ASSERT_EQ(chapter.paragraphs.size(), 5u);
    EXPECT_EQ(chapter.paragraphs[4], (Paragraph{"Normal", "Computed with 4 internal parts per frame member."}));
    EXPECT_EQ(chapter.media, 0u);
}

// The tension case has no modes, so it gets the no-compression sentence and no table. The
// combination supplies the only table and the only figure, which is therefore numbered 1.
TEST(BucklingChapter, ResultsWithoutModesAndSeveralSources) {
    const core::Model model = pinned_column();
    const analysis::BucklingResult tension = analysed(model, {Kind::load_case, 2});
    ASSERT_TRUE(tension.modes.empty());
    const analysis::BucklingResult twice = analysed(model, {Kind::load_combination, 1});
    ASSERT_FALSE(twice.modes.empty());
    const Chapter chapter = write_chapter(model, {&tension, &twice}, true);
    ASSERT_GE(chapter.paragraphs.size(), 6u);
    EXPECT_EQ(chapter.paragraphs[2], (Paragraph{"Heading2", "Load case 2 \"Pull\""}));
    EXPECT_EQ(chapter.paragraphs[3], (Paragraph{"Normal", no_mode}));
    EXPECT_EQ(chapter.paragraphs[4], (Paragraph{"Heading2", "Load combination 1 \"Twice\""}));
    EXPECT_EQ(chapter.tables.size(), 1u);
    EXPECT_EQ(chapter.media, 2u);  // the combination's figure only
    EXPECT_EQ(chapter.paragraphs.back().text, "Figure 1. Buckling mode 1, α_cr = 6.172, Load combination 1 \"Twice\".");
}

// A result without modes says why: nothing is in compression, or no load factor lies below the eigensolver's
// limit although a member is compressed.
TEST(BucklingChapter, AResultWithoutModesSaysWhy) {
    // A truss bar of 4 m pulled by 100 kN: tension only.
    core::Model truss = testing::steel_bar(0.0, 4.0);
    // Replaces the frame member with a truss member on the same nodes, so the bar carries axial
    // force only.
    truss.members[1] = make::truss(1, 1, 2);
    truss.supports[1] = make::support(true, true, false);
    truss.supports[2] = make::support(true, false, false);
    truss.load_cases[1] = make::load_case(1, "Pull");
    truss.nodal_loads[1] = make::nodal_load(1, 1, 2, 0.0, 1e5);
    const analysis::BucklingResult pulled = analysed(truss, {Kind::load_case, 1});
    ASSERT_TRUE(pulled.modes.empty());

    // A node hung from six stout ties, fixed 10 m above it, and propped from 5 m below by a light truss strut
    // (E = 210 GPa, ties A = 0.02 m², I = 1e-9 m⁴, strut A = 0.0004 m²), 1 MN down on the node, 20 pieces a
    // member: the strut is compressed, but a dense solve of its stiffness finds no positive load factor.
    core::Model ties;
    ties.materials[1] = make::steel();
    ties.sections[1] = make::generic(1, 0.02, 1e-9);
    ties.sections[2] = make::generic(2, 0.0004, 0.0);
    ties.load_cases[1] = make::load_case(1, "Hang");
    ties.nodes[2] = make::node(2, 0.0, 0.0);
    ties.nodes[3] = make::node(3, 0.0, -5.0);
    // Six tie tops at y = 10 m, spaced 0.6 m apart from x = −1.5 to 1.5 m (t = 0…5). Each tie runs
    // from node 2 to its own fixed node.
    for (core::EntityId t = 0; t < 6; ++t) {
        ties.nodes[10 + t] = make::node(10 + t, -1.5 + 0.6 * static_cast<double>(t), 10.0);
        ties.members[1 + t] = make::frame(1 + t, 2, 10 + t);
        ties.supports[10 + t] = make::fixed();
    }
    // Member 20 is the strut from node 3 up to node 2, using section 2 (A = 0.0004 m², I = 0).
    ties.members[20] = make::truss(20, 3, 2, 2);
    ties.supports[3] = make::support(true, true, false);
    ties.nodal_loads[1] = make::nodal_load(1, 1, 2, 0.0, -1e6);
    ties.analysis.second_order.member_subdivisions = 20;
    const analysis::BucklingResult hung = analysed(ties, {Kind::load_case, 1});
    ASSERT_TRUE(hung.modes.empty());
    // The strut's negative reference axial force shows a member is compressed, which is why this
    // result gets the "below 1000" sentence instead of the no-compression one.
    ASSERT_LT(hung.reference_axial_forces.at(20), 0.0);

    const std::vector<Paragraph> expected{
        {"Heading1", "Elastic buckling"},
        {"Normal", intro},
        {"Heading2", "Load case 1 \"Pull\""},
        {"Normal", no_mode},
        {"Heading2", "Load case 1 \"Hang\""},
        {"Normal", "No critical load factor below 1000: the loads would have to be multiplied by more than 1000 to "
                   "buckle the structure."},
    };
    // Each chapter starts with its heading and intro, so the second chapter's first two paragraphs
    // are skipped before the two are joined.
    std::vector<Paragraph> paragraphs = write_chapter(truss, {&pulled}, true).paragraphs;
    const std::vector<Paragraph> second = write_chapter(ties, {&hung}, true).paragraphs;
    paragraphs.insert(paragraphs.end(), second.begin() + 2, second.end());
    EXPECT_EQ(paragraphs, expected);
}

// Builds the whole report with no static results. A buckling result stamped with the model's
// revision gets its chapter, placed directly before "Conventions".
TEST(BucklingChapter, ReportHasTheChapterOnlyForCurrentResults) {
    const core::Model model = pinned_column();
    const analysis::StaticResults none;
    const ReportOptions options{"Column", "", "", false, false};
    const auto headings = [&](std::span<const analysis::BucklingResult> buckling) {
        const auto bytes = build_report(ReportInput{model, units, none, buckling}, options);
        EXPECT_TRUE(bytes.has_value());
        if (!bytes) return std::vector<std::string>{};
        const XmlDoc doc(testing::read_back(*bytes).at("word/document.xml"));
        return doc.values("//w:p[w:pPr/w:pStyle/@w:val='Heading1']");
    };
    std::vector<analysis::BucklingResult> results{analysed(model, {Kind::load_case, 1})};
    std::vector<std::string> current = headings(results);
    const auto at = std::find(current.begin(), current.end(), "Elastic buckling");
    ASSERT_NE(at, current.end());
    EXPECT_EQ(*(at + 1), "Conventions");

    // One revision behind the model makes the result outdated, and the report then leaves the
    // chapter out entirely.
    results[0].model_revision = model.revision - 1;
    const std::vector<std::string> stale = headings(results);
    EXPECT_EQ(std::count(stale.begin(), stale.end(), "Elastic buckling"), 0);
}

}  // namespace
}  // namespace kx::report
