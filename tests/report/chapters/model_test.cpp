// The Model chapter read back as paragraphs and tables, and its two cell formatters.
#include "report/chapters/model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "support/builders.hpp"
#include "chapter_reading.hpp"
#include "core/model/store.hpp"

namespace kx::report {
namespace model_test {
namespace {

using testing::Paragraph;
using testing::XmlDoc;
using testing::Chapter;
using testing::Rows;
using testing::without_gaps;
namespace make = core::testing;

const std::string releases_note =
    "Releases: N axial, V shear, M moment released at that end; — means fully connected.";
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

Chapter write_chapter(const core::Model& model, const io::UnitSystem& units = {}, bool figures = false) {
    return testing::write_and_read(write_model_chapter, model, units, figures);
}

// Rows of the first table in the chapter: the object counts.
Rows counts_table(const Chapter& chapter) { return chapter.table(1); }

// With an empty model every section still gets its heading, and Nodes, Materials, Cross-sections
// and Members each get a header-only table. Supports gets the Warning paragraph and no table. No
// extent sentence appears after the counts table, and no Member profiles heading appears at all.
TEST(ModelChapter, EmptyModelHasZeroCountsHeaderOnlyTablesAndTheSupportWarning) {
    const core::Model model;
    const Chapter chapter = write_chapter(model);
    const std::vector<Paragraph> expected{
        {"Heading1", "Model"},         {"TableGap", ""},       {"Heading2", "Nodes"},
        {"TableGap", ""},              {"Heading2", "Materials"}, {"TableGap", ""},
        {"Heading2", "Cross-sections"}, {"TableGap", ""},      {"Heading2", "Members"},
        {"TableGap", ""},              {"Note", releases_note}, {"Heading2", "Supports"},
        {"Warning", "The model has no supports."},
    };
    // Whole-list equality, so an extra, missing or reordered paragraph anywhere in the chapter
    // fails here.
    EXPECT_EQ(chapter.paragraphs, expected);
    EXPECT_EQ(counts_table(chapter), (Rows{{"Object", "Count"},
                                           {"Nodes", "0"},
                                           {"Members", "0"},
                                           {"Supports", "0"},
                                           {"Materials", "0"},
                                           {"Cross-sections", "0"},
                                           {"Load cases", "0"},
                                           {"Load combinations", "0"}}));
    // Default units: length m, stress MPa, section dimensions mm, areas cm², second moments cm⁴.
    EXPECT_EQ(chapter.table_after("Nodes"), (Rows{{"Node", "X [m]", "Y [m]"}}));
    // The material columns are E in the stress unit, then ν and ρ, which take no unit choice, then
    // α.
    EXPECT_EQ(chapter.table_after("Materials"), (Rows{{"Material", "E [MPa]", "ν", "ρ [kg/m³]", "α [1/K]"}}));
    // The header units follow the section_dimension, area and inertia fields of the UnitSystem,
    // not the length unit used for nodes.
    EXPECT_EQ(chapter.table_after("Cross-sections"),
              (Rows{{"Section", "h [mm]", "A [cm²]", "A_s [cm²]", "I [cm⁴]"}}));
    // The last column holds both ends' release texts joined by " / ", or a single truss text (see
    // MembersTableRows).
    EXPECT_EQ(chapter.table_after("Members"), (Rows{{"Member", "Start", "End", "L [m]", "Type", "Section", "Material",
                                                      "Releases (start / end)"}}));
    // Five tables: the counts table plus the four header-only tables. Supports contributes a
    // Warning paragraph instead of a table.
    EXPECT_EQ(chapter.tables, 5u);
}

// The extent sentence gives max − min of X and of Y, converted to the length unit with three
// decimals. In the first case X runs 0 to 12 and Y runs 0 to 4, giving "12.000 × 4.000 m"; the
// inner node (3, 2) changes nothing. A single node still gets a sentence (0 × 0), while a NaN
// coordinate suppresses it.
TEST(ModelChapter, CountsAndExtent) {
    struct ExtentCase {
        const char* name;
        std::vector<std::pair<double, double>> nodes;
        io::UnitSystem units;
        std::string sentence;  // empty: no extent sentence
    };
    io::UnitSystem in_cm;
    in_cm.length = core::LengthUnit::cm;
    const ExtentCase cases[] = {
        {"12 by 4 m", {{0.0, 0.0}, {12.0, 0.0}, {12.0, 4.0}, {3.0, 2.0}}, {},
         "The structure spans 12.000 × 4.000 m (X × Y)."},
        // 12 m = 1200 cm; −1.5 m to 2.5 m = 400 cm.
        {"offset, in cm", {{-1.0, -1.5}, {11.0, 2.5}}, in_cm, "The structure spans 1200.000 × 400.000 cm (X × Y)."},
        {"single node", {{5.0, 7.0}}, {}, "The structure spans 0.000 × 0.000 m (X × Y)."},
        {"a coordinate that is not finite", {{0.0, 0.0}, {nan, 1.0}}, {}, ""},
    };
    for (const ExtentCase& c : cases) {
        SCOPED_TRACE(c.name);
        core::Model model;
        // Ids restart at 1 in every case, so each model is built from scratch and the counts table
        // reads the case's node count.
        core::EntityId id = 1;
        for (const auto& [x, y] : c.nodes) {
            model.nodes[id] = make::node(id, x, y);
            ++id;
        }
        const Chapter chapter = write_chapter(model, c.units);
        // Index 2 is read below, so at least three paragraphs must exist before indexing.
        ASSERT_GE(chapter.paragraphs.size(), 3u);
        // Paragraphs 0 and 1 are the Model heading and the counts table's gap. When no sentence is
        // written, the Nodes heading moves up into slot 2, as in the empty model.
        if (c.sentence.empty())
            EXPECT_EQ(chapter.paragraphs[2], (Paragraph{"Heading2", "Nodes"}));
        else
            EXPECT_EQ(chapter.paragraphs[2], (Paragraph{"Normal", c.sentence}));
        // Row 1 of the counts table is always the Nodes row (row 0 is the header).
        EXPECT_EQ(counts_table(chapter)[1], (std::vector<std::string>{"Nodes", std::to_string(c.nodes.size())}));
    }
}

// Profiles and nodal loads are added on top of one_member to show that they have no counts row.
// The table keeps exactly the same seven rows, and only Supports and Load combinations change from
// the builder's values.
TEST(ModelChapter, CountsEveryCountedMapAndNoOther) {
    core::Model model = make::one_member(3.0, 4.0);  // 2 nodes, 1 member, 1 material, 1 section, 1 load case
    model.supports[1] = make::fixed();
    model.load_combinations[4] = make::combination(4, "ULS");
    // This map has its own table (see MemberProfilesOnlyWhenThereAreAny) but no line in the counts
    // table.
    model.member_profiles[1] = core::MemberProfile{1, "P", 1, 1, core::BeamTheory::euler_bernoulli};
    model.nodal_loads[1] = make::nodal_load(1, 1, 2, 1.0);
    const Chapter chapter = write_chapter(model);
    EXPECT_EQ(counts_table(chapter), (Rows{{"Object", "Count"},
                                           {"Nodes", "2"},
                                           {"Members", "1"},
                                           {"Supports", "1"},
                                           {"Materials", "1"},
                                           {"Cross-sections", "1"},
                                           {"Load cases", "1"},
                                           {"Load combinations", "1"}}));
}

// Each true flag contributes its letter, always in the order N, V, M, whatever the combination.
// With no flag set the text is an em dash.
TEST(ModelChapter, MemberReleasesNotation) {
    struct ReleaseCase {
        bool axial, shear, moment;
        const char* text;
    };
    const ReleaseCase cases[] = {
        {false, false, false, "—"}, {true, false, false, "N"},  {false, true, false, "V"}, {false, false, true, "M"},
        {true, true, false, "NV"},  {false, true, true, "VM"},  {true, false, true, "NM"}, {true, true, true, "NVM"},
    };
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_member_releases(c.axial, c.shear, c.moment), c.text);
    }
}

TEST(ModelChapter, MembersTableRows) {
    core::Model model;
    model.nodes[1] = make::node(1, 0.0, 0.0);
    model.nodes[2] = make::node(2, 3.0, 4.0);  // 5 m from node 1
    // The label's surrounding blanks are trimmed and the label replaces the default "N2" wherever
    // node 2 is shown as a member end.
    model.nodes[2].label = "  top ";
    model.materials[1] = make::steel(1);
    model.sections[1] = make::rectangle(1);
    core::Member pinned_moment = make::frame(1, 1, 2);
    pinned_moment.releases.start_moment = true;
    pinned_moment.releases.end_axial = true;
    model.members[1] = pinned_moment;
    core::Member truss = make::truss(2, 1, 2);
    // For a truss the six flags and the Timoshenko theory make no difference. The row reads
    // "Truss" and "pinned (truss)", as member 5 confirms with no flags at all.
    truss.releases = {true, true, true, true, true, true};
    truss.theory = core::BeamTheory::timoshenko;
    model.members[2] = truss;
    core::Member timoshenko = make::frame(3, 2, 1);
    timoshenko.theory = core::BeamTheory::timoshenko;
    // Trimmed to "Rafter" and used instead of "M3". Member 3 runs from node 2 to node 1, so "top"
    // is its start.
    timoshenko.label = " Rafter\t";
    model.members[3] = timoshenko;
    // An unknown end node makes the length "—". Unknown section and material ids are printed bare
    // ("7", "8") instead of by name.
    core::Member dangling = make::frame(4, 1, 9, 7);  // node 9 and section 7 do not exist
    dangling.material_id = 8;
    // The six flags run start N, V, M then end N, V, M. Start N and V plus end V and M therefore
    // read "NV / VM".
    dangling.releases = {true, true, false, false, true, true};
    model.members[4] = dangling;
    core::Member untruss = make::truss(5, 2, 1);  // a truss without flags is pinned all the same
    model.members[5] = untruss;

    const Chapter chapter = write_chapter(model);
    const Rows expected{
        {"Member", "Start", "End", "L [m]", "Type", "Section", "Material", "Releases (start / end)"},
        {"M1", "N1", "top", "5.000", "Frame", "R", "S235", "M / N"},
        {"M2", "N1", "top", "5.000", "Truss", "R", "S235", "pinned (truss)"},
        {"Rafter", "top", "N1", "5.000", "Frame (Timoshenko)", "R", "S235", "— / —"},
        {"M4", "N1", "N9", "—", "Frame", "7", "8", "NV / VM"},
        {"M5", "top", "N1", "5.000", "Truss", "R", "S235", "pinned (truss)"},
    };
    // Rows are in member-id order, with member 1 showing start moment and end axial as "M / N".
    EXPECT_EQ(chapter.table_after("Members"), expected);
    // The note always follows the members table (and its gap paragraph).
    const auto members =
        std::find(chapter.paragraphs.begin(), chapter.paragraphs.end(), Paragraph{"Heading2", "Members"});
    // Guards the dereference below: if the heading were missing, find returns end and this fails
    // first.
    ASSERT_LE(members + 2, chapter.paragraphs.end() - 1);
    // members + 1 is the table's gap paragraph, so the note sits two paragraphs after the heading.
    EXPECT_EQ(*(members + 2), (Paragraph{"Note", releases_note}));
}

// A true fixity flag gives "fixed" even when a stiffness is also set. Otherwise only a stiffness
// above zero gives "spring", so NaN, negative and −0.0 all read "free", while infinity passes and
// prints "inf". Numbers show four significant digits but keep every integer digit (12345.6 →
// "12346").
TEST(ModelChapter, SupportRestraintTexts) {
    io::UnitSystem kn_mm;
    kn_mm.force = core::ForceUnit::kN;
    kn_mm.length = core::LengthUnit::mm;
    kn_mm.moment = core::MomentUnit::kN_m;
    io::UnitSystem n_m;
    n_m.force = core::ForceUnit::N;
    n_m.length = core::LengthUnit::m;
    n_m.moment = core::MomentUnit::N_m;
    io::UnitSystem mn_cm;
    mn_cm.force = core::ForceUnit::MN;
    mn_cm.length = core::LengthUnit::cm;
    mn_cm.moment = core::MomentUnit::MN_m;

    struct RestraintCase {
        const char* name;
        core::Support support;
        // 0, 1 and 2 pick ux, uy and rz, matching the case names and the supports table column
        // order.
        std::uint8_t direction;
        io::UnitSystem units;
        const char* text;
    };
    const RestraintCase cases[] = {
        {"fixed ux", core::Support{.ux = true}, 0, kn_mm, "fixed"},
        // 1e6 N/m × 0.001 m/mm ÷ 1000 N/kN = 1 kN/mm.
        {"spring uy", core::Support{.ky = 1e6}, 1, kn_mm, "spring 1 kN/mm"},
        {"nothing in rz", core::Support{.ux = true, .ky = 1e6}, 2, kn_mm, "free"},
        // 2.5e6 N·m/rad ÷ 1000 = 2500 kN·m/rad.
        {"rotational spring", core::Support{.krz = 2.5e6}, 2, kn_mm, "spring 2500 kN·m/rad"},
        {"flag wins over spring", core::Support{.ux = true, .kx = 5e5}, 0, kn_mm, "fixed"},
        {"NaN stiffness", core::Support{.ky = nan}, 1, kn_mm, "free"},
        {"negative stiffness", core::Support{.kx = -1e6}, 0, kn_mm, "free"},
        {"negative zero stiffness", core::Support{.krz = -0.0}, 2, kn_mm, "free"},
        // 12345.6 N/m shown in N/m keeps its integer digits.
        {"in N/m", core::Support{.kx = 12345.6}, 0, n_m, "spring 12346 N/m"},
        // 2e7 N/m × 0.01 m/cm ÷ 1e6 N/MN = 0.2 MN/cm.
        {"in MN/cm", core::Support{.ky = 2e7}, 1, mn_cm, "spring 0.2 MN/cm"},
        {"rotational in N·m", core::Support{.krz = 0.123456}, 2, n_m, "spring 0.1235 N·m/rad"},
        {"rotational in MN·m", core::Support{.krz = 3e9}, 2, mn_cm, "spring 3000 MN·m/rad"},
        {"infinite stiffness", core::Support{.kx = std::numeric_limits<double>::infinity()}, 0, kn_mm,
         "spring inf kN/mm"},
    };
    for (const RestraintCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_support_restraint(c.support, c.direction, c.units), c.text);
    }
}

