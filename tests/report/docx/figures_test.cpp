// Report figures: page sizes, the figure paragraph's markup, numbering, media and render failures.
#include "report/docx/figures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/builders.hpp"
#include "support/docx_reading.hpp"

namespace kx::report {
namespace figures_test {
namespace {

using testing::XmlDoc;

// Node ids are assigned from 1 in the order the points are given.
core::Model model_with_nodes(const std::vector<std::pair<double, double>>& points) {
    core::Model model;
    core::EntityId id = 1;
    for (const auto& [x, y] : points) {
        model.nodes[id] = core::testing::node(id, x, y);
        ++id;
    }
    return model;
}

// A 6 m beam on two nodes: something to draw.
core::Model beam_model() {
    // Member 1 joins nodes 1 and 2.
    core::Model model = model_with_nodes({{0.0, 0.0}, {6.0, 0.0}});
    model.members[1] = core::testing::frame(1, 1, 2);
    return model;
}

// One default unit system shared by every context this file builds.
const io::UnitSystem units;

// The figures flag decides whether the figure functions write anything at all (see
// FiguresOffWriteAndStoreNothing).
ReportContext context_for(const core::Model& model, bool figures, std::string title = "Frame") {
    return ReportContext{std::move(title), model, units, false, figures};
}

TEST(FigureDrawingOptions, PageHeightFollowsTheModelsBoundingBox) {
    struct SizeCase {
        const char* name;
        std::vector<std::pair<double, double>> nodes;
        double height, height_with_title_block;
    };
    // H = 820 × padded height ÷ padded width + 80 (+ 94 with the title block), K = max(w, h), each padded
    // side max(side, 0.05 K) + 0.3 K, H within 320..640.
    const SizeCase cases[] = {
        {"no node", {}, 640.0, 640.0},
        {"10 m wide, 1 m high", {{0.0, 0.0}, {10.0, 1.0}}, 820.0 * 4.0 / 13.0 + 80.0, 820.0 * 4.0 / 13.0 + 174.0},
        {"1 m wide, 10 m high", {{0.0, 0.0}, {1.0, 10.0}}, 640.0, 640.0},
        {"horizontal 10 m beam", {{0.0, 0.0}, {10.0, 0.0}}, 320.0, 820.0 * 3.5 / 13.0 + 174.0},
        {"one node", {{3.0, 4.0}}, 640.0, 640.0},
        {"a coordinate not finite", {{0.0, 0.0}, {std::numeric_limits<double>::infinity(), 1.0}}, 640.0, 640.0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const core::Model model = model_with_nodes(c.nodes);
        DrawingOptions figure_template;
        figure_template.title_block = false;
        const DrawingOptions plain = figure_drawing_options(context_for(model, true), figure_template);
        // The width is 900 in every case; only the height follows the model.
        EXPECT_EQ(plain.width, 900.0);
        EXPECT_NEAR(plain.height, c.height, 1e-9);
        figure_template.title_block = true;
        const DrawingOptions titled = figure_drawing_options(context_for(model, true), figure_template);
        EXPECT_NEAR(titled.height, c.height_with_title_block, 1e-9);
    }
    // These two checks confirm the arithmetic behind the expected heights above.
    EXPECT_NEAR(820.0 * 4.0 / 13.0 + 80.0, 332.3077, 1e-4);
    EXPECT_NEAR(820.0 * 3.5 / 13.0 + 174.0, 394.77, 1e-2);
}

// Title and print theme come from the report context and override the template. Every other option
// listed here is copied from the template unchanged.
TEST(FigureDrawingOptions, TitleAndThemeFromTheContextTheRestFromTheTemplate) {
    const core::Model model = beam_model();
    ReportContext context = context_for(model, true, "Portal frame");
    context.print_theme = true;
    DrawingOptions figure_template;
    figure_template.loads_case = 3;
    figure_template.deformation_scale = 25.0;
    figure_template.title = "discarded";
    figure_template.subtitle = "Load case 3";
    figure_template.diagram_height = 0.2;
    figure_template.print_theme = false;
    figure_template.labels = false;
    figure_template.deformed = true;
    figure_template.reactions = true;
    figure_template.title_block = true;
    figure_template.diagram = DiagramComponent::M;
    const DrawingOptions options = figure_drawing_options(context, figure_template);
    EXPECT_EQ(options.title, "Portal frame");
    EXPECT_TRUE(options.print_theme);
    EXPECT_EQ(options.loads_case, std::optional<core::EntityId>(3));
    EXPECT_EQ(options.deformation_scale, std::optional<double>(25.0));
    EXPECT_EQ(options.subtitle, "Load case 3");
    EXPECT_EQ(options.diagram_height, 0.2);
    EXPECT_FALSE(options.labels);
    EXPECT_TRUE(options.deformed);
    EXPECT_TRUE(options.reactions);
    EXPECT_TRUE(options.title_block);
    EXPECT_EQ(options.diagram, std::optional<DiagramComponent>(DiagramComponent::M));
}

// The figure paragraph written out piece by piece, for drawing id 1 and cy 4352093.
const std::string first_figure_paragraph =
    "<w:p><w:pPr><w:pStyle w:val=\"Figure\"/></w:pPr><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" "
    "distR=\"0\"><wp:extent cx=\"6120130\" cy=\"4352093\"/><wp:docPr id=\"1\" name=\"Figure 1\"/>"
    "<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr><a:graphic>"
    "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:nvPicPr>"
    "<pic:cNvPr id=\"1\" name=\"figure1.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdPng1\">"
    "<a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\"><asvg:svgBlip "
    "xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" r:embed=\"rIdSvg1\"/></a:ext></a:extLst>"
    "</a:blip><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
    "<a:ext cx=\"6120130\" cy=\"4352093\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
    "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";

// The picture's width is fixed at 6120130 EMU. The PNG is the main blip, with the SVG attached
// through an svgBlip extension. The drawing id and the figure<N>.png name come from the body's
// drawing count after it is incremented.
TEST(FigureParagraph, IsTheFixedMarkupWithoutACaption) {
    DocxBody body;
    // The aspect is computed in single precision, then widened, which gives the cy of 4352093 in
    // the fixed markup.
    add_figure_paragraph(body, "rIdPng1", "rIdSvg1", static_cast<double>(640.0f / 900.0f), std::nullopt);
    EXPECT_EQ(body.xml, first_figure_paragraph);
    EXPECT_EQ(body.drawing_count, 1u);
}

TEST(FigureParagraph, HeightFollowsTheSinglePrecisionAspect) {
    struct AspectCase {
        const char* name;
        double aspect;
        std::string cy;
    };
    // 6120130 × aspect rounded half away from zero; the float 640/900 = 0.71111113 gives 4352092.55, the
    // double 640/900 4352092.44.
    const AspectCase cases[] = {
        {"900 x 640 in single precision", static_cast<double>(640.0f / 900.0f), "4352093"},
        {"900 x 640 in double precision", 640.0 / 900.0, "4352092"},
        {"900 x 332.31", static_cast<double>(332.31f / 900.0f), "2259756"},
        {"zero", 0.0, "4284091"},
        {"negative", -1.0, "4284091"},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), "4284091"},
        {"infinite", std::numeric_limits<double>::infinity(), "4284091"},
    };
    // One body is reused across all cases, so drawing ids run from 1 to 7 and the XPath index
    // picks the drawing just added.
    DocxBody body;
    std::uint32_t drawing = 0;
    for (const AspectCase& c : cases) {
        SCOPED_TRACE(c.name);
        add_figure_paragraph(body, "rIdPng9", "rIdSvg9", c.aspect, std::nullopt);
        ++drawing;
        // The whole body is wrapped and parsed again each time, so every earlier drawing must
        // still parse too.
        const XmlDoc doc(testing::wrap_body(body.xml));
        ASSERT_NE(doc.doc, nullptr);
        const std::string at = "(//wp:inline)[" + std::to_string(drawing) + "]";
        EXPECT_EQ(doc.value(at + "/wp:extent/@cx"), "6120130");
        EXPECT_EQ(doc.value(at + "/wp:extent/@cy"), c.cy);
        EXPECT_EQ(doc.value(at + "//a:xfrm/a:ext/@cy"), c.cy);
        EXPECT_EQ(doc.value(at + "/wp:docPr/@id"), std::to_string(drawing));
        EXPECT_EQ(doc.value(at + "//pic:cNvPr/@name"), "figure" + std::to_string(drawing) + ".png");
    }
    EXPECT_EQ(body.drawing_count, drawing);
}

// A caption adds a second paragraph with style Caption. The text comes back unchanged after
// escaping and parsing.
TEST(FigureParagraph, CaptionParagraphFollowsThePicture) {
    DocxBody body;
    add_figure_paragraph(body, "rIdPng2", "rIdSvg2", 0.5, "Figure 1. Loads <of> case 1");
    const XmlDoc doc(testing::wrap_body(body.xml));
    ASSERT_NE(doc.doc, nullptr);
    const std::vector<testing::Paragraph> paragraphs = testing::top_paragraphs(doc);
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(paragraphs[0].style, "Figure");
    EXPECT_EQ(paragraphs[1], (testing::Paragraph{"Caption", "Figure 1. Loads <of> case 1"}));
    EXPECT_EQ(doc.value("//a:blip/@r:embed"), "rIdPng2");
    EXPECT_EQ(doc.value("//asvg:svgBlip/@r:embed"), "rIdSvg2");
}

// No media, default render options, and no captions counted yet.
FigureStore empty_store() { return FigureStore{{}, make_render_options(), 0}; }

// One "name relationship-id" string per media file, in store order.
std::vector<std::string> media_names(const FigureStore& store) {
    std::vector<std::string> names;
    for (const MediaFile& file : store.media) names.push_back(file.name + " " + file.relationship_id);
    return names;
}

// Each figure adds a PNG and then an SVG, named figure<N> with ids rIdPng<N> and rIdSvg<N>.
// Caption numbering counts only captioned figures: the second drawing is figure2.png, yet its
// caption reads "Figure 1." because the title page figure has no caption.
TEST(ReportFigures, TitlePageFigureIsNumberOneWithoutCaption) {
    const core::Model model = beam_model();
    const ReportContext context = context_for(model, true);
    DocxBody body;
    FigureStore store = empty_store();
    DrawingOptions figure_template;
    ASSERT_TRUE(add_title_page_figure(context, body, store, figure_template).has_value());
    ASSERT_TRUE(add_drawing_figure(context, body, store, nullptr, figure_template, "Loads of case 1").has_value());

    EXPECT_EQ(media_names(store), (std::vector<std::string>{"figure1.png rIdPng1", "figure1.svg rIdSvg1",
                                                            "figure2.png rIdPng2", "figure2.svg rIdSvg2"}));
    EXPECT_EQ(store.caption_count, 1u);
    EXPECT_EQ(body.drawing_count, 2u);
    const XmlDoc doc(testing::wrap_body(body.xml));
    ASSERT_NE(doc.doc, nullptr);
    EXPECT_EQ(doc.values("//wp:docPr/@id"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(doc.values("//w:p[w:pPr/w:pStyle/@w:val='Caption']"), (std::vector<std::string>{"Figure 1. Loads of case 1"}));
    // The title page's figure has no caption: the first picture is followed by the second.
    EXPECT_EQ(doc.value("(//w:body/w:p)[2]/w:pPr/w:pStyle/@w:val"), "Figure");

    // Media come in PNG and SVG pairs, so the loop steps by two.
    for (std::size_t i = 0; i < store.media.size(); i += 2) {
        const std::string_view png = media_bytes(store.media[i]);
        // Each PNG must start with the standard eight-byte PNG signature.
        EXPECT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));
        const std::string svg(media_bytes(store.media[i + 1]));
        const XmlDoc parsed(svg);
        EXPECT_NE(parsed.doc, nullptr);
        // The page size the report chose: 900 px wide; a 6 m beam has height 0, so the page is 320 high
        // without the title block and 394.77 with it.
        EXPECT_TRUE(svg.find("width=\"900.00\"") != std::string::npos);
    }
}

// With figures off, both calls still succeed but add no markup, media, drawing or caption.
TEST(ReportFigures, FiguresOffWriteAndStoreNothing) {
    const core::Model model = beam_model();
    const ReportContext context = context_for(model, false);
    DocxBody body;
    FigureStore store = empty_store();
    EXPECT_TRUE(add_title_page_figure(context, body, store, DrawingOptions{}).has_value());
    EXPECT_TRUE(add_drawing_figure(context, body, store, nullptr, DrawingOptions{}, "Loads").has_value());
    EXPECT_TRUE(body.xml.empty());
    EXPECT_EQ(body.drawing_count, 0u);
    EXPECT_TRUE(store.media.empty());
    EXPECT_EQ(store.caption_count, 0u);
}

// Rendering fails on text that is not SVG. embed_figure reports that failure as a Drawing error
// prefixed with the number the figure would have had, and leaves the body and store as they were.
TEST(ReportFigures, FailedThirdFigureLeavesStoreAndBodyAsTheyWere) {
    const core::Model model = beam_model();
    const ReportContext context = context_for(model, true);
    DocxBody body;
    FigureStore store = empty_store();
    ASSERT_TRUE(add_drawing_figure(context, body, store, nullptr, DrawingOptions{}, "One").has_value());
    ASSERT_TRUE(add_drawing_figure(context, body, store, nullptr, DrawingOptions{}, "Two").has_value());
    const std::string xml_before = body.xml;

    const std::string not_svg = "this is not an SVG document";
    // The renderer is called directly to get the exact message embed_figure is expected to wrap.
    const auto renderer = render_svg_to_png(store.render_options, not_svg, 2.0f);
    ASSERT_FALSE(renderer.has_value());
    const auto embedded = embed_figure(store, body, not_svg, "Three");
    ASSERT_FALSE(embedded.has_value());
    EXPECT_EQ(embedded.error(), (ReportError{ReportError::Drawing{"drawing 3: " + renderer.error().message}}));
    EXPECT_EQ(store.media.size(), 4u);
    EXPECT_EQ(store.caption_count, 2u);
    EXPECT_EQ(body.drawing_count, 2u);
    EXPECT_EQ(body.xml, xml_before);
}

// The non-characters U+FFFE and U+FFFF in the context title must not reach the SVG, which must
// still parse as XML.
TEST(ReportFigures, TitleHoldingNonCharactersStillGivesWellFormedSvg) {
    const core::Model model = beam_model();
    const ReportContext context = context_for(model, true, "Frame \xEF\xBF\xBE and \xEF\xBF\xBF end");
    DocxBody body;
    FigureStore store = empty_store();
    DrawingOptions figure_template;
    figure_template.title_block = true;
    ASSERT_TRUE(add_drawing_figure(context, body, store, nullptr, figure_template, "Title").has_value());
    ASSERT_EQ(store.media.size(), 2u);
    const std::string svg(media_bytes(store.media[1]));
    EXPECT_NE(XmlDoc(svg).doc, nullptr);
    EXPECT_EQ(svg.find("\xEF\xBF\xBE"), std::string::npos);
    EXPECT_EQ(svg.find("\xEF\xBF\xBF"), std::string::npos);
}

}  // namespace
}  // namespace figures_test
}  // namespace kx::report
