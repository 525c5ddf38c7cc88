// Tests of the structure layer: member lines, release symbols, labels, support symbols and nodes.
#include "report/drawing/structure_layer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "model_builders.hpp"
#include "support/svg_document.hpp"

namespace {

using namespace kx::report;
using namespace kx::report::testing;
using kx::core::ElementKind;
using kx::core::EndReleases;
using kx::core::Model;
using kx::core::Support;

// Model metres map one to one onto page pixels, the model origin onto P = (100, 200).
ViewTransform unit_view() {
    // One model metre is one page pixel here, so every expected coordinate below is P plus a pixel
    // offset; model y upward becomes smaller page y, as the upwards label case shows.
    ViewTransform view;
    view.model_centre = {0, 0};
    view.page_centre = {100, 200};
    view.scale = 1.0;
    return view;
}

// The parsed list holds the group first and then its children. The test fails if the text does not
// parse or any element was skipped, and the group is stripped before returning.
std::vector<SvgElement> structure_of(const Model& model, bool labels = false) {
    SvgWriter writer;
    draw_structure_layer(writer, model, unit_view(), colour_palette, labels);
    auto elements = parse_fragment(writer.text);
    EXPECT_TRUE(elements.has_value());
    EXPECT_EQ(writer.skipped, 0u);
    // On a parse failure or empty output this returns an empty list, so the callers' size
    // assertions fail rather than reading past the end.
    if (!elements || elements->empty()) return {};
    EXPECT_EQ(elements->front().name, "g");
    EXPECT_EQ(elements->front().at("id"), "structure");
    // Dropping the group leaves indices that count from the first drawn symbol.
    elements->erase(elements->begin());
    return *elements;
}

// The tolerance is just above 0.005, the most that rounding an attribute to two decimals can move
// a coordinate.
void expect_point(PagePoint actual, double x, double y) {
    EXPECT_NEAR(actual.x, x, 0.006);
    EXPECT_NEAR(actual.y, y, 0.006);
}

// ASSERT_EQ in a void helper returns only from the helper, so the caller's later checks still run.
void expect_line(const SvgElement& line, double x1, double y1, double x2, double y2) {
    ASSERT_EQ(line.name, "line");
    expect_point({line.number("x1"), line.number("y1")}, x1, y1);
    expect_point({line.number("x2"), line.number("y2")}, x2, y2);
}

// A single node 1 at the model origin puts each support symbol around P = (100, 200).
Model support_model(Support support) {
    Model model;
    add_test_node(model, 1, 0, 0);
    model.supports[1] = support;
    return model;
}

// Even with labels on, an empty model yields the group's opening and closing tags, byte for byte.
TEST(StructureLayer, EmptyModelWritesOnlyTheGroup) {
    SvgWriter writer;
    draw_structure_layer(writer, Model{}, unit_view(), colour_palette, true);
    EXPECT_EQ(writer.text, "<g id=\"structure\">\n</g>\n");
}

// The apex sits on the node and the base is 12 px below, 7.2 px to each side. The ground line
// reaches 3 px further out on each side (89.8 to 110.2). The node dot comes last, after the
// symbol.
TEST(SupportSymbols, PinnedTriangleGroundLineAndHatch) {
    Support pinned;
    pinned.ux = pinned.uy = true;
    const auto elements = structure_of(support_model(pinned));
    ASSERT_EQ(elements.size(), 8u);  // triangle, ground line, 5 hatch strokes, node
    const auto triangle = points_of(elements[0]);
    ASSERT_EQ(triangle.size(), 3u);
    expect_point(triangle[0], 100, 200);
    expect_point(triangle[1], 92.8, 212);
    expect_point(triangle[2], 107.2, 212);
    EXPECT_EQ(elements[0].at("fill"), "none");
    EXPECT_EQ(elements[0].at("stroke"), "#3c4652");
    EXPECT_EQ(elements[0].at("stroke-width"), "1.50");
    expect_line(elements[1], 89.8, 212, 110.2, 212);
    EXPECT_EQ(elements[1].at("stroke-width"), "1.50");
    // The 20.4 px ground line holds five strokes at 5.1 px steps, each running 5 px left and 6 px
    // down. For i = 4 the stroke starts at x = 110.2 and ends at (105.2, 218).
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const double x = 89.8 + 5.1 * i;
        expect_line(elements[2 + i], x, 212, x - 5, 218);
    }
    EXPECT_EQ(elements[7].name, "circle");
}

