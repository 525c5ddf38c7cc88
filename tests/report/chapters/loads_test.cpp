// The Loads chapter read back as paragraphs and tables, and its cell formatters.
#include "report/chapters/loads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "support/builders.hpp"
#include "chapter_reading.hpp"

namespace kx::report {
namespace loads_test {
namespace {

using testing::Paragraph;
using testing::XmlDoc;
using testing::Chapter;
using testing::Rows;
using testing::without_gaps;
namespace make = core::testing;

// A quiet NaN, used to show that the formatters write non-finite values instead of dropping them.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The shared helper writes the chapter into a fresh body and store, with default units and figures
// off unless a test asks.
Chapter write_chapter(const core::Model& model, const io::UnitSystem& units = {}, bool figures = false) {
    return testing::write_and_read(write_loads_chapter, model, units, figures);
}

// A 4 m beam (nodes 1, 2; member 1) with load case 1 "Dead".
core::Model beam() {
    // The default load case 1 is renamed so that headings and terms read "Dead".
    core::Model model = make::one_member(4.0, 0.0);
    model.load_cases[1].name = "Dead";
    return model;
}

TEST(LoadsChapter, WithoutLoadCasesOnlyTheSentenceEvenWithCombinations) {
    // With no load cases, the chapter writes only its heading and one sentence. A combination and
    // figures on add no table and no media.
    core::Model model = make::one_member(4.0, 0.0);
    model.load_cases.clear();
    model.load_combinations[1] = make::combination(1, "ULS", {{1, 1.35}});
    const Chapter chapter = write_chapter(model, {}, true);
    EXPECT_EQ(chapter.paragraphs,
              (std::vector<Paragraph>{{"Heading1", "Loads"}, {"Normal", "The model has no load cases."}}));
    EXPECT_EQ(chapter.tables, 0u);
    EXPECT_EQ(chapter.media, 0u);
}

TEST(LoadsChapter, LoadCaseTableAndOneSectionPerCaseInactiveIncluded) {
    core::Model model = beam();
    model.load_cases[1].category = core::LoadCategory::dead;
    // The ampersand must come back intact in the Description cell, so it survives XML escaping.
    model.load_cases[1].description = "Own weight & finishes";
    model.load_cases[1].include_self_weight = true;
    model.load_cases[3] = make::load_case(3, "  Dead ");  // kept as stored, blanks and all
    // An inactive case still gets a table row marked "no" and its own section.
    model.load_cases[3].active = false;
    model.load_cases[2] = make::load_case(2, "Wind");
    model.load_cases[2].category = core::LoadCategory::wind;
    model.load_cases[4] = make::load_case(4, "S");
    model.load_cases[4].category = core::LoadCategory::snow;
    model.load_cases[5] = make::load_case(5, "L");
    model.load_cases[5].category = core::LoadCategory::live;
    model.load_cases[6] = make::load_case(6, "C");
    model.load_cases[6].category = core::LoadCategory::custom;
    // The cases are inserted as 1, 3, 2, 4, 5, 6 and the table lists them by ID. Case 3's category
    // is left as make::load_case gives it and shows as "—". Only case 1 includes self-weight, so
    // only its section has the gravity sentence.
    const Chapter chapter = write_chapter(model);
    EXPECT_EQ(chapter.table_after("Loads"), (Rows{{"Load case", "Category", "Active", "Self-weight", "Description"},
                                                   {"1 Dead", "Dead", "yes", "yes", "Own weight & finishes"},
                                                   {"2 Wind", "Wind", "yes", "no", ""},
                                                   {"3   Dead ", "—", "no", "no", ""},
                                                   {"4 S", "Snow", "yes", "no", ""},
                                                   {"5 L", "Live", "yes", "no", ""},
                                                   {"6 C", "Custom", "yes", "no", ""}}));
    const std::vector<Paragraph> expected{
        {"Heading1", "Loads"},
        {"Heading2", "Load case 1 Dead"},
        {"Normal", "Self-weight is included with gravity (0.000, -9.807) m/s²."},
        {"Heading2", "Load case 2 Wind"},
        {"Heading2", "Load case 3   Dead "},
        {"Heading2", "Load case 4 S"},
        {"Heading2", "Load case 5 L"},
        {"Heading2", "Load case 6 C"},
    };
    EXPECT_EQ(without_gaps(chapter.paragraphs), expected);
}

TEST(LoadsChapter, LoadComponents) {
    struct ComponentCase {
        const char* name;
        double first, second;
        const char* text;
    };
    // A component that is zero, including −0.0, is dropped when the other is not zero, and both
    // are written when both are zero. NaN is not zero, so it is written. 0.0004 N/m is not zero,
    // so qx stays while the zero qy is dropped.
    const ComponentCase cases[] = {
        {"first zero", 0.0, -5000.0, "qy = -5.000 kN/m"},
        {"second zero", 2500.0, 0.0, "qx = 2.500 kN/m"},
        {"both zero", 0.0, 0.0, "qx = 0.000 kN/m, qy = 0.000 kN/m"},
        {"negative zero is zero", -0.0, -5000.0, "qy = -5.000 kN/m"},
        {"both negative zero", -0.0, -0.0, "qx = 0.000 kN/m, qy = 0.000 kN/m"},
        {"NaN is written", nan, -5000.0, "qx = NaN kN/m, qy = -5.000 kN/m"},
        {"both non-zero", 1000.0, -2000.0, "qx = 1.000 kN/m, qy = -2.000 kN/m"},
        // 0.0004 N/m is not zero even though it shows as 0.000.
        {"tiny", 0.0004, 0.0, "qx = 0.000 kN/m"},
    };
    const io::UnitSystem units;
    for (const ComponentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cell formatter is passed in, so the same rule serves distributed loads and forces.
        EXPECT_EQ(format_load_components("qx", "qy", c.first, c.second, format_distributed_load_cell, units), c.text);
    }
    io::UnitSystem in_newtons;
    in_newtons.force = core::ForceUnit::N;
    // In newtons three decimals remain, 1234.500 N, and the zero Fy is dropped.
    EXPECT_EQ(format_load_components("Fx", "Fy", 1234.5, 0.0, format_force_cell, in_newtons), "Fx = 1234.500 N");
    EXPECT_EQ(format_force_cell(-10000.0, units), "-10.000 kN");
    io::UnitSystem in_meganewtons;
    in_meganewtons.distributed_load = core::DistributedLoadUnit::MN_per_m;
    // −7.0e6 N/m converts to −7.000 MN/m.
    EXPECT_EQ(format_distributed_load_cell(-7.0e6, in_meganewtons), "-7.000 MN/m");
}

TEST(LoadsChapter, MemberLoadRows) {
    struct RowCase {
        const char* name;
        core::LoadCoordSystem axes;
        core::MemberLoadKind load;
        std::vector<std::string> row;
    };
    using enum core::LoadCoordSystem;
    // The Axes column names the load's coordinate system, with "global, projected" for the
    // projected one. Temperature and point moments show "—" whatever axes they carry. Partial,
    // linear, point and moment values are prefixed with their positions in the length unit.
    const RowCase cases[] = {
        {"uniform qy", local, core::Uniform{0.0, -5000.0}, {"M1", "Uniform", "local", "qy = -5.000 kN/m"}},
        {"uniform both zero", global, core::Uniform{0.0, 0.0},
         {"M1", "Uniform", "global", "qx = 0.000 kN/m, qy = 0.000 kN/m"}},
        {"uniform negative zero qx", global_projected, core::Uniform{-0.0, -5000.0},
         {"M1", "Uniform", "global, projected", "qy = -5.000 kN/m"}},
        {"uniform NaN qx", local, core::Uniform{nan, -5000.0},
         {"M1", "Uniform", "local", "qx = NaN kN/m, qy = -5.000 kN/m"}},
        {"partial", global, core::PartialUniform{1.0, 3.0, 0.0, -5000.0},
         {"M1", "Partial uniform", "global", "from 1.000 m to 3.000 m: qy = -5.000 kN/m"}},
        {"linear", local, core::LinearlyVarying{0.0, 4.0, 0.0, -2000.0, 0.0, -6000.0},
         {"M1", "Linearly varying", "local",
          "from 0.000 m to 4.000 m: qx = 0.000 kN/m → 0.000 kN/m, qy = -2.000 kN/m → -6.000 kN/m"}},
        {"point force", global, core::ConcentratedForce{2.0, 0.0, -10000.0},
         {"M1", "Point force", "global", "at 2.000 m: Fy = -10.000 kN"}},
        {"thermal", global_projected, core::Thermal{20.0, -5.0},
         {"M1", "Temperature", "—", "ΔT = 20.00 K, ΔT_gradient = -5.00 K"}},
        {"moment", global, core::ConcentratedMoment{1.5, 12000.0},
         {"M1", "Point moment", "—", "at 1.500 m: Mz = 12.000 kN·m"}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        core::Model model = beam();
        // Each case builds a fresh model with a single load 1 on member 1 in case 1, so the member
        // load table has exactly one data row.
        model.member_loads[1] = make::member_load(1, 1, 1, c.axes, c.load);
        const Rows rows = write_chapter(model).table_after("Member loads");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"Member", "Kind", "Axes", "Values"}));
        EXPECT_EQ(rows[1], c.row);
    }
}

TEST(LoadsChapter, MemberLoadPositionsAndValuesInOtherUnits) {
    io::UnitSystem units;
    units.length = core::LengthUnit::mm;
    units.distributed_load = core::DistributedLoadUnit::N_per_m;
    units.force = core::ForceUnit::MN;
    units.moment = core::MomentUnit::N_m;
    core::Model model = beam();
    const auto local = core::LoadCoordSystem::local;
    // In mm, 0.25 m reads 250.000 mm, and 0.001 m reads 1.000 mm. The force 3.0e6 N reads 3.000
    // MN, and the moment stays in N·m.
    model.member_loads[1] = make::member_load(1, 1, 1, local, core::PartialUniform{0.25, 1.5, 0.0, -1234.5});
    model.member_loads[2] = make::member_load(2, 1, 1, local, core::ConcentratedForce{2.0, 3.0e6, 0.0});
    model.member_loads[3] = make::member_load(3, 1, 1, local, core::ConcentratedMoment{0.001, -12.5});
    const Rows rows = write_chapter(model, units).table_after("Member loads");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1][3], "from 250.000 mm to 1500.000 mm: qy = -1234.500 N/m");
    EXPECT_EQ(rows[2][3], "at 2000.000 mm: Fx = 3.000 MN");
    EXPECT_EQ(rows[3][3], "at 1.000 mm: Mz = -12.500 N·m");
}

