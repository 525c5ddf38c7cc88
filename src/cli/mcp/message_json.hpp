// cli/mcp/message_json.hpp: one line of the tool server's input read as one JSON value.
//
// nlohmann's event (SAX) parser feeds a value builder of our own, so that nesting is capped while reading
// (a client's `id` is echoed, and writing or copying a tree 100,000 levels deep overflows the stack) and a
// number too large for a double arrives as a parse fault instead of an exception.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kx::mcp {

/// Arrays and objects nested deeper than this many levels are refused, as the project reader does.
inline constexpr int message_max_depth = 127;

/// The single JSON value of `line`; white space (space, tab, line feed, carriage return) may stand around
/// it, nothing else. Fails with the fault and where it was found: "{fault} at column {}", the column
/// counting bytes from 1. A byte-order mark or a NUL byte anywhere is a fault. Duplicate keys: the last
/// one wins.
std::expected<nlohmann::json, std::string> parse_message_json(std::string_view line);

}  // namespace kx::mcp
