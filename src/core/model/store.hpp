// core/model/store.hpp: the store operations of the Model: lookup, next free ID, add, set, replace and
// remove with in-use checks. Every successful change raises `Model::revision` by one; a failed operation
// changes nothing, the revision included. References between entities are never checked here
// (validation reports dangling ones); only the remove operations refuse an entity that is still used.
#pragma once

#include <expected>
#include <optional>

#include "core/model/entities.hpp"
#include "core/model/model_error.hpp"

namespace kx::core {

// ---- Lookup: the entity (a copy), or `NotFound` with the kind and ID. ----
// Nodal loads have no getter: read `model.nodal_loads` directly.

std::expected<Node, ModelError> get_node(const Model& model, EntityId id);
std::expected<Member, ModelError> get_member(const Model& model, EntityId id);
std::expected<Material, ModelError> get_material(const Model& model, EntityId id);
std::expected<Section, ModelError> get_section(const Model& model, EntityId id);
std::expected<MemberProfile, ModelError> get_member_profile(const Model& model, EntityId id);
std::expected<LoadCase, ModelError> get_load_case(const Model& model, EntityId id);
std::expected<MemberLoad, ModelError> get_member_load(const Model& model, EntityId id);
std::expected<LoadCombination, ModelError> get_load_combination(const Model& model, EntityId id);

/// The support at the node, or nothing (a node without support is not an error).
std::optional<Support> get_support(const Model& model, EntityId node_id);

// ---- Next free ID: the largest ID of the kind plus one, 1 for an empty kind. ----
// Gaps are never filled. Saturates: with 2^64 − 1 taken the result is 2^64 − 1 itself (adding it then fails).

EntityId next_node_id(const Model& model);
EntityId next_member_id(const Model& model);
EntityId next_material_id(const Model& model);
EntityId next_section_id(const Model& model);
EntityId next_member_profile_id(const Model& model);
EntityId next_load_case_id(const Model& model);
EntityId next_nodal_load_id(const Model& model);
EntityId next_member_load_id(const Model& model);
EntityId next_load_combination_id(const Model& model);

// ---- Add: the entity's own `id` is its key. ----
// ID 0 → `InvalidId`; a taken ID → `AlreadyExists` (the stored entity stays as it was).

std::expected<void, ModelError> add_node(Model& model, Node node);
std::expected<void, ModelError> add_member(Model& model, Member member);
std::expected<void, ModelError> add_material(Model& model, Material material);
std::expected<void, ModelError> add_section(Model& model, Section section);
std::expected<void, ModelError> add_member_profile(Model& model, MemberProfile profile);
std::expected<void, ModelError> add_load_case(Model& model, LoadCase load_case);
std::expected<void, ModelError> add_nodal_load(Model& model, NodalLoad load);
std::expected<void, ModelError> add_member_load(Model& model, MemberLoad load);
std::expected<void, ModelError> add_load_combination(Model& model, LoadCombination combination);

/// Stores the support under the node ID, replacing any support there, and returns the previous one.
/// Never fails: neither the node's existence nor a positive ID is checked.
std::optional<Support> set_support(Model& model, EntityId node_id, Support support);

// ---- Replace: the new entity's `id` selects the old one, which is returned; `NotFound` if absent. ----
// No reference or in-use check: a node may move, a load case may change while loads use it.

std::expected<Node, ModelError> replace_node(Model& model, Node node);
std::expected<Member, ModelError> replace_member(Model& model, Member member);
std::expected<Material, ModelError> replace_material(Model& model, Material material);
std::expected<Section, ModelError> replace_section(Model& model, Section section);
std::expected<LoadCase, ModelError> replace_load_case(Model& model, LoadCase load_case);
std::expected<NodalLoad, ModelError> replace_nodal_load(Model& model, NodalLoad load);
std::expected<MemberLoad, ModelError> replace_member_load(Model& model, MemberLoad load);
std::expected<LoadCombination, ModelError> replace_load_combination(Model& model, LoadCombination combination);

// ---- Remove: the removed entity, or `NotFound` (checked first), or `InUse` naming the first user. ----
// Users are searched in a fixed order of maps, each in ascending ID; removal never cascades.

/// Users searched: members at either end, the support at the node, nodal loads at the node,
/// load cases prescribing a support displacement at the node.
std::expected<Node, ModelError> remove_node(Model& model, EntityId id);
/// Users searched: member loads on the member.
std::expected<Member, ModelError> remove_member(Model& model, EntityId id);
/// Users searched: members, member profiles, built-up sections with a part of this material.
std::expected<Material, ModelError> remove_material(Model& model, EntityId id);
/// Users searched: members, member profiles.
std::expected<Section, ModelError> remove_section(Model& model, EntityId id);
/// `NotFound` names the support by its node's ID ("support at node 9 does not exist").
std::expected<Support, ModelError> remove_support(Model& model, EntityId node_id);
/// Users searched: nodal loads, member loads, load combinations with a term of this case.
std::expected<LoadCase, ModelError> remove_load_case(Model& model, EntityId id);
std::expected<NodalLoad, ModelError> remove_nodal_load(Model& model, EntityId id);
std::expected<MemberLoad, ModelError> remove_member_load(Model& model, EntityId id);
std::expected<LoadCombination, ModelError> remove_load_combination(Model& model, EntityId id);

/// Gives the member a member profile (its material, section and theory become the profile's) or, with
/// nothing, clears its `profile_id` and keeps the rest. Returns the member as it was before;
/// `NotFound` for a missing member, then for a missing profile.
std::expected<Member, ModelError> assign_member_profile(Model& model, EntityId member_id,
                                                        std::optional<EntityId> profile_id);

/// True exactly for first order, 50 iterations, both tolerances == 1e-8 (NaN never) and 4 subdivisions.
bool analysis_settings_are_default(const AnalysisSettings& settings);

}  // namespace kx::core
