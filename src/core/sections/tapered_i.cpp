// core/sections/tapered_i.cpp: properties of a tapered I by integration along its outline.
#include "core/sections/tapered_i.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "core/sections/shear_areas.hpp"

namespace kx::core::detail {
namespace {

// 10-point Gauss–Legendre rule on [−1, 1] (symmetric: nodes ±ξₖ share the weight wₖ), with the published
// digits so that each constant is the double nearest the true value (the weights then sum to exactly 1).
constexpr std::array<double, 5> gauss_nodes = {0.1488743389816312108848260, 0.4333953941292471907992659,
                                               0.6794095682990244062343274, 0.8650633666889845107320967,
                                               0.9739065285171717200779640};
constexpr std::array<double, 5> gauss_weights = {0.2955242247147528701738930, 0.2692667193099963550912269,
                                                 0.2190863625159820439955349, 0.1494513491505805931457763,
                                                 0.0666713443086881375935688};

// ∮ x dy, ∮ x·y² dy and ∮ x³/3 dy: area, I_x and I_y of the region the outline encloses (Green's theorem).
struct BoundaryIntegrals {
    double area = 0.0;
    double inertia_x = 0.0;
    double inertia_y = 0.0;

    void add(double x, double y, double dy_weight) {
        area += x * dy_weight;
        inertia_x += x * y * y * dy_weight;
        inertia_y += x * x * x / 3.0 * dy_weight;
    }
};

// Calls visit(t, w) for the rule mapped to [0, 1]: nodes (1 + ξ)/2, weights w/2.
template <typename Visit>
void for_each_gauss_point(Visit visit) {
    for (std::size_t k = 0; k < gauss_nodes.size(); ++k) {
        visit((1.0 - gauss_nodes[k]) / 2.0, gauss_weights[k] / 2.0);
        visit((1.0 + gauss_nodes[k]) / 2.0, gauss_weights[k] / 2.0);
    }
}

void add_line(BoundaryIntegrals& sums, OutlinePoint from, OutlinePoint to) {
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    for_each_gauss_point([&](double t, double w) { sums.add(from.x + t * dx, from.y + t * dy, w * dy); });
}

// An arc of radius r about c from angle a0 to a1: x = cₓ + r·cos a, y = c_y + r·sin a, dy = r·cos a da.
void add_arc(BoundaryIntegrals& sums, OutlinePoint c, double r, double a0, double a1) {
    const double span = a1 - a0;
    for_each_gauss_point([&](double t, double w) {
        const double a = a0 + t * span;
        const double cos_a = std::cos(a);
        sums.add(c.x + r * cos_a, c.y + r * std::sin(a), w * r * cos_a * span);
    });
}

double angle_of(OutlinePoint point, OutlinePoint centre) { return std::atan2(point.y - centre.y, point.x - centre.x); }

}  // namespace

TaperedIOutline tapered_i_outline(const TaperedI& shape) {
    const double h = shape.height;
    const double b = shape.flange_width;
    const double tw = shape.web_thickness;
    const double tf = shape.flange_thickness;
    const double r1 = shape.root_radius;
    const double r2 = shape.toe_radius;
    const double s = shape.flange_slope;
    const double g = std::sqrt(1.0 + s * s);
    const auto inner_face = [&](double x) { return h / 2.0 - tf + s * (x - b / 4.0); };

    TaperedIOutline outline;
    outline.root_centre = {tw / 2.0 + r1, inner_face(tw / 2.0 + r1) - r1 * g};
    outline.root_touch = {outline.root_centre.x + r1 * -s / g, outline.root_centre.y + r1 / g};
    outline.toe_centre = {b / 2.0 - r2, inner_face(b / 2.0 - r2) + r2 * g};
    outline.toe_touch = {outline.toe_centre.x + r2 * s / g, outline.toe_centre.y - r2 / g};
    return outline;
}

SectionProperties tapered_i_properties(const TaperedI& shape) {
    const double h = shape.height;
    const double b = shape.flange_width;
    const double tw = shape.web_thickness;
    const TaperedIOutline o = tapered_i_outline(shape);
    constexpr double pi = std::numbers::pi;

    // One quarter, counter-clockwise: along mid-height, up the web face, round the root fillet, along the
    // sloping inner face, round the toe fillet, up the flange tip, back along the outer face and the axis.
    BoundaryIntegrals quarter;
    add_line(quarter, {0.0, 0.0}, {tw / 2.0, 0.0});
    add_line(quarter, {tw / 2.0, 0.0}, {tw / 2.0, o.root_centre.y});
    add_arc(quarter, o.root_centre, shape.root_radius, pi, angle_of(o.root_touch, o.root_centre));
    add_line(quarter, o.root_touch, o.toe_touch);
    add_arc(quarter, o.toe_centre, shape.toe_radius, angle_of(o.toe_touch, o.toe_centre), 0.0);
    add_line(quarter, {b / 2.0, o.toe_centre.y}, {b / 2.0, h / 2.0});
    add_line(quarter, {b / 2.0, h / 2.0}, {0.0, h / 2.0});
    add_line(quarter, {0.0, h / 2.0}, {0.0, 0.0});

    SectionProperties properties;
    properties.geometry = SectionGeometry{b, h, b / 2.0, h / 2.0};
    properties.area = 4.0 * quarter.area;
    properties.inertia_x = 4.0 * quarter.inertia_x;
    properties.inertia_y = 4.0 * quarter.inertia_y;
    properties.shear_area_y =
        i_profile_shear_area_y(properties.area, h, b, tw, shape.flange_thickness, shape.root_radius);
    properties.shear_area_x = flanged_shear_area_x(properties.area, h, tw, shape.flange_thickness);
    return properties;
}

}  // namespace kx::core::detail
