// Tests of the buckling-mode drawing: the mode of a pinned column from a real buckling analysis, and
// the notes that stand in for a mode that cannot be drawn.
#include "report/drawing/buckling_mode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/buckling.hpp"
#include "model_builders.hpp"
#include "result_builders.hpp"
#include "support/svg_document.hpp"

namespace {

using namespace kx::report;
using namespace kx::report::testing;
using kx::analysis::BucklingResult;
using kx::core::Model;
namespace builders = kx::core::testing;

const kx::io::UnitSystem default_units;  // m, kN
const std::string alpha_cr = "\xCE\xB1_cr";  // "α_cr"

constexpr double column_length_m = 4.0;
constexpr double column_ei = 2e6;       // N·m²
constexpr double column_load_n = 1e5;   // compression

/// A 4 m column from (0, 0) to (0, 4): pinned at the foot, held against ux at the top, the axial load
/// `fy` at the top (negative compresses), EA large enough that shortening plays no part.
Model column(double fy = -column_load_n) {
    Model model = builders::one_member(0.0, column_length_m, 1e12, column_ei);
    model.supports[1] = builders::support(true, true, false);
    model.supports[2] = builders::support(true, false, false);
    model.nodal_loads[1] = builders::nodal_load(1, 1, 2, 0.0, fy, 0.0);
    return model;
}

BucklingResult buckled(const Model& model, std::uint64_t modes = 1) {
    auto result = kx::analysis::analyze_buckling_with_subdivisions(
        model, {kx::analysis::ResultSource::Kind::load_case, 1}, modes, 4, true);
    EXPECT_TRUE(result.has_value()) << (result ? "" : kx::analysis::format_analysis_error(result.error()));
    return result.value_or(BucklingResult{});
}

struct Drawn {
    std::vector<SvgElement> elements;
    std::vector<SvgElement> title;  // title, subtitle, units line, notes, revision line, mode line
};

Drawn draw(const Model& model, const BucklingResult& result, std::uint64_t index, const DrawingOptions& options = {}) {
    const std::string svg = draw_buckling_mode_svg(model, result, index, default_units, options);
    EXPECT_TRUE(svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    Drawn drawn;
    drawn.elements = parse_svg(svg).value_or(std::vector<SvgElement>{});
    EXPECT_FALSE(drawn.elements.empty());
    drawn.title = in_group(drawn.elements, "title-block", "text");
    EXPECT_EQ(drawn.title.size(), 6u);
    return drawn;
}

TEST(BucklingModeDrawing, PinnedColumnModeIsDrawnItsHeightAtMidHeight) {
    const Model model = column();
    const BucklingResult result = buckled(model);
    ASSERT_EQ(result.modes.size(), 1u);
    // Four cubic elements: α_cr = 9.87466 · EI / L² / P = 12.343 (π² would give 12.337).
    EXPECT_NEAR(result.modes[0].load_factor, 9.87466 * column_ei / (column_length_m * column_length_m) / column_load_n,
                1e-4);

    DrawingOptions options;
    options.title = "Column";
    options.subtitle = "Load case 1 Load";
    const Drawn drawn = draw(model, result, 0, options);
    EXPECT_EQ(group_ids(drawn.elements), (std::vector<std::string>{"structure", "buckling-mode", "title-block"}));
    ASSERT_EQ(drawn.title.size(), 6u);
    EXPECT_EQ(drawn.title[0].text, "Column");
    EXPECT_EQ(drawn.title[1].text, "Load case 1 Load");
    // Page 1200 × 850: drawing area 1120 × 676 px for the padded 1.4 m × 5.2 m, so 130 px per m.
    EXPECT_EQ(drawn.title[2].text, "Units: length m, force kN. Drawing scale 1 m = 130.00 px. 4 parts per member.");
    // hm = 0.08 × 4 m.
    EXPECT_EQ(drawn.title[3].text,
              "Mode shape normalized (dimensionless), drawn 0.32 m high; perfect structure, imperfections not included");
    EXPECT_EQ(drawn.title[4].text, "Model revision 0");
    EXPECT_EQ(drawn.title[5].text, "Elastic buckling mode 1, " + alpha_cr + " = 12.34");

    const auto lines = in_group(drawn.elements, "buckling-mode", "polyline");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].at("stroke"), "#cc33aa");
    EXPECT_EQ(lines[0].at("stroke-dasharray"), "6 4");
    const auto points = points_of(lines[0]);
    ASSERT_EQ(points.size(), 25u);
    // The ends stay on the supports; mid-height (model y 2 at page y 378) moves 0.32 m × 130 px/m right.
    EXPECT_EQ(format_point(points.front()), "600.00,638.00");
    EXPECT_EQ(format_point(points[12]), "641.60,378.00");
    EXPECT_EQ(format_point(points.back()), "600.00,118.00");
}

