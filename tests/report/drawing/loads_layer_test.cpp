// Tests of the loads layer on a 6 m beam from (0, 0) to (6, 0), drawn on a 1200 × 850 page with the title
// block: scale 1120 / 7.8 px per m, N1 at (169.23, 378.00), N2 at (1030.77, 378.00).
#include "report/drawing/loads_layer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/model/store.hpp"
#include "model_builders.hpp"
#include "report/drawing/model_drawing.hpp"
#include "support/svg_document.hpp"

namespace {

using namespace kx::report;
using namespace kx::report::testing;
using namespace kx::core;

// 1120 / 7.8 gives 143.59 px per model metre, so the two nodes sit 3 m, or 430.77 px, either side
// of the page centre x = 600.
constexpr double scale = 1120.0 / 7.8;
constexpr double n1_x = 600.0 - 3.0 * scale;  // 169.23
constexpr double n2_x = 600.0 + 3.0 * scale;  // 1030.77
constexpr double beam_y = 378.0;

// These multi-byte UTF-8 sequences are spelled out byte by byte, so the expected texts match the
// writer's output exactly.
const std::string delta = "\xCE\x94";
const std::string ellipsis = "\xE2\x80\xA6";
const std::string minus = "\xE2\x88\x92";

// Every test puts its loads in load case 1. EXPECT_TRUE is non-fatal, so if the case is refused
// the bare beam is still returned and the later element counts fail instead.
Model beam_with_case(bool self_weight = false) {
    Model model = six_metre_beam();
    LoadCase load_case;
    load_case.id = 1;
    load_case.name = "Dead";
    load_case.include_self_weight = self_weight;
    EXPECT_TRUE(add_load_case(model, load_case).has_value());
    return model;
}

// Each nodal load goes into case 1 on node 2, the right-hand end. That is why the nodal tests
// place their arrows and labels about n2_x.
void add_nodal(Model& model, EntityId id, double fx, double fy, double mz) {
    EXPECT_TRUE(add_nodal_load(model, NodalLoad{id, 1, 2, fx, fy, mz}).has_value());
}

// Member loads default to member 1 in global axes. The kind is whichever load alternative the
// caller passes, such as Uniform or Thermal.
void add_member_load_of(Model& model, EntityId id, MemberLoadKind kind,
                        LoadCoordSystem system = LoadCoordSystem::global, EntityId member = 1) {
    MemberLoad load;
    load.id = id;
    load.load_case_id = 1;
    load.member_id = member;
    load.coordinate_system = system;
    load.load = kind;
    EXPECT_TRUE(add_member_load(model, load).has_value());
}

// Draws with no analysis result and in the default units. On a parse failure it returns an empty
// list, so later size checks fail rather than indexing out of range.
std::vector<SvgElement> drawing_of(const Model& model, EntityId loads_case = 1) {
    DrawingOptions options;
    options.loads_case = loads_case;
    auto elements = parse_svg(draw_model_svg(model, nullptr, kx::io::UnitSystem{}, options));
    EXPECT_TRUE(elements.has_value());
    return elements.value_or(std::vector<SvgElement>{});
}

// The elements inside the group "loads".
std::vector<SvgElement> loads_of(const Model& model) {
    // Keeps document order, which the tests rely on when they pick shaft, head and label by index.
    std::vector<SvgElement> out;
    for (const SvgElement& e : drawing_of(model))
        if (e.group == "loads") out.push_back(e);
    return out;
}

// Written coordinates carry two decimals: compare with half a hundredth of slack.
constexpr double written = 0.0051;

// Attributes are read back from two written decimals and compared within the 0.0051 slack. The
// streamed element and attribute names show which check failed.
void expect_at(const SvgElement& e, const char* x, const char* y, double ex, double ey) {
    EXPECT_NEAR(e.number(x), ex, written) << e.name << " " << x;
    EXPECT_NEAR(e.number(y), ey, written) << e.name << " " << y;
}

TEST(LoadsLayer, GroupSitsAfterTheStructureAndBeforeTheTitleBlock) {
    const auto elements = drawing_of(beam_with_case());
    std::vector<std::string> groups;
    for (const SvgElement& e : elements)
        if (e.depth == 1 && e.name == "g") groups.push_back(e.at("id"));
    EXPECT_EQ(groups, (std::vector<std::string>{"structure", "loads", "title-block"}));
    // No case is named: an empty group all the same.
    const auto unknown = drawing_of(beam_with_case(), 99);
    // Groups carrying the id and elements filed under it are counted separately. Case 99 is
    // absent, yet exactly one group must be written and it must hold nothing.
    std::size_t loads_groups = 0, inside = 0;
    for (const SvgElement& e : unknown) {
        loads_groups += e.name == "g" && e.at("id") == "loads";
        inside += e.group == "loads";
    }
    EXPECT_EQ(loads_groups, 1u);
    EXPECT_EQ(inside, 0u);
}

TEST(NodalLoads, DownwardForceArrowStopsShortOfTheNode) {
    Model model = beam_with_case();
    add_nodal(model, 1, 0, -10000, 0);
    const auto loads = loads_of(model);
    // A force draws three elements in this order: shaft line, head polygon, label text.
    ASSERT_EQ(loads.size(), 3u);
    // The tail is 46 px above the node at 332. The tip stops 4 px short of the node at 374, so the
    // shaft is 42 px long.
    expect_at(loads[0], "x1", "y1", n2_x, 332.0);
    expect_at(loads[0], "x2", "y2", n2_x, 374.0);
    EXPECT_EQ(loads[0].at("stroke"), "#b91e46");
    EXPECT_EQ(loads[1].name, "polygon");
    // The head's first point is its tip, level with the shaft's end at 374.
    EXPECT_EQ(points_of(loads[1]).front().y, 374.0);
    // −10000 N is written as its magnitude in kN with two decimals.
    EXPECT_EQ(loads[2].text, "10.00 kN");
    EXPECT_EQ(loads[2].at("text-anchor"), "middle");
    // The label sits 6 px above the tail: 332 − 6 = 326.
    expect_at(loads[2], "x", "y", n2_x, 326.0);
    EXPECT_EQ(loads[2].at("fill"), "#b91e46");
    EXPECT_EQ(loads[2].at("font-size"), "11.00");
}

TEST(NodalLoads, SidewaysForceMomentAndNothing) {
    Model model = beam_with_case();
    add_nodal(model, 1, 5000, 0, 0);
    add_nodal(model, 2, 0, 0, -3000);
    // The all-zero load draws nothing. The six elements are three for the force and three for the
    // moment, with its arc at index 3 and its label at index 5.
    add_nodal(model, 3, 0, 0, 0);
    const auto loads = loads_of(model);
    ASSERT_EQ(loads.size(), 6u);
    EXPECT_EQ(loads[2].text, "5.00 kN");
    EXPECT_EQ(loads[2].at("text-anchor"), "end");
    // The label for fx = 5000 ends 50 px left of the node. Its y is the beam line plus 3.85: 378 +
    // 3.85 = 381.85.
    expect_at(loads[2], "x", "y", n2_x - 50, 381.85);
    // Clockwise: the arc ends at 45° above the right.
    ASSERT_EQ(loads[3].name, "polyline");
    const auto arc = points_of(loads[3]);
    // 19 points make 18 straight segments approximating the arc.
    ASSERT_EQ(arc.size(), 19u);
    // With radius 16 px, the end lies 16 · √0.5 = 11.31 px right of the node and 11.31 px above
    // it.
    EXPECT_NEAR(arc.back().x, n2_x + 16 * std::sqrt(0.5), written);
    EXPECT_NEAR(arc.back().y, beam_y - 16 * std::sqrt(0.5), written);
    // mz = −3000 N·m is labelled by its magnitude, without a sign.
    EXPECT_EQ(loads[5].text, "3.00 kN\xC2\xB7m");
    // The moment label sits 20 px right of the node and 16 px above the beam, at 362.
    expect_at(loads[5], "x", "y", n2_x + 20, 362.0);
}

TEST(SupportDisplacements, TextBelowTheNodeOnTheInnerSide) {
    Model model = beam_with_case();
    LoadCase load_case = model.load_cases.at(1);
    // Keys are node ids. Values are in metres and radians and are shown in the default mm and
    // mrad.
    load_case.support_displacements[1] = SupportDisplacement{0.0, -0.01, 0.0};
    load_case.support_displacements[2] = SupportDisplacement{0.002, 0.0, 0.0015};
    load_case.support_displacements[9] = SupportDisplacement{1.0, 1.0, 1.0};  // no such node
    model.load_cases[1] = load_case;
    const auto loads = loads_of(model);
    // Node 9 is skipped, leaving one text for each node that exists.
    ASSERT_EQ(loads.size(), 2u);
    // −0.01 m becomes −10.00 mm and keeps its sign, unlike the force labels.
    EXPECT_EQ(loads[0].text, delta + "y = -10.00 mm");
    EXPECT_EQ(loads[0].at("text-anchor"), "end");  // 169.23 ≥ 160
    // The text ends 14 px left of the node and 30 px below the beam, at 408.
    expect_at(loads[0], "x", "y", n1_x - 14, 408.0);
    // The zero y part is left out, and the non-zero parts are joined by ", ".
    EXPECT_EQ(loads[1].text, delta + "x = 2.00 mm, " + delta + "\xCE\xB8 = 1.50 mrad");
}

TEST(SupportDisplacements, NearTheLeftEdgeTheTextRunsRight) {
    Model model = beam_with_case();
    model.load_cases[1].support_displacements[1] = SupportDisplacement{0.0, -0.01, 0.0};
    DrawingOptions options;
    options.loads_case = 1;
    options.width = 400;  // scale 320 / 7.8, N1 at 200 − 3 · 41.03 = 76.92
    const auto elements = parse_svg(draw_model_svg(model, nullptr, kx::io::UnitSystem{}, options));
    ASSERT_TRUE(elements.has_value());
    // With N1 at 76.92, below 160, every text in the group starts 14 px right of the node instead
    // of ending left of it.
    for (const SvgElement& e : *elements) {
        if (e.group != "loads") continue;
        EXPECT_EQ(e.at("text-anchor"), "start");
        EXPECT_NEAR(e.number("x"), 200 - 3 * 320 / 7.8 + 14, written);
    }
}

TEST(ThermalLoads, TextsBelowTheMemberStackedBy16Px) {
    Model model = beam_with_case();
    // Even an all-zero thermal load gets a text, unlike a zero nodal load.
    add_member_load_of(model, 1, Thermal{0, 0});
    add_member_load_of(model, 2, Thermal{20, -5});
    add_member_load_of(model, 3, Thermal{0, 7.5});
    const auto loads = loads_of(model);
    ASSERT_EQ(loads.size(), 3u);
    // Texts are centred 30 % along the member: 169.23 + 0.3 · 861.54 = 427.69.
    const double base_x = n1_x + 0.3 * (n2_x - n1_x);  // 427.69
    EXPECT_EQ(loads[0].text, delta + "T = 0 K");
    EXPECT_EQ(loads[0].at("text-anchor"), "middle");
    // The first text sits 12 px below the beam, and each later load 16 px lower: 390, 406, 422.
    expect_at(loads[0], "x", "y", base_x, 390.0);
    // Temperatures are written with their own digits (20, −5, 7.5), not padded to two decimals.
    EXPECT_EQ(loads[1].text, delta + "T = 20 K, " + delta + "T(+y " + minus + " " + minus + "y) = -5 K");
    expect_at(loads[1], "x", "y", base_x, 406.0);
    // A zero uniform part is dropped when the difference part is non-zero.
    EXPECT_EQ(loads[2].text, delta + "T(+y " + minus + " " + minus + "y) = 7.5 K");
    expect_at(loads[2], "x", "y", base_x, 422.0);
}

TEST(DistributedLoads, UniformDownwardLoadArrowsOutlineAndText) {
    Model model = beam_with_case();
    add_member_load_of(model, 1, Uniform{0, -10000});
    const auto loads = loads_of(model);
    const auto lines = elements_named(loads, "line");
    // Seven arrows, one at each sixth of the member including both ends.
    ASSERT_EQ(lines.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const double x = n1_x + i * (n2_x - n1_x) / 6;  // 169.23, 312.82, ... 1030.77
        // Tails stand 25.2 px above the beam at 352.8, and tips touch the beam line.
        expect_at(lines[i], "x1", "y1", x, 352.8);
        expect_at(lines[i], "x2", "y2", x, beam_y);
    }
    const auto outlines = elements_named(loads, "polyline");
    ASSERT_EQ(outlines.size(), 1u);
    // A uniform load gives an outline at one height across all the tails.
    for (const PagePoint& p : points_of(outlines[0])) EXPECT_NEAR(p.y, 352.8, written);
    EXPECT_EQ(outlines[0].at("stroke-width"), "1.00");
    const auto texts = elements_named(loads, "text");
    ASSERT_EQ(texts.size(), 1u);
    // The downward −10000 N/m is shown as the positive 10.00 kN/m.
    EXPECT_EQ(texts[0].text, "q = 10.00 kN/m");
    // The text is centred mid-member, 8 px above the outline: 352.8 − 8 = 344.8.
    expect_at(texts[0], "x", "y", 600.0, 344.8);
}

TEST(DistributedLoads, SecondLoadOnTheMemberStandsFurtherOff) {
    Model model = beam_with_case();
    add_member_load_of(model, 1, Uniform{0, -10000});
    add_member_load_of(model, 2, Uniform{0, -10000});
    const auto loads = loads_of(model);
    const auto lines = elements_named(loads, "line");
    ASSERT_EQ(lines.size(), 14u);
    // lines[7] is the second load's first arrow. Its tip is 35.2 px above the beam at 342.8, which
    // is 10 px clear of the first load's tails at 352.8. Its tail is another 25.2 px up, at 317.6.
    expect_at(lines[7], "x1", "y1", n1_x, 317.6);
    expect_at(lines[7], "x2", "y2", n1_x, 342.8);
    const auto texts = elements_named(loads, "text");
    ASSERT_EQ(texts.size(), 2u);
    // Again 8 px above this load's tails: 317.6 − 8 = 309.6.
    expect_at(texts[1], "x", "y", 600.0, 309.6);
}

TEST(DistributedLoads, LocalUniformLoadSaysSo) {
    Model model = beam_with_case();
    add_member_load_of(model, 1, Uniform{0, -10000}, LoadCoordSystem::local);
    const auto texts = elements_named(loads_of(model), "text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "q (local) = 10.00 kN/m");
}

TEST(DistributedLoads, LinearlyVaryingTexts) {
    struct VaryingCase {
        const char* name;
        double qy_start, qy_end;
        std::string text;
        std::size_t arrows;
        double first_tail_y;  // the outline's first point
    };
    // In "rising" both downward values print as plain magnitudes. In "opposite" the end value,
    // which points against the start, carries a minus sign.
    const VaryingCase cases[] = {
        // Reference 5 kN/m: the first arrow is 2/5 of 25.2 px long.
        {"rising", -2000, -5000, "q = 2.00 kN/m " + ellipsis + " 5.00 kN/m", 7, beam_y - 0.4 * 25.2},
        {"opposite", 2000, -3000, "q = 2.00 kN/m " + ellipsis + " " + minus + "3.00 kN/m", 6, 0},
        // No load at the start: no arrow there, the outline touches the member.
        {"from_zero", 0, -5000, "q = 0.00 kN/m " + ellipsis + " 5.00 kN/m", 6, beam_y},
    };
    for (const VaryingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = beam_with_case();
        // The load covers the whole 6 m member, and only its y values are non-zero.
        add_member_load_of(model, 1, LinearlyVarying{0, 6, 0, c.qy_start, 0, c.qy_end});
        const auto loads = loads_of(model);
        EXPECT_EQ(elements_named(loads, "text").at(0).text, c.text);
        EXPECT_EQ(elements_named(loads, "polygon").size(), c.arrows);
        // A zero first_tail_y marks a case whose outline start is not checked.
        if (c.first_tail_y != 0) {
            const auto outline = points_of(elements_named(loads, "polyline").at(0));
            EXPECT_NEAR(outline.front().x, n1_x, written);
            EXPECT_NEAR(outline.front().y, c.first_tail_y, written);
        }
    }
}

TEST(DistributedLoads, AxialLoadIsALineWithShortArrows) {
    Model model = beam_with_case();
    add_member_load_of(model, 1, Uniform{5000, 0});
    const auto loads = loads_of(model);
    const auto lines = elements_named(loads, "line");
    ASSERT_EQ(lines.size(), 8u);  // the offset line, then seven arrow shafts
    // The axial load's line runs the member's full length, 14 px above the beam at 364.
    expect_at(lines[0], "x1", "y1", n1_x, 364.0);
    expect_at(lines[0], "x2", "y2", n2_x, 364.0);
    const double first = n1_x + (n2_x - n1_x) / 14;  // t = 1/14
    // Each shaft is 14 px long, centred on its point along the line.
    expect_at(lines[1], "x1", "y1", first - 7, 364.0);
    expect_at(lines[1], "x2", "y2", first + 7, 364.0);
    EXPECT_TRUE(elements_named(loads, "polyline").empty());
    const auto texts = elements_named(loads, "text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "q = 5.00 kN/m");
    // The text sits 10 px above the line: 364 − 10 = 354.
    expect_at(texts[0], "x", "y", 600.0, 354.0);
}

TEST(PointLoadsOnMembers, LocalForceSuffixAndMomentMagnitude) {
    Model model = beam_with_case();
    // A 4 kN force at 3 m, mid-member, in local axes.
    add_member_load_of(model, 1, ConcentratedForce{3, 0, -4000}, LoadCoordSystem::local);
    add_member_load_of(model, 2, ConcentratedMoment{1.5, 2500});
    const auto texts = elements_named(loads_of(model), "text");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "4.00 kN (local)");
    // Placed like a nodal force label: mid-member at x 600, and 52 px above the beam at 326.
    expect_at(texts[0], "x", "y", 600.0, 326.0);
    EXPECT_EQ(texts[1].text, "2.50 kN\xC2\xB7m");
    // 1.5 m is a quarter of the 6 m member. The label sits 20 px right of that point and 16 px
    // above the beam, as for a nodal moment.
    expect_at(texts[1], "x", "y", n1_x + 0.25 * (n2_x - n1_x) + 20, 362.0);
}

TEST(LoadsLayer, SkippedLoadsLeaveNoTrace) {
    Model model = beam_with_case();
    // Node 3 lies on node 2, so member 2 has zero length.
    add_test_node(model, 3, 6, 0);
    add_test_member(model, 2, 2, 3);  // zero length
    add_member_load_of(model, 1, Uniform{0, std::numeric_limits<double>::quiet_NaN()});
    add_member_load_of(model, 2, Uniform{0, -1000}, LoadCoordSystem::global, 2);
    add_member_load_of(model, 3, Uniform{0, -1000}, LoadCoordSystem::global, 9);  // no such member
    EXPECT_TRUE(add_nodal_load(model, NodalLoad{1, 1, 9, 0, -1000, 0}).has_value());  // no such node
    // The store accepts all four loads. The drawing must skip each one without leaving any element
    // in the group.
    EXPECT_TRUE(loads_of(model).empty());
}

TEST(LoadsLayer, SelfWeightNote) {
    const auto with = drawing_of(beam_with_case(true));
    const auto without = drawing_of(beam_with_case(false));
    std::vector<std::string> notes;
    // The note is the title block's text at y 798.00. The with-drawing is scanned first, which
    // fixes the expected order.
    for (const auto* elements : {&with, &without})
        for (const SvgElement& e : *elements)
            if (e.group == "title-block" && e.name == "text" && e.at("y") == "798.00") notes.push_back(e.text);
    EXPECT_EQ(notes, (std::vector<std::string>{"Self-weight included", "Geometry and loads only"}));
}

}  // namespace