// Rows are sorted by node id and use the node's label when one exists. Ids whose node is not in
// model.nodes (1 and 7) still get a row, named "N" plus the id. Angles are in degrees with one
// decimal: π/6 → 30.0, −π/2 → −90.0, and −0.0 keeps its sign as "-0.0".
TEST(ModelChapter, SupportsTableInNodeOrderWithAngles) {
    io::UnitSystem units;
    units.force = core::ForceUnit::kN;
    units.length = core::LengthUnit::mm;
    core::Model model;
    // Created in descending node order, listed ascending.
    model.supports[7] = core::Support{.ux = true, .ky = 1e6, .angle = std::numbers::pi / 6.0};
    model.supports[3] = core::Support{.krz = 2.5e6, .angle = -0.0};
    model.supports[1] = core::Support{.ux = true, .uy = true, .rz = true, .angle = -std::numbers::pi / 2.0};
    // Only node 3 exists, so only its row can show a label ("B").
    model.nodes[3] = make::node(3);
    model.nodes[3].label = "B";
    const Chapter chapter = write_chapter(model, units);
    const Rows expected{
        {"Node", "ux", "uy", "rz", "Angle [°]"},
        {"N1", "fixed", "fixed", "fixed", "-90.0"},
        {"B", "free", "free", "spring 2500 kN·m/rad", "-0.0"},
        {"N7", "fixed", "spring 1 kN/mm", "free", "30.0"},
    };
    EXPECT_EQ(chapter.table_after("Supports"), expected);
    // Once any support exists, the no-supports warning must not be written.
    EXPECT_EQ(std::count(chapter.paragraphs.begin(), chapter.paragraphs.end(),
                         Paragraph{"Warning", "The model has no supports."}),
              0);
}