TEST(LoadsChapter, LoadsGoToTheirCaseInLoadIdOrder) {
    core::Model model = beam();
    model.nodes[2].label = " Tip ";
    model.load_cases[2] = make::load_case(2, "Live");
    model.load_cases[3] = make::load_case(3, "Empty");
    // Interleaved over the cases; load 9 names a case that does not exist and is not listed.
    model.nodal_loads[5] = make::nodal_load(5, 2, 2, 0.0, -2500.0, 0.0);
    // Node 2's label " Tip " reads "Tip" in the table. A force of −0.0004 N shows as 0.000 kN.
    model.nodal_loads[1] = make::nodal_load(1, 1, 2, 1500.0, -0.0004, 2500.0);
    // Node 7 is not in the model and appears as "N7", and −0.0 shows as 0.000 without a sign.
    model.nodal_loads[3] = make::nodal_load(3, 1, 7, -0.0, 0.0, -1250.0);
    // This load names case 8, which does not exist, so it appears in no table.
    model.nodal_loads[9] = make::nodal_load(9, 8, 1, 1.0, 1.0, 1.0);
    model.member_loads[4] = make::member_load(4, 2, 1, core::LoadCoordSystem::global, core::Uniform{0.0, -1000.0});
    // Member 3 is not in the model and appears as "M3". Load 2 sorts before load 4 in case 2's
    // member table.
    model.member_loads[2] = make::member_load(2, 2, 3, core::LoadCoordSystem::global, core::Thermal{0.0, 10.0});
    const Chapter chapter = write_chapter(model);
    // Case 1 has only nodal loads, so it gets no Member loads heading. Case 3 has no loads and
    // gets its heading alone.
    const std::vector<Paragraph> expected{
        {"Heading1", "Loads"},         {"Heading2", "Load case 1 Dead"}, {"Heading3", "Nodal loads"},
        {"Heading2", "Load case 2 Live"}, {"Heading3", "Nodal loads"},   {"Heading3", "Member loads"},
        {"Heading2", "Load case 3 Empty"},
    };
    EXPECT_EQ(without_gaps(chapter.paragraphs), expected);
    // Tables: load cases, nodal loads of case 1, nodal loads of case 2, member loads of case 2.
    ASSERT_EQ(chapter.tables, 4u);
    // The load case table is table 1, so the per-case tables start at index 2 in section order.
    EXPECT_EQ(chapter.table(2), (Rows{{"Node", "Fx [kN]", "Fy [kN]", "Mz [kN·m]"},
                                                 {"Tip", "1.500", "0.000", "2.500"},
                                                 {"N7", "0.000", "0.000", "-1.250"}}));
    EXPECT_EQ(chapter.table(3), (Rows{{"Node", "Fx [kN]", "Fy [kN]", "Mz [kN·m]"},
                                                 {"Tip", "0.000", "-2.500", "0.000"}}));
    EXPECT_EQ(chapter.table(4), (Rows{{"Member", "Kind", "Axes", "Values"},
                                                 {"M3", "Temperature", "—", "ΔT = 0.00 K, ΔT_gradient = 10.00 K"},
                                                 {"M1", "Uniform", "global", "qy = -1.000 kN/m"}}));
}

