// The Key results chapter: governing values against the closed forms of an analysed beam, and the tie
// rules within a result and across results on hand-built results.
#include "report/chapters/key_results.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "support/docx_reading.hpp"
#include "analysed_beam.hpp"
#include "report/report.hpp"

namespace kx::report {
namespace key_results_test {
namespace {

using testing::Paragraph;
using testing::XmlDoc;
using Rows = std::vector<std::vector<std::string>>;
using Kind = analysis::ResultSource::Kind;
namespace make = core::testing;

// The cell the glance table writes for a column where a result has no finite value.
const std::string dash = "\u2014";
const io::UnitSystem units;  // m, kN, kN·m, mm, mrad

// The chapter read back: the governing table is the first table in the body, the glance table the
// second, and toc counts the contents entries the chapter added.
struct Chapter {
    std::vector<Paragraph> paragraphs;
    Rows governing;
    Rows glance;
    std::size_t toc = 0;
};

// Writes the chapter with figures off. When no result is current the body stays empty, and only
// the contents count is returned, because there is no XML to parse. Otherwise exactly two tables
// are expected.
Chapter write_chapter(const core::Model& model, const std::vector<const analysis::CaseResult*>& results) {
    const ReportContext context{"Frame", model, units, false, false};
    DocxBody body;
    write_key_results_chapter(body, context, results);
    Chapter chapter;
    chapter.toc = body.toc.size();
    if (body.xml.empty()) return chapter;
    const XmlDoc doc(testing::wrap_body(body.xml));
    EXPECT_NE(doc.doc, nullptr);
    chapter.paragraphs = testing::top_paragraphs(doc);
    EXPECT_EQ(doc.values("//w:tbl").size(), 2u);
    chapter.governing = testing::table_rows(doc, 1);
    chapter.glance = testing::table_rows(doc, 2);
    return chapter;
}

// Member 1 from (0, 0) to (4, 0) and member 2 from (0, 0) to (0, 4); load cases 1 and 2 named A and B.
core::Model two_member_model() {
    core::Model model;
    // Nodes 2 and 3 lie 4 m from node 1, so both members are 4 m long and match the length that
    // add_moment gives the diagrams.
    model.nodes[1] = make::node(1, 0.0, 0.0);
    model.nodes[2] = make::node(2, 4.0, 0.0);
    model.nodes[3] = make::node(3, 0.0, 4.0);
    model.members[1] = make::frame(1, 1, 2);
    model.members[2] = make::frame(2, 1, 3);
    model.load_cases[1] = make::load_case(1, "A");
    model.load_cases[2] = make::load_case(2, "B");
    return model;
}

// A one-segment polynomial with coefficients {a, b} over [0, length], i.e. a + b·x, used for
// hand-built diagrams and shapes.
fem::PiecewisePolynomial line(double a, double b, double length) {
    return fem::PiecewisePolynomial::single_segment({a, b}, length);
}

// Stamping the model's revision makes the result current; NoCurrentResultWritesNothing shows that
// a result from an earlier revision is left out.
analysis::CaseResult hand_result(const core::Model& model, core::EntityId case_id) {
    analysis::CaseResult result;
    result.source = {Kind::load_case, case_id};
    result.model_revision = model.revision;
    return result;
}

// Diagrams N = V = 0 and M = a + b·x on a member of length 4.
void add_moment(analysis::CaseResult& result, core::EntityId member, double a, double b) {
    // The first two diagrams are N and V, the third is M, and the last value is the member length.
    result.member_diagrams[member] = analysis::MemberDiagrams{line(0.0, 0.0, 4.0), line(0.0, 0.0, 4.0),
                                                              line(a, b, 4.0), 4.0};
}

// The governing table's row of a quantity, or nothing.
std::vector<std::string> governing_row(const Chapter& chapter, const std::string& label) {
    // A missing row yields an empty vector, so the tests can assert that a quantity is absent with
    // empty().
    for (const std::vector<std::string>& row : chapter.governing)
        if (!row.empty() && row[0] == label) return row;
    return {};
}

TEST(KeyResultsChapter, SimplySupportedBeamGoverningValues) {
    // The closed forms in the comments below use q = 12 kN/m over L = 6 m, so the shear at either
    // end is qL/2 = 36 kN.
    const core::Model model = testing::simply_supported_beam();
    const analysis::StaticResults results = testing::analyse(model);
    ASSERT_EQ(results.case_results.count(1), 1u);
    const Chapter chapter = write_chapter(model, {&results.case_results.at(1)});

    const std::vector<Paragraph> expected{
        {"Heading1", "Key results"},
        {"Normal", "The governing values among all reported load cases and combinations. Largest means largest in "
                   "magnitude; signs follow the conventions at the end of the report."},
        {"TableGap", ""},
        {"Heading2", "All results at a glance"},
        {"TableGap", ""},
        {"Note", "Each line is the extreme of that result alone; the detailed tables follow per result."},
    };
    EXPECT_EQ(chapter.paragraphs, expected);
    EXPECT_EQ(chapter.toc, 1u);

    // δ = 5qL⁴/384EI = 5·12000·6⁴/(384·2e7) m = 10.125 mm and M = qL²/8 = 54 kN·m, both at midspan.
    ASSERT_EQ(chapter.governing.size(), 6u);
    // The governing table lists displacement, M, V, a fourth force row and the largest support
    // reaction, below a header row.
    EXPECT_EQ(chapter.governing[0], (std::vector<std::string>{"Quantity", "Value", "Where", "Governing result"}));
    EXPECT_EQ(chapter.governing[1], (std::vector<std::string>{"Largest displacement", "10.125 mm",
                                                              "member M1 at x = 3.000 m", "Load case 1 \"Dead\""}));
    EXPECT_EQ(chapter.governing[2], (std::vector<std::string>{"Largest bending moment M", "54.00 kN·m",
                                                              "member M1 at x = 3.000 m", "Load case 1 \"Dead\""}));
    // V runs from +36 to −36 kN: the minimum, met first, is kept.
    EXPECT_EQ(chapter.governing[3], (std::vector<std::string>{"Largest shear force V", "-36.00 kN",
                                                              "member M1 at x = 6.000 m", "Load case 1 \"Dead\""}));
    // The fourth row reads 0.00 kN, the same value as the |N| column of the glance table for this
    // beam.
    EXPECT_EQ(chapter.governing[4][1], "0.00 kN");
    EXPECT_EQ(chapter.governing[5][0], "Largest support reaction");
    EXPECT_EQ(chapter.governing[5][1], "36.00 kN");

    // The glance cells keep the sign of each extreme, so the |V| column shows -36.00 under an
    // absolute-value header.
    const Rows glance{
        {"Result", "u max [mm]", "|M| max [kN·m]", "|V| max [kN]", "|N| max [kN]", "R max [kN]"},
        {"Load case 1 \"Dead\"", "10.125", "54.00", "-36.00", "0.00", "36.00"},
    };
    EXPECT_EQ(chapter.glance, glance);
}

TEST(KeyResultsChapter, TiesWithinOneResult) {
    const core::Model model = two_member_model();
    struct TieCase {
        const char* name;
        analysis::CaseResult result;
        std::string label;
        std::vector<std::string> row;
    };
    // Two members with |M| = 45.2 kN·m: member 1 constant +45.2, member 2 constant −45.2.
    analysis::CaseResult members = hand_result(model, 1);
    // Member 2 is added before member 1, so the lower-ID rule, not insertion order, must pick
    // member 1 and its +45.2 kN·m.
    add_moment(members, 2, -45200.0, 0.0);
    add_moment(members, 1, 45200.0, 0.0);
    // One member from −10 to +10 kN·m: the minimum comes first.
    analysis::CaseResult one_member = hand_result(model, 1);
    // M = −10000 + 5000·x over 4 m gives −10 kN·m at x = 0 and +10 kN·m at x = 4. The magnitudes
    // are equal, so the minimum at x = 0 is reported.
    add_moment(one_member, 1, -10000.0, 5000.0);
    // Resultants of 5 kN at nodes 1 and 3: 3–4–5 with a moment that takes no part, and 5 straight up.
    analysis::CaseResult reactions = hand_result(model, 1);
    // Node 3 has only a vertical 5 kN component. Node 1 has √(3² + 4²) = 5 kN, and its 100 kN·m
    // moment does not enter the resultant, so the two tie and node N3 is chosen.
    reactions.reactions[3] = analysis::NodeReaction{std::nullopt, 5000.0, std::nullopt};
    reactions.reactions[1] = analysis::NodeReaction{3000.0, 4000.0, 100000.0};
    // A cantilever tip moving 12.3456 mm down: v = −0.0123456·x/3 on a 3 m member.
    analysis::CaseResult tip = hand_result(model, 1);
    analysis::MemberShape shape;
    shape.axial = line(0.0, 0.0, 3.0);
    // At x = 3 m the transverse displacement is −0.0123456 m = −12.3456 mm. The row shows its
    // magnitude, 12.346 mm, rounded to three decimals.
    shape.transverse = line(0.0, -0.0123456 / 3.0, 3.0);
    shape.length = 3.0;
    shape.direction = {1.0, 0.0};
    tip.member_shapes[1] = shape;

    const TieCase cases[] = {
        {"equal |M| on two members: the lower ID", members, "Largest bending moment M",
         {"Largest bending moment M", "45.20 kN·m", "member M1 at x = 0.000 m", "Load case 1 \"A\""}},
        {"equal min and max: the minimum", one_member, "Largest bending moment M",
         {"Largest bending moment M", "-10.00 kN·m", "member M1 at x = 0.000 m", "Load case 1 \"A\""}},
        {"equal reactions: the higher node", reactions, "Largest support reaction",
         {"Largest support reaction", "5.00 kN", "node N3", "Load case 1 \"A\""}},
        {"cantilever tip", tip, "Largest displacement",
         {"Largest displacement", "12.346 mm", "member M1 at x = 3.000 m", "Load case 1 \"A\""}},
    };
    for (const TieCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is written on its own as the single result, and SCOPED_TRACE names the case in
        // any failure.
        EXPECT_EQ(governing_row(write_chapter(model, {&c.result}), c.label), c.row);
    }
}

TEST(KeyResultsChapter, LaterResultGovernsEqualMagnitudes) {
    const core::Model model = two_member_model();
    // Across results the later one governs an equal magnitude: case 2's −45.2 kN·m replaces case
    // 1's +45.2 in the governing row, while the glance table keeps each result's own signed value.
    analysis::CaseResult first = hand_result(model, 1);
    add_moment(first, 1, 45200.0, 0.0);
    analysis::CaseResult second = hand_result(model, 2);
    add_moment(second, 1, -45200.0, 0.0);
    const Chapter chapter = write_chapter(model, {&first, &second});
    EXPECT_EQ(governing_row(chapter, "Largest bending moment M"),
              (std::vector<std::string>{"Largest bending moment M", "-45.20 kN·m", "member M1 at x = 0.000 m",
                                        "Load case 2 \"B\""}));
    ASSERT_EQ(chapter.glance.size(), 3u);
    EXPECT_EQ(chapter.glance[1][2], "45.20");
    EXPECT_EQ(chapter.glance[2][2], "-45.20");
}

TEST(KeyResultsChapter, NonFiniteValuesNeverGovern) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const core::Model model = two_member_model();
    // No finite reaction anywhere; an empty diagram (NaN extremes) beside a finite one; a NaN displacement.
    analysis::CaseResult first = hand_result(model, 1);
    // A NaN component makes node 1's resultant non-finite, and case 2's only reaction is infinite,
    // so no reaction anywhere can govern.
    first.reactions[1] = analysis::NodeReaction{nan, 1000.0, std::nullopt};
    // An empty diagram has NaN extremes and must be skipped, which leaves member 2's constant 2
    // kN·m as the only moment.
    first.member_diagrams[1] = analysis::MemberDiagrams{{}, {}, {}, 4.0};
    add_moment(first, 2, 2000.0, 0.0);
    analysis::MemberShape shape;
    // The NaN axial displacement poisons the only shape, so no displacement is finite.
    shape.axial = line(nan, 0.0, 4.0);
    shape.transverse = line(0.0, 0.0, 4.0);
    shape.length = 4.0;
    shape.direction = {1.0, 0.0};
    first.member_shapes[1] = shape;
    analysis::CaseResult second = hand_result(model, 2);
    second.reactions[2] = analysis::NodeReaction{inf, std::nullopt, std::nullopt};

