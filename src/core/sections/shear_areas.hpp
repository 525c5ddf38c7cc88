// core/sections/shear_areas.hpp: shear areas shared by the shapes with flanges (the EN 1993-1-1 6.2.6(3)
// forms with η = 1). Internal to core/sections.
#pragma once

#include <cmath>

#include "base/nan.hpp"

namespace kx::core::detail {

/// The larger of a and b, NaN when either is NaN.
inline double max_or_nan(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return base::nan;
    return a < b ? b : a;
}

/// Web shear area of a doubly symmetric I: max(A − 2·b·t_f + (t_w + 2r)·t_f, (h − 2t_f)·t_w).
inline double i_profile_shear_area_y(double area, double h, double b, double tw, double tf, double r) {
    return max_or_nan(area - 2.0 * b * tf + (tw + 2.0 * r) * tf, (h - 2.0 * tf) * tw);
}

/// Flange shear area of an I or channel: A − (h − 2t_f)·t_w.
inline double flanged_shear_area_x(double area, double h, double tw, double tf) {
    return area - (h - 2.0 * tf) * tw;
}

}  // namespace kx::core::detail
