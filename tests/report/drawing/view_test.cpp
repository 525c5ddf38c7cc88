// Tests of the page size, the view transform and the report's figure height.
#include "report/drawing/view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using namespace kx::report;
using kx::core::NodeBounds;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(PageExtent, NonFiniteGivesTheFallbackOthersAreClamped) {
    struct ExtentCase {
        const char* name;
        double value, fallback, min, expected;
    };
    const ExtentCase cases[] = {
        {"nan", nan, 1200, 240, 1200},   {"inf", inf, 1200, 240, 1200},     {"minus_inf", -inf, 1200, 240, 1200},
        {"narrow", 100, 1200, 240, 240}, {"wide", 2e5, 1200, 240, 100000}, {"low", 10, 850, 200, 200},
        {"inside", 900, 1200, 240, 900},
    };
    for (const ExtentCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clamp_page_extent(c.value, c.fallback, c.min), c.expected);
    }
}

// A 1200 × 850 page with the title block leaves a 1120 × 676 px drawing area whose centre is (600, 378).
TEST(ViewTransform, CentresThePaddedModelInTheDrawingArea) {
    struct ViewCase {
        const char* name;
        std::optional<NodeBounds> bounds;
        bool title_block;
        double scale;
        PagePoint corner_min, corner_max;  // the pages of (min x, min y) and (max x, max y)
    };
    const ViewCase cases[] = {
        // K = 6: padded 7.8 × 2.1 m; 1120 / 7.8 = 143.5897 beats 676 / 2.1.
        {"beam", NodeBounds{0, 0, 6, 0}, true, 1120.0 / 7.8, {600 - 3 * 1120.0 / 7.8, 378}, {600 + 3 * 1120.0 / 7.8, 378}},
        // Without the band the area is 770 px high, centred at y = 40 + 385.
        {"beam_no_title", NodeBounds{0, 0, 6, 0}, false, 1120.0 / 7.8, {169.2308, 425}, {1030.7692, 425}},
        // Padded 7.8 × 5.8 m: 676 / 5.8 = 116.55.
        {"frame", NodeBounds{0, 0, 6, 4}, true, 676.0 / 5.8, {250.3448, 611.1034}, {949.6552, 144.8966}},
        // The 10 m square about (5, 5): padded 13 m, 676 / 13 = 52.
        {"no_nodes", std::nullopt, true, 52.0, {600 - 5 * 52.0, 378 + 5 * 52.0}, {600 + 5 * 52.0, 378 - 5 * 52.0}},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewTransform view = compute_view_transform(c.bounds, 1200, 850, c.title_block);
        EXPECT_NEAR(view.scale, c.scale, 1e-9 * c.scale);
        const NodeBounds b = c.bounds.value_or(NodeBounds{0, 0, 10, 10});
        const PagePoint lo = view.to_page(b.min_x, b.min_y);
        const PagePoint hi = view.to_page(b.max_x, b.max_y);
        EXPECT_NEAR(lo.x, c.corner_min.x, 1e-4);
        EXPECT_NEAR(lo.y, c.corner_min.y, 1e-4);
        EXPECT_NEAR(hi.x, c.corner_max.x, 1e-4);
        EXPECT_NEAR(hi.y, c.corner_max.y, 1e-4);
        EXPECT_EQ(view.page_width, 1200);
        EXPECT_EQ(view.page_height, 850);
    }
}

TEST(ViewTransform, SinglePointAndTinyPagesStayFinite) {
    // One node: K = 1e-6 m, padded 0.35e-6 m each way.
    const ViewTransform point = compute_view_transform(NodeBounds{2, 3, 2, 3}, 1200, 850, true);
    EXPECT_NEAR(point.scale, 676 / 0.35e-6, 1.0);
    EXPECT_EQ(point.to_page(2, 3), (PagePoint{600, 378}));
    // A page lower than its margins and band: the area is 1 px high, not negative.
    const ViewTransform low = compute_view_transform(NodeBounds{0, 0, 6, 0}, 240, 100, true);
    EXPECT_NEAR(low.scale, 1.0 / 2.1, 1e-12);
    EXPECT_EQ(low.page_centre.y, 40.5);
}

TEST(ReportFigureHeight, PaddedAspectAtTheGivenWidth) {
    struct HeightCase {
        const char* name;
        std::optional<NodeBounds> bounds;
        bool title_block;
        double expected;
    };
    // 10 × 1 m: K = 10, padded 13 × 4 m, h = 820 · 4 / 13 + 80.
    const HeightCase cases[] = {
        {"wide", NodeBounds{0, 0, 10, 1}, false, 820.0 * 4 / 13 + 80},
        {"wide_title", NodeBounds{0, 0, 10, 1}, true, 820.0 * 4 / 13 + 80 + 94},
        {"tall", NodeBounds{0, 0, 1, 10}, false, 640},
        {"no_box", std::nullopt, false, 640},
        {"flat", NodeBounds{0, 0, 10, 0}, false, 320},  // 820 · 3.5 / 13 + 80 = 300.8, raised to 320
    };
    for (const HeightCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(report_figure_height(c.bounds, 900, c.title_block, 320, 640), c.expected, 1e-9);
    }
    EXPECT_NEAR(report_figure_height(NodeBounds{0, 0, 10, 1}, 900, false, 320, 640), 332.3077, 1e-4);
    EXPECT_NEAR(report_figure_height(NodeBounds{0, 0, 10, 1}, 900, true, 320, 640), 426.3077, 1e-4);
}

}  // namespace
