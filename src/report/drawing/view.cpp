// report/drawing/view.cpp: page size, model size and the view transform.
#include "report/drawing/view.hpp"

#include <algorithm>
#include <cmath>

namespace kx::report {
namespace {

// Taken off each side of the page: twice across in drawing_area_width, and above and below in
// compute_view_transform.
constexpr double margin_px = 40.0;
constexpr double smallest_model_size_m = 1e-6;
constexpr double least_extent_fraction = 0.05;  // of the model size, so that a line still has a height
constexpr double padding_fraction = 0.3;        // of the model size, added to each padded extent
// With no bounds the model is taken as a 10 m square centred at (5, 5).
constexpr core::Point boxless_centre_m{5.0, 5.0};
constexpr double boxless_extent_m = 10.0;

// The smaller of a and b, a NaN operand passed over, as `larger_ignoring_nan`.
double smaller_ignoring_nan(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}

// The model centre and the padded spans, m, that the drawing area must hold.
struct ModelBox {
    core::Point centre;  // m
    double padded_x = 0.0;  // m
    double padded_y = 0.0;  // m
};

// K: the larger extent (a NaN extent passed over), at least 1e-6 m.
double larger_extent(double extent_x, double extent_y) {
    return larger_ignoring_nan(larger_ignoring_nan(extent_x, extent_y), smallest_model_size_m);
}

// Example: x from 0 to 10, y from 0 to 0 gives size 10, padded_x = max(10, 0.5) + 3 = 13 and
// padded_y = max(0, 0.5) + 3 = 3.5.
ModelBox model_box(const std::optional<core::NodeBounds>& bounds) {
    core::Point centre = boxless_centre_m;
    double extent_x = boxless_extent_m;
    double extent_y = boxless_extent_m;
    if (bounds) {
        centre = {(bounds->min_x + bounds->max_x) / 2.0, (bounds->min_y + bounds->max_y) / 2.0};
        extent_x = bounds->max_x - bounds->min_x;
        extent_y = bounds->max_y - bounds->min_y;
    }
    const double size = larger_extent(extent_x, extent_y);
    const auto padded = [size](double extent) {
        return std::max(extent, least_extent_fraction * size) + padding_fraction * size;
    };
    return {centre, padded(extent_x), padded(extent_y)};
}

// At least 1 px, so a page narrower than both margins still gives a positive area.
double drawing_area_width(double width) { return std::max(width - 2.0 * margin_px, 1.0); }

}  // namespace

double larger_ignoring_nan(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

// std::clamp needs min ≤ max_page_extent_px.
double clamp_page_extent(double value, double fallback, double min) {
    if (!std::isfinite(value)) return fallback;
    return std::clamp(value, min, max_page_extent_px);
}

double drawing_model_size(const std::optional<core::NodeBounds>& bounds) {
    if (!bounds) return 1.0;
    return larger_extent(bounds->max_x - bounds->min_x, bounds->max_y - bounds->min_y);
}

ViewTransform compute_view_transform(const std::optional<core::NodeBounds>& bounds, double width, double height,
                                     bool title_block) {
    const ModelBox box = model_box(bounds);
    // The band is reserved at the bottom, so the drawing area is centred between the top margin
    // and the band.
    const double band = title_block ? title_band_px : 0.0;
    const double area_x = drawing_area_width(width);
    const double area_y = std::max(height - 2.0 * margin_px - band, 1.0);
    ViewTransform view;
    view.model_centre = box.centre;
    view.page_centre = {width / 2.0, margin_px + area_y / 2.0};
    view.page_width = width;
    view.page_height = height;
    // The smaller ratio lets both padded spans fit. Example: an area of 520 × 320 px with padded
    // spans 13 × 3.5 m gives 40 and 91.4, so 40 px/m.
    view.scale = smaller_ignoring_nan(area_x / box.padded_x, area_y / box.padded_y);
    return view;
}

double report_figure_height(const std::optional<core::NodeBounds>& bounds, double width, bool title_block,
                            double min, double max) {
    if (!bounds) return max;
    const ModelBox box = model_box(bounds);
    // The height that the width-bound scale needs. Example: width 600 with padded spans 13 × 3.5
    // gives 520 · 3.5 / 13 + 80 = 220 px, or 314 px with the band.
    double height = drawing_area_width(width) * box.padded_y / box.padded_x + 2.0 * margin_px;
    if (title_block) height += title_band_px;
    // An overflowing or NaN height falls back to the largest allowed height.
    if (!std::isfinite(height)) return max;
    return std::clamp(height, min, max);
}

}  // namespace kx::report
