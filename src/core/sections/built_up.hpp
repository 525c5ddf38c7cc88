// core/sections/built_up.hpp: helpers that place the parts of a built-up section next to each other.
// The parts' properties, boxes and sums in the section's axes are in properties.hpp. Lengths in m.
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

/// Where `place_part` puts a part relative to the union box of the others.
enum class PartPlacement : std::uint8_t { on_top, below, left, right, centred };

/// The shape itself when it may stand as a part; absent for `Generic` and `BuiltUp`.
std::optional<SectionShape> part_to_shape(const SectionShape& shape);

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
