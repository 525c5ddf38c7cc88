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
/// counting bytes from 1. A fault that quotes what was read quotes whole characters (one the reader stopped
/// inside is completed from the line) and at most 64 bytes of them, then "…", so that it is short UTF-8 text
/// whatever the line holds. A byte-order mark or a NUL byte anywhere is a fault. Duplicate keys: the last
/// one wins.
std::expected<nlohmann::json, std::string> parse_message_json(std::string_view line);

/// A request line read for answering it. When the object's `id` (the last one, if repeated) is a long
/// string with nothing to unescape, the value's `id` is the empty string and `id_text` views the id as it
/// stands in the line, quotes included: those bytes are exactly what writing the string gives, so a reply
/// echoes a long id without a copy. `id_text` is empty otherwise.
struct RequestJson {
    nlohmann::json value;
    std::string_view id_text;
};

/// `parse_message_json` for a request line, with its long id left in the line.
std::expected<RequestJson, std::string> parse_request_json(std::string_view line);

/// Frees `value` without allocating. nlohmann's own release of an array or object first moves its children into a
/// new vector as large as the container, which fails, and ends the process from a destructor, when the value took
/// most of the memory left. Nesting is at most `message_max_depth` deep here, which bounds the recursion.
void release_json(nlohmann::json& value);

/// What decides whether a message line gets a reply, found without building its value.
struct MessageShape {
    bool object = false;            // the value is an object; the members below are its own, not nested ones
    bool has_id = false;            // an `id` member
    bool method_is_string = false;  // a `method` member whose value (the last one, if repeated) is a string
    bool has_result_or_error = false;  // a `result` or an `error` member
    friend bool operator==(const MessageShape&, const MessageShape&) = default;
};

/// The shape of the single JSON value of `line`, read by the same rules as `parse_message_json` and failing with
/// the same fault, but keeping no value: for a line whose value does not fit in memory.
std::expected<MessageShape, std::string> read_message_shape(std::string_view line);

}  // namespace kx::mcp
