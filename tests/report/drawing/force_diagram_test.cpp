// Tests of the force diagram layer. The 6 m beam from (0, 0) to (6, 0) on a 1200 × 850 page with the title
// block: 1120 / 7.8 = 143.59 px per m, N1 at (169.23, 378.00), N2 at (1030.77, 378.00), mid-span at x = 600.
// Diagram height 0.1 × 6 m = 0.6 m = 86.15 px.
#include "report/drawing/force_diagram.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model_builders.hpp"
#include "report/drawing/model_drawing.hpp"
#include "result_builders.hpp"
#include "support/svg_document.hpp"

namespace force_diagram_test {
namespace {

using namespace kx::report;
using namespace kx::report::testing;
using kx::analysis::CaseResult;
using kx::core::Model;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
const std::string kn_m = "kN\xC2\xB7m";

std::vector<SvgElement> drawing(const Model& model, const CaseResult* result, const DrawingOptions& options) {
    auto elements = parse_svg(draw_model_svg(model, result, kx::io::UnitSystem{}, options));
    EXPECT_TRUE(elements.has_value());
    return elements.value_or(std::vector<SvgElement>{});
}

std::vector<SvgElement> diagram_drawing(const Model& model, const CaseResult& result, DiagramComponent component) {
    DrawingOptions options;
    options.diagram = component;
    return drawing(model, &result, options);
}

std::string notes_of(const std::vector<SvgElement>& elements) {
    const auto texts = in_group(elements, "title-block", "text");
    return texts.size() == 6 ? texts[3].text : "<no title block>";
}

bool passes_through(const SvgElement& polygon, const char* point) {
    return (" " + polygon.at("points") + " ").find(std::string(" ") + point + " ") != std::string::npos;
}

TEST(DiagramMagnitudes, SimplySupportedBeamTakesTheLargerOfReactionAndDiagramTimesSpan) {
    const Model model = six_metre_beam();
    // F = max(reactions 30000, |V| 30000); M = 45000; Lext = 6:
    // F* = max(30000, 45000 / 6) = 30000 and M* = max(45000, 30000 · 6) = 180000.
    const DiagramMagnitudes scales = largest_diagram_magnitudes(simply_supported_result(model));
    EXPECT_DOUBLE_EQ(scales.force, 30000.0);
    EXPECT_DOUBLE_EQ(scales.moment, 180000.0);

    // A member end at a non-finite point leaves the span out: F* = F and M* = M.
    CaseResult result = simply_supported_result(model);
    result.member_shapes[1].start.x = nan;
    const DiagramMagnitudes without_span = largest_diagram_magnitudes(result);
    EXPECT_DOUBLE_EQ(without_span.force, 30000.0);
    EXPECT_DOUBLE_EQ(without_span.moment, 45000.0);

    // Non-finite reactions and empty polynomials count for nothing.
    CaseResult odd = empty_result(model);
    odd.reactions[1] = kx::analysis::NodeReaction{nan, std::numeric_limits<double>::infinity(), 250.0};
    odd.member_diagrams[1] = kx::analysis::MemberDiagrams{{}, {}, {}, 2.0};
    const DiagramMagnitudes reaction_only = largest_diagram_magnitudes(odd);
    EXPECT_DOUBLE_EQ(reaction_only.force, 0.0);
    EXPECT_DOUBLE_EQ(reaction_only.moment, 250.0);
    EXPECT_DOUBLE_EQ(largest_component_value(odd, DiagramComponent::M), 0.0);
}

TEST(ForceDiagram, MomentOfSimplySupportedBeamLiesOnTheTensionSideWithOneLabel) {
    const Model model = six_metre_beam();
    const auto elements = diagram_drawing(model, simply_supported_result(model), DiagramComponent::M);
    const auto polygons = in_group(elements, "diagram", "polygon");
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].at("fill"), "#7fb3e6");
    EXPECT_EQ(polygons[0].attributes.count("stroke"), 0u);
    // qL²/8 = 45 kN·m drawn 0.6 m below the axis: 378 + 0.6 · 143.59.
    EXPECT_TRUE(passes_through(polygons[0], "600.00,464.15")) << polygons[0].at("points");
    const auto outlines = in_group(elements, "diagram", "polyline");
    ASSERT_EQ(outlines.size(), 1u);
    EXPECT_EQ(outlines[0].at("stroke"), "#2a4a6a");
    EXPECT_EQ(outlines[0].at("stroke-width"), "1.00");
    EXPECT_EQ(outlines[0].at("fill"), "none");
    EXPECT_EQ(points_of(outlines[0]).size(), 27u);

