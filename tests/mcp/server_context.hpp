// The tool server's context as its tests run it.
#pragma once

#include "base/inherited_descriptors.hpp"
#include "cli/mcp/dispatch.hpp"

namespace kx::mcp::testing {

/// The server's own rules for reading a project, and, as the descriptors it was started with, those the test process
/// holds when it asks (pipes a test opened first included).
inline ToolContext server_context() {
    return ToolContext{.reading = tool_server_reading(), .inherited = base::record_inherited_descriptors()};
}

}  // namespace kx::mcp::testing
