// core/model/store.cpp: lookup, next free ID, add, set, replace and remove with in-use checks.
#include "core/model/store.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace kx::core {

namespace {

// `kind`/`id` name the entity that removal was refused for. `user_kind`/`user_id` name the first
// entity found that refers to it.
ModelError in_use(EntityKind kind, EntityId id, EntityKind user_kind, EntityId user_id) {
    return ModelError{ModelError::InUse{{kind, id}, {user_kind, user_id}}};
}

// The result is built from found->second, so the caller gets a copy. Changing it does not touch
// the model; the replace_* functions write it back.
template <class T>
std::expected<T, ModelError> get_from(const std::map<EntityId, T>& map, EntityKind kind, EntityId id) {
    const auto found = map.find(id);
    if (found == map.end()) return std::unexpected(entity_not_found(kind, id));
    return found->second;
}

template <class T>
EntityId next_id_of(const std::map<EntityId, T>& map) {
    // IDs start at 1 because add_to rejects ID 0.
    if (map.empty()) return 1;
    // Only the largest key counts, so gaps are never refilled: keys {1, 5} give 6, not 2.
    const EntityId largest = map.rbegin()->first;
    // At the largest possible ID the function returns that same ID, which is already taken. Adding
    // under it then fails with AlreadyExists instead of wrapping round to the invalid 0.
    return largest == std::numeric_limits<EntityId>::max() ? largest : largest + 1;
}

template <class T>
std::expected<void, ModelError> add_to(Model& model, std::map<EntityId, T>& map, EntityKind kind, T entity) {
    // The ID is read before `entity` is moved into the map below.
    const EntityId id = entity.id;
    if (id == 0) return std::unexpected(ModelError{ModelError::InvalidId{{kind, 0}}});
    // try_emplace leaves its argument untouched when the key already exists. The entity already
    // stored is kept, and a duplicate fails without any change.
    const auto [where, inserted] = map.try_emplace(id, std::move(entity));
    (void)where;
    if (!inserted) return std::unexpected(ModelError{ModelError::AlreadyExists{{kind, id}}});
    // Each successful change raises revision by exactly one. Every failure returns before this
    // line, so a refused call leaves revision as it was.
    ++model.revision;
    return {};
}

template <class T>
std::expected<T, ModelError> replace_in(Model& model, std::map<EntityId, T>& map, EntityKind kind, T entity) {
    // An entity is matched by its own `id` field, so replacing can never rename or insert. An
    // unknown ID gives NotFound and nothing changes.
    const auto found = map.find(entity.id);
    if (found == map.end()) return std::unexpected(entity_not_found(kind, entity.id));
    // The old value is returned so a caller can restore it by replacing again.
    T previous = std::exchange(found->second, std::move(entity));
    ++model.revision;
    return previous;
}

/// Removes an entity once its in-use checks have passed.
template <class T>
T erase_from(Model& model, std::map<EntityId, T>& map, typename std::map<EntityId, T>::iterator where) {
    // The value is moved out first because erase destroys the element and invalidates `where`.
    T removed = std::move(where->second);
    map.erase(where);
    ++model.revision;
    return removed;
}

/// The lowest ID in `map` whose entity satisfies `uses`, if any.
template <class T, class Pred>
std::optional<EntityId> first_user(const std::map<EntityId, T>& map, Pred uses) {
    // The scan is linear and std::map iterates in ascending key order. When several entities refer
    // to the same thing, the one reported is the one with the lowest ID.
    for (const auto& [id, entity] : map) {
        if (uses(entity)) return id;
    }
    return std::nullopt;
}

}  // namespace

// ---- Lookup ----

std::expected<Node, ModelError> get_node(const Model& model, EntityId id) {
    return get_from(model.nodes, EntityKind::node, id);
}
std::expected<Member, ModelError> get_member(const Model& model, EntityId id) {
    return get_from(model.members, EntityKind::member, id);
}
std::expected<Material, ModelError> get_material(const Model& model, EntityId id) {
    return get_from(model.materials, EntityKind::material, id);
}
std::expected<Section, ModelError> get_section(const Model& model, EntityId id) {
    return get_from(model.sections, EntityKind::section, id);
}
std::expected<MemberProfile, ModelError> get_member_profile(const Model& model, EntityId id) {
    return get_from(model.member_profiles, EntityKind::member_profile, id);
}
std::expected<LoadCase, ModelError> get_load_case(const Model& model, EntityId id) {
    return get_from(model.load_cases, EntityKind::load_case, id);
}
std::expected<MemberLoad, ModelError> get_member_load(const Model& model, EntityId id) {
    return get_from(model.member_loads, EntityKind::member_load, id);
}
std::expected<LoadCombination, ModelError> get_load_combination(const Model& model, EntityId id) {
    return get_from(model.load_combinations, EntityKind::load_combination, id);
}