// The roller bar lies 4 px beyond the 12 px triangle and spans its base, giving y = 216 for uy.
// For ux the whole symbol turns so the triangle points right at the node, with its base at x = 88
// and the bar at x = 84.
TEST(SupportSymbols, RollersBarBeyondTheTriangle) {
    Support roller_y;
    roller_y.uy = true;
    auto elements = structure_of(support_model(roller_y));
    ASSERT_EQ(elements.size(), 3u);  // triangle, bar, node
    expect_line(elements[1], 92.8, 216, 107.2, 216);

    Support roller_x;
    roller_x.ux = true;
    elements = structure_of(support_model(roller_x));
    ASSERT_EQ(elements.size(), 3u);
    const auto triangle = points_of(elements[0]);
    expect_point(triangle[0], 100, 200);
    expect_point(triangle[1], 88, 192.8);
    expect_point(triangle[2], 88, 207.2);
    expect_line(elements[1], 84, 192.8, 84, 207.2);
}

// The square is 9.6 px wide, centred at (100, 207.8) below the node. The text under it names the
// restrained components in the order ux, uy, rz.
TEST(SupportSymbols, RotationOnlyGetsTheNamedSquare) {
    struct SquareCase {
        const char* name;
        bool ux, uy;
        const char* text;
    };
    const SquareCase cases[] = {{"rz", false, false, "rz"}, {"uy_rz", false, true, "uy rz"}, {"ux_rz", true, false, "ux rz"}};
    for (const SquareCase& c : cases) {
        SCOPED_TRACE(c.name);
        Support support;
        support.ux = c.ux;
        support.uy = c.uy;
        support.rz = true;
        support.angle = 0.7;  // the square is not turned
        const auto elements = structure_of(support_model(support));
        ASSERT_EQ(elements.size(), 3u);
        EXPECT_EQ(elements[0].name, "rect");
        EXPECT_EQ(elements[0].at("x"), "95.20");
        EXPECT_EQ(elements[0].at("y"), "203.00");
        EXPECT_EQ(elements[0].at("width"), "9.60");
        EXPECT_EQ(elements[0].at("height"), "9.60");
        EXPECT_EQ(elements[1].name, "text");
        EXPECT_EQ(elements[1].text, c.text);
        EXPECT_EQ(elements[1].at("x"), "100.00");
        EXPECT_EQ(elements[1].at("y"), "220.60");
        EXPECT_EQ(elements[1].at("font-size"), "8.80");
        EXPECT_EQ(elements[1].at("text-anchor"), "middle");
        EXPECT_EQ(elements[1].at("fill"), "#3c4652");
    }
}

// The horizontal spring starts 6 px left of the node, runs a 5 px lead to x = 89, and ends 34 px
// out at x = 66. Its end bar spans 8 px either side of the axis there.
TEST(SupportSymbols, SpringsOnly) {
    Support horizontal;
    horizontal.kx = 1e6;
    auto elements = structure_of(support_model(horizontal));
    ASSERT_EQ(elements.size(), 3u);  // zigzag, end bar, node
    const auto zigzag = points_of(elements[0]);
    ASSERT_EQ(zigzag.size(), 12u);
    expect_point(zigzag.front(), 94, 200);
    expect_point(zigzag[1], 89, 200);
    expect_point(zigzag[2], 87.875, 196);  // 12.125 px along, 4 px to the side
    expect_point(zigzag[3], 85.625, 204);
    expect_point(zigzag.back(), 66, 200);
    expect_line(elements[1], 66, 208, 66, 192);

    // A rotational spring alone draws just the spiral and the node.
    Support rotational;
    rotational.krz = 5e3;
    elements = structure_of(support_model(rotational));
    ASSERT_EQ(elements.size(), 2u);
    const auto spiral = points_of(elements[0]);
    ASSERT_EQ(spiral.size(), 41u);
    // The spiral's radius grows from 5 px at its first point to 12 px at its last, passing 8.5 px
    // at the middle point.
    expect_point(spiral.front(), 105, 200);
    expect_point(spiral[20], 100, 208.5);  // t = 0.5: a = 1.5π, r = 8.5, straight down the page
    expect_point(spiral.back(), 88, 200);

    // Zero, negative, NaN and infinite stiffnesses all draw no spring symbol, whichever of kx, ky
    // or krz holds them.
    for (double bad : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        Support spring;
        spring.kx = spring.ky = spring.krz = bad;
        EXPECT_EQ(structure_of(support_model(spring)).size(), 1u);  // the node only
    }
}

