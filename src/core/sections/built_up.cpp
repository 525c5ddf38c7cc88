// core/sections/built_up.cpp: parts of a built-up section in the section's axes, their sums and checks.
#include "core/sections/built_up.hpp"

#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "base/number_text.hpp"

namespace kx::core {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::string part_name(const SectionPart& part, std::size_t number) {
    std::string name = "part " + base::format_unsigned(number);
    if (part.label) name += " (" + *part.label + ")";
    return name;
}

// Widens the box by another, coordinate by coordinate; fmin and fmax pass a NaN coordinate over.
SectionBox widened(const SectionBox& box, const SectionBox& other) {
    return {{std::fmin(box.lower_left.x, other.lower_left.x), std::fmin(box.lower_left.y, other.lower_left.y)},
            {std::fmax(box.upper_right.x, other.upper_right.x), std::fmax(box.upper_right.y, other.upper_right.y)}};
}

}  // namespace

std::optional<SectionShape> part_to_shape(const SectionShape& shape) {
    if (std::holds_alternative<Generic>(shape) || std::holds_alternative<BuiltUp>(shape)) return std::nullopt;
    return shape;
}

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

PartSize part_size(const SectionPart& part) {
    const SectionProperties p = part_properties(part);
    if (!p.geometry) return {nan, nan};
    return {p.geometry->width, p.geometry->height};
}

SectionBox part_bounds(const SectionPart& part) {
    const PartSize size = part_size(part);
    return {{part.offset_x - size.width / 2.0, part.offset_y - size.height / 2.0},
            {part.offset_x + size.width / 2.0, part.offset_y + size.height / 2.0}};
}

SectionPoint part_centroid(const SectionPart& part) {
    const SectionProperties p = part_properties(part);
    if (!p.geometry) return {nan, nan};
    return {part.offset_x - p.geometry->width / 2.0 + p.geometry->centroid_x,
            part.offset_y - p.geometry->height / 2.0 + p.geometry->centroid_y};
}

std::optional<SectionBox> parts_bounds(std::span<const SectionPart> parts) {
    if (parts.empty()) return std::nullopt;
    SectionBox box = part_bounds(parts.front());
    for (const SectionPart& part : parts.subspan(1)) box = widened(box, part_bounds(part));
    return box;
}

SectionProperties built_up_properties(std::span<const SectionPart> parts) {
    SectionProperties result;
    if (parts.empty()) {
        result.area = nan;
        result.shear_area_y = 0.0;
        result.shear_area_x = 0.0;
        return result;
    }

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

std::optional<std::string> parts_problem(std::span<const SectionPart> parts) {
    if (parts.empty()) return "a built-up section with no parts";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const SectionPart& part = parts[i];
        if (!std::isfinite(part.offset_x) || !std::isfinite(part.offset_y))
            return part_name(part, i + 1) + " with offset (" + base::format_plain(part.offset_x) + ", " +
                   base::format_plain(part.offset_y) + ") m; offsets must be finite";
        if (auto message = shape_problem(part.shape)) return part_name(part, i + 1) + ": " + *message;
    }
    return std::nullopt;
}

void place_part(std::vector<SectionPart>& parts, std::size_t index, PartPlacement placement) {
    if (index >= parts.size()) return;
    SectionPart& part = parts[index];
    if (parts.size() == 1) {
        part.offset_x = 0.0;
        part.offset_y = 0.0;
        return;
    }
    const PartSize size = part_size(part);
    std::optional<SectionBox> others;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i == index) continue;
        const SectionBox box = part_bounds(parts[i]);
        others = others ? widened(*others, box) : box;
    }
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
    const double gx = moment_x / area;
    const double gy = moment_y / area;
    if (!std::isfinite(gx) || !std::isfinite(gy)) return;
    for (SectionPart& part : parts) {
        part.offset_x -= gx;
        part.offset_y -= gy;
    }
}

}  // namespace kx::core