    const auto labels = in_group(elements, "diagram", "text");
    ASSERT_EQ(labels.size(), 1u);  // the ends are 0
    EXPECT_EQ(labels[0].text, "45.00 " + kn_m);
    EXPECT_EQ(labels[0].at("text-anchor"), "middle");
    EXPECT_EQ(labels[0].at("font-size"), "10.00");
    EXPECT_EQ(labels[0].at("fill"), "#222c38");
    EXPECT_EQ(labels[0].at("x"), "600.00");
    EXPECT_EQ(labels[0].at("y"), "480.15");  // 10 px below the tip and a text height more
    EXPECT_EQ(notes_of(elements), "M diagram: largest |M| = 45.00 " + kn_m + " drawn 0.60 m high");

    // The diagram lies under the structure.
    EXPECT_EQ(group_ids(elements), (std::vector<std::string>{"diagram", "structure", "title-block"}));
}

TEST(ForceDiagram, ShearChangesFillAtItsZeroAndIsLabelledAtBothEnds) {
    const Model model = six_metre_beam();
    const auto elements = diagram_drawing(model, simply_supported_result(model), DiagramComponent::V);
    const auto polygons = in_group(elements, "diagram", "polygon");
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(polygons[0].at("fill"), "#7fb3e6");
    EXPECT_EQ(polygons[1].at("fill"), "#e69a8f");
    EXPECT_TRUE(passes_through(polygons[0], "600.00,378.00"));
    EXPECT_TRUE(passes_through(polygons[1], "600.00,378.00"));
    EXPECT_TRUE(passes_through(polygons[0], "169.23,291.85"));  // +30 kN drawn 0.6 m up at the start

    const auto labels = in_group(elements, "diagram", "text");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "30.00 kN");
    EXPECT_EQ(labels[0].at("x"), "169.23");
    EXPECT_EQ(labels[0].at("y"), "281.85");
    EXPECT_EQ(labels[1].text, "-30.00 kN");
    EXPECT_EQ(labels[1].at("x"), "1030.77");
    EXPECT_EQ(labels[1].at("y"), "480.15");
    EXPECT_EQ(notes_of(elements), "V diagram: largest |V| = 30.00 kN drawn 0.60 m high");
}

TEST(ForceDiagram, ZeroAxialForceDrawsNothing) {
    const Model model = six_metre_beam();
    const auto elements = diagram_drawing(model, simply_supported_result(model), DiagramComponent::N);
    EXPECT_EQ(group_ids(elements), (std::vector<std::string>{"structure", "title-block"}));
    EXPECT_EQ(notes_of(elements), "N diagram: zero");

    // All diagrams and reactions zero: F* = M* = 0 and no component is drawn.
    CaseResult zero = empty_result(model);
    add_member_result(zero, 1, {0.0, 0.0}, 6.0, {1.0, 0.0}, polynomial({0.0}, 6.0), polynomial({0.0}, 6.0),
                      polynomial({0.0, 0.0, 0.0}, 6.0));
    zero.reactions[1] = kx::analysis::NodeReaction{0.0, 0.0, 0.0};
    const DiagramMagnitudes scales = largest_diagram_magnitudes(zero);
    EXPECT_EQ(scales.force, 0.0);
    EXPECT_EQ(scales.moment, 0.0);
    for (const DiagramComponent component : {DiagramComponent::N, DiagramComponent::V, DiagramComponent::M}) {
        SvgWriter writer;
        EXPECT_FALSE(draw_force_diagram(writer, zero, component, 0.6, {}, {}, colour_palette, scales));
        EXPECT_EQ(writer.text, "");
    }
    EXPECT_EQ(notes_of(diagram_drawing(model, zero, DiagramComponent::M)), "M diagram: zero");
}

