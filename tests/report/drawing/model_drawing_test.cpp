// Tests of the model drawing's frame: document skeleton, page and view, title block and notes.
#include "report/drawing/model_drawing.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/model/store.hpp"
#include "model_builders.hpp"
#include "result_builders.hpp"
#include "support/svg_document.hpp"

namespace model_drawing_test {
namespace {

using namespace kx::report;
using namespace kx::report::testing;
using kx::analysis::CaseResult;
using kx::core::Model;

const kx::io::UnitSystem default_units;  // m, kN, kN·m, kN/m, mm, mrad

// Checks the XML declaration and the closing tag on the raw text, then returns the parsed elements
// in document order, or none if parsing fails.
std::vector<SvgElement> drawing(const Model& model, const DrawingOptions& options = {},
                                const CaseResult* result = nullptr) {
    const std::string svg = draw_model_svg(model, result, default_units, options);
    EXPECT_TRUE(svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    auto elements = parse_svg(svg);
    EXPECT_TRUE(elements.has_value());
    return elements.value_or(std::vector<SvgElement>{});
}

// The title block's texts in order: title, subtitle, units line, notes, revision line, analysis line.
std::vector<SvgElement> title_texts(const std::vector<SvgElement>& elements) {
    return in_group(elements, "title-block", "text");
}

TEST(ModelDrawing, RootAndLayerOrder) {
    const auto elements = drawing(six_metre_beam());
    ASSERT_FALSE(elements.empty());
    const SvgElement& root = elements[0];
    EXPECT_EQ(root.name, "svg");
    EXPECT_EQ(root.at("width"), "1200.00");
    EXPECT_EQ(root.at("height"), "850.00");
    EXPECT_EQ(root.at("viewBox"), "0 0 1200.00 850.00");
    EXPECT_EQ(root.at("font-family"), "sans-serif");

    // With neither a loads case nor a result asked for, the root holds just the background rect
    // and the two groups.
    std::vector<SvgElement> children;
    for (const SvgElement& e : elements)
        if (e.depth == 1) children.push_back(e);
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0].name, "rect");
    EXPECT_EQ(children[0].at("fill"), "#fafaf8");
    EXPECT_EQ(children[0].at("x"), "0.00");
    EXPECT_EQ(children[0].at("width"), "1200.00");
    EXPECT_EQ(children[0].at("height"), "850.00");
    // The background carries no stroke attribute at all.
    EXPECT_EQ(children[0].attributes.count("stroke"), 0u);
    EXPECT_EQ(children[1].at("id"), "structure");
    EXPECT_EQ(children[2].at("id"), "title-block");
}

TEST(ModelDrawing, BeamViewAndUnitsLine) {
    const auto elements = drawing(six_metre_beam());
    const auto dots = in_group(elements, "structure", "circle");
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_EQ(dots[0].at("cx"), "169.23");
    EXPECT_EQ(dots[0].at("cy"), "378.00");
    EXPECT_EQ(dots[1].at("cx"), "1030.77");
    EXPECT_EQ(dots[1].at("cy"), "378.00");
    const auto texts = title_texts(elements);
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[2].text,
              "Units: length m, force kN, moment kN\xC2\xB7m, distributed load kN/m, displacement mm, rotation mrad. "
              "Drawing scale 1 m = 143.59 px.");

    // Changing every unit changes the listed unit names, but the drawing scale stays in px per
    // metre.
    kx::io::UnitSystem other;
    other.length = kx::core::LengthUnit::cm;
    other.force = kx::core::ForceUnit::MN;
    other.moment = kx::core::MomentUnit::N_m;
    other.distributed_load = kx::core::DistributedLoadUnit::N_per_m;
    other.displacement = kx::core::LengthUnit::m;
    other.rotation = kx::core::RotationUnit::deg;
    const auto in_other = parse_svg(draw_model_svg(six_metre_beam(), nullptr, other, {}));
    ASSERT_TRUE(in_other.has_value());
    EXPECT_EQ(title_texts(*in_other)[2].text,
              "Units: length cm, force MN, moment N\xC2\xB7m, distributed load N/m, displacement m, rotation deg. "
              "Drawing scale 1 m = 143.59 px.");
}

