// core/sections/properties.hpp: area, second moments, shear areas and centroid of every section shape,
// the accessors that read one value of a Section with its quarter turn applied, and the validity rules.
// Geometry never fails: bad dimensions give whatever numbers they give (NaN included); `shape_problem`
// decides whether a shape is usable. Lengths in m, areas in m², second moments in m⁴.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/entities.hpp"
#include "core/model/shape.hpp"

namespace kx::core {

/// Bounding box and centroid of a shape in its own axes (origin at the lower-left corner of the box).
struct SectionGeometry {
    double width = 0.0;       // m, b of the bounding box
    double height = 0.0;      // m, h of the bounding box
    double centroid_x = 0.0;  // m, from the left edge
    double centroid_y = 0.0;  // m, from the bottom edge
    friend bool operator==(const SectionGeometry&, const SectionGeometry&) = default;
};

/// The properties of one shape about its centroidal axes (x horizontal, y vertical).
struct SectionProperties {
    std::optional<SectionGeometry> geometry;  // absent for `Generic` and a `BuiltUp` without parts
    std::optional<double> shear_area_y;       // m², shear along y; goes with bending about the horizontal axis
    std::optional<double> shear_area_x;       // m², shear along x
    double area = 0.0;                        // m²
    double inertia_x = 0.0;                   // m⁴, about the horizontal centroidal axis
    double inertia_y = 0.0;                   // m⁴, about the vertical centroidal axis
};

/// One simple piece of a shape (a rectangle or a fillet) with its centroid in the shape's axes.
struct SectionPiece {
    double area = 0.0;           // m²
    double x = 0.0;              // m
    double y = 0.0;              // m
    double own_inertia_x = 0.0;  // m⁴, about its own centroidal axis parallel to x
    double own_inertia_y = 0.0;  // m⁴, about its own centroidal axis parallel to y
};

/// Area, centroid and centroidal second moments of a set of pieces.
struct PieceSums {
    double centroid_x = 0.0;  // m
    double centroid_y = 0.0;  // m
    double area = 0.0;        // m²
    double inertia_x = 0.0;   // m⁴
    double inertia_y = 0.0;   // m⁴
};

/// The properties of a shape; total and pure, never rejects a shape (`BuiltUp` goes to `built_up_properties`).
SectionProperties section_properties(const SectionShape& shape);

/// A = Σ Aᵢ, x̄ = Σ Aᵢxᵢ / A, I_x = Σ (Aᵢ(yᵢ − ȳ)² + I_x,ᵢ), likewise I_y. Empty: centroid NaN, sums 0.
PieceSums piece_sums(std::span<const SectionPiece> pieces);

// Accessors: each computes `section_properties` of the Section's shape anew and applies `rotated_90`,
// which turns the section by +90° so that the shape's width becomes the depth in the bending plane.

/// Area A in m²; the turn does not change it.
double section_area(const Section& section);
/// Depth in the bending plane in m: `height`, or `width` when rotated; absent without geometry.
std::optional<double> section_height(const Section& section);
/// Width across the bending plane in m: `width`, or `height` when rotated; absent without geometry.
std::optional<double> section_width(const Section& section);
/// In-plane second moment in m⁴: `inertia_x`, or `inertia_y` when rotated (NaN for a rotated `Generic`).
double section_inertia(const Section& section);
/// The same from the shape's properties already computed.
double section_inertia(const Section& section, const SectionProperties& properties);
/// Out-of-plane second moment in m⁴: `inertia_y`, or `inertia_x` when rotated; absent without geometry.
std::optional<double> section_inertia_out_of_plane(const Section& section);
/// In-plane shear area in m²: `shear_area_y`, or `shear_area_x` when rotated; absent when the shape has none.
std::optional<double> section_shear_area(const Section& section);
/// Distance from the lower fibre of the bending plane to the centroid in m: `centroid_y`, or `centroid_x`
/// when rotated; absent without geometry.
std::optional<double> section_centroid_distance(const Section& section);
/// Distance across the bending plane to the centroid in m: `centroid_x`, or `height` − `centroid_y` when
/// rotated ((x, y) goes to (−y, x)); absent without geometry.
std::optional<double> section_lateral_centroid_distance(const Section& section);

/// The dimensions of a shape in declaration order (m, the slope of `TaperedI` as a ratio);
/// empty for `Generic` and `BuiltUp`.
std::vector<double> shape_dimensions(const SectionShape& shape);

/// True when a and b are the same variant with non-empty dimension lists of equal length and every pair
/// satisfies |aᵢ − bᵢ| ≤ 1e-9·max(|aᵢ|, |bᵢ|); NaN never compares equal. `Generic` and `BuiltUp` never do.
bool shapes_equal(const SectionShape& a, const SectionShape& b);

/// The first validity rule the shape breaks, as a message ("width 0 m and height 0.4 m; both must be finite
/// and positive"); absent when the dimensions are usable. `BuiltUp` goes to `parts_problem`.
std::optional<std::string> shape_problem(const SectionShape& shape);

/// The rule shared by `IProfile` (two fillets per side of the web) and `Channel` (one): all of h, b, t_w, t_f
/// finite and positive and r finite and not negative, then 2(t_f + r) < h and t_w + n·r ≤ b.
std::optional<std::string> i_profile_problem(double height, double flange_width, double web_thickness,
                                             double flange_thickness, double root_radius, int fillets_per_side);

/// "a generic section has no geometry to rotate" for a rotated `Generic` section, else `shape_problem`.
std::optional<std::string> section_geometry_problem(const Section& section);

}  // namespace kx::core
