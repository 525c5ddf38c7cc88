// Tests of the deformed shape layer and its magnification. The cantilever: 2 m from (0, 0) along +x, fixed
// at node 1, EI = 2e6 N·m², tip load −10 kN: v(x) = −P(3Lx² − x³)/(6EI) = −(6x² − x³)/1200 m, so the tip
// moves −0.013333 m.
// On a 1200 × 850 page with the title block: 1120 / 2.6 = 430.77 px per m, node 1 at (169.23, 378.00).
#include "report/drawing/displaced_shape.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "model_builders.hpp"
#include "report/drawing/deformation_factor.hpp"
#include "report/drawing/model_drawing.hpp"
#include "result_builders.hpp"
#include "support/svg_document.hpp"

namespace displaced_shape_test {
namespace {

using namespace kx::report;
using namespace kx::report::testing;
using kx::analysis::CaseResult;
using kx::core::Model;

// Quiet NaN, used both as a deformation scale that must be rejected and as a coordinate or
// coefficient that must be skipped or counted.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
const std::string times = "\xC3\x97";

// The results in this file are built by hand rather than analysed, so the model needs only the two
// nodes 2 m apart and the member joining them.
Model cantilever() {
    Model model;
    add_test_node(model, 1, 0.0, 0.0);
    add_test_node(model, 2, 2.0, 0.0);
    add_test_member(model, 1, 1, 2);
    return model;
}

// The transverse shape −scale·(6x² − x³)/1200 m is the closed-form cantilever curve; at x = 2 it
// gives −scale·16/1200, so −0.013333 m for scale 1, and scale 0 makes every coefficient zero.
CaseResult cantilever_result(const Model& model, double scale = 1.0) {
    CaseResult result = empty_result(model);
    // N = 0, V = 10 kN, M = −10 kN · (2 − x).
    add_member_result(result, 1, {0.0, 0.0}, 2.0, {1.0, 0.0}, polynomial({0.0}, 2.0), polynomial({10000.0}, 2.0),
                      polynomial({-20000.0, 10000.0}, 2.0),
                      polynomial({0.0, 0.0, -6.0 * scale / 1200.0, scale / 1200.0}, 2.0));
    // The fixed end carries the 10 kN tip load and its moment of 10 kN times the 2 m arm, 20 kN·m.
    result.reactions[1] = kx::analysis::NodeReaction{0.0, 10000.0, 20000.0};
    return result;
}

// Holds the parsed page and the fourth title-block text, which is where the deformation note
// appears.
struct Drawn {
    std::vector<SvgElement> elements;
    std::string notes;
};

// Draws the whole model with the deformed layer switched on; a nullopt scale leaves the factor to
// the drawing's own rounding.
Drawn deformed_drawing(const Model& model, const CaseResult& result, std::optional<double> scale = std::nullopt) {
    DrawingOptions options;
    options.deformed = true;
    options.deformation_scale = scale;
    auto elements = parse_svg(draw_model_svg(model, &result, kx::io::UnitSystem{}, options));
    EXPECT_TRUE(elements.has_value());
    Drawn drawn{elements.value_or(std::vector<SvgElement>{}), ""};
    const auto texts = in_group(drawn.elements, "title-block", "text");
    // The notes stay empty unless the title block has exactly six texts, so a missing block fails
    // the note comparisons instead of indexing past the end.
    if (texts.size() == 6) drawn.notes = texts[3].text;
    return drawn;
}

std::vector<SvgElement> deformed_lines(const Drawn& drawn) { return in_group(drawn.elements, "deformed", "polyline"); }

TEST(DeformedShape, CantileverTipIsMagnifiedToARoundFactor) {
    const Model model = cantilever();
    // Y = 0.08 · 2 m / 0.013333 m = 12, rounded down to 10: the tip 0.13333 m = 57.44 px below 378.
    const Drawn drawn = deformed_drawing(model, cantilever_result(model));
    EXPECT_EQ(drawn.notes, "Deformation " + times + "10");
    const auto lines = deformed_lines(drawn);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].at("stroke"), "#cc33aa");
    EXPECT_EQ(lines[0].at("stroke-width"), "1.80");
    EXPECT_EQ(lines[0].at("stroke-dasharray"), "6 4");
    EXPECT_EQ(lines[0].at("fill"), "none");
    const auto points = points_of(lines[0]);
    ASSERT_EQ(points.size(), 25u);
    EXPECT_EQ(format_point(points.front()), "169.23,378.00");
    // The tip lies 2 m × 430.77 px/m right of 169.23, at 1030.77, and 0.13333 m × 430.77 = 57.44
    // px below 378.
    EXPECT_EQ(format_point(points.back()), "1030.77,435.44");
    // Mid-span: v(1) = −5/1200 m, × 10 × 430.77 = 17.95 px down.
    EXPECT_EQ(format_point(points[12]), "600.00,395.95");

    // The layer sits above the structure.
    EXPECT_EQ(group_ids(drawn.elements), (std::vector<std::string>{"structure", "deformed", "title-block"}));
}