TEST(LoadsChapter, SettlementsSelfWeightAndSway) {
    io::UnitSystem units;
    units.displacement = core::LengthUnit::mm;
    units.rotation = core::RotationUnit::mrad;
    core::Model model = beam();
    core::LoadCase& dead = model.load_cases[1];
    // Node 2 settles −0.01 m horizontally and rotates 0.001 rad.
    dead.support_displacements[2] = core::SupportDisplacement{-0.01, 0.0, 0.001};
    // The −0.0 rotation is shown as 0.000 in the table.
    dead.support_displacements[1] = core::SupportDisplacement{0.0, -0.0025, -0.0};
    dead.sway_imperfection = 0.0025;
    model.load_cases[2] = make::load_case(2, "Tilted");
    model.load_cases[2].include_self_weight = true;
    // The gravity sentence keeps the sign of −0.0 (-0.000), unlike the table cells, and gives
    // three decimals.
    model.load_cases[2].gravity = core::Gravity{-0.0, -9.81};
    model.load_cases[2].sway_imperfection = nan;
    model.load_cases[3] = make::load_case(3, "Plain");
    // A sway of −0.0 counts as zero, so case 3 gets no sway sentence. Case 2's NaN sway is written
    // as "NaN".
    model.load_cases[3].sway_imperfection = -0.0;
    const Chapter chapter = write_chapter(model, units);
    const std::vector<Paragraph> expected{
        {"Heading1", "Loads"},
        {"Heading2", "Load case 1 Dead"},
        {"Heading3", "Support settlements"},
        {"Normal", "Global sway imperfection φ = 0.0025 rad."},
        {"Heading2", "Load case 2 Tilted"},
        {"Normal", "Self-weight is included with gravity (-0.000, -9.810) m/s²."},
        {"Normal", "Global sway imperfection φ = NaN rad."},
        {"Heading2", "Load case 3 Plain"},
    };
    EXPECT_EQ(without_gaps(chapter.paragraphs), expected);
    // −0.01 m = −10 mm; 0.001 rad = 1 mrad; −2.5 mm.
    EXPECT_EQ(chapter.table_after("Support settlements"), (Rows{{"Node", "ux [mm]", "uy [mm]", "rz [mrad]"},
                                                                 {"N1", "0.000", "-2.500", "0.000"},
                                                                 {"N2", "-10.000", "0.000", "1.000"}}));
}

