// report/drawing/view.hpp: the page of a drawing and the mapping from model metres to page pixels.
#pragma once

#include <optional>

#include "core/model/queries.hpp"
#include "report/drawing/svg_writer.hpp"

namespace kx::report {

inline constexpr double default_page_width_px = 1200.0;
inline constexpr double default_page_height_px = 850.0;
inline constexpr double min_page_width_px = 240.0;
inline constexpr double min_page_height_px = 200.0;
inline constexpr double max_page_extent_px = 100000.0;
/// The band at the bottom of the page that the title block reserves.
inline constexpr double title_band_px = 94.0;

/// Model (x, y) in m ↦ page (pcx + s·(x − mcx), pcy − s·(y − mcy)) in px: the page's y axis points down.
struct ViewTransform {
    core::Point model_centre;  // m
    PagePoint page_centre;     // px
    double page_width = default_page_width_px;    // px
    double page_height = default_page_height_px;  // px
    double scale = 1.0;                            // px per m

    PagePoint to_page(double x, double y) const {
        return {page_centre.x + (x - model_centre.x) * scale, page_centre.y - (y - model_centre.y) * scale};
    }
    PagePoint to_page(core::Point p) const { return to_page(p.x, p.y); }
};

/// The larger of a and b, a NaN operand passed over (NaN only when both are). std::max returns its first
/// argument when a comparison involves NaN, so its result would depend on the order of the arguments.
double larger_ignoring_nan(double a, double b);

/// `fallback` when the value is not finite, else the value clamped to [min, 100000] (min ≤ 100000).
double clamp_page_extent(double value, double fallback, double min);

/// The model size that diagram heights and the deformation scale refer to: the larger side of the node
/// box (a NaN side passed over), at least 1e-6 m; 1 m without a box.
double drawing_model_size(const std::optional<core::NodeBounds>& bounds);

/// The view that centres the model's node box, padded by 30 % of its larger side, in the page less
/// 40 px margins and, with the title block, its 94 px band. Without a box the model is taken as a 10 m
/// square centred at (5, 5). `width` and `height` are already clamped.
ViewTransform compute_view_transform(const std::optional<core::NodeBounds>& bounds, double width, double height,
                                     bool title_block);

/// The page height that gives a drawing of `width` px the padded aspect ratio of the node box, plus the
/// title band when asked for, clamped to [min, max]; `max` without a box or for a non-finite height.
double report_figure_height(const std::optional<core::NodeBounds>& bounds, double width, bool title_block,
                            double min, double max);

}  // namespace kx::report
