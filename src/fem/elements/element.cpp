// fem/elements/element.cpp: element construction and the equation numbering.
#include "fem/elements/element.hpp"

#include <algorithm>
#include <cmath>

namespace kx::fem {

namespace {

// NaN fails the comparison, as do 0 and negative values, so only finite and strictly positive
// values pass.
std::expected<void, ElementError> check_property(std::string_view name, double value) {
    if (std::isfinite(value) && value > 0.0) return {};
    return std::unexpected(ElementError{ElementError::InvalidProperty{name, value}});
}

}  // namespace

// Both alternatives have a `member` field, so one generic lambda serves either kind.
std::uint64_t Element::member() const {
    return std::visit([](const auto& e) { return e.member; }, kind);
}

// The span views the array inside this Element's variant. It stays valid only while this Element
// lives and keeps the same kind.
std::span<const Dof> Element::dofs() const {
    return std::visit([](const auto& e) { return std::span<const Dof>(e.dofs); }, kind);
}

std::expected<MemberAxes, ElementError> member_axes(Point2 start, Point2 end) {
    for (double coordinate : {start.x, start.y, end.x, end.y})
        if (!std::isfinite(coordinate)) return std::unexpected(ElementError{ElementError::NonFiniteCoordinate{}});
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    const double length = std::hypot(dx, dy);
    if (!std::isfinite(length)) return std::unexpected(ElementError{ElementError::NonFiniteCoordinate{}});
    if (length <= min_element_length_m) return std::unexpected(ElementError{ElementError::TooShort{length}});
    return MemberAxes{length, dx / length, dy / length};
}

std::expected<TrussSection, ElementError> truss_section_new(Point2 start, Point2 end, double ea) {
    const auto axes = member_axes(start, end);
    if (!axes) return std::unexpected(axes.error());
    if (auto ok = check_property("EA", ea); !ok) return std::unexpected(ok.error());
    // Geometry is checked before EA, so a too-short member with a bad EA reports TooShort.
    return TrussSection{axes->length, axes->cos, axes->sin, ea, 0.0};
}

std::expected<FrameSection, ElementError> frame_section_new(Point2 start, Point2 end, double ea, double ei) {
    const auto axes = member_axes(start, end);
    if (!axes) return std::unexpected(axes.error());
    if (auto ok = check_property("EA", ea); !ok) return std::unexpected(ok.error());
    if (auto ok = check_property("EI", ei); !ok) return std::unexpected(ok.error());
    // The fields not set below keep their defaults: zero shear flexibility and axial force, no
    // releases, and zero initial displacements.
    FrameSection section;
    section.length = axes->length;
    section.cos = axes->cos;
    section.sin = axes->sin;
    section.ea = ea;
    section.ei = ei;
    return section;
}

std::array<Dof, 4> truss_dofs(std::uint64_t start_node, std::uint64_t end_node) {
    return {Dof{start_node, DofKind::Ux}, Dof{start_node, DofKind::Uy}, Dof{end_node, DofKind::Ux},
            Dof{end_node, DofKind::Uy}};
}

std::array<Dof, 6> frame_dofs(std::uint64_t start_node, std::uint64_t end_node) {
    return {Dof{start_node, DofKind::Ux}, Dof{start_node, DofKind::Uy}, Dof{start_node, DofKind::Rz},
            Dof{end_node, DofKind::Ux},   Dof{end_node, DofKind::Uy},   Dof{end_node, DofKind::Rz}};
}

// Only positions 2 and 5 of a frame can be absent. An axial or shear release at any other position
// leaves the Dof numbered and acts only through the condensation.
bool element_has_local_dof(const Element& element, std::size_t position) {
    const auto* frame = std::get_if<Element::Frame>(&element.kind);
    if (frame == nullptr || (position != start_rotation && position != end_rotation)) return true;
    return !frame->section.releases[position];
}

// Uses the same filter as build_dof_map, applied to one element, keeping the local order.
std::vector<Dof> numbered_dofs(const Element& element) {
    const std::span<const Dof> dofs = element.dofs();
    std::vector<Dof> numbered;
    numbered.reserve(dofs.size());
    for (std::size_t p = 0; p < dofs.size(); ++p)
        if (element_has_local_dof(element, p)) numbered.push_back(dofs[p]);
    return numbered;
}

// Six per element is an upper bound for the reserve. Sorting by (node, then Ux < Uy < Rz) and
// removing duplicates gives each shared node Dof exactly one equation. This also yields the
// sorted, duplicate-free order that DofMap::index searches. A node where every connected frame
// releases the moment gets no Rz equation.
DofMap build_dof_map(std::span<const Element> elements) {
    DofMap map;
    map.dofs.reserve(6 * elements.size());
    for (const Element& element : elements) {
        const std::span<const Dof> dofs = element.dofs();
        for (std::size_t p = 0; p < dofs.size(); ++p)
            if (element_has_local_dof(element, p)) map.dofs.push_back(dofs[p]);
    }
    std::sort(map.dofs.begin(), map.dofs.end());
    map.dofs.erase(std::unique(map.dofs.begin(), map.dofs.end()), map.dofs.end());
    return map;
}

bool section_has_initial_displacement_load(const FrameSection& section) {
    // Written as !(x == 0) so that NaN counts as non-zero.
    const bool loaded = !(section.axial_force == 0.0);
    // Both conditions are needed. Initial displacements load the element only through the
    // geometric stiffness, which is zero when N = 0.
    return loaded && std::any_of(section.initial_displacements.begin(), section.initial_displacements.end(),
                                 [](double d) { return !(d == 0.0); });
}

bool has_initial_displacement_load(const Element& element) {
    // A truss never carries an initial displacement load.
    const auto* frame = std::get_if<Element::Frame>(&element.kind);
    return frame != nullptr && section_has_initial_displacement_load(frame->section);
}

}  // namespace kx::fem