TEST(ModelChapter, CrossSectionsThroughTheAccessorsInDisplayUnits) {
    io::UnitSystem units;
    units.section_dimension = core::LengthUnit::cm;
    units.area = core::AreaUnit::cm2;
    units.inertia = core::InertiaUnit::cm4;
    core::Model model;
    // The arguments are id, b, h in metres, here b = 5 cm and h = 10 cm.
    model.sections[1] = make::rectangle(1, 0.05, 0.1);
    core::Section turned = make::rectangle(2, 0.05, 0.1);
    turned.rotated_90 = true;
    model.sections[2] = turned;
    model.sections[3] = make::generic(3, 0.0123456, 2.5e-5);
    model.sections[4] = make::rectangle(4, 0.2, 0.3);
    // The name is changed after the map insertion, and the first cell is "id name": "1 Plate"
    // here, "2 R" for the builder's default.
    model.sections[1].name = "Plate";
    const Chapter chapter = write_chapter(model, units);
    // Rectangle b = 5 cm, h = 10 cm: A = 50 cm², A_s = 5/6 A = 41.667 cm², I = b h³ / 12 = 416.67 cm⁴;
    // turned: h = 5 cm, I = h b³ / 12 = 10 × 125 / 12 = 104.17 cm⁴.
    // Generic: A = 123.456 cm², I = 2500 cm⁴. 20 × 30 cm: A = 600, A_s = 500, I = 20 × 27000 / 12 = 45000.
    const Rows expected{
        {"Section", "h [cm]", "A [cm²]", "A_s [cm²]", "I [cm⁴]"},
        {"1 Plate", "10.0", "50", "41.67", "416.7"},
        {"2 R", "5.0", "50", "41.67", "104.2"},
        {"3 G", "—", "123.5", "—", "2500"},
        {"4 R", "30.0", "600", "500", "45000"},
    };
    EXPECT_EQ(chapter.table_after("Cross-sections"), expected);
}