TEST(ForceDiagram, StaleResultDrawsOnlyTheOutOfDateNote) {
    const Model model = six_metre_beam();
    CaseResult older = simply_supported_result(model);
    older.model_revision = model.revision - 1;
    CaseResult stale = simply_supported_result(model);
    stale.status = kx::analysis::ResultStatus::stale;
    for (const CaseResult* result : {&older, &stale}) {
        const auto elements = diagram_drawing(model, *result, DiagramComponent::M);
        EXPECT_EQ(group_ids(elements), (std::vector<std::string>{"structure", "title-block"}));
        EXPECT_EQ(notes_of(elements), "Results are out of date for this model revision and are not drawn");
    }
}

TEST(ForceDiagram, LabelsOfConstantAndMonotonicMembers) {
    // A 2 m cantilever from (0, 0) along +x with a 10 kN tip load: V = 10 kN everywhere.
    Model model;
    add_test_node(model, 1, 0.0, 0.0);
    add_test_node(model, 2, 2.0, 0.0);
    add_test_member(model, 1, 1, 2);
    CaseResult cantilever = empty_result(model);
    add_member_result(cantilever, 1, {0.0, 0.0}, 2.0, {1.0, 0.0}, polynomial({0.0}, 2.0),
                      polynomial({10000.0}, 2.0), polynomial({-20000.0, 10000.0}, 2.0));
    const auto shear = in_group(diagram_drawing(model, cantilever, DiagramComponent::V), "diagram", "text");
    ASSERT_EQ(shear.size(), 1u);
    EXPECT_EQ(shear[0].text, "10.00 kN");
    EXPECT_EQ(shear[0].at("x"), "600.00");  // mid-span

    // Linear N from 1 kN to 3 kN: the maximum is the end value and the minimum the start value, so the
    // end candidates repeat them and each value is labelled once.
    CaseResult rising = empty_result(model);
    add_member_result(rising, 1, {0.0, 0.0}, 2.0, {1.0, 0.0}, polynomial({1000.0, 1000.0}, 2.0),
                      polynomial({0.0}, 2.0), polynomial({0.0}, 2.0));
    const auto axial = in_group(diagram_drawing(model, rising, DiagramComponent::N), "diagram", "text");
    ASSERT_EQ(axial.size(), 2u);
    EXPECT_EQ(axial[0].text, "3.00 kN");
    EXPECT_EQ(axial[1].text, "1.00 kN");
}

TEST(ForceDiagram, OverlappingLabelsOfALaterMemberAreDropped) {
    // Two parallel 6 m members 0.05 m apart (7.18 px at 143.59 px per m, less than a 13 px label box).
    Model model;
    add_test_node(model, 1, 0.0, 0.0);
    add_test_node(model, 2, 6.0, 0.0);
    add_test_node(model, 3, 0.0, 0.05);
    add_test_node(model, 4, 6.0, 0.05);
    add_test_member(model, 1, 1, 2);
    add_test_member(model, 2, 3, 4);
    CaseResult result = empty_result(model);
    for (kx::core::EntityId id : {1u, 2u})
        add_member_result(result, id, {0.0, id == 1 ? 0.0 : 0.05}, 6.0, {1.0, 0.0}, polynomial({0.0}, 6.0),
                          polynomial({30000.0, -10000.0}, 6.0), polynomial({0.0, 30000.0, -5000.0}, 6.0));
    const auto elements = diagram_drawing(model, result, DiagramComponent::V);
    EXPECT_EQ(in_group(elements, "diagram", "polygon").size(), 4u);
    const auto labels = in_group(elements, "diagram", "text");
    ASSERT_EQ(labels.size(), 2u);  // member 1's two; member 2's lie 7.18 px above them
    // The model centre is 0.025 m above member 1, which so lies 3.59 px below the page centre (378).
    EXPECT_EQ(labels[0].at("y"), "285.44");
    EXPECT_EQ(labels[1].at("y"), "483.74");
}