TEST(ModelDrawing, WithoutTheTitleBlockTheModelMovesDown) {
    DrawingOptions options;
    options.title_block = false;
    const auto elements = drawing(six_metre_beam(), options);
    const auto dots = in_group(elements, "structure", "circle");
    ASSERT_EQ(dots.size(), 2u);
    // Without the title block the view centres at 425, half of the 850 px page, instead of 378.
    EXPECT_EQ(dots[0].at("cy"), "425.00");
    for (const SvgElement& e : elements) EXPECT_NE(e.at("id"), "title-block");
}

TEST(ModelDrawing, PageSizeIsClamped) {
    struct PageCase {
        const char* name;
        double width, height;
        const char* w;
        const char* h;
    };
    // NaN falls back to the 1200 × 850 default. Finite sizes are clamped to 240–100000 wide and
    // 200–100000 high.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const PageCase cases[] = {
        {"nan", nan, nan, "1200.00", "850.00"},
        {"small", 100, 10, "240.00", "200.00"},
        {"huge", 2e5, 1e9, "100000.00", "100000.00"},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingOptions options;
        options.width = c.width;
        options.height = c.height;
        // An empty model is enough, since only the root's size is checked.
        const auto elements = drawing(Model{}, options);
        ASSERT_FALSE(elements.empty());
        EXPECT_EQ(elements[0].at("width"), c.w);
        EXPECT_EQ(elements[0].at("height"), c.h);
    }
}

TEST(TitleBlock, GeometryAndTexts) {
    Model model = six_metre_beam();  // three store operations: revision 3
    DrawingOptions options;
    options.title = "Portal <A & B>";
    options.subtitle = "Load case 1";
    const auto elements = drawing(model, options);
    const auto frames = in_group(elements, "title-block", "rect");
    ASSERT_EQ(frames.size(), 1u);
    // The frame runs from x 40 to 1160, and from y 728 to 810, which is 40 px above the page's
    // bottom edge.
    EXPECT_EQ(frames[0].at("x"), "40.00");
    EXPECT_EQ(frames[0].at("y"), "728.00");
    EXPECT_EQ(frames[0].at("width"), "1120.00");
    EXPECT_EQ(frames[0].at("height"), "82.00");
    EXPECT_EQ(frames[0].at("fill"), "none");
    EXPECT_EQ(frames[0].at("stroke"), "#222c38");
    EXPECT_EQ(frames[0].at("stroke-width"), "1.00");

    const auto texts = title_texts(elements);
    ASSERT_EQ(texts.size(), 6u);
    struct Placed {
        const char* x;
        const char* y;
        const char* size;
        const char* anchor;
    };
    // Four left-column lines start at x 50, and two right-column lines end at x 1150, each 10 px
    // inside the frame.
    const Placed placed[] = {{"50.00", "748.00", "15.00", "start"},  {"50.00", "766.00", "12.00", "start"},
                             {"50.00", "782.00", "10.00", "start"},  {"50.00", "798.00", "10.00", "start"},
                             {"1150.00", "748.00", "10.00", "end"}, {"1150.00", "766.00", "10.00", "end"}};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i].at("x"), placed[i].x);
        EXPECT_EQ(texts[i].at("y"), placed[i].y);
        EXPECT_EQ(texts[i].at("font-size"), placed[i].size);
        EXPECT_EQ(texts[i].at("text-anchor"), placed[i].anchor);
        EXPECT_EQ(texts[i].at("fill"), "#222c38");
    }
    // The angle brackets and ampersand come back unchanged after writing and parsing.
    EXPECT_EQ(texts[0].text, "Portal <A & B>");
    EXPECT_EQ(texts[1].text, "Load case 1");
    // With neither loads nor a result, the note reads "Geometry only" and the analysis line stays
    // empty.
    EXPECT_EQ(texts[3].text, "Geometry only");
    EXPECT_EQ(texts[4].text, "Model revision 3");
    EXPECT_EQ(texts[5].text, "");

    // The loads note follows the option alone, since this model has no load case 1.
    options.loads_case = 1;
    EXPECT_EQ(title_texts(drawing(model, options))[3].text, "Geometry and loads only");
}

