// core/sections/properties.cpp: closed forms and piece sums of the section shapes, the parts of a built-up
// section and their sums, the accessors of a Section with its quarter turn, and the comparison of shapes by
// their dimensions.
#include "core/sections/properties.hpp"

#include <cmath>
#include <numbers>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/sections/shear_areas.hpp"
#include "core/sections/tapered_i.hpp"

namespace kx::core {
namespace {

using base::nan;
// π for the closed forms of discs, quarter discs and hollow circles below.
constexpr double pi = std::numbers::pi;

// Fillet constants as 64-bit values: 1 − π/4, 10 − 3π, 12 − 3π, 3π.
constexpr double one_minus_quarter_pi = 0.21460183660255172;
constexpr double ten_minus_three_pi = 0.5752220392306207;
constexpr double twelve_minus_three_pi = 2.5752220392306207;
constexpr double three_pi = 9.42477796076938;

// Two fillets of radius r have the area 2·(1 − π/4)·r².
constexpr double two_fillet_area_factor = 0.42920367320510344;

// Relative tolerance under which two dimensions count as equal.
constexpr double shape_dimension_tolerance = 1e-9;

// A w × t rectangle centred at (x, y), as {area, x, y, own inertia about x, own inertia about y}.
// Example: w = 0.2, t = 0.01 gives area 0.002 and own inertia about x 0.2·1e−6/12 ≈ 1.67e−8.
SectionPiece rectangle(double w, double t, double x, double y) {
    return {w * t, x, y, w * t * t * t / 12.0, t * w * w * w / 12.0};
}

// Distance of a fillet's centroid from each of its two straight faces.
double fillet_offset(double r) { return r * ten_minus_three_pi / twelve_minus_three_pi; }

// The region between two perpendicular faces and a quarter circle of radius r tangent to both: a square
// r × r less a quarter disc. About a face: r⁴/3 − (πr⁴/16 − Q·m² + Q·(r − m)²), then moved to its own
// centroid by the parallel-axis rule. It is the same about both axes by symmetry.
SectionPiece fillet(double r, double x, double y) {
    // Example: r = 0.01 gives area ≈ 2.146e−5 and v ≈ 0.01·0.5752/2.5752 ≈ 0.00223.
    const double area = one_minus_quarter_pi * r * r;
    const double v = fillet_offset(r);
    const double quarter_disc = pi * r * r / 4.0;
    // m is the distance of the quarter disc's centroid from its straight edges. Those edges lie on
    // the far sides of the r × r square, so the disc's centroid is r − m from each face, and the
    // parallel-axis terms move πr⁴/16 to that distance.
    const double m = 4.0 * r / three_pi;
    const double r4 = r * r * r * r;
    const double own = r4 / 3.0 - (pi * r4 / 16.0 - quarter_disc * m * m + quarter_disc * (r - m) * (r - m)) -
                       area * v * v;
    return {area, x, y, own, own};
}

// Pieces are positioned with the origin at the lower-left of the shape's box, so the centroid from
// piece_sums is measured from that corner. width and height come from the caller. No shear areas
// are set here; every caller fills them in after.
SectionProperties from_pieces(std::span<const SectionPiece> pieces, double width, double height) {
    const PieceSums sums = piece_sums(pieces);
    SectionProperties properties;
    properties.geometry = SectionGeometry{width, height, sums.centroid_x, sums.centroid_y};
    properties.area = sums.area;
    properties.inertia_x = sums.inertia_x;
    properties.inertia_y = sums.inertia_y;
    return properties;
}

// Example: b = 0.3, h = 0.5 give A = 0.15, inertia_x = 0.3·0.125/12 = 0.003125 and both shear
// areas 5/6·0.15 = 0.125.
SectionProperties properties_of(const Rectangular& s) {
    const double b = s.width;
    const double h = s.height;
    SectionProperties p;
    p.geometry = SectionGeometry{b, h, b / 2.0, h / 2.0};
    p.area = b * h;
    p.inertia_x = b * h * h * h / 12.0;
    p.inertia_y = h * b * b * b / 12.0;
    p.shear_area_y = 5.0 / 6.0 * p.area;
    p.shear_area_x = p.shear_area_y;
    return p;
}

// Both shear areas are 0.9 of the area; by symmetry the two inertias are equal.
SectionProperties properties_of(const Circular& s) {
    const double d = s.diameter;
    SectionProperties p;
    p.geometry = SectionGeometry{d, d, d / 2.0, d / 2.0};
    p.area = pi * d * d / 4.0;
    p.inertia_x = pi * d * d * d * d / 64.0;
    p.inertia_y = p.inertia_x;
    p.shear_area_y = 0.9 * p.area;
    p.shear_area_x = p.shear_area_y;
    return p;
}

// Only an area and one inertia are known, so geometry and the shear areas stay unset and inertia_y
// is NaN. The geometry-based accessors below therefore return nothing for this shape.
SectionProperties properties_of(const Generic& s) {
    SectionProperties p;
    p.area = s.area;
    p.inertia_x = s.inertia;
    p.inertia_y = nan;
    return p;
}

// Two b × t_f flanges, a web of height h − 2·t_f on the vertical centre line, and four root
// fillets in the web–flange corners. Each fillet's centroid lies v from the web face and v from
// the flange face, hence left and right at b/2 ∓ (t_w/2 + v).
SectionProperties properties_of(const IProfile& s) {
    const double h = s.height;
    const double b = s.flange_width;
    const double tw = s.web_thickness;
    const double tf = s.flange_thickness;
    const double r = s.root_radius;
    const double v = fillet_offset(r);
    const double left = b / 2.0 - tw / 2.0 - v;
    const double right = b / 2.0 + tw / 2.0 + v;
    const SectionPiece pieces[] = {
        rectangle(b, tf, b / 2.0, tf / 2.0),      rectangle(b, tf, b / 2.0, h - tf / 2.0),
        rectangle(tw, h - 2.0 * tf, b / 2.0, h / 2.0), fillet(r, left, tf + v),
        fillet(r, left, h - tf - v),              fillet(r, right, tf + v),
        fillet(r, right, h - tf - v),
    };
    SectionProperties p = from_pieces(pieces, b, h);
    // Shear areas come from the shared helpers, which also receive the summed area.
    p.shear_area_y = detail::i_profile_shear_area_y(p.area, h, b, tw, tf, r);
    p.shear_area_x = detail::flanged_shear_area_x(p.area, h, tw, tf);
    return p;
}

SectionProperties properties_of(const TaperedI& s) { return detail::tapered_i_properties(s); }

// Same pieces as the I-profile, but the web runs along the left edge (x from 0 to t_w), so there
// are only two fillets, both on the web's right face.
SectionProperties properties_of(const Channel& s) {
    const double h = s.height;
    const double b = s.flange_width;
    const double tw = s.web_thickness;
    const double tf = s.flange_thickness;
    const double r = s.root_radius;
    const double v = fillet_offset(r);
    const SectionPiece pieces[] = {
        rectangle(b, tf, b / 2.0, tf / 2.0),          rectangle(b, tf, b / 2.0, h - tf / 2.0),
        rectangle(tw, h - 2.0 * tf, tw / 2.0, h / 2.0), fillet(r, tw + v, tf + v),
        fillet(r, tw + v, h - tf - v),
    };
    SectionProperties p = from_pieces(pieces, b, h);
    // A − 2·b·t_f + (t_w + r)·t_f written out, so that it stays finite with the channel's own area.
    p.shear_area_y = std::isfinite(p.area) ? (h - tf) * tw + tf * r + two_fillet_area_factor * r * r : p.area;
    p.shear_area_x = detail::flanged_shear_area_x(p.area, h, tw, tf);
    return p;
}

// No fillets. The box width is the wider flange, and both flanges and the web are centred on
// b_max/2. The shear area along y is the clear web hw·t_w and the rest of the area goes to x.
// Example: h = 0.5, both flanges 0.02 thick, t_w = 0.01 give hw = 0.46 and a shear area along y of
// 0.0046.
SectionProperties properties_of(const AsymmetricI& s) {
    const double h = s.height;
    const double b_top = s.top_flange_width;
    const double t_top = s.top_flange_thickness;
    const double b_bot = s.bottom_flange_width;
    const double t_bot = s.bottom_flange_thickness;
    const double tw = s.web_thickness;
    const double b_max = std::fmax(b_top, b_bot);  // a NaN width is passed over
    const double hw = h - t_top - t_bot;
    const SectionPiece pieces[] = {
        rectangle(b_bot, t_bot, b_max / 2.0, t_bot / 2.0),
        rectangle(b_top, t_top, b_max / 2.0, h - t_top / 2.0),
        rectangle(tw, hw, b_max / 2.0, t_bot + hw / 2.0),
    };
    SectionProperties p = from_pieces(pieces, b_max, h);
    p.shear_area_y = hw * tw;
    p.shear_area_x = p.area - hw * tw;
    return p;
}

// The flange sits at the top and the web fills the height below it, both centred on b/2. The shear
// area along y counts the web up to the flange's mid-thickness. Example: h = 0.3, t_f = 0.02, t_w
// = 0.01 give (0.3 − 0.01)·0.01 = 0.0029.
SectionProperties properties_of(const TSection& s) {
    const double h = s.height;
    const double b = s.flange_width;
    const double tw = s.web_thickness;
    const double tf = s.flange_thickness;
    const SectionPiece pieces[] = {
        rectangle(b, tf, b / 2.0, h - tf / 2.0),
        rectangle(tw, h - tf, b / 2.0, (h - tf) / 2.0),
    };
    SectionProperties p = from_pieces(pieces, b, h);
    p.shear_area_y = (h - tf / 2.0) * tw;
    p.shear_area_x = b * tf;
    return p;
}

// The vertical leg t × h takes the corner square, so the horizontal leg is only b − t long and
// starts at x = t, with no overlap. One fillet sits in the inner corner. Each shear area is the
// full leg, h·t and b·t.
SectionProperties properties_of(const Angle& s) {
    const double h = s.height;
    const double b = s.width;
    const double t = s.thickness;
    const double r = s.root_radius;
    const double v = fillet_offset(r);
    const SectionPiece pieces[] = {
        rectangle(t, h, t / 2.0, h / 2.0),
        rectangle(b - t, t, t + (b - t) / 2.0, t / 2.0),
        fillet(r, t + v, t + v),
    };
    SectionProperties p = from_pieces(pieces, b, h);
    p.shear_area_y = h * t;
    p.shear_area_x = b * t;
    return p;
}

// Outer rectangle less inner rectangle, both centred. The area is split between the shear
// directions in proportion to the sides. Example: b = 0.2, h = 0.3, t = 0.01 give bi = 0.18, hi =
// 0.28, A = 0.06 − 0.0504 = 0.0096 and a shear area along y of 0.0096·0.3/0.5 = 0.00576.
SectionProperties properties_of(const HollowRectangular& s) {
    const double b = s.width;
    const double h = s.height;
    const double t = s.thickness;
    const double bi = b - 2.0 * t;
    const double hi = h - 2.0 * t;
    SectionProperties p;
    p.geometry = SectionGeometry{b, h, b / 2.0, h / 2.0};
    p.area = b * h - bi * hi;
    p.inertia_x = (b * h * h * h - bi * hi * hi * hi) / 12.0;
    p.inertia_y = (h * b * b * b - hi * bi * bi * bi) / 12.0;
    p.shear_area_y = p.area * h / (b + h);
    p.shear_area_x = p.area * b / (b + h);
    return p;
}

// Outer disc less inner disc; both shear areas are 2A/π.
SectionProperties properties_of(const HollowCircular& s) {
    const double d = s.diameter;
    const double di = d - 2.0 * s.thickness;
    SectionProperties p;
    p.geometry = SectionGeometry{d, d, d / 2.0, d / 2.0};
    p.area = pi * (d * d - di * di) / 4.0;
    p.inertia_x = pi * (d * d * d * d - di * di * di * di) / 64.0;
    p.inertia_y = p.inertia_x;
    p.shear_area_y = 2.0 * p.area / pi;
    p.shear_area_x = p.shear_area_y;
    return p;
}

SectionProperties properties_of(const BuiltUp& s) { return built_up_properties(s.parts); }

}  // namespace

// Dispatches on the variant's alternative. Every SectionShape alternative needs a properties_of
// overload above, or this does not compile.
SectionProperties section_properties(const SectionShape& shape) {
    return std::visit([](const auto& s) { return properties_of(s); }, shape);
}

// Two passes: the first finds the area-weighted centroid, the second adds each piece's own inertia
// plus area·distance² about that centroid. Example: two pieces of area 1 at y = 0 and y = 2 with
// no own inertia give centroid y = 1 and inertia_x = 1 + 1 = 2. A non-empty list with zero total
// area gives a non-finite centroid.
PieceSums piece_sums(std::span<const SectionPiece> pieces) {
    PieceSums sums;
    double moment_x = 0.0;  // Σ Aᵢ·xᵢ
    double moment_y = 0.0;  // Σ Aᵢ·yᵢ
    for (const SectionPiece& piece : pieces) {
        sums.area += piece.area;
        moment_x += piece.area * piece.x;
        moment_y += piece.area * piece.y;
    }
    // An empty list gives 0/0: the centroid of nothing is not a number.
    sums.centroid_x = pieces.empty() ? nan : moment_x / sums.area;
    sums.centroid_y = pieces.empty() ? nan : moment_y / sums.area;
    for (const SectionPiece& piece : pieces) {
        const double dx = piece.x - sums.centroid_x;
        const double dy = piece.y - sums.centroid_y;
        sums.inertia_x += piece.area * dy * dy + piece.own_inertia_x;
        sums.inertia_y += piece.area * dx * dx + piece.own_inertia_y;
    }
    return sums;
}

// fmin/fmax pass over a NaN coordinate, so the other box's value wins; the result is NaN only
// where both boxes are NaN.
SectionBox box_union(const SectionBox& box, const SectionBox& other) {
    return {{std::fmin(box.lower_left.x, other.lower_left.x), std::fmin(box.lower_left.y, other.lower_left.y)},
            {std::fmax(box.upper_right.x, other.upper_right.x), std::fmax(box.upper_right.y, other.upper_right.y)}};
}

// The quarter turn is applied before the flips, so a flip mirrors the turned shape. Example: width
// 0.2, height 0.4, centroid (0.1, 0.3) turns into width 0.4, height 0.2, centroid (0.1, 0.1). A
// flip only mirrors the centroid inside the box; inertias and shear areas stay. Without geometry,
// only the inertias and shear areas are swapped.
SectionProperties part_properties(const SectionPart& part) {
    SectionProperties p = section_properties(part.shape);
    if (part.rotated_90) {
        // A turn by +90° takes (x, y) to (−y, x): the old top edge becomes the new left edge.
        if (p.geometry) {
            const SectionGeometry old = *p.geometry;
            p.geometry = SectionGeometry{old.height, old.width, old.height - old.centroid_y, old.centroid_x};
        }
        std::swap(p.inertia_x, p.inertia_y);
        std::swap(p.shear_area_x, p.shear_area_y);
    }
    if (p.geometry) {
        if (part.flipped_y) p.geometry->centroid_y = p.geometry->height - p.geometry->centroid_y;
        if (part.flipped_x) p.geometry->centroid_x = p.geometry->width - p.geometry->centroid_x;
    }
    return p;
}

// NaN sizes for a shape without geometry, which then spread into that part's bounds.
PartSize part_size(const SectionPart& part) {
    const SectionProperties p = part_properties(part);
    if (!p.geometry) return {nan, nan};
    return {p.geometry->width, p.geometry->height};
}

// The part's offset is the centre of its box.
SectionBox part_bounds(const SectionPart& part) {
    const PartSize size = part_size(part);
    return {{part.offset_x - size.width / 2.0, part.offset_y - size.height / 2.0},
            {part.offset_x + size.width / 2.0, part.offset_y + size.height / 2.0}};
}

// The box's lower-left corner plus the local centroid. Example: offset (0, 0), width 0.2, height
// 0.4, centroid (0.1, 0.3) give (0, 0.1).
SectionPoint part_centroid(const SectionPart& part) {
    const SectionProperties p = part_properties(part);
    if (!p.geometry) return {nan, nan};
    return {part.offset_x - p.geometry->width / 2.0 + p.geometry->centroid_x,
            part.offset_y - p.geometry->height / 2.0 + p.geometry->centroid_y};
}

std::optional<SectionBox> parts_bounds(std::span<const SectionPart> parts) {
    if (parts.empty()) return std::nullopt;
    SectionBox box = part_bounds(parts.front());
    for (const SectionPart& part : parts.subspan(1)) box = box_union(box, part_bounds(part));
    return box;
}

// The same two-pass sum as piece_sums, per part, using each part's centroidal inertia after turn
// and flips.
SectionProperties built_up_properties(std::span<const SectionPart> parts) {
    SectionProperties result;
    // With no parts, the area is NaN, both shear areas are 0 and the geometry stays unset.
    if (parts.empty()) {
        result.area = nan;
        result.shear_area_y = 0.0;
        result.shear_area_x = 0.0;
        return result;
    }

    // Each part's properties and centroid are kept so the second pass does not compute them again;
    // the reserves avoid reallocation while they are filled.
    std::vector<SectionProperties> properties;
    std::vector<SectionPoint> centroids;
    properties.reserve(parts.size());
    centroids.reserve(parts.size());
    double area = 0.0;
    double moment_x = 0.0;  // Σ Aᵢ·cᵢ.x
    double moment_y = 0.0;  // Σ Aᵢ·cᵢ.y
    double shear_y = 0.0;
    double shear_x = 0.0;
    for (const SectionPart& part : parts) {
        const SectionProperties& p = properties.emplace_back(part_properties(part));
        const SectionPoint& c = centroids.emplace_back(part_centroid(part));
        area += p.area;
        moment_x += p.area * c.x;
        moment_y += p.area * c.y;
        // A part without a shear area makes the sum not a number.
        shear_y += p.shear_area_y.value_or(nan);
        shear_x += p.shear_area_x.value_or(nan);
    }
    // A total area of zero makes the centroid, and with it the inertias, non-finite.
    const double x_bar = moment_x / area;
    const double y_bar = moment_y / area;
    double inertia_x = 0.0;
    double inertia_y = 0.0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const double dx = centroids[i].x - x_bar;
        const double dy = centroids[i].y - y_bar;
        inertia_x += properties[i].area * dy * dy + properties[i].inertia_x;
        inertia_y += properties[i].area * dx * dx + properties[i].inertia_y;
    }