// Turned a quarter turn, the 24 px wall stands vertically through the node from y = 212 to 188,
// drawn at 2.5 px. Five hatch strokes follow it at 6 px steps, each going 6 px right and 5 px
// down, and the node dot is the seventh element.
TEST(SupportSymbols, FixedSupportTurnedAQuarterIsAWall) {
    Support fixed;
    fixed.ux = fixed.uy = fixed.rz = true;
    fixed.angle = std::numbers::pi / 2;
    const auto elements = structure_of(support_model(fixed));
    ASSERT_EQ(elements.size(), 7u);
    expect_line(elements[0], 100, 212, 100, 188);
    EXPECT_EQ(elements[0].at("stroke-width"), "2.50");
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const double y = 212 - 6 * i;
        expect_line(elements[1 + i], 100, y, 106, y + 5);
    }
}

// A support whose node is absent draws neither its symbol nor a node dot.
TEST(SupportSymbols, SupportAtAMissingNodeLeavesNoTrace) {
    Model model;
    Support fixed;
    fixed.ux = fixed.uy = fixed.rz = true;
    model.supports[7] = fixed;
    EXPECT_TRUE(structure_of(model).empty());
}

// A member from (0, 0) to (length, 0) with the given releases; returns its elements before the nodes.
std::vector<SvgElement> member_elements(double length, ElementKind type, EndReleases releases, bool labels = false) {
    Model model;
    add_test_node(model, 1, 0, 0);
    add_test_node(model, 2, length, 0);
    add_test_member(model, 1, 1, 2, type, releases);
    auto elements = structure_of(model, labels);
    std::vector<SvgElement> member;
    for (const SvgElement& e : elements) {
        // Node dots have r = 2.50 while hinge circles have r = 4.00, so hinges stay in the
        // member's list and the first dot ends it.
        if (e.name == "circle" && e.at("r") == "2.50") break;  // the first node dot
        member.push_back(e);
    }
    return member;
}

// The member runs from x = 100 to 200, so hinges 11 px in from each end sit at 111 and 189. A
// truss line is drawn lighter and thinner than a frame's.
TEST(MemberSymbols, TrussHasHingesInsideBothEnds) {
    EndReleases stored;
    stored.start_axial = true;  // ignored for a truss
    const auto elements = member_elements(100, ElementKind::truss2d, stored);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].at("stroke"), "#465260");
    EXPECT_EQ(elements[0].at("stroke-width"), "1.50");
    EXPECT_EQ(elements[1].name, "circle");
    EXPECT_EQ(elements[1].at("cx"), "111.00");
    EXPECT_EQ(elements[1].at("r"), "4.00");
    EXPECT_EQ(elements[1].at("fill"), "#fafaf8");
    EXPECT_EQ(elements[1].at("stroke"), "#465260");
    EXPECT_EQ(elements[2].at("cx"), "189.00");
}

