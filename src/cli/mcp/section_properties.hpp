// cli/mcp/section_properties.hpp: the JSON object of one section's geometric properties, in SI units,
// that the model overview and the catalogue search both write; and the number-or-null rule they share.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "core/model/entities.hpp"

namespace kx::mcp {

/// The value as a JSON number, or null when it is absent, NaN or infinite.
nlohmann::json number_or_null(std::optional<double> value);

/// `h`, `b`, `A`, `I`, `A_s` and `I_out_of_plane` of the section in m, m², m⁴, read through the section
/// accessors so that `rotated_90` exchanges the axes. A value the shape does not define, or one that is
/// not finite, is null. Never fails.
nlohmann::json section_properties_json(const core::Section& section);

}  // namespace kx::mcp