    // parts is non-empty here, so parts_bounds has a box. The centroid is measured from the union
    // box's lower-left corner. Example: a box from (−0.1, −0.2) to (0.1, 0.3) with its centroid at
    // (0, 0) gives width 0.2, height 0.5 and centroid (0.1, 0.2).
    const SectionBox box = *parts_bounds(parts);
    result.geometry = SectionGeometry{box.upper_right.x - box.lower_left.x, box.upper_right.y - box.lower_left.y,
                                      x_bar - box.lower_left.x, y_bar - box.lower_left.y};
    result.area = area;
    result.inertia_x = inertia_x;
    result.inertia_y = inertia_y;
    result.shear_area_y = shear_y;
    result.shear_area_x = shear_x;
    return result;
}

// A quarter turn does not change the area, so rotated_90 is not consulted.
double section_area(const Section& section) { return section_properties(section.shape).area; }

// Under a quarter turn the shape's width becomes the section's height; the width accessor below
// swaps the other way.
std::optional<double> section_height(const Section& section) {
    const SectionProperties p = section_properties(section.shape);
    if (!p.geometry) return std::nullopt;
    return section.rotated_90 ? p.geometry->width : p.geometry->height;
}

std::optional<double> section_width(const Section& section) {
    const SectionProperties p = section_properties(section.shape);
    if (!p.geometry) return std::nullopt;
    return section.rotated_90 ? p.geometry->height : p.geometry->width;
}

