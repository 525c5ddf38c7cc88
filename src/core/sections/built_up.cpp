// core/sections/built_up.cpp: placing the parts of a built-up section next to each other.
#include "core/sections/built_up.hpp"

#include <cmath>
#include <utility>
#include <variant>

namespace kx::core {

// Generic and BuiltUp shapes are refused as parts: a Generic shape yields no geometry, so such a
// part would have no size to place by, and a BuiltUp part would nest one built-up section inside
// another.
std::optional<SectionShape> part_to_shape(const SectionShape& shape) {
    if (std::holds_alternative<Generic>(shape) || std::holds_alternative<BuiltUp>(shape)) return std::nullopt;
    return shape;
}

void place_part(std::vector<SectionPart>& parts, std::size_t index, PartPlacement placement) {
    if (index >= parts.size()) return;
    SectionPart& part = parts[index];
    // A lone part is centred on the origin. With two or more parts, the loop below always finds
    // another part, so `others` is set before it is dereferenced.
    if (parts.size() == 1) {
        part.offset_x = 0.0;
        part.offset_y = 0.0;
        return;
    }
    const PartSize size = part_size(part);
    std::optional<SectionBox> others;
    // box_union works with fmin/fmax, so a part with NaN bounds does not widen the box unless
    // every other part is like it.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i == index) continue;
        const SectionBox box = part_bounds(parts[i]);
        others = others ? box_union(*others, box) : box;
    }
    // Offsets are the centres of the parts' boxes. Example: others spanning (−0.1, −0.2) to (0.1,
    // 0.2) and a part 0.1 high placed on_top get the offset (0, 0.2 + 0.05) = (0, 0.25).
    const double centre_x = (others->lower_left.x + others->upper_right.x) / 2.0;
    const double centre_y = (others->lower_left.y + others->upper_right.y) / 2.0;
    switch (placement) {
    case PartPlacement::on_top:
        part.offset_x = centre_x;
        part.offset_y = others->upper_right.y + size.height / 2.0;
        break;
    case PartPlacement::below:
        part.offset_x = centre_x;
        part.offset_y = others->lower_left.y - size.height / 2.0;
        break;
    case PartPlacement::left:
        part.offset_x = others->lower_left.x - size.width / 2.0;
        part.offset_y = centre_y;
        break;
    case PartPlacement::right:
        part.offset_x = others->upper_right.x + size.width / 2.0;
        part.offset_y = centre_y;
        break;
    // Only x is aligned to the others' centre; the part keeps its vertical offset.
    case PartPlacement::centred:
        part.offset_x = centre_x;
        break;
    }
}

void push_part_on_top(std::vector<SectionPart>& parts, SectionPart part) {
    parts.push_back(std::move(part));
    place_part(parts, parts.size() - 1, PartPlacement::on_top);
}

void push_part_below(std::vector<SectionPart>& parts, SectionPart part) {
    parts.push_back(std::move(part));
    place_part(parts, parts.size() - 1, PartPlacement::below);
}

void push_part_right(std::vector<SectionPart>& parts, SectionPart part) {
    parts.push_back(std::move(part));
    place_part(parts, parts.size() - 1, PartPlacement::right);
}

void center_parts(std::vector<SectionPart>& parts) {
    if (parts.empty()) return;
    double area = 0.0;
    double moment_x = 0.0;
    double moment_y = 0.0;
    for (const SectionPart& part : parts) {
        const double a = part_properties(part).area;
        const SectionPoint c = part_centroid(part);
        area += a;
        moment_x += a * c.x;
        moment_y += a * c.y;
    }
    // A total area of zero gives 0/0 or ±∞, which the finiteness check below stops. Example: areas
    // 1 and 3 with centroid x at 0 and 4 give gx = 12 / 4 = 3, so every offset_x drops by 3.
    const double gx = moment_x / area;
    const double gy = moment_y / area;
    if (!std::isfinite(gx) || !std::isfinite(gy)) return;
    for (SectionPart& part : parts) {
        part.offset_x -= gx;
        part.offset_y -= gy;
    }
}

}  // namespace kx::core