// A node without a support is not an error here, only nothing. Supports are looked up by node ID,
// not by an ID of their own.
std::optional<Support> get_support(const Model& model, EntityId node_id) {
    const auto found = model.supports.find(node_id);
    if (found == model.supports.end()) return std::nullopt;
    return found->second;
}

// ---- Next free ID ----

EntityId next_node_id(const Model& model) { return next_id_of(model.nodes); }
EntityId next_member_id(const Model& model) { return next_id_of(model.members); }
EntityId next_material_id(const Model& model) { return next_id_of(model.materials); }
EntityId next_section_id(const Model& model) { return next_id_of(model.sections); }
EntityId next_member_profile_id(const Model& model) { return next_id_of(model.member_profiles); }
EntityId next_load_case_id(const Model& model) { return next_id_of(model.load_cases); }
EntityId next_nodal_load_id(const Model& model) { return next_id_of(model.nodal_loads); }
EntityId next_member_load_id(const Model& model) { return next_id_of(model.member_loads); }
EntityId next_load_combination_id(const Model& model) { return next_id_of(model.load_combinations); }

// ---- Add ----

std::expected<void, ModelError> add_node(Model& model, Node node) {
    return add_to(model, model.nodes, EntityKind::node, std::move(node));
}
std::expected<void, ModelError> add_member(Model& model, Member member) {
    return add_to(model, model.members, EntityKind::member, std::move(member));
}
std::expected<void, ModelError> add_material(Model& model, Material material) {
    return add_to(model, model.materials, EntityKind::material, std::move(material));
}
std::expected<void, ModelError> add_section(Model& model, Section section) {
    return add_to(model, model.sections, EntityKind::section, std::move(section));
}
std::expected<void, ModelError> add_member_profile(Model& model, MemberProfile profile) {
    return add_to(model, model.member_profiles, EntityKind::member_profile, std::move(profile));
}
std::expected<void, ModelError> add_load_case(Model& model, LoadCase load_case) {
    return add_to(model, model.load_cases, EntityKind::load_case, std::move(load_case));
}
std::expected<void, ModelError> add_nodal_load(Model& model, NodalLoad load) {
    return add_to(model, model.nodal_loads, EntityKind::nodal_load, std::move(load));
}
std::expected<void, ModelError> add_member_load(Model& model, MemberLoad load) {
    return add_to(model, model.member_loads, EntityKind::member_load, std::move(load));
}
std::expected<void, ModelError> add_load_combination(Model& model, LoadCombination combination) {
    return add_to(model, model.load_combinations, EntityKind::load_combination, std::move(combination));
}

// Inserts a new support or overwrites the existing one. Returns the support it replaced, or
// nothing when the node had none. Revision rises in both cases, even when the new support equals
// the old one.
std::optional<Support> set_support(Model& model, EntityId node_id, Support support) {
    std::optional<Support> previous;
    const auto found = model.supports.find(node_id);
    if (found == model.supports.end()) {
        model.supports.emplace(node_id, support);
    } else {
        previous = std::exchange(found->second, support);
    }
    ++model.revision;
    return previous;
}

// ---- Replace ----

std::expected<Node, ModelError> replace_node(Model& model, Node node) {
    return replace_in(model, model.nodes, EntityKind::node, std::move(node));
}
std::expected<Member, ModelError> replace_member(Model& model, Member member) {
    return replace_in(model, model.members, EntityKind::member, std::move(member));
}
std::expected<Material, ModelError> replace_material(Model& model, Material material) {
    return replace_in(model, model.materials, EntityKind::material, std::move(material));
}
std::expected<Section, ModelError> replace_section(Model& model, Section section) {
    return replace_in(model, model.sections, EntityKind::section, std::move(section));
}
std::expected<LoadCase, ModelError> replace_load_case(Model& model, LoadCase load_case) {
    return replace_in(model, model.load_cases, EntityKind::load_case, std::move(load_case));
}
std::expected<NodalLoad, ModelError> replace_nodal_load(Model& model, NodalLoad load) {
    return replace_in(model, model.nodal_loads, EntityKind::nodal_load, std::move(load));
}
std::expected<MemberLoad, ModelError> replace_member_load(Model& model, MemberLoad load) {
    return replace_in(model, model.member_loads, EntityKind::member_load, std::move(load));
}
std::expected<LoadCombination, ModelError> replace_load_combination(Model& model, LoadCombination combination) {
    return replace_in(model, model.load_combinations, EntityKind::load_combination, std::move(combination));
}