double section_inertia(const Section& section) { return section_inertia(section, section_properties(section.shape)); }

// The in-plane inertia is about x, or about y once the section is turned. This overload lets a
// caller reuse properties it has already computed.
double section_inertia(const Section& section, const SectionProperties& properties) {
    return section.rotated_90 ? properties.inertia_y : properties.inertia_x;
}

// Returns nothing for a shape without geometry, such as Generic, whose inertia_y is NaN.
std::optional<double> section_inertia_out_of_plane(const Section& section) {
    const SectionProperties p = section_properties(section.shape);
    if (!p.geometry) return std::nullopt;
    return section.rotated_90 ? p.inertia_x : p.inertia_y;
}

// No geometry check here: a shape whose shear areas are unset, such as Generic, gives an empty
// result through the optional itself.
std::optional<double> section_shear_area(const Section& section) {
    const SectionProperties p = section_properties(section.shape);
    return section.rotated_90 ? p.shear_area_x : p.shear_area_y;
}

// The distance from the lower edge to the centroid in the section's plane; under a quarter turn it
// is the shape's centroid_x.
std::optional<double> section_centroid_distance(const Section& section) {
    const SectionProperties p = section_properties(section.shape);
    if (!p.geometry) return std::nullopt;
    return section.rotated_90 ? p.geometry->centroid_x : p.geometry->centroid_y;
}

