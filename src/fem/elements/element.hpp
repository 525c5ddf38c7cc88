// fem/elements/element.hpp: the element records (truss and frame with their section data), their
// construction from end points and stiffnesses, and the equation numbering derived from them.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <variant>
#include <vector>

#include "fem/dof_map.hpp"
#include "fem/errors.hpp"

namespace kx::fem {

/// Elements shorter than this (or exactly this long) are refused.
inline constexpr double min_element_length_m = 1e-9;

/// A point of the plane, m.
struct Point2 {
    double x = 0.0;
    double y = 0.0;
};

/// Length and direction cosines of local x (start to end node).
struct MemberAxes {
    double length = 0.0;  // m
    double cos = 1.0;
    double sin = 0.0;
};

struct TrussSection {
    double length = 0.0;       // m
    double cos = 1.0;
    double sin = 0.0;
    double ea = 0.0;           // N
    double axial_force = 0.0;  // N, tension positive
    friend bool operator==(const TrussSection&, const TrussSection&) = default;
};

/// Local end degrees of freedom and release flags are indexed (u1, w1, θ1, u2, w2, θ2).
struct FrameSection {
    double length = 0.0;             // m
    double cos = 1.0;
    double sin = 0.0;
    double ea = 0.0;                 // N
    double ei = 0.0;                 // N·m²
    double shear_flexibility = 0.0;  // m², EI / GA_s for a Timoshenko member, else 0
    double axial_force = 0.0;        // N, tension positive
    std::array<double, 6> initial_displacements{};  // m, m, rad in member axes
    std::array<bool, 6> releases{};                 // start axial, shear, moment, end axial, shear, moment
    friend bool operator==(const FrameSection&, const FrameSection&) = default;
};

struct TrussElement {
    std::array<Dof, 4> dofs;  // start Ux, Uy, end Ux, Uy
    std::uint64_t member = 0;
    TrussSection section;
    friend bool operator==(const TrussElement&, const TrussElement&) = default;
};

struct FrameElement {
    std::array<Dof, 6> dofs;  // start Ux, Uy, Rz, end Ux, Uy, Rz
    std::uint64_t member = 0;
    FrameSection section;
    friend bool operator==(const FrameElement&, const FrameElement&) = default;
};

/// One element per member; owns no heap data.
struct Element {
    using Truss = TrussElement;
    using Frame = FrameElement;
    std::variant<Truss, Frame> kind;

    std::uint64_t member() const;
    /// The element's Dofs in local order (4 for a truss, 6 for a frame), released rotations included.
    std::span<const Dof> dofs() const;
    friend bool operator==(const Element&, const Element&) = default;
};

/// Local index of the start and end moment releases (and rotations) of a frame.
inline constexpr std::size_t start_rotation = 2;
inline constexpr std::size_t end_rotation = 5;

/// (L, cos, sin) of the segment; `NonFiniteCoordinate` for a non-finite coordinate or length,
/// `TooShort` when L ≤ 1e-9 m.
std::expected<MemberAxes, ElementError> member_axes(Point2 start, Point2 end);
/// A truss section with axial force 0; `InvalidProperty` ("EA") unless EA is finite and positive.
std::expected<TrussSection, ElementError> truss_section_new(Point2 start, Point2 end, double ea);
/// A frame section without releases, shear flexibility, axial force or initial displacements;
/// `InvalidProperty` for EA, then EI, unless finite and positive.
std::expected<FrameSection, ElementError> frame_section_new(Point2 start, Point2 end, double ea, double ei);

/// The Dofs of `Truss` and `Frame` elements between two nodes, in local order.
std::array<Dof, 4> truss_dofs(std::uint64_t start_node, std::uint64_t end_node);
std::array<Dof, 6> frame_dofs(std::uint64_t start_node, std::uint64_t end_node);

/// The Dofs the element brings to the numbering: a frame leaves out a rotation whose moment is released.
std::vector<Dof> numbered_dofs(const Element& element);
/// The sorted union of the elements' numbered Dofs: equations grouped by node in ascending node ID.
DofMap build_dof_map(std::span<const Element> elements);
/// A frame with a non-zero axial force and a non-zero initial end displacement (NaN counts as non-zero).
bool has_initial_displacement_load(const Element& element);
/// The same test on a frame's section.
bool section_has_initial_displacement_load(const FrameSection& section);

/// Whether the element has the local position p (0..5): all of a truss's; a frame's rotation only
/// when its moment is not released.
bool element_has_local_dof(const Element& element, std::size_t position);

}  // namespace kx::fem