TEST(BucklingModeDrawing, NotesInsteadOfAMode) {
    const Model model = column();
    const BucklingResult two = buckled(model, 2);
    ASSERT_EQ(two.modes.size(), 2u);
    const BucklingResult none = buckled(column(+column_load_n));
    ASSERT_TRUE(none.modes.empty());
    Model edited = model;
    ++edited.revision;  // the result was computed before an edit
    // No mode although a member is compressed: none below the eigensolver's limit.
    BucklingResult none_below = none;
    none_below.reference_axial_forces.begin()->second = -column_load_n;

    struct NoteCase {
        const char* name;
        const Model* model;
        const BucklingResult* result;
        std::uint64_t index;
        std::string note;
        std::string mode_line;
    };
    const NoteCase cases[] = {
        {"past the list", &model, &two, 2, "Mode 3 was not computed (2 available)", "Elastic buckling"},
        {"no mode", &model, &none, 0, "No critical load factor: no member is in compression", "Elastic buckling"},
        {"no mode below the limit", &model, &none_below, 0, "No critical load factor below 1000", "Elastic buckling"},
        {"stale", &edited, &two, 0, "Results are out of date for this model revision and are not drawn", ""},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn drawn = draw(*c.model, *c.result, c.index);
        EXPECT_EQ(group_ids(drawn.elements), (std::vector<std::string>{"structure", "title-block"}));
        ASSERT_EQ(drawn.title.size(), 6u);
        EXPECT_EQ(drawn.title[3].text, c.note);
        EXPECT_EQ(drawn.title[5].text, c.mode_line);
    }

    BucklingResult failed = two;
    failed.status = kx::analysis::ResultStatus::failed;
    EXPECT_EQ(draw(model, failed, 0).title[3].text, "Results are out of date for this model revision and are not drawn");
}

TEST(BucklingModeDrawing, TitleBlockIsDrawnWhateverTheOptionsSay) {
    const Model model = column();
    const BucklingResult result = buckled(model);
    DrawingOptions options;
    options.title_block = false;
    options.print_theme = true;
    // Settings a buckling drawing has no use for change nothing.
    options.loads_case = 1;
    options.deformed = true;
    options.reactions = true;
    options.diagram = DiagramComponent::M;
    const Drawn drawn = draw(model, result, 0, options);
    EXPECT_EQ(group_ids(drawn.elements), (std::vector<std::string>{"structure", "buckling-mode", "title-block"}));
    // The same 94 px band: the top node stays at page y 118.
    const auto dots = in_group(drawn.elements, "structure", "circle");
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_EQ(dots[1].at("cy"), "118.00");
    EXPECT_EQ(in_group(drawn.elements, "buckling-mode", "polyline").at(0).at("stroke"), "#555555");
}

TEST(BucklingModeDrawing, ModeWithoutTranslationIsDrawnOverTheMembers) {
    // A 10 m beam whose mode shape is zero everywhere: factor hm, the dashed line lies on the member.
    Model model;
    add_test_node(model, 1, 0.0, 0.0);
    add_test_node(model, 2, 10.0, 0.0);
    add_test_member(model, 1, 1, 2);
    BucklingResult result;
    result.model_revision = model.revision;
    result.member_subdivisions = 4;
    kx::analysis::BucklingMode mode;
    mode.load_factor = 3.0;
    kx::analysis::MemberShape shape;
    shape.axial = polynomial({0.0}, 10.0);
    shape.transverse = polynomial({0.0}, 10.0);
    shape.length = 10.0;
    shape.direction = {1.0, 0.0};
    mode.member_shapes[1] = shape;
    result.modes.push_back(mode);

    const Drawn drawn = draw(model, result, 0);
    ASSERT_EQ(drawn.title.size(), 6u);
    EXPECT_EQ(drawn.title[3].text,
              "Mode shape normalized (dimensionless), drawn 0.80 m high; perfect structure, imperfections not included");
    EXPECT_EQ(drawn.title[5].text, "Elastic buckling mode 1, " + alpha_cr + " = 3");
    const auto dots = in_group(drawn.elements, "structure", "circle");
    const auto lines = in_group(drawn.elements, "buckling-mode", "polyline");
    ASSERT_EQ(dots.size(), 2u);
    ASSERT_EQ(lines.size(), 1u);
    const auto points = points_of(lines[0]);
    ASSERT_EQ(points.size(), 25u);
    EXPECT_EQ(format_point(points.front()), dots[0].at("cx") + "," + dots[0].at("cy"));
    EXPECT_EQ(format_point(points.back()), dots[1].at("cx") + "," + dots[1].at("cy"));
}

}  // namespace
