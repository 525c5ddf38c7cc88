// core/sections/property_types.hpp: the values that describe a section shape's properties and the pieces
// they are summed from. Lengths in m, areas in m², second moments in m⁴.
#pragma once

#include <optional>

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

}  // namespace kx::core