TEST(ModelChapter, SectionsInMetresAndMillimetres) {
    struct UnitCase {
        const char* name;
        core::LengthUnit dimension;
        core::AreaUnit area;
        core::InertiaUnit inertia;
        std::vector<std::string> row;
    };
    // 0.05 × 0.1 m: A = 0.005 m² = 5000 mm², A_s = 0.0041667 m² = 4166.7 mm², I = 4.1667e-6 m⁴ = 4166667 mm⁴.
    const UnitCase cases[] = {
        {"SI", core::LengthUnit::m, core::AreaUnit::m2, core::InertiaUnit::m4,
         {"1 R", "0.1", "0.005", "0.004167", "0.000004167"}},
        {"mm", core::LengthUnit::mm, core::AreaUnit::mm2, core::InertiaUnit::mm4,
         {"1 R", "100.0", "5000", "4167", "4166667"}},
    };
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.name);
        io::UnitSystem units;
        units.section_dimension = c.dimension;
        units.area = c.area;
        units.inertia = c.inertia;
        core::Model model;
        model.sections[1] = make::rectangle(1, 0.05, 0.1);
        const Rows rows = write_chapter(model, units).table_after("Cross-sections");
        // Header plus the single section row.
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1], c.row);
    }
}

// E is converted to the stress unit and rounded to an integer (210000 MPa = 210 GPa). ν gets three
// decimals, ρ is rounded to an integer (420.4 → "420"), and α is in exponent form with two
// decimals and an unpadded exponent ("5.00e-6", "0.00e0").
TEST(ModelChapter, MaterialsRowsWrittenDirectly) {
    struct MaterialCase {
        const char* name;
        core::Material material;
        core::StressUnit stress;
        std::vector<std::string> row;
    };
    const MaterialCase cases[] = {
        {"steel in MPa", make::steel(1), core::StressUnit::MPa, {"1 S235", "210000", "0.300", "7850", "1.20e-5"}},
        {"steel in GPa", make::steel(1), core::StressUnit::GPa, {"1 S235", "210", "0.300", "7850", "1.20e-5"}},
        // Negative zeros keep their sign in the columns written directly, not in E.
        {"negative zeros", make::material(2, -0.0, -0.0, -0.0, 0.0, "Odd"), core::StressUnit::Pa,
         {"2 Odd", "0", "-0.000", "-0", "0.00e0"}},
        {"timber", make::material(3, 11e9, 0.35, 420.4, 5e-6, "C24"), core::StressUnit::MPa,
         {"3 C24", "11000", "0.350", "420", "5.00e-6"}},
    };
    for (const MaterialCase& c : cases) {
        SCOPED_TRACE(c.name);
        io::UnitSystem units;
        units.stress = c.stress;
        core::Model model;
        // Keyed by the material's own id, so the row starts with that id.
        model.materials[c.material.id] = c.material;
        const Rows rows = write_chapter(model, units).table_after("Materials");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1], c.row);
    }
}

