// Tests of the reactions layer on the 6 m beam from (0, 0) to (6, 0): 1200 × 850 page with the title block,
// 143.59 px per m, N1 at (169.23, 378.00), N2 at (1030.77, 378.00).
#include "report/drawing/reactions_layer.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/model/queries.hpp"
#include "model_builders.hpp"
#include "result_builders.hpp"
#include "support/svg_document.hpp"

namespace reactions_layer_test {
namespace {

using namespace kx::report;
using namespace kx::report::testing;
using kx::analysis::CaseResult;
using kx::analysis::NodeReaction;
using kx::core::Model;

constexpr double written = 0.0051;  // two written decimals

struct Layer {
    std::string text;
    std::vector<SvgElement> elements;
};

Layer reactions_of(const Model& model, const CaseResult& result) {
    SvgWriter writer;
    const ViewTransform view = compute_view_transform(kx::core::node_bounds(model), 1200.0, 850.0, true);
    draw_reactions_layer(writer, result, model, view, kx::io::UnitSystem{}, colour_palette,
                         largest_diagram_magnitudes(result));
    auto elements = parse_fragment(writer.text);
    EXPECT_TRUE(elements.has_value());
    return {writer.text, elements.value_or(std::vector<SvgElement>{})};
}

TEST(ReactionsLayer, UpwardReactionsRiseTowardsTheirNodes) {
    const Model model = six_metre_beam();
    const Layer layer = reactions_of(model, simply_supported_result(model));
    const auto lines = elements_named(layer.elements, "line");
    const auto texts = elements_named(layer.elements, "text");
    ASSERT_EQ(lines.size(), 2u);  // ry at both nodes; node 1's rx = 0 is not drawn
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(lines[0].at("x1"), "169.23");
    EXPECT_EQ(lines[0].at("y1"), "438.00");  // tail 60 px below the node
    EXPECT_EQ(lines[0].at("x2"), "169.23");
    EXPECT_EQ(lines[0].at("y2"), "396.00");  // tip 18 px below it
    EXPECT_EQ(lines[0].at("stroke"), "#14823c");
    EXPECT_EQ(texts[0].text, "30.00 kN");
    EXPECT_EQ(texts[0].at("text-anchor"), "middle");
    EXPECT_EQ(texts[0].at("x"), "169.23");
    EXPECT_EQ(texts[0].at("y"), "453.00");
    EXPECT_EQ(texts[0].at("font-size"), "11.00");
    EXPECT_EQ(texts[0].at("fill"), "#14823c");
    EXPECT_EQ(texts[1].at("x"), "1030.77");
    EXPECT_EQ(elements_named(layer.elements, "polygon").size(), 2u);  // the heads
}

TEST(ReactionsLayer, LeftwardForceComesFromTheRightAndShowsItsMagnitude) {
    const Model model = six_metre_beam();
    CaseResult result = simply_supported_result(model);
    result.reactions[2].rx = -12500.0;
    const Layer layer = reactions_of(model, result);
    const auto lines = elements_named(layer.elements, "line");
    const auto texts = elements_named(layer.elements, "text");
    ASSERT_EQ(lines.size(), 3u);
    // Node 2 at P = (1030.77, 378): rx first, then ry.
    EXPECT_NEAR(lines[1].number("x1"), 1030.77 + 60.0, written);
    EXPECT_EQ(lines[1].at("y1"), "378.00");
    EXPECT_NEAR(lines[1].number("x2"), 1030.77 + 18.0, written);
    EXPECT_EQ(lines[1].at("y2"), "378.00");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1].text, "12.50 kN");
    EXPECT_EQ(texts[1].at("text-anchor"), "start");
    EXPECT_NEAR(texts[1].number("x"), 1030.77 + 64.0, written);
    EXPECT_EQ(texts[1].at("y"), "381.85");
}

TEST(ReactionsLayer, MomentsAboveTheirThresholdGetAnArc) {
    const Model model = six_metre_beam();
    CaseResult result = simply_supported_result(model);
    // M* = 180000 N·m: 1e-4 N·m is below 1e-9 · M*, 5 kN·m is drawn as a clockwise arc.
    result.reactions[1].mz = 1e-4;
    result.reactions[2].mz = -5000.0;
    const Layer layer = reactions_of(model, result);
    const auto arcs = elements_named(layer.elements, "polyline");
    ASSERT_EQ(arcs.size(), 1u);
    const auto points = points_of(arcs[0]);
    ASSERT_EQ(points.size(), 19u);
    // Clockwise from −45°: the second point lies below the first on the page.
    EXPECT_GT(points[1].y, points[0].y);
    const auto texts = elements_named(layer.elements, "text");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2].text, "5.00 kN\xC2\xB7m");  // the magnitude
    EXPECT_NEAR(texts[2].number("x"), 1030.77 + 20.0, written);
    EXPECT_EQ(texts[2].at("y"), "362.00");
}

TEST(ReactionsLayer, NothingToDrawLeavesAnEmptyGroup) {
    const Model model = six_metre_beam();
    EXPECT_EQ(reactions_of(model, empty_result(model)).text, "<g id=\"reactions\">\n</g>\n");

    // Absent, non-finite and zero components, and a node the model lacks, are all left out.
    CaseResult result = empty_result(model);
    result.reactions[1] = NodeReaction{std::numeric_limits<double>::quiet_NaN(), 0.0, std::nullopt};
    result.reactions[9] = NodeReaction{1000.0, 1000.0, 1000.0};
    EXPECT_EQ(reactions_of(model, result).text, "<g id=\"reactions\">\n</g>\n");
}

}  // namespace
}  // namespace reactions_layer_test
