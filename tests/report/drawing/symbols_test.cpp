// Tests of the arrow symbols: page directions, straight arrows, arrows with values and moment arcs.
#include "report/drawing/symbols.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/svg_document.hpp"

namespace symbols_test {
namespace {

using namespace kx::report;
using kx::report::testing::elements_named;
using kx::report::testing::parse_fragment;
using kx::report::testing::points_of;
using kx::report::testing::SvgElement;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A parse failure yields an empty list, so later size assertions fail rather than crash.
std::vector<SvgElement> parsed(const SvgWriter& writer) {
    auto elements = parse_fragment(writer.text);
    EXPECT_TRUE(elements.has_value());
    return elements.value_or(std::vector<SvgElement>{});
}

// The result is a unit vector with y flipped for the page, so 3, 4 of length 5 gives (0.6, −0.8).
// A zero, NaN or overflowing length gives (0, 0); 1.5e308 in both axes has a hypotenuse beyond the
// largest double.
TEST(PageDirection, UnitVectorWithYDownOrZero) {
    struct DirectionCase {
        const char* name;
        double x, y;
        PagePoint expected;
    };
    const DirectionCase cases[] = {
        {"down_force", 0, -10, {0, 1}},
        {"right_force", 5, 0, {1, 0}},
        {"three_four_five", 3, 4, {0.6, -0.8}},
        {"zero", 0, 0, {0, 0}},
        {"nan", nan, 1, {0, 0}},
        {"overflowing_length", 1.5e308, 1.5e308, {0, 0}},
    };
    for (const DirectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PagePoint u = page_direction(c.x, c.y);
        EXPECT_DOUBLE_EQ(u.x, c.expected.x);
        EXPECT_DOUBLE_EQ(u.y, c.expected.y);
    }
}

// The tip stops 4 px short of P at x = 96 and the shaft is 42 px long, back to 54. The head is 7
// px deep and 7 px wide, with no stroke. The text ends 4 px beyond the tail at x = 50, 3.85 px
// below the shaft.
TEST(LabelledArrow, HorizontalArrowEndsShortOfThePointWithTheTextBeyondItsTail) {
    SvgWriter writer;
    draw_labelled_arrow(writer, {100, 100}, {1, 0}, "#b91e46", "5.00 kN");
    const auto elements = parsed(writer);
    ASSERT_EQ(elements.size(), 3u);
    const SvgElement& shaft = elements[0];
    EXPECT_EQ(shaft.name, "line");
    EXPECT_EQ(shaft.at("x1"), "54.00");
    EXPECT_EQ(shaft.at("y1"), "100.00");
    EXPECT_EQ(shaft.at("x2"), "96.00");
    EXPECT_EQ(shaft.at("y2"), "100.00");
    EXPECT_EQ(shaft.at("stroke"), "#b91e46");
    EXPECT_EQ(shaft.at("stroke-width"), "1.50");
    EXPECT_EQ(shaft.at("fill"), "none");
    const SvgElement& head = elements[1];
    EXPECT_EQ(head.name, "polygon");
    EXPECT_EQ(head.at("points"), "96.00,100.00 89.00,103.50 89.00,96.50");
    EXPECT_EQ(head.at("fill"), "#b91e46");
    EXPECT_EQ(head.attributes.count("stroke"), 0u);
    const SvgElement& text = elements[2];
    EXPECT_EQ(text.name, "text");
    EXPECT_EQ(text.at("x"), "50.00");
    EXPECT_EQ(text.at("y"), "103.85");
    EXPECT_EQ(text.at("text-anchor"), "end");
    EXPECT_EQ(text.at("font-size"), "11.00");
    EXPECT_EQ(text.text, "5.00 kN");
}

TEST(LabelledArrow, TextPlacementByDirection) {
    struct PlacementCase {
        const char* name;
        PagePoint u;
        const char* x;
        const char* y;
        const char* anchor;
    };
    // For the diagonal, the point 50 px back along u is (64.64, 64.64); as with a downward arrow,
    // the text sits 2 px above it and is centred.
    const PlacementCase cases[] = {
        // Pointing down the page: tail 46 px above P, text 2 px above the point 50 px above P.
        {"down", {0, 1}, "100.00", "48.00", "middle"},
        // Pointing up: text 11 px below the point 50 px below P.
        {"up", {0, -1}, "100.00", "161.00", "middle"},
        // Pointing left: the text starts 50 px right of P.
        {"left", {-1, 0}, "150.00", "103.85", "start"},
        // A 45° arrow counts as vertical.
        {"diagonal", {std::sqrt(0.5), std::sqrt(0.5)}, "64.64", "62.64", "middle"},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        SvgWriter writer;
        draw_labelled_arrow(writer, {100, 100}, c.u, "#000000", "v");
        const auto texts = elements_named(parsed(writer), "text");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].at("x"), c.x);
        EXPECT_EQ(texts[0].at("y"), c.y);
        EXPECT_EQ(texts[0].at("text-anchor"), c.anchor);
    }
}

