// cli/json_text.hpp: the text of every JSON document the program prints or writes.
// Objects come out in the value tree's (sorted) key order; numbers use the one float spelling of
// base/json_float, and a value that is not finite is written as null.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kx::cli {

/// Pretty text: two-space indentation, "key": value, `[]` and `{}` for empty containers; no final newline.
std::string json_pretty(const nlohmann::json& document);

/// Compact text: no white space at all; no final newline.
std::string json_compact(const nlohmann::json& document);

/// `json_compact` appended to `out`, so that a caller can reserve room for a large text first.
void append_json_compact(std::string& out, const nlohmann::json& document);

}  // namespace kx::cli