TEST(DeformedShape, ExplicitScaleIsUsedOnlyWhenFiniteAndPositive) {
    const Model model = cantilever();
    const CaseResult result = cantilever_result(model);
    const Drawn fifty = deformed_drawing(model, result, 50.0);
    EXPECT_EQ(fifty.notes, "Deformation " + times + "50");
    ASSERT_EQ(deformed_lines(fifty).size(), 1u);
    // 50 × 0.013333 m = 0.6667 m, × 430.77 px/m = 287.18 px below 378, which gives 665.18.
    EXPECT_EQ(format_point(points_of(deformed_lines(fifty)[0]).back()), "1030.77,665.18");  // 378 + 0.6667 m

    // Zero, negative and NaN scales all fall back to the automatic factor 10, so the tip lands
    // where the first test puts it.
    for (const double scale : {0.0, -1.0, nan}) {
        SCOPED_TRACE(scale);
        const Drawn fallback = deformed_drawing(model, result, scale);
        EXPECT_EQ(fallback.notes, "Deformation " + times + "10");
        EXPECT_EQ(format_point(points_of(deformed_lines(fallback)[0]).back()), "1030.77,435.44");
    }
}

TEST(DeformedShape, NoDisplacementDrawsNoGroup) {
    const Model model = cantilever();
    // Scale 0 zeroes the shape, so the largest translation is zero and neither a factor nor a
    // deformed group is produced.
    const Drawn drawn = deformed_drawing(model, cantilever_result(model, 0.0));
    EXPECT_EQ(drawn.notes, "Deformation: no displacement");
    EXPECT_EQ(group_ids(drawn.elements), (std::vector<std::string>{"structure", "title-block"}));
}

// A NaN start coordinate keeps the member's polyline out of the layer even with a valid explicit
// scale, and the note counts that one element.
TEST(DeformedShape, NonFiniteShapeIsCountedInTheNotes) {
    const Model model = cantilever();
    CaseResult result = cantilever_result(model);
    result.member_shapes[1].start.x = nan;
    const Drawn drawn = deformed_drawing(model, result, 10.0);
    EXPECT_TRUE(deformed_lines(drawn).empty());
    EXPECT_EQ(drawn.notes,
              "Deformation " + times + "10 \xC2\xB7 1 element(s) with non-finite coordinates not drawn");
}

TEST(DisplacedShape, EmptyShapesWriteOnlyTheGroupAndTheLargestTranslationIsItsStart) {
    SvgWriter writer;
    // With no shapes, only the opening and closing tags of the named group are written.
    draw_displaced_shape(writer, "buckling-mode", {}, ViewTransform{}, 1.0, print_palette);
    EXPECT_EQ(writer.text, "<g id=\"buckling-mode\">\n</g>\n");
    // Nothing is sampled, so the second argument comes back unchanged.
    EXPECT_EQ(largest_sampled_translation({}, 0.25), 0.25);
}

TEST(DisplacedShape, LargestTranslationCountsInteriorStationsAndSkipsNonFinite) {
    const Model model = cantilever();
    CaseResult result = cantilever_result(model);
    // A beam whose ends stay put: v = x(2 − x)/100 on [0, 2], largest at mid-span, 0.01 m.
    result.member_shapes[1].transverse = polynomial({0.0, 0.02, -0.01}, 2.0);
    EXPECT_DOUBLE_EQ(largest_sampled_translation(result.member_shapes, 0.0), 0.01);
    // The second argument works as a floor: 0.5 exceeds the sampled 0.01 and is returned.
    EXPECT_DOUBLE_EQ(largest_sampled_translation(result.member_shapes, 0.5), 0.5);
    result.member_shapes[2] = result.member_shapes[1];
    // The NaN shape of member 2 is skipped rather than taken as the largest, so the result stays
    // 0.01.
    result.member_shapes[2].transverse = polynomial({nan}, 2.0);
    EXPECT_DOUBLE_EQ(largest_sampled_translation(result.member_shapes, 0.0), 0.01);
}

TEST(DeformationFactor, RoundsDownToOneTwoOrFiveTimesAPowerOfTen) {
    struct FactorCase {
        double y;
        const char* text;
    };
    // Each case checks that the factor never exceeds y and is 1, 2 or 5 times a power of ten;
    // 999.9999999999999 must give 500, not 1000, while 1000 exactly stays 1000, and 3e23 must
    // print in full without an exponent.
    const FactorCase cases[] = {
        {0.0734, "0.05"},   {1370.0, "1000"},  {38.4, "20"}, {0.7, "0.5"}, {0.00734, "0.005"},
        {0.000734, "0.0005"}, {999.9999999999999, "500"}, {3e23, "200000000000000000000000"},
        {12.0, "10"},       {1000.0, "1000"},  {0.125, "0.1"}, {2.0, "2"},
    };
    for (const FactorCase& c : cases) {
        SCOPED_TRACE(c.y);
        const double factor = round_deformation_factor(c.y);
        EXPECT_LE(factor, c.y);
        EXPECT_EQ(format_deformation_factor(factor), c.text);
    }
    // Formatting does not round: 0.125 prints in full, although rounding 0.125 would give 0.1.
    EXPECT_EQ(format_deformation_factor(0.125), "0.125");
}

}  // namespace
}  // namespace displaced_shape_test