TEST(ForceDiagram, NonFiniteSamplesSplitTheAreasAndLoseTheOutline) {
    const Model model = six_metre_beam();
    CaseResult result = simply_supported_result(model);
    // M = 10 kN·m on [0, 2] and [4, 6], NaN between.
    kx::fem::PiecewisePolynomial m;
    m.segments = {{{10000.0}, 0.0, 2.0}, {{nan}, 2.0, 4.0}, {{10000.0}, 4.0, 6.0}};
    result.member_diagrams[1].m = m;
    SvgWriter writer;
    const ViewTransform view = compute_view_transform(kx::core::node_bounds(model), 1200.0, 850.0, true);
    ASSERT_TRUE(draw_force_diagram(writer, result, DiagramComponent::M, 0.6, view, {}, colour_palette,
                                   largest_diagram_magnitudes(result)));
    EXPECT_EQ(writer.skipped, 1u);  // the outline
    const auto elements = parse_fragment(writer.text);
    ASSERT_TRUE(elements.has_value());
    const auto polygons = elements_named(*elements, "polygon");
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(points_of(polygons[0]).size(), 27u);
    EXPECT_EQ(format_point(points_of(polygons[0]).front()), "169.23,378.00");  // base at x = 0
    EXPECT_EQ(format_point(points_of(polygons[0]).back()), "456.41,378.00");   // base at x = 2
    EXPECT_TRUE(passes_through(polygons[0], "456.41,464.15"));   // x = 2: the run ends before the gap
    EXPECT_TRUE(passes_through(polygons[1], "743.59,464.15"));   // x = 4: the next starts after it
    EXPECT_TRUE(elements_named(*elements, "polyline").empty());
}

TEST(LabelBox, HalfWidthIsThreePixelsPerCharacter) {
    // "45.00 kN·m" is 10 characters (11 bytes): half-width 30.
    const LabelBox box = value_label_box({100.0, 50.0}, "45.00 " + kn_m);
    EXPECT_EQ(box.left, 70.0);
    EXPECT_EQ(box.right, 130.0);
    EXPECT_EQ(box.top, 40.0);
    EXPECT_EQ(box.bottom, 53.0);
}

// The grid must answer exactly as comparing each new box with every placed one.
TEST(PlacedBoxes, GridAgreesWithComparingEveryPair) {
    struct Page {
        double width, height;
    };
    for (const Page page : {Page{1200.0, 850.0}, Page{240.0, 200.0}, Page{100000.0, 3000.0}}) {
        SCOPED_TRACE(page.width);
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> x(-200.0, page.width + 200.0);
        std::uniform_real_distribution<double> y(-200.0, page.height + 200.0);
        std::uniform_int_distribution<int> characters(1, 40);
        kx::report::detail::PlacedBoxes grid(page.width, page.height);
        std::vector<LabelBox> placed;
        int accepted = 0;
        for (int i = 0; i < 4000; ++i) {
            // Label points off the page, and now and then not finite (such boxes overlap nothing).
            PagePoint at{x(random), y(random)};
            if (i % 97 == 0) at.x = nan;
            if (i % 89 == 0) at.y = -std::numeric_limits<double>::infinity();
            if (i % 83 == 0) at.x = std::numeric_limits<double>::infinity();
            LabelBox box = value_label_box(at, std::string(characters(random), 'x'));
            if (i % 50 == 1 && !placed.empty()) {
                // Exactly touching the last placed box on its right: no overlap.
                const LabelBox& last = placed.back();
                box = {last.right, last.top, last.right + 6.0, last.bottom};
            }
            bool free = true;
            for (const LabelBox& other : placed)
                if (box.right > other.left && other.right > box.left && box.bottom > other.top &&
                    other.bottom > box.top)
                    free = false;
            ASSERT_EQ(grid.place(box), free) << i;
            if (free) {
                placed.push_back(box);
                ++accepted;
            }
        }
        EXPECT_GT(accepted, 50);
    }
}

}  // namespace
}  // namespace force_diagram_test
