// fem/elements/build.hpp: the kernel's elements from the model's members, and elements re-issued with
// axial forces for the geometric stiffness.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include "core/model/entities.hpp"
#include "fem/elements/element.hpp"
#include "fem/errors.hpp"

namespace kx::fem {

/// A truss element for an axial bar, else a frame element with its beam theory and releases.
/// Fails with `UnknownReference` for a missing node (start first), material, section or part material,
/// or with `Element` wrapping the section's `ElementError` (`ReleaseMechanism` for unstable releases).
std::expected<Element, FemError> build_element(const core::Model& model, const core::Member& member);

/// One element per member in ascending member ID; the first failure and no list otherwise. Each
/// (section, material) pair's stiffness is worked out once.
std::expected<std::vector<Element>, FemError> build_elements(const core::Model& model);

/// A copy carrying the axial force N (tension positive). Fails with `NonFiniteAxialForce`, or for a frame
/// whose released block loses its positive definiteness, with `ReleasedDofsLoseStiffness` (`ReleaseMechanism`
/// when N is 0); each wrapped in `FemError::Element` with the member ID.
std::expected<Element, FemError> with_axial_force(const Element& element, double axial_force);

/// Element i carries forces[i]; pairs up to the shorter list. The first failure and no list otherwise.
std::expected<std::vector<Element>, FemError> with_axial_forces(std::span<const Element> elements,
                                                                 std::span<const double> forces);

/// `with_axial_forces` after checking one force per element (`DimensionMismatch` "axial force count").
std::expected<std::vector<Element>, FemError> set_axial_forces(std::span<const Element> elements,
                                                                std::span<const double> forces);

/// The element of `member`: a bisection over the elements (ascending member ID), then a linear scan.
const Element* find_element(std::span<const Element> elements, core::EntityId member);

}  // namespace kx::fem
