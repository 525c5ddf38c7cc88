// cli/mcp/edit/operation.hpp: what every edit operation shares: its outcome, its result object and the checks
// of its fields.
#pragma once

#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/mcp/arguments.hpp"

namespace kx::mcp {

/// What one edit operation gives: its result object (always with `op`), or the message that ends the
/// batch. An operation may have changed the Model before it fails; the batch then drops the Model whole.
using OperationResult = std::expected<nlohmann::json, std::string>;

/// {"op": op}: every operation's result object starts with its name.
nlohmann::json operation_result(std::string_view op);

/// `check_arguments` with the allowed list "op" followed by `fields`.
ArgumentResult<void> check_op_fields(const nlohmann::json& operation, std::initializer_list<std::string_view> fields);

/// A string member trimmed of white space; absent, null, empty or blank give nothing.
ArgumentResult<std::optional<std::string>> optional_text_argument(const nlohmann::json& object,
                                                                  std::string_view name);

}  // namespace kx::mcp