TEST(TitleBlock, PrintThemeIsBlackOnWhite) {
    DrawingOptions options;
    options.print_theme = true;
    const auto elements = drawing(six_metre_beam(), options);
    // elements[1] is the background rect, right after the svg root.
    EXPECT_EQ(elements[1].at("fill"), "#ffffff");
    EXPECT_EQ(in_group(elements, "title-block", "rect")[0].at("stroke"), "#000000");
    EXPECT_EQ(in_group(elements, "structure", "line")[0].at("stroke"), "#000000");
}

TEST(ModelDrawing, OnlyACurrentResultOfThisRevisionIsDrawn) {
    const Model model = six_metre_beam();
    struct ResultCase {
        const char* name;
        CaseResult result;
        const char* notes;
        const char* analysis;
    };
    CaseResult first_order = simply_supported_result(model);
    CaseResult second_order = first_order;
    second_order.order = kx::core::AnalysisOrder::second_order;
    // The third and fourth values show up in the analysis line as iterations and parts per member.
    second_order.second_order = kx::analysis::SecondOrderInfo{1e-9, 1e-10, 5, 4};
    CaseResult first_with_info = second_order;  // the order decides, not the data alone
    first_with_info.order = kx::core::AnalysisOrder::first_order;
    CaseResult stale = first_order;
    stale.status = kx::analysis::ResultStatus::stale;
    CaseResult older = first_order;
    // A result one revision behind the model is out of date, just as a stale status is.
    older.model_revision = model.revision - 1;
    const std::string out_of_date = "Results are out of date for this model revision and are not drawn";
    const ResultCase cases[] = {
        {"current_first_order", first_order, "Support reactions", "First-order linear"},
        {"current_second_order", second_order, "Support reactions",
         "Second-order (P-\xCE\x94/P-\xCE\xB4), 5 iterations, 4 parts per member"},
        {"order_decides", first_with_info, "Support reactions", "First-order linear"},
        {"stale_status", stale, out_of_date.c_str(), ""},
        {"older_revision", older, out_of_date.c_str(), ""},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingOptions options;
        options.reactions = true;
        const auto elements = drawing(model, options, &c.result);
        const auto texts = title_texts(elements);
        ASSERT_EQ(texts.size(), 6u);
        EXPECT_EQ(texts[3].text, c.notes);
        EXPECT_EQ(texts[5].text, c.analysis);
        // An empty expected analysis line marks the cases whose result is not drawn, so they have
        // no reaction texts. Current results label both supports.
        EXPECT_EQ(in_group(elements, "reactions", "text").size(), c.analysis[0] == '\0' ? 0u : 2u);
    }

    // Not current: nothing of the result even with every layer asked for, and no "Support reactions".
    DrawingOptions everything;
    // Every result layer is asked for, yet only the structure and title-block groups may appear.
    everything.deformed = everything.reactions = true;
    everything.diagram = DiagramComponent::M;
    const auto elements = drawing(model, everything, &stale);
    EXPECT_EQ(title_texts(elements)[3].text, out_of_date);
    for (const SvgElement& e : elements) {
        if (e.name != "g") continue;
        EXPECT_TRUE(e.at("id") == "structure" || e.at("id") == "title-block") << e.at("id");
    }
}