// The profile table appears only when member_profiles is non-empty. Its Section and Material cells
// show the bare name when the id resolves ("IPE 200", "S235") and the raw id when it does not
// (profile 6: section 9, material 4).
TEST(ModelChapter, MemberProfilesOnlyWhenThereAreAny) {
    core::Model model;
    model.sections[1] = make::rectangle(1);
    model.sections[1].name = "IPE 200";
    model.materials[2] = make::steel(2);
    model.member_profiles[5] = core::MemberProfile{5, "Beam", 1, 2, core::BeamTheory::euler_bernoulli};
    model.member_profiles[6] = core::MemberProfile{6, "Ghost", 9, 4, core::BeamTheory::euler_bernoulli};
    const Chapter chapter = write_chapter(model);
    EXPECT_EQ(chapter.table_after("Member profiles"),
              (Rows{{"Profile", "Section", "Material"}, {"5 Beam", "IPE 200", "S235"}, {"6 Ghost", "9", "4"}}));
    // The profiles come between the sections and the members.
    const auto at = [&](const std::string& heading) {
        // Index of the heading paragraph, used to compare the order of the sections.
        return std::find(chapter.paragraphs.begin(), chapter.paragraphs.end(), Paragraph{"Heading2", heading}) -
               chapter.paragraphs.begin();
    };
    EXPECT_LT(at("Cross-sections"), at("Member profiles"));
    EXPECT_LT(at("Member profiles"), at("Members"));

    // Clearing the map must remove the heading and its table, bringing the count back to the five
    // tables of a model without profiles.
    model.member_profiles.clear();
    const Chapter without = write_chapter(model);
    for (const Paragraph& p : without.paragraphs) EXPECT_NE(p.text, "Member profiles");
    EXPECT_EQ(without.tables, 5u);
}

