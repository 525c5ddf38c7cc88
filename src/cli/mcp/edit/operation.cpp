// cli/mcp/edit/operation.cpp: the result object and the field checks of an edit operation.
#include "cli/mcp/edit/operation.hpp"

#include <vector>

#include "base/unicode.hpp"

namespace kx::mcp {

// The allowed list always starts with "op", so every operation may carry its own name; for example
// check_op_fields(op, {"nodes"}) allows exactly "op" and "nodes", and everything else is left to
// check_arguments.
ArgumentResult<void> check_op_fields(const nlohmann::json& operation, std::initializer_list<std::string_view> fields) {
    std::vector<std::string_view> allowed{"op"};
    allowed.insert(allowed.end(), fields.begin(), fields.end());
    return check_arguments(operation, allowed);
}

ArgumentResult<std::optional<std::string>> optional_text_argument(const nlohmann::json& object,
                                                                  std::string_view name) {
    const auto text = optional_string_argument(object, name);
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::nullopt;
    // A string of only white space, such as "   ", trims to empty and is treated as absent, so no
    // blank label or name is ever stored.
    const std::string_view trimmed = base::trim_unicode_whitespace(**text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

nlohmann::json operation_result(std::string_view op) {
    nlohmann::json result = nlohmann::json::object();
    result["op"] = op;
    return result;
}

}  // namespace kx::mcp
