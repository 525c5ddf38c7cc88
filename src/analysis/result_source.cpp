// analysis/result_source.cpp: the display of a result's source.
#include "analysis/result_source.hpp"

#include "core/model/model_error.hpp"

namespace kx::analysis {

// Every kind other than load_case maps to load_combination, and the ID passes through unchanged.
core::EntityRef result_source_entity(ResultSource source) {
    const core::EntityKind kind = source.kind == ResultSource::Kind::load_case ? core::EntityKind::load_case
                                                                               : core::EntityKind::load_combination;
    return core::EntityRef{kind, source.id};
}

// Formats through the general entity reference text.
std::string format_result_source(ResultSource source) { return core::format_entity_ref(result_source_entity(source)); }

}  // namespace kx::analysis
