// core/sections/tapered_i.hpp: the outline of an I profile with sloping inner flange faces, shared by its
// properties (boundary integration) and its validity rule. Internal to core/sections.
#pragma once

#include "core/model/shape.hpp"
#include "core/sections/property_types.hpp"

namespace kx::core::detail {

struct OutlinePoint {
    double x = 0.0;  // m
    double y = 0.0;  // m
};

/// Fillet centres and tangent points of one quarter of a tapered I, in axes with the origin at the
/// centroid (x along the flange from the web axis, y upwards from mid-height).
struct TaperedIOutline {
    OutlinePoint root_centre;  // C_r: centre of the fillet between web and flange
    OutlinePoint root_touch;   // T_r: where the root fillet meets the inner flange face
    OutlinePoint toe_centre;   // C_t: centre of the fillet at the flange tip
    OutlinePoint toe_touch;    // T_t: where the toe fillet meets the inner flange face
};

/// The quarter outline's fillet points; the inner face is y(x) = h/2 − t_f + s·(x − b/4).
TaperedIOutline tapered_i_outline(const TaperedI& shape);

/// A, I_x and I_y by Green's theorem over the quarter outline (10-point Gauss–Legendre per segment),
/// shear areas as for an I profile with the root radius; geometry (b, h, b/2, h/2).
SectionProperties tapered_i_properties(const TaperedI& shape);

}  // namespace kx::core::detail
