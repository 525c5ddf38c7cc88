// cli/mcp/schemas.hpp: the tool list that `tools/list` announces: names, titles, descriptions for agents,
// input schemas and behaviour hints. The schemas only advertise; every tool checks its own arguments.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kx::mcp {

/// The ten tool objects in their fixed order, `validate_project` first and `edit_model` last; built anew on
/// every call, and the same on every call.
nlohmann::json tool_definitions();

/// The `properties` object of a drawing tool: path, case, combination, diagram, mode, theory, reactions,
/// labels, theme, width, height, and `output` (a string with the given description) when one is given.
/// `width` and `height` carry `page_max_px` as a floating-point `maximum`.
nlohmann::json drawing_tool_properties(const nlohmann::json& path_property, const nlohmann::json& theory_property,
                                       double page_max_px, std::optional<std::string_view> output_description);

}  // namespace kx::mcp
