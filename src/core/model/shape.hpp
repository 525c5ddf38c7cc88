// core/model/shape.hpp: the twelve cross-section shapes and the parts of a built-up section.
// Plain values: nothing is checked when a shape is made (see `shape_problem` in core/sections).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kx::core {

using EntityId = std::uint64_t;

struct Rectangular {
    double width = 0.0;   // m
    double height = 0.0;  // m
    friend bool operator==(const Rectangular&, const Rectangular&) = default;
};

struct Circular {
    double diameter = 0.0;  // m
    friend bool operator==(const Circular&, const Circular&) = default;
};

/// Area and second moment given directly; the shape has no geometry.
struct Generic {
    double area = 0.0;     // m²
    double inertia = 0.0;  // m⁴
    friend bool operator==(const Generic&, const Generic&) = default;
};

struct IProfile {
    double height = 0.0;            // m
    double flange_width = 0.0;      // m
    double web_thickness = 0.0;     // m
    double flange_thickness = 0.0;  // m
    double root_radius = 0.0;       // m
    friend bool operator==(const IProfile&, const IProfile&) = default;
};

/// An I profile whose inner flange faces slope; `flange_thickness` is taken halfway between web axis and tip.
struct TaperedI {
    double height = 0.0;            // m
    double flange_width = 0.0;      // m
    double web_thickness = 0.0;     // m
    double flange_thickness = 0.0;  // m
    double root_radius = 0.0;       // m
    double toe_radius = 0.0;        // m
    double flange_slope = 0.0;      // rise per unit run
    friend bool operator==(const TaperedI&, const TaperedI&) = default;
};

struct Channel {
    double height = 0.0;            // m
    double flange_width = 0.0;      // m
    double web_thickness = 0.0;     // m
    double flange_thickness = 0.0;  // m
    double root_radius = 0.0;       // m
    friend bool operator==(const Channel&, const Channel&) = default;
};

/// A welded plate girder: both flanges and the web centred on the wider flange.
struct AsymmetricI {
    double height = 0.0;                   // m
    double top_flange_width = 0.0;         // m
    double top_flange_thickness = 0.0;     // m
    double bottom_flange_width = 0.0;      // m
    double bottom_flange_thickness = 0.0;  // m
    double web_thickness = 0.0;            // m
    friend bool operator==(const AsymmetricI&, const AsymmetricI&) = default;
};

struct TSection {
    double height = 0.0;            // m
    double flange_width = 0.0;      // m
    double web_thickness = 0.0;     // m
    double flange_thickness = 0.0;  // m
    friend bool operator==(const TSection&, const TSection&) = default;
};

struct Angle {
    double height = 0.0;       // m
    double width = 0.0;        // m
    double thickness = 0.0;    // m
    double root_radius = 0.0;  // m
    friend bool operator==(const Angle&, const Angle&) = default;
};

struct HollowRectangular {
    double width = 0.0;      // m
    double height = 0.0;     // m
    double thickness = 0.0;  // m
    friend bool operator==(const HollowRectangular&, const HollowRectangular&) = default;
};

struct HollowCircular {
    double diameter = 0.0;   // m
    double thickness = 0.0;  // m
    friend bool operator==(const HollowCircular&, const HollowCircular&) = default;
};

struct SectionPart;

struct BuiltUp {
    std::vector<SectionPart> parts;
    friend bool operator==(const BuiltUp&, const BuiltUp&);
};

/// The shapes in model order; the project file orders them differently and converts by name.
using SectionShape = std::variant<Rectangular, Circular, Generic, IProfile, TaperedI, Channel, AsymmetricI,
                                  TSection, Angle, HollowRectangular, HollowCircular, BuiltUp>;

/// One part of a built-up section, placed by the centre of its (turned) bounding box.
struct SectionPart {
    SectionShape shape;
    std::optional<std::string> label;
    double offset_x = 0.0;  // m
    double offset_y = 0.0;  // m
    bool rotated_90 = false;
    bool flipped_y = false;
    bool flipped_x = false;
    std::optional<EntityId> material_id;
    friend bool operator==(const SectionPart&, const SectionPart&) = default;
};

inline bool operator==(const BuiltUp& a, const BuiltUp& b) { return a.parts == b.parts; }

}  // namespace kx::core
