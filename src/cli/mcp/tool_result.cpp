// cli/mcp/tool_result.cpp: the tool result object.
#include "cli/mcp/tool_result.hpp"

#include <utility>

namespace kx::mcp {

// The content array always holds exactly one text element, even for empty text. The text is moved
// in, so the caller's string is consumed.
nlohmann::json tool_result(std::string text, bool is_error) {
    nlohmann::json element = nlohmann::json::object();
    element["text"] = std::move(text);
    element["type"] = "text";
    nlohmann::json result = nlohmann::json::object();
    result["content"] = nlohmann::json::array({std::move(element)});
    result["isError"] = is_error;
    return result;
}

nlohmann::json error_result(const std::string& message) { return tool_result("error: " + message, true); }

// A line feed goes in only once text has been gathered, so there is none at the end: {"error: a",
// "error: b"} gives "error: a\nerror: b". An empty list gives empty text, and isError is still
// true.
nlohmann::json failure_lines_result(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return tool_result(std::move(text), true);
}

}  // namespace kx::mcp