// ---- Remove ----

std::expected<Node, ModelError> remove_node(Model& model, EntityId id) {
    constexpr EntityKind kind = EntityKind::node;
    const auto found = model.nodes.find(id);
    if (found == model.nodes.end()) return std::unexpected(entity_not_found(kind, id));
    // The checks run in a fixed order: members, support, nodal loads, then load-case support
    // displacements. Only the first blocking user is reported, so a node with both a member and a
    // support reports the member.
    if (const auto user = first_user(model.members,
                                     [id](const Member& m) { return m.start_node == id || m.end_node == id; })) {
        return std::unexpected(in_use(kind, id, EntityKind::member, *user));
    }
    // The user is reported under the node's own ID because a support is keyed by its node.
    if (model.supports.contains(id)) return std::unexpected(in_use(kind, id, EntityKind::support, id));
    if (const auto user = first_user(model.nodal_loads, [id](const NodalLoad& l) { return l.node_id == id; })) {
        return std::unexpected(in_use(kind, id, EntityKind::nodal_load, *user));
    }
    // A load case that prescribes a displacement at this node also holds the node.
    if (const auto user = first_user(model.load_cases,
                                     [id](const LoadCase& c) { return c.support_displacements.contains(id); })) {
        return std::unexpected(in_use(kind, id, EntityKind::load_case, *user));
    }
    return erase_from(model, model.nodes, found);
}

std::expected<Member, ModelError> remove_member(Model& model, EntityId id) {
    constexpr EntityKind kind = EntityKind::member;
    const auto found = model.members.find(id);
    if (found == model.members.end()) return std::unexpected(entity_not_found(kind, id));
    // Only member loads block removal. The member's end nodes remain in the model after it is
    // removed.
    if (const auto user = first_user(model.member_loads, [id](const MemberLoad& l) { return l.member_id == id; })) {
        return std::unexpected(in_use(kind, id, EntityKind::member_load, *user));
    }
    return erase_from(model, model.members, found);
}

std::expected<Material, ModelError> remove_material(Model& model, EntityId id) {
    constexpr EntityKind kind = EntityKind::material;
    const auto found = model.materials.find(id);
    if (found == model.materials.end()) return std::unexpected(entity_not_found(kind, id));
    // A material can be held by members, by member profiles and by parts of built-up sections,
    // checked in that order.
    if (const auto user = first_user(model.members, [id](const Member& m) { return m.material_id == id; })) {
        return std::unexpected(in_use(kind, id, EntityKind::member, *user));
    }
    if (const auto user =
            first_user(model.member_profiles, [id](const MemberProfile& p) { return p.material_id == id; })) {
        return std::unexpected(in_use(kind, id, EntityKind::member_profile, *user));
    }
    // Only BuiltUp shapes carry part materials, so sections of any other shape never block
    // removing a material.
    const auto has_part_of_material = [id](const Section& section) {
        const auto* built_up = std::get_if<BuiltUp>(&section.shape);
        return built_up != nullptr &&
               std::ranges::any_of(built_up->parts, [id](const SectionPart& part) { return part.material_id == id; });
    };
    if (const auto user = first_user(model.sections, has_part_of_material)) {
        return std::unexpected(in_use(kind, id, EntityKind::section, *user));
    }
    return erase_from(model, model.materials, found);
}

std::expected<Section, ModelError> remove_section(Model& model, EntityId id) {
    constexpr EntityKind kind = EntityKind::section;
    const auto found = model.sections.find(id);
    if (found == model.sections.end()) return std::unexpected(entity_not_found(kind, id));
    // Members are checked before member profiles, so a section used by both reports the member.
    if (const auto user = first_user(model.members, [id](const Member& m) { return m.section_id == id; })) {
        return std::unexpected(in_use(kind, id, EntityKind::member, *user));
    }
    if (const auto user =
            first_user(model.member_profiles, [id](const MemberProfile& p) { return p.section_id == id; })) {
        return std::unexpected(in_use(kind, id, EntityKind::member_profile, *user));
    }
    return erase_from(model, model.sections, found);
}