TEST(MemberSymbols, AxialReleaseBesideAHingeSitsFurtherIn) {
    EndReleases releases;
    releases.start_axial = releases.start_moment = true;
    const auto elements = member_elements(100, ElementKind::frame2d, releases);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].at("stroke"), "#222c38");
    EXPECT_EQ(elements[0].at("stroke-width"), "2.50");
    EXPECT_EQ(elements[1].name, "rect");
    EXPECT_EQ(elements[1].at("x"), "116.50");  // centred 20 px in
    EXPECT_EQ(elements[1].at("y"), "196.50");
    EXPECT_EQ(elements[1].at("width"), "7.00");
    EXPECT_EQ(elements[2].name, "circle");
    EXPECT_EQ(elements[2].at("cx"), "111.00");

    // Without the hinge the square moves to 11 px; the end shear release sits 11 px from the end.
    EndReleases alone;
    alone.start_shear = alone.end_shear = true;
    // 107.5 + 3.5 = 111 is 11 px in, and 185.5 + 3.5 = 189 is 11 px before the end at 200.
    const auto squares = member_elements(100, ElementKind::frame2d, alone);
    ASSERT_EQ(squares.size(), 3u);
    EXPECT_EQ(squares[1].at("x"), "107.50");
    EXPECT_EQ(squares[2].at("x"), "185.50");
}

// At one pixel per metre the cut-off for release symbols lies between 39 and 40 px; at 39 px a
// truss keeps only its line and label.
TEST(MemberSymbols, ShortMembersShowNoReleaseSymbols) {
    const auto short_truss = member_elements(39, ElementKind::truss2d, {}, true);
    ASSERT_EQ(short_truss.size(), 2u);  // line and label
    EXPECT_EQ(short_truss[0].name, "line");
    EXPECT_EQ(short_truss[1].name, "text");
    EXPECT_EQ(member_elements(40, ElementKind::truss2d, {}).size(), 3u);
}

// A horizontal member's label sits 8 px above its midpoint, centred, whichever way the member
// runs. A vertical one starts 8 px right of the midpoint. The node label sits 6 px right of and 6
// px above its node.
TEST(MemberLabels, AboveHorizontalRightOfVerticalNoneWhenOff) {
    struct LabelCase {
        const char* name;
        double x2, y2;
        const char* x;
        const char* y;
        const char* anchor;
    };
    const LabelCase cases[] = {
        {"left_to_right", 100, 0, "150.00", "192.00", "middle"},
        {"right_to_left", -100, 0, "50.00", "192.00", "middle"},
        {"upwards", 0, 100, "108.00", "150.00", "start"},
        {"downwards", 0, -100, "108.00", "250.00", "start"},
        {"rising_diagonal", 100, 100, "144.34", "144.34", "middle"},
    };
    // For the rising diagonal the midpoint is (150, 150) on the page, and 8 px along the up-left
    // normal gives 150 − 8·0.7071 = 144.34.
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        add_test_node(model, 1, 0, 0);
        add_test_node(model, 2, c.x2, c.y2);
        add_test_member(model, 4, 1, 2);
        const auto texts = elements_named(structure_of(model, true), "text");
        ASSERT_EQ(texts.size(), 3u);  // the member's, then the two nodes'
        EXPECT_EQ(texts[0].text, "M4");
        EXPECT_EQ(texts[0].at("x"), c.x);
        EXPECT_EQ(texts[0].at("y"), c.y);
        EXPECT_EQ(texts[0].at("text-anchor"), c.anchor);
        EXPECT_EQ(texts[0].at("fill"), "#464e5a");
        EXPECT_EQ(texts[1].text, "N1");
        EXPECT_EQ(texts[1].at("x"), "106.00");
        EXPECT_EQ(texts[1].at("y"), "194.00");
        EXPECT_EQ(texts[1].at("text-anchor"), "start");
        // With labels off, neither member nor node texts are written.
        EXPECT_TRUE(elements_named(structure_of(model, false), "text").empty());
    }
}

// Node 9 does not exist, so the member draws nothing, while node 1 still gets its dot and label.
TEST(MemberSymbols, MembersWithMissingNodesLeaveNoTrace) {
    Model model;
    add_test_node(model, 1, 0, 0);
    add_test_member(model, 1, 1, 9);
    const auto elements = structure_of(model, true);
    ASSERT_EQ(elements.size(), 2u);  // node 1's dot and label
    EXPECT_EQ(elements[0].name, "circle");
}

}  // namespace