TEST(LoadsChapter, CombinationTermsAndDefinitions) {
    core::Model model = beam();
    model.load_cases[2] = make::load_case(2, "Live");
    // Combination 2 refers to case 9, which does not exist. It leaves sway as make::combination
    // sets it and gets no sway part.
    model.load_combinations[2] = make::combination(2, "SLS", {{9, 1.5}, {2, 1.0}});
    model.load_combinations[1] = make::combination(1, " ULS ", {{1, 1.35}, {2, 1.5}});
    model.load_combinations[1].sway_imperfection = 0.005;
    model.load_combinations[1].description = "Fundamental";
    model.load_combinations[3] = make::combination(3, "Odd", {{1, 1.23456}});
    model.load_combinations[3].sway_imperfection = nan;
    model.load_combinations[4] = make::combination(4, "None");
    model.load_combinations[4].sway_imperfection = 1.0 / 300.0;
    // Factors drop trailing zeros: 1.35 stays 1.35 and 1.0 becomes 1. A −0.0 factor reads "0". A
    // missing case is written as "LC9" with no name.
    EXPECT_EQ(format_combination_term(model, {1, 1.35}), "1.35 × LC1 Dead");
    EXPECT_EQ(format_combination_term(model, {9, 1.5}), "1.5 × LC9");
    EXPECT_EQ(format_combination_term(model, {2, -0.0}), "0 × LC2 Live");

    const Chapter chapter = write_chapter(model);
    // 1.23456 rounds to 1.235. Combination 4 has no terms, so its definition begins with the sway
    // part, and 1/300 shows as 0.003333. The name " ULS " keeps its blanks after the ID.
    EXPECT_EQ(chapter.table_after("Load combinations"),
              (Rows{{"Combination", "Definition", "Description"},
                    {"1  ULS ", "1.35 × LC1 Dead + 1.5 × LC2 Live; sway φ = 0.005", "Fundamental"},
                    {"2 SLS", "1.5 × LC9 + 1 × LC2 Live", ""},
                    {"3 Odd", "1.235 × LC1 Dead; sway φ = NaN", ""},
                    {"4 None", "; sway φ = 0.003333", ""}}));
    // The combinations come last, after the last load case's section.
    const std::vector<Paragraph> paragraphs = without_gaps(chapter.paragraphs);
    // Each load case section comes before the combinations section, which ends the chapter.
    ASSERT_GE(paragraphs.size(), 2u);
    EXPECT_EQ(paragraphs[paragraphs.size() - 2], (Paragraph{"Heading2", "Load case 2 Live"}));
    EXPECT_EQ(paragraphs.back(), (Paragraph{"Heading2", "Load combinations"}));
}