TEST(ModelDrawing, SupportReactionsNoteOnlyForReactionsAlone) {
    const Model model = six_metre_beam();
    const CaseResult result = simply_supported_result(model);
    struct NoteCase {
        const char* name;
        std::optional<DiagramComponent> diagram;
        bool deformed;
        const char* notes;
    };
    // A diagram or deformation note replaces "Support reactions", yet both reaction texts are
    // drawn in every case.
    const NoteCase cases[] = {
        {"alone", std::nullopt, false, "Support reactions"},
        {"with_moment", DiagramComponent::M, false,
         "M diagram: largest |M| = 45.00 kN\xC2\xB7m drawn 0.60 m high"},
        {"with_zero_diagram", DiagramComponent::N, false, "N diagram: zero"},  // asked for, drew nothing
        {"with_deformed", std::nullopt, true, "Deformation: no displacement"},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingOptions options;
        options.reactions = true;
        options.diagram = c.diagram;
        options.deformed = c.deformed;
        const auto elements = drawing(model, options, &result);
        EXPECT_EQ(title_texts(elements)[3].text, c.notes);
        EXPECT_EQ(in_group(elements, "reactions", "text").size(), 2u);
    }
}

TEST(ModelDrawing, NotesComeInTheirFixedOrder) {
    Model model = six_metre_beam();
    kx::core::LoadCase dead;
    dead.id = 1;
    dead.name = "Dead";
    dead.include_self_weight = true;
    ASSERT_TRUE(kx::core::add_load_case(model, dead).has_value());
    CaseResult result = simply_supported_result(model);
    // v = x(x − 6)/1000 m: 9 mm at mid-span, Y = 0.08 · 6 / 0.009 = 53.3, drawn ×50.
    result.member_shapes[1].transverse = polynomial({0.0, -0.006, 0.001}, 6.0);
    result.member_shapes[2] = result.member_shapes[1];  // a shape without a drawable start point
    result.member_shapes[2].start.y = std::numeric_limits<double>::quiet_NaN();

    DrawingOptions options;
    options.reactions = options.deformed = true;
    options.loads_case = 1;
    options.diagram = DiagramComponent::M;
    const auto elements = drawing(model, options, &result);
    // Notes are joined by a middle dot in a fixed order: diagram, deformation, self-weight, then
    // the count of non-finite elements, here member 2's shape.
    EXPECT_EQ(title_texts(elements)[3].text,
              "M diagram: largest |M| = 45.00 kN\xC2\xB7m drawn 0.60 m high \xC2\xB7 Deformation \xC3\x97" "50 "
              "\xC2\xB7 Self-weight included \xC2\xB7 1 element(s) with non-finite coordinates not drawn");
    // The diagram group is written before the structure, so it lies beneath it. The deformed,
    // loads and reactions groups follow.
    EXPECT_EQ(group_ids(elements), (std::vector<std::string>{"diagram", "structure", "deformed", "loads", "reactions",
                                                "title-block"}));
}

TEST(ModelDrawing, ElementsAtNonFinitePointsAreCountedInTheNotes) {
    Model model;
    add_test_node(model, 1, 0, 0);
    add_test_node(model, 2, std::numeric_limits<double>::quiet_NaN(), 0);
    add_test_member(model, 1, 1, 2);
    // The member's line and label, node 2's dot and label.
    const auto elements = drawing(model);
    EXPECT_EQ(title_texts(elements)[3].text, "4 element(s) with non-finite coordinates not drawn");
    // Without nodes to box, the view is the 10 m square about (5, 5): node 1 sits at its lower left.
    const auto dots = in_group(elements, "structure", "circle");
    ASSERT_EQ(dots.size(), 1u);
    // The scale is 52 px per m about the centre (600, 378): 600 − 5 · 52 = 340, and 378 + 5 · 52 =
    // 638.
    EXPECT_EQ(dots[0].at("cx"), "340.00");
    EXPECT_EQ(dots[0].at("cy"), "638.00");
}

}  // namespace
}  // namespace model_drawing_test
