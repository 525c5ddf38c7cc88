// fem/elements/build.cpp: elements from members, and axial forces for the geometric stiffness.
#include "fem/elements/build.hpp"

#include <cmath>
#include <map>
#include <utility>

#include "base/nan.hpp"
#include "core/model/queries.hpp"
#include "core/sections/stiffness.hpp"
#include "fem/elements/releases.hpp"
#include "fem/elements/stiffness_cache.hpp"

namespace kx::fem {

namespace {

// Wraps a section-level ElementError with the member's ID, so the caller learns which member
// failed.
FemError element_error(core::EntityId member, ElementError error) {
    return FemError{FemError::Element{member, std::move(error)}};
}

// Puts the six flags in the order of FrameSection::releases, (u1, w1, θ1, u2, w2, θ2): start
// axial, shear and moment, then end axial, shear and moment.
std::array<bool, 6> release_flags(const core::EndReleases& r) {
    return {r.start_axial, r.start_shear, r.start_moment, r.end_axial, r.end_shear, r.end_moment};
}

// Takes the stiffness already looked up, directly or through the cache, so the single-member and
// all-member builds share one path. The checks run in order: start node, end node, stiffness, then
// geometry and properties. The first failure is returned.
std::expected<Element, FemError> element_with_stiffness(const core::Model& model, const core::Member& member,
                                                        const std::expected<core::SectionStiffness, core::EntityRef>&
                                                            stiffness) {
    const auto start = model.nodes.find(member.start_node);
    if (start == model.nodes.end())
        return std::unexpected(
            FemError{FemError::UnknownReference{member.id, {core::EntityKind::node, member.start_node}}});
    const auto end = model.nodes.find(member.end_node);
    if (end == model.nodes.end())
        return std::unexpected(
            FemError{FemError::UnknownReference{member.id, {core::EntityKind::node, member.end_node}}});
    // The reference that the stiffness lookup could not resolve is passed on unchanged, attributed
    // to this member.
    if (!stiffness) return std::unexpected(FemError{FemError::UnknownReference{member.id, stiffness.error()}});
    const Point2 a{start->second.x, start->second.y};
    const Point2 b{end->second.x, end->second.y};

    // An axial bar becomes a four-Dof truss that carries only EA. Bending stiffness, beam theory
    // and releases are not consulted for it.
    if (core::is_axial_bar(model, member)) {
        const auto section = truss_section_new(a, b, stiffness->axial_stiffness);
        if (!section) return std::unexpected(element_error(member.id, section.error()));
        return Element{Element::Truss{truss_dofs(member.start_node, member.end_node), member.id, *section}};
    }

    auto section = frame_section_new(a, b, stiffness->axial_stiffness, stiffness->bending_stiffness);
    if (!section) return std::unexpected(element_error(member.id, section.error()));
    // A missing shear stiffness becomes NaN and fails the same test as a non-positive one, so both
    // give InvalidProperty "GA_s". Example: EI = 2e7 N·m² and GA_s = 1e9 N give a shear
    // flexibility of 0.02 m².
    if (member.theory == core::BeamTheory::timoshenko) {
        const double shear = stiffness->shear_stiffness.value_or(base::nan);
        if (!(std::isfinite(shear) && shear > 0.0))
            return std::unexpected(element_error(member.id, ElementError{ElementError::InvalidProperty{"GA_s", shear}}));
        section->shear_flexibility = section->ei / shear;
    }
    // The condensation is built here only to check that the released block stays positive
    // definite; its result is discarded. A section without releases keeps all six flags false.
    if (core::has_release(member.releases)) {
        section->releases = release_flags(member.releases);
        if (auto condensation = release_condensation(*section); !condensation)
            return std::unexpected(element_error(member.id, condensation.error()));
    }
    return Element{Element::Frame{frame_dofs(member.start_node, member.end_node), member.id, *section}};
}

}  // namespace

// The single-member path looks the stiffness up directly, without the cache.
std::expected<Element, FemError> build_element(const core::Model& model, const core::Member& member) {
    return element_with_stiffness(model, member, core::member_stiffness(model, member));
}

// One cache serves every member, so a shared stiffness is computed once. Elements come out in the
// iteration order of model.members, and find_element's bisection expects that order to be
// ascending by ID.
std::expected<std::vector<Element>, FemError> build_elements(const core::Model& model) {
    SectionStiffnessCache cache(model);
    std::vector<Element> elements;
    elements.reserve(model.members.size());
    for (const auto& [id, member] : model.members) {
        auto element = element_with_stiffness(model, member, cache.of(member));
        // Stops at the first failing member and drops the elements built so far.
        if (!element) return std::unexpected(std::move(element.error()));
        elements.push_back(*element);
    }
    return elements;
}

// Works on a copy, so the caller's element is unchanged whether this succeeds or fails.
std::expected<Element, FemError> with_axial_force(const Element& element, double axial_force) {
    Element copy = element;
    const std::uint64_t member = element.member();
    // A NaN or infinite force is refused before anything is written, for trusses as well as
    // frames.
    if (!std::isfinite(axial_force))
        return std::unexpected(element_error(member, ElementError{ElementError::NonFiniteAxialForce{axial_force}}));
    // A truss only stores N. It has no releases, so there is nothing to re-check.
    if (auto* truss = std::get_if<Element::Truss>(&copy.kind)) {
        truss->section.axial_force = axial_force;
        return copy;
    }
    FrameSection& section = std::get<Element::Frame>(copy.kind).section;
    section.axial_force = axial_force;
    // N enters the local stiffness through the geometric terms, so a compressive force can make
    // the released block lose its positive definiteness. With N = 0 the plain mechanism error is
    // passed through. A frame without releases yields an empty condensation and never fails here.
    if (auto condensation = release_condensation(section); !condensation) {
        if (axial_force == 0.0) return std::unexpected(element_error(member, condensation.error()));
        return std::unexpected(
            element_error(member, ElementError{ElementError::ReleasedDofsLoseStiffness{axial_force}}));
    }
    return copy;
}

std::expected<std::vector<Element>, FemError> with_axial_forces(std::span<const Element> elements,
                                                                 std::span<const double> forces) {
    // Pairs stop at the shorter span, and the rest is dropped silently. For example, 5 elements
    // and 3 forces give 3 elements.
    const std::size_t count = std::min(elements.size(), forces.size());
    std::vector<Element> result;
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto element = with_axial_force(elements[i], forces[i]);
        if (!element) return std::unexpected(std::move(element.error()));
        result.push_back(*element);
    }
    return result;
}

std::expected<std::vector<Element>, FemError> set_axial_forces(std::span<const Element> elements,
                                                                std::span<const double> forces) {
    // Checks the counts strictly before delegating, so unlike with_axial_forces no element is
    // dropped.
    if (forces.size() != elements.size())
        return std::unexpected(FemError{FemError::DimensionMismatch{"axial force count", elements.size(), forces.size()}});
    return with_axial_forces(elements, forces);
}

// The result points into the caller's span and is valid only while that storage lives. With
// duplicate IDs, whichever match is reached first is returned.
const Element* find_element(std::span<const Element> elements, core::EntityId member) {
    std::size_t lo = 0;
    std::size_t hi = elements.size();
    while (lo < hi) {
        // Computing lo + (hi − lo) / 2 instead of (lo + hi) / 2 keeps the sum from overflowing.
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::uint64_t id = elements[mid].member();
        if (id == member) return &elements[mid];
        if (id < member)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Reached when the bisection misses, for example on unsorted input, so any order still finds a
    // match. An absent ID costs the bisection plus a full pass before nullptr is returned.
    for (const Element& element : elements)
        if (element.member() == member) return &element;
    return nullptr;
}

}  // namespace kx::fem
