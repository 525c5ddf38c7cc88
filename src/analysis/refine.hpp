// analysis/refine.hpp: the refined copy of a Model for second-order and buckling analysis, in which every
// bending member is cut into equal sub-elements, and the map from each member to its sub-elements.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <vector>

#include "core/model/entities.hpp"
#include "core/model/model_error.hpp"

namespace kx::analysis {

struct RefinedModel {
    /// Every member ID of the given Model → the IDs of its sub-elements, from its start node to its end node.
    /// The first ID is always the member's own; an unsplit member has just that one.
    std::map<core::EntityId, std::vector<core::EntityId>> pieces;
    core::Model model;
};

/// A copy of `model` with every member that is not an axial bar cut into `subdivisions` equal sub-elements
/// (n ≤ 1 cuts nothing), its member loads cut over them. Sub-element 0 keeps the member's ID, the others
/// and the inner nodes take the next free IDs member by member in ascending member ID; the pieces of each
/// load take the next free member-load IDs after the load is removed. Every store call raises the copy's
/// revision. Fails with the first `ModelError` of a store call or geometry query; `model` never changes.
std::expected<RefinedModel, core::ModelError> refine_model(const core::Model& model, std::uint32_t subdivisions);

}  // namespace kx::analysis
