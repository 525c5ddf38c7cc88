// analysis/result_source.hpp: which analysis a result belongs to: a load case or a load combination.
#pragma once

#include <cstdint>
#include <string>

#include "core/model/entities.hpp"

namespace kx::analysis {

/// A load case or a load combination by ID; it is the entity reference of that kind and ID.
struct ResultSource {
    enum class Kind : std::uint8_t { load_case, load_combination };
    Kind kind = Kind::load_case;
    core::EntityId id = 0;
    friend bool operator==(const ResultSource&, const ResultSource&) = default;
};

/// The load case or load combination as an entity reference.
core::EntityRef result_source_entity(ResultSource source);

/// "load case {id}" or "load combination {id}".
std::string format_result_source(ResultSource source);

}  // namespace kx::analysis
