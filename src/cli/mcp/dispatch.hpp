// cli/mcp/dispatch.hpp: one tools/call request: the tool found by name, its arguments checked and read
// in a fixed order, the tool run and its outcome wrapped as a tool result.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/inherited_descriptors.hpp"
#include "io/load.hpp"

namespace kx::mcp {

/// What every tool call of one server run shares.
struct ToolContext {
    /// How a project is read (`tool_server_reading`); its own streams are refused as outputs as well.
    io::ReadRules reading;
    /// The descriptors the process was started with: the only ones an `output` may name (/dev/fd/N, /dev/stdout).
    base::InheritedDescriptors inherited;
};

/// The tool server's rules for reading a project: a regular file only (an agent picks the path, and a FIFO or a
/// device could keep the server waiting, and every later request with it), up to `cli::project_size_limit_bytes`,
/// and never the server's own standard input or standard output, which carry the protocol.
io::ReadRules tool_server_reading();

/// The tool result object of the named tool (every failure of a known tool is a result with `isError`
/// true, its text "error: {}" for a refused argument, and "error: Cannot allocate memory (os error 12)" when memory
/// runs out where the tool has no failure document for it), or nothing when the name is no tool (the arguments are
/// then not looked at). Names are compared byte for byte.
std::optional<nlohmann::json> call_tool(std::string_view name, const nlohmann::json& arguments,
                                        const ToolContext& context);

}  // namespace kx::mcp