std::expected<Support, ModelError> remove_support(Model& model, EntityId node_id) {
    const auto found = model.supports.find(node_id);
    // Removing a support needs no in-use checks; nothing in the shown store refers to a support.
    if (found == model.supports.end()) return std::unexpected(entity_not_found(EntityKind::support, node_id));
    return erase_from(model, model.supports, found);
}

std::expected<LoadCase, ModelError> remove_load_case(Model& model, EntityId id) {
    constexpr EntityKind kind = EntityKind::load_case;
    const auto found = model.load_cases.find(id);
    if (found == model.load_cases.end()) return std::unexpected(entity_not_found(kind, id));
    // The checks run in this order: nodal loads, then member loads, then any combination term that
    // names the case.
    if (const auto user = first_user(model.nodal_loads, [id](const NodalLoad& l) { return l.load_case_id == id; })) {
        return std::unexpected(in_use(kind, id, EntityKind::nodal_load, *user));
    }
    if (const auto user =
            first_user(model.member_loads, [id](const MemberLoad& l) { return l.load_case_id == id; })) {
        return std::unexpected(in_use(kind, id, EntityKind::member_load, *user));
    }
    const auto has_term_of_case = [id](const LoadCombination& combination) {
        return std::ranges::any_of(combination.factors,
                                   [id](const CombinationFactor& term) { return term.load_case_id == id; });
    };
    if (const auto user = first_user(model.load_combinations, has_term_of_case)) {
        return std::unexpected(in_use(kind, id, EntityKind::load_combination, *user));
    }
    return erase_from(model, model.load_cases, found);
}

std::expected<NodalLoad, ModelError> remove_nodal_load(Model& model, EntityId id) {
    const auto found = model.nodal_loads.find(id);
    // Nodal loads, member loads and combinations are removed without in-use checks.
    if (found == model.nodal_loads.end()) return std::unexpected(entity_not_found(EntityKind::nodal_load, id));
    return erase_from(model, model.nodal_loads, found);
}

std::expected<MemberLoad, ModelError> remove_member_load(Model& model, EntityId id) {
    const auto found = model.member_loads.find(id);
    if (found == model.member_loads.end()) return std::unexpected(entity_not_found(EntityKind::member_load, id));
    return erase_from(model, model.member_loads, found);
}

std::expected<LoadCombination, ModelError> remove_load_combination(Model& model, EntityId id) {
    const auto found = model.load_combinations.find(id);
    if (found == model.load_combinations.end()) {
        return std::unexpected(entity_not_found(EntityKind::load_combination, id));
    }
    return erase_from(model, model.load_combinations, found);
}

// ---- Member profile ----

std::expected<Member, ModelError> assign_member_profile(Model& model, EntityId member_id,
                                                        std::optional<EntityId> profile_id) {
    const auto member = model.members.find(member_id);
    if (member == model.members.end()) return std::unexpected(entity_not_found(EntityKind::member, member_id));
    // The member is changed on a copy, so a missing profile returns before the stored member is
    // touched.
    Member updated = member->second;
    if (profile_id) {
        const auto profile = model.member_profiles.find(*profile_id);
        if (profile == model.member_profiles.end()) {
            return std::unexpected(entity_not_found(EntityKind::member_profile, *profile_id));
        }
        updated.profile_id = *profile_id;
        // Assigning a profile overwrites material, section and theory with the profile's values.
        // Clearing the profile drops only the link and keeps these three as they are.
        updated.material_id = profile->second.material_id;
        updated.section_id = profile->second.section_id;
        updated.theory = profile->second.default_theory;
    } else {
        updated.profile_id.reset();
    }
    // The previous member is returned so a caller can restore it with replace_member.
    Member previous = std::exchange(member->second, std::move(updated));
    ++model.revision;
    return previous;
}

bool analysis_settings_are_default(const AnalysisSettings& settings) {
    // Compares exact values with ==, so a tolerance of 1.0000001e-8 already counts as not default.
    // Only the order and these four second-order values are compared.
    const SecondOrderSettings& second = settings.second_order;
    return settings.order == AnalysisOrder::first_order && second.max_iterations == 50 &&
           second.displacement_tolerance == 1e-8 && second.residual_tolerance == 1e-8 &&
           second.member_subdivisions == 4;
}

}  // namespace kx::core
