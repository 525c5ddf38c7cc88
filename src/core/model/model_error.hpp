// core/model/model_error.hpp: the store's error value and its message.
#pragma once

#include <string>
#include <variant>

#include "core/model/entities.hpp"

namespace kx::core {

struct ModelError {
    struct AlreadyExists {
        EntityRef entity;
        friend bool operator==(const AlreadyExists&, const AlreadyExists&) = default;
    };
    struct NotFound {
        EntityRef entity;
        friend bool operator==(const NotFound&, const NotFound&) = default;
    };
    struct InUse {
        EntityRef entity;
        EntityRef used_by;
        friend bool operator==(const InUse&, const InUse&) = default;
    };
    struct ZeroLength {
        EntityId member = 0;
        friend bool operator==(const ZeroLength&, const ZeroLength&) = default;
    };
    struct InvalidId {
        EntityRef entity;
        friend bool operator==(const InvalidId&, const InvalidId&) = default;
    };
    std::variant<AlreadyExists, NotFound, InUse, ZeroLength, InvalidId> kind;
    friend bool operator==(const ModelError&, const ModelError&) = default;
};

/// The error of an entity the model does not have.
ModelError entity_not_found(EntityKind kind, EntityId id);

/// "node 3", "support at node 9", ...: the kind's label with the decimal ID.
std::string format_entity_ref(const EntityRef& entity);
/// The bare decimal number of an entity ID.
std::string format_id(EntityId id);
/// The one place the store's messages live ("node 3 already exists", ...).
std::string format_model_error(const ModelError& error);

}  // namespace kx::core
