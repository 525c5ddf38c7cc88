// cli/mcp/section_properties.cpp: one section's properties as a JSON object.
#include "cli/mcp/section_properties.hpp"

#include <cmath>

#include "core/sections/properties.hpp"

namespace kx::mcp {

// A JSON number cannot be NaN or infinite, so those values become null just like a value that is
// absent.
nlohmann::json number_or_null(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return nullptr;
    return *value;
}

nlohmann::json section_properties_json(const core::Section& section) {
    // All six keys are always written, null or not, so every section object has the same members
    // whatever its shape.
    nlohmann::json object = nlohmann::json::object();
    object["h"] = number_or_null(core::section_height(section));
    object["b"] = number_or_null(core::section_width(section));
    object["A"] = number_or_null(core::section_area(section));
    object["I"] = number_or_null(core::section_inertia(section));
    object["A_s"] = number_or_null(core::section_shear_area(section));
    object["I_out_of_plane"] = number_or_null(core::section_inertia_out_of_plane(section));
    return object;
}

}  // namespace kx::mcp