// A shaft from a point to itself is still written and not counted as skipped; only the head is
// left out.
TEST(Arrow, ZeroLengthWritesTheShaftAndNoHead) {
    SvgWriter writer;
    draw_arrow(writer, {10, 10}, {10, 10}, "#000000");
    const auto elements = parsed(writer);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].name, "line");
    EXPECT_EQ(writer.skipped, 0u);

    // A labelled arrow without a direction collapses the same way: shaft, no head, the text.
    SvgWriter collapsed;
    draw_labelled_arrow(collapsed, {10, 10}, {0, 0}, "#000000", "t");
    EXPECT_EQ(elements_named(parsed(collapsed), "polygon").size(), 0u);
}

// Eighteen steps of 15° sweep 270° at radius 16. The arc starts at −45° (down-right on the page)
// and ends at 225° counterclockwise or at −315° clockwise.
TEST(MomentArc, NineteenPointsFromMinus45DegreesInTheMomentsSense) {
    struct ArcCase {
        const char* name;
        bool counterclockwise;
        PagePoint last;
    };
    // r = 16: 16·cos 45° = 11.3137.
    const ArcCase cases[] = {
        {"counterclockwise", true, {88.69, 111.31}},  // at 225°
        {"clockwise", false, {111.31, 88.69}},        // at −315° = 45°
    };
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(c.name);
        SvgWriter writer;
        draw_moment_arc(writer, {100, 100}, c.counterclockwise, "#b91e46", "3.00 kN\xC2\xB7m");
        const auto elements = parsed(writer);
        ASSERT_EQ(elements.size(), 3u);
        ASSERT_EQ(elements[0].name, "polyline");
        const auto points = points_of(elements[0]);
        ASSERT_EQ(points.size(), 19u);
        EXPECT_NEAR(points.front().x, 111.31, 1e-9);
        EXPECT_NEAR(points.front().y, 111.31, 1e-9);
        EXPECT_NEAR(points.back().x, c.last.x, 1e-9);
        EXPECT_NEAR(points.back().y, c.last.y, 1e-9);
        // Each point lies within 0.01 of the radius, allowing for two-decimal attribute rounding.
        for (const PagePoint& p : points) EXPECT_NEAR(std::hypot(p.x - 100, p.y - 100), 16.0, 0.01);
        EXPECT_EQ(elements[0].at("fill"), "none");
        EXPECT_EQ(elements[0].at("stroke-width"), "1.50");

        // The head's tip is the last point; its base lies 7 px back along the last step.
        ASSERT_EQ(elements[1].name, "polygon");
        const auto head = points_of(elements[1]);
        ASSERT_EQ(head.size(), 3u);
        // Exact equality of the parsed two-decimal texts requires the tip and the last arc point
        // to print the same.
        EXPECT_EQ(head[0].x, points.back().x);
        EXPECT_EQ(head[0].y, points.back().y);
        EXPECT_NEAR(std::hypot(head[1].x - head[2].x, head[1].y - head[2].y), 7.0, 0.02);

        // The text starts 20 px right of and 16 px above P, the same for both senses.
        EXPECT_EQ(elements[2].at("x"), "120.00");
        EXPECT_EQ(elements[2].at("y"), "84.00");
        EXPECT_EQ(elements[2].at("text-anchor"), "start");
        EXPECT_EQ(elements[2].text, "3.00 kN\xC2\xB7m");
    }
}

}  // namespace
}  // namespace symbols_test