// Ids 3, 2, 1 are inserted in that order through the add_* functions, each of which must report
// success. Every table must still list the ids ascending, as does the members table, whose member
// 2 is added before member 1.
TEST(ModelChapter, EntitiesCreatedInDescendingOrderAreListedAscending) {
    core::Model model;
    for (core::EntityId id = 3; id >= 1; --id) {
        // X equals the id, so row N1 reads 1.000.
        ASSERT_TRUE(core::add_node(model, make::node(id, static_cast<double>(id), 0.0)).has_value());
        ASSERT_TRUE(core::add_material(model, make::material(id, 1e9 * static_cast<double>(id), 0.2, 100.0, 1e-5,
                                                             "Mat" + std::to_string(id)))
                        .has_value());
        // Area is 1e-4 × id m², which is id cm², so the area cell shows the id.
        ASSERT_TRUE(core::add_section(model, make::generic(id, 1e-4 * static_cast<double>(id), 1e-8)).has_value());
    }
    ASSERT_TRUE(core::add_member(model, make::frame(2, 3, 2)).has_value());
    ASSERT_TRUE(core::add_member(model, make::frame(1, 1, 2)).has_value());
    const Chapter chapter = write_chapter(model);
    EXPECT_EQ(chapter.table_after("Nodes"),
              (Rows{{"Node", "X [m]", "Y [m]"},
                    {"N1", "1.000", "0.000"},
                    {"N2", "2.000", "0.000"},
                    {"N3", "3.000", "0.000"}}));
    const Rows materials = chapter.table_after("Materials");
    ASSERT_EQ(materials.size(), 4u);
    EXPECT_EQ(materials[1][0], "1 Mat1");
    EXPECT_EQ(materials[3][0], "3 Mat3");
    const Rows sections = chapter.table_after("Cross-sections");
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(sections[1][2], "1");  // 1e-4 m² = 1 cm²
    EXPECT_EQ(sections[3][2], "3");
    const Rows members = chapter.table_after("Members");
    // Header plus the two members.
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[1][0], "M1");
    EXPECT_EQ(members[2][0], "M2");
}