TEST(LoadsChapter, FiguresAddOneDrawingPerCaseAndChangeNothingElse) {
    core::Model model = beam();
    model.load_cases[2] = make::load_case(2, "  Live ");
    model.load_cases[2].active = false;
    model.member_loads[1] = make::member_load(1, 1, 1, core::LoadCoordSystem::local, core::Uniform{0.0, -5000.0});
    model.load_combinations[1] = make::combination(1, "ULS", {{1, 1.35}});
    const Chapter off = write_chapter(model, {}, false);
    // The only change between the two writes is the figures flag.
    const Chapter on = write_chapter(model, {}, true);
    EXPECT_EQ(off.media, 0u);
    // Four media files for two figures: each figure stores two files, and the SVG list holds one
    // per figure.
    EXPECT_EQ(on.media, 4u);
    std::vector<Paragraph> figures;
    std::vector<Paragraph> rest;
    for (const Paragraph& p : on.paragraphs)
        (p.style == "Figure" || p.style == "Caption" ? figures : rest).push_back(p);
    EXPECT_EQ(rest, off.paragraphs);
    // The inactive case 2 still gets its figure, and the caption keeps its name's blanks.
    EXPECT_EQ(figures, (std::vector<Paragraph>{{"Figure", ""},
                                               {"Caption", "Figure 1. Loads of load case 1 Dead."},
                                               {"Figure", ""},
                                               {"Caption", "Figure 2. Loads of load case 2   Live ."}}));
    // Each drawing holds its case's loads, names the case under the report title and carries no labels.
    ASSERT_EQ(on.svgs.size(), 2u);
    // The first drawing holds one element with id "loads".
    EXPECT_EQ(XmlDoc(on.svgs[0]).values("//*[@id='loads']").size(), 1u);
    // Text elements are matched by local name, so the SVG namespace does not matter.
    const std::vector<std::string> texts = XmlDoc(on.svgs[1]).values("//*[local-name()='text']");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Frame"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Load case 2   Live "), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "M1"), texts.end());
    // Each figure closes its case's section, before the next heading.
    const auto first_caption = std::find(on.paragraphs.begin(), on.paragraphs.end(),
                                         Paragraph{"Caption", "Figure 1. Loads of load case 1 Dead."});
    ASSERT_NE(first_caption, on.paragraphs.end());
    EXPECT_EQ(*(first_caption + 1), (Paragraph{"Heading2", "Load case 2   Live "}));
}

TEST(LoadsChapter, FailingFigureEndsTheChapterAtOnce) {
    core::Model model = beam();
    model.load_cases[2] = make::load_case(2, "Live");
    model.load_combinations[1] = make::combination(1, "ULS", {{1, 1.35}});
    const io::UnitSystem units;
    // Figures are on in this context, so the first case's drawing goes through the store that
    // cannot render.
    const ReportContext context{"Frame", model, units, false, true};
    DocxBody body;
    FigureStore store = testing::failing_store();
    // The error is returned at the first drawing, so case 2's section and the combinations are
    // never written.
    const auto written = write_loads_chapter(body, store, context);
    ASSERT_FALSE(written.has_value());
    ASSERT_TRUE(std::holds_alternative<ReportError::Drawing>(written.error().kind));
    // The message is prefixed with the number of the drawing that failed.
    EXPECT_TRUE(std::get<ReportError::Drawing>(written.error().kind).message.starts_with("drawing 1: "));
    const std::vector<Paragraph> expected{{"Heading1", "Loads"}, {"Heading2", "Load case 1 Dead"}};
    EXPECT_EQ(without_gaps(testing::top_paragraphs(XmlDoc(testing::wrap_body(body.xml)))), expected);
    // The body keeps only what came before the failure, and the failed render adds no media.
    EXPECT_TRUE(store.media.empty());
}

}  // namespace
}  // namespace loads_test
}  // namespace kx::report
