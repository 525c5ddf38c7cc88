// cli/mcp/dispatch.hpp: one tools/call request: the tool found by name, its arguments checked and read
// in a fixed order, the tool run and its outcome wrapped as a tool result.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kx::mcp {

/// The tool result object of the named tool (every failure of a known tool is a result with `isError`
/// true, its text "error: {}" for a refused argument), or nothing when the name is no tool (the
/// arguments are then not looked at). Names are compared byte for byte.
std::optional<nlohmann::json> call_tool(std::string_view name, const nlohmann::json& arguments);

}  // namespace kx::mcp
