// core/model/model_error.hpp: the store's error value and its message.
#pragma once

#include <string>
#include <variant>

#include "core/model/entities.hpp"

namespace kx::core {

struct ModelError {
    struct AlreadyExists {
        EntityRef entity;
    };
    struct NotFound {
        EntityRef entity;
    };
    struct InUse {
        EntityRef entity;
        EntityRef used_by;
    };
    struct ZeroLength {
        EntityId member = 0;
    };
    struct InvalidId {
        EntityRef entity;
    };
    std::variant<AlreadyExists, NotFound, InUse, ZeroLength, InvalidId> kind;
};

/// "node 3", "support at node 9", ...: the kind's label with the decimal ID.
std::string format_entity_ref(const EntityRef& entity);
/// The bare decimal number of an entity ID.
std::string format_id(EntityId id);
/// The one place the store's messages live ("node 3 already exists", ...).
std::string format_model_error(const ModelError& error);

}  // namespace kx::core
