// core/model/model_error.cpp: the texts of entity references and of the store's errors.
#include "core/model/model_error.hpp"

#include <charconv>
#include <string_view>

#include "core/model/overloaded.hpp"

namespace kx::core {

namespace {

// Gives the label that comes before the decimal ID in an entity reference. A support reads
// "support at node " because supports are keyed by their node's ID. Every listed case returns, so
// the fallback after the switch is reached only by a value that is none of these enumerators.
std::string_view entity_kind_label_prefix(EntityKind kind) {
    switch (kind) {
        case EntityKind::node: return "node ";
        case EntityKind::member: return "member ";
        case EntityKind::material: return "material ";
        case EntityKind::section: return "section ";
        case EntityKind::member_profile: return "member profile ";
        case EntityKind::support: return "support at node ";
        case EntityKind::load_case: return "load case ";
        case EntityKind::nodal_load: return "nodal load ";
        case EntityKind::member_load: return "member load ";
        case EntityKind::load_combination: return "load combination ";
    }
    return "entity ";
}

}  // namespace

ModelError entity_not_found(EntityKind kind, EntityId id) { return ModelError{ModelError::NotFound{{kind, id}}}; }

std::string format_id(EntityId id) {
    // EntityId is a 64-bit unsigned integer, so it has at most 20 decimal digits and always fits
    // in 24 chars. to_chars therefore cannot fail here, and result.ptr marks the end of the
    // digits.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, id);
    return std::string(buffer, result.ptr);
}

std::string format_entity_ref(const EntityRef& entity) {
    std::string text(entity_kind_label_prefix(entity.kind));
    text += format_id(entity.id);
    return text;
}

std::string format_model_error(const ModelError& error) {
    // Overloaded joins one lambda for each of the five ModelError alternatives. std::visit will
    // not compile if an alternative has no matching lambda, so adding a new kind of error forces a
    // message to be written here.
    return std::visit(
        detail::Overloaded{
            [](const ModelError::AlreadyExists& e) { return format_entity_ref(e.entity) + " already exists"; },
            [](const ModelError::NotFound& e) { return format_entity_ref(e.entity) + " does not exist"; },
            [](const ModelError::InUse& e) {
                // Both sides are full references, for example "node 3 cannot be removed: it is
                // used by member 4".
                return format_entity_ref(e.entity) + " cannot be removed: it is used by " +
                       format_entity_ref(e.used_by);
            },
            [](const ModelError::ZeroLength& e) {
                return "member " + format_id(e.member) + " has zero or non-finite length";
            },
            [](const ModelError::InvalidId& e) {
                // The text states the 0 itself because add_to builds InvalidId only with ID 0, so
                // the reference in front reads like "member 0".
                return format_entity_ref(e.entity) + " has invalid ID 0; IDs must be positive integers";
            },
        },
        error.kind);
}

}  // namespace kx::core