    const Chapter chapter = write_chapter(model, {&first, &second});
    // A quantity without any finite candidate gets no governing row at all, rather than a row with
    // a placeholder value.
    EXPECT_TRUE(governing_row(chapter, "Largest support reaction").empty());
    EXPECT_TRUE(governing_row(chapter, "Largest displacement").empty());
    EXPECT_EQ(governing_row(chapter, "Largest bending moment M"),
              (std::vector<std::string>{"Largest bending moment M", "2.00 kN·m", "member M2 at x = 0.000 m",
                                        "Load case 1 \"A\""}));
    // Case 1's V and N come from member 2's zero diagrams and show 0.00. Case 2 has no diagrams,
    // shapes or finite reactions, so every cell is the dash.
    const Rows glance{
        {"Result", "u max [mm]", "|M| max [kN·m]", "|V| max [kN]", "|N| max [kN]", "R max [kN]"},
        {"Load case 1 \"A\"", dash, "2.00", "0.00", "0.00", dash},
        {"Load case 2 \"B\"", dash, dash, dash, dash, dash},
    };
    EXPECT_EQ(chapter.glance, glance);
}

TEST(KeyResultsChapter, ResultLocationUsesTheLengthUnitAndLabel) {
    core::Model model = two_member_model();
    // The surrounding blanks are trimmed in the location text, which shows "Rafter".
    model.members[2].label = " Rafter ";
    // Positions are given in metres and converted: 1.23456 m is 1234.560 mm and 0.5 m is 50.000
    // cm. Member 9 is not in the model and falls back to "M9".
    EXPECT_EQ(format_result_location(model, core::LengthUnit::m, 1, 3.0), "member M1 at x = 3.000 m");
    EXPECT_EQ(format_result_location(model, core::LengthUnit::mm, 2, 1.23456), "member Rafter at x = 1234.560 mm");
    EXPECT_EQ(format_result_location(model, core::LengthUnit::cm, 9, 0.5), "member M9 at x = 50.000 cm");
}

TEST(KeyResultsChapter, NoCurrentResultWritesNothing) {
    const core::Model model = testing::simply_supported_beam();
    // An empty result list writes no XML and adds no contents line.
    const Chapter chapter = write_chapter(model, {});
    EXPECT_TRUE(chapter.paragraphs.empty());
    EXPECT_EQ(chapter.toc, 0u);

    // In the report: results of an earlier revision leave no Key results chapter and no contents line.
    analysis::StaticResults results = testing::analyse(model);
    core::Model changed = model;
    // Bumping the revision makes the analysed results belong to an earlier revision than the model
    // being reported.
    ++changed.revision;
    const ReportOptions options{"Beam", "", "", false, false};
    const auto bytes = build_report(ReportInput{changed, units, results, {}}, options);
    ASSERT_TRUE(bytes.has_value());
    const XmlDoc doc(testing::read_back(*bytes).at("word/document.xml"));
    // Contents lines are the TOC1-styled paragraphs. The non-empty check makes sure the query
    // finds the contents at all, so the count of zero that follows means something.
    const std::vector<std::string> contents = doc.values("//w:p[w:pPr/w:pStyle/@w:val='TOC1']");
    ASSERT_FALSE(contents.empty());
    EXPECT_EQ(std::count(contents.begin(), contents.end(), "Key results"), 0);
    EXPECT_EQ(doc.values("//w:p[w:pPr/w:pStyle/@w:val='Heading1'][.='Key results']").size(), 0u);
}

}  // namespace
}  // namespace key_results_test
}  // namespace kx::report
