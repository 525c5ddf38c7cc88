// core/sections/properties.hpp: area, second moments, shear areas and centroid of every section shape (a
// built-up one from its parts placed in the section's axes), the accessors that read one value of a Section
// with its quarter turn applied, and the validity rules.
// Geometry never fails: bad dimensions give whatever numbers they give (NaN included); `shape_problem`
// decides whether a shape is usable. Lengths in m, areas in m², second moments in m⁴.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/entities.hpp"
#include "core/model/shape.hpp"
#include "core/sections/property_types.hpp"

namespace kx::core {

/// The properties of a shape; total and pure, never rejects a shape (`BuiltUp` goes to `built_up_properties`).
SectionProperties section_properties(const SectionShape& shape);

/// A = Σ Aᵢ, x̄ = Σ Aᵢxᵢ / A, I_x = Σ (Aᵢ(yᵢ − ȳ)² + I_x,ᵢ), likewise I_y. Empty: centroid NaN, sums 0.
PieceSums piece_sums(std::span<const SectionPiece> pieces);

// The parts of a built-up section in the section's axes. The axes have no fixed origin: every result is taken
// about the centroid or from the edges of the union of the parts' boxes.

/// A point in the section's axes.
struct SectionPoint {
    double x = 0.0;  // m
    double y = 0.0;  // m
    friend bool operator==(const SectionPoint&, const SectionPoint&) = default;
};

/// An axis-aligned box in the section's axes, given by its lower-left and upper-right corners.
struct SectionBox {
    SectionPoint lower_left;
    SectionPoint upper_right;
    friend bool operator==(const SectionBox&, const SectionBox&) = default;
};

/// Width and height of a part's box after its own turn.
struct PartSize {
    double width = 0.0;   // m
    double height = 0.0;  // m
};

/// The smallest box holding both, coordinate by coordinate; fmin and fmax pass a NaN coordinate over.
SectionBox box_union(const SectionBox& box, const SectionBox& other);

/// Properties of the part in the section's axes: `section_properties` of its shape, then turned by +90°
/// when `rotated_90` (axes, second moments and shear areas exchanged), then mirrored by `flipped_y` and
/// `flipped_x` (which move only the centroid within the box).
SectionProperties part_properties(const SectionPart& part);

/// (width, height) of the part's box after its turn; NaN without geometry.
PartSize part_size(const SectionPart& part);

/// The part's box: offset ∓ half its size; NaN without geometry.
SectionBox part_bounds(const SectionPart& part);

/// The part's centroid in the section's axes: offset − size/2 + centroid distances; NaN without geometry.
SectionPoint part_centroid(const SectionPart& part);

/// The union of all part boxes (smallest lower-left, largest upper-right corner, each coordinate on its own;
/// a NaN coordinate is passed over); absent for an empty list.
std::optional<SectionBox> parts_bounds(std::span<const SectionPart> parts);

/// Sums of the parts about their common centroid (areas unweighted by material); shear areas add.
/// No parts: area NaN, second moments and shear areas 0, no geometry.
SectionProperties built_up_properties(std::span<const SectionPart> parts);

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

/// The first problem of a part list: "a built-up section with no parts", a non-finite offset, or the first
/// part's `shape_problem` prefixed with "part {n}" / "part {n} ({label})"; absent when every part is usable.
std::optional<std::string> parts_problem(std::span<const SectionPart> parts);

/// "a generic section has no geometry to rotate" for a rotated `Generic` section, else `shape_problem`.
std::optional<std::string> section_geometry_problem(const Section& section);

}  // namespace kx::core