// Example: height 0.4 and centroid_y 0.3 give 0.1 once turned.
std::optional<double> section_lateral_centroid_distance(const Section& section) {
    const SectionProperties p = section_properties(section.shape);
    if (!p.geometry) return std::nullopt;
    // A turn by +90° takes (x, y) to (−y, x): the distance across is measured from the former top edge.
    return section.rotated_90 ? p.geometry->height - p.geometry->centroid_y : p.geometry->centroid_x;
}

// The order of each list is what shapes_equal compares position by position; IProfile and Channel
// share one list, and shapes_equal never mixes them because it first checks the variant index. The
// static_assert makes any new alternative fail to compile until it gets a branch here.
std::vector<double> shape_dimensions(const SectionShape& shape) {
    return std::visit(
        [](const auto& s) -> std::vector<double> {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, Rectangular>) {
                return {s.width, s.height};
            } else if constexpr (std::is_same_v<S, Circular>) {
                return {s.diameter};
            } else if constexpr (std::is_same_v<S, IProfile> || std::is_same_v<S, Channel>) {
                return {s.height, s.flange_width, s.web_thickness, s.flange_thickness, s.root_radius};
            } else if constexpr (std::is_same_v<S, TaperedI>) {
                return {s.height,           s.flange_width, s.web_thickness, s.flange_thickness,
                        s.root_radius,      s.toe_radius,   s.flange_slope};
            } else if constexpr (std::is_same_v<S, AsymmetricI>) {
                return {s.height,
                        s.top_flange_width,
                        s.top_flange_thickness,
                        s.bottom_flange_width,
                        s.bottom_flange_thickness,
                        s.web_thickness};
            } else if constexpr (std::is_same_v<S, TSection>) {
                return {s.height, s.flange_width, s.web_thickness, s.flange_thickness};
            } else if constexpr (std::is_same_v<S, Angle>) {
                return {s.height, s.width, s.thickness, s.root_radius};
            } else if constexpr (std::is_same_v<S, HollowRectangular>) {
                return {s.width, s.height, s.thickness};
            } else if constexpr (std::is_same_v<S, HollowCircular>) {
                return {s.diameter, s.thickness};
            } else {
                static_assert(std::is_same_v<S, Generic> || std::is_same_v<S, BuiltUp>);
                return {};
            }
        },
        shape);
}

// Different alternatives are never equal. An empty dimension list (Generic, BuiltUp) is never
// equal, not even to itself. Example: 0.3 and 0.3000000002 differ by 2e−10, which is at most
// 1e−9·0.3000000002, so they count as equal. Two zeros are equal because 0 ≤ 0.
bool shapes_equal(const SectionShape& a, const SectionShape& b) {
    if (a.index() != b.index()) return false;
    const std::vector<double> da = shape_dimensions(a);
    const std::vector<double> db = shape_dimensions(b);
    if (da.empty() || da.size() != db.size()) return false;
    for (std::size_t i = 0; i < da.size(); ++i) {
        // Written so that NaN (and inf − inf) fails the comparison.
        const double scale = std::fmax(std::fabs(da[i]), std::fabs(db[i]));
        if (!(std::fabs(da[i] - db[i]) <= shape_dimension_tolerance * scale)) return false;
    }
    return true;
}

}  // namespace kx::core
