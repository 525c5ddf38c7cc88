// cli/mcp/tool_result.hpp: what a tool gives back before the server wraps it, and the wrapping.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kx::mcp {

/// A tool's text and whether it reports a failure.
struct ToolOutcome {
    std::string text;
    bool is_error = false;
    friend bool operator==(const ToolOutcome&, const ToolOutcome&) = default;
};

/// {"content": [{"text": text, "type": "text"}], "isError": is_error}.
nlohmann::json tool_result(std::string text, bool is_error);

/// tool_result("error: " + message, true).
nlohmann::json error_result(const std::string& message);

/// A runner's failure lines, each as the runner wrote it ("error: " included), joined by line feeds,
/// with `isError` true.
nlohmann::json failure_lines_result(const std::vector<std::string>& lines);

}  // namespace kx::mcp
