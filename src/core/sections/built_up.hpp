// core/sections/built_up.hpp: the parts of a built-up section placed in the section's axes, their sums,
// the validity rule of a part list, and helpers that place parts next to each other.
// The section's axes have no fixed origin: every result is taken about the centroid or from the edges of
// the union of the parts' boxes. Lengths in m, areas in m², second moments in m⁴.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/shape.hpp"
#include "core/sections/properties.hpp"

namespace kx::core {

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

/// Where `place_part` puts a part relative to the union box of the others.
enum class PartPlacement : std::uint8_t { on_top, below, left, right, centred };

/// The shape itself when it may stand as a part; absent for `Generic` and `BuiltUp`.
std::optional<SectionShape> part_to_shape(const SectionShape& shape);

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

/// The first problem of a part list: "a built-up section with no parts", a non-finite offset, or the first
/// part's `shape_problem` prefixed with "part {n}" / "part {n} ({label})"; absent when every part is usable.
std::optional<std::string> parts_problem(std::span<const SectionPart> parts);

/// Moves the part at `index` against the union box of the others (to the origin when it is alone);
/// does nothing for an index beyond the list.
void place_part(std::vector<SectionPart>& parts, std::size_t index, PartPlacement placement);
/// Appends the part and places it on top of the others.
void push_part_on_top(std::vector<SectionPart>& parts, SectionPart part);
/// Appends the part and places it below the others.
void push_part_below(std::vector<SectionPart>& parts, SectionPart part);
/// Appends the part and places it to the right of the others.
void push_part_right(std::vector<SectionPart>& parts, SectionPart part);
/// Shifts every part so that the area-weighted centroid of all parts is the origin; nothing changes for an
/// empty list or a centroid that is not finite.
void center_parts(std::vector<SectionPart>& parts);

}  // namespace kx::core