// With figures off, paragraph 3 is the Nodes heading and there are no media. With figures on, a
// Figure paragraph and its Caption sit between the extent sentence and Nodes. The one drawing adds
// two media entries.
TEST(ModelChapter, GeometryFigureFollowsTheExtentSentence) {
    core::Model model = make::one_member(6.0, 0.0);
    const Chapter off = write_chapter(model, {}, false);
    ASSERT_GE(off.paragraphs.size(), 4u);
    EXPECT_EQ(off.paragraphs[2].style, "Normal");
    EXPECT_EQ(off.paragraphs[3], (Paragraph{"Heading2", "Nodes"}));
    EXPECT_EQ(off.media, 0u);

    const Chapter on = write_chapter(model, {}, true);
    ASSERT_GE(on.paragraphs.size(), 6u);
    EXPECT_EQ(on.paragraphs[2].style, "Normal");
    EXPECT_EQ(on.paragraphs[3].style, "Figure");
    EXPECT_EQ(on.paragraphs[4], (Paragraph{"Caption", "Figure 1. Geometry with node and member labels."}));
    EXPECT_EQ(on.paragraphs[5], (Paragraph{"Heading2", "Nodes"}));
    EXPECT_EQ(on.media, 2u);
    // The drawing: subtitle "Geometry" under the report title, with the node and member labels.
    ASSERT_EQ(on.svgs.size(), 1u);
    const XmlDoc svg(on.svgs[0]);
    // The geometry drawing has no element with id "loads".
    EXPECT_EQ(svg.values("//*[@id='loads']").size(), 0u);
    const std::vector<std::string> texts = svg.values("//*[local-name()='text']");
    // "Frame" is checked alongside the subtitle and the labels of both nodes and the member.
    for (const char* text : {"Frame", "Geometry", "N1", "N2", "M1"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end());
    }
    // Apart from the figure and its caption, nothing changes.
    std::vector<Paragraph> without_figure = on.paragraphs;
    // Removes the Figure and Caption at indices 3 and 4. Everything left must equal the
    // figures-off chapter.
    without_figure.erase(without_figure.begin() + 3, without_figure.begin() + 5);
    EXPECT_EQ(without_figure, off.paragraphs);
}

// When the figure store fails, the writer returns a Drawing error whose message starts with
// "drawing 1: ". The body keeps only what was written before the figure, which is the heading, the
// counts gap and the extent sentence, so the Nodes section is never started. The store also keeps
// no media.
TEST(ModelChapter, FailingFigureEndsTheChapterAtOnce) {
    const core::Model model = make::one_member(6.0, 0.0);
    const io::UnitSystem units;
    // The last field switches figures on, which write_chapter in the results test also passes
    // last.
    const ReportContext context{"Frame", model, units, false, true};
    DocxBody body;
    FigureStore store = testing::failing_store();
    const auto written = write_model_chapter(body, store, context);
    ASSERT_FALSE(written.has_value());
    ASSERT_TRUE(std::holds_alternative<ReportError::Drawing>(written.error().kind));
    EXPECT_TRUE(std::get<ReportError::Drawing>(written.error().kind).message.starts_with("drawing 1: "));
    // The body XML is only a fragment, so it is wrapped before parsing.
    const XmlDoc doc(testing::wrap_body(body.xml));
    const std::vector<Paragraph> expected{
        {"Heading1", "Model"},
        {"TableGap", ""},
        {"Normal", "The structure spans 6.000 × 0.000 m (X × Y)."},
    };
    EXPECT_EQ(testing::top_paragraphs(doc), expected);
    EXPECT_TRUE(store.media.empty());
}

}  // namespace
}  // namespace model_test
}  // namespace kx::report
