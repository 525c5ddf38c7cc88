// cli/mcp/server.hpp: the tool server: JSON-RPC 2.0 messages read from standard input one per line, one
// reply line per request written to standard output, until standard input ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/inherited_descriptors.hpp"
#include "cli/mcp/dispatch.hpp"

namespace kx::mcp {

/// The protocol version answered when the client asks for none of the supported ones.
inline constexpr std::string_view latest_protocol_version = "2025-11-25";

/// {"error": {"code": code, "message": message}, "id": id, "jsonrpc": "2.0"}; the id is taken over.
nlohmann::json jsonrpc_error_response(nlohmann::json id, std::int64_t code, std::string_view message);

/// A reply to one request line. With `id_text` set (a long request id, see `parse_request_json`), the
/// message's `id` is a stand-in and the line written carries `id_text` there instead; the view is into the
/// request line.
struct Reply {
    nlohmann::json message;
    std::string_view id_text;
};

/// The reply to one message line (its line feed and carriage return already removed, not blank), or
/// nothing for a notification or a response sent by the client. Malformed messages, unknown methods and
/// unknown or missing tool names get JSON-RPC errors; a known tool always answers with its tool result, run with
/// `context`. A line whose value does not fit in memory is told apart by its shape alone: a notification or a
/// response still gets nothing, a request the JSON-RPC error -32603 with a null id.
std::optional<Reply> reply_to_line(std::string_view line, const ToolContext& context);

/// The reply's line (compact JSON and a line feed) as three runs written one after the other: the
/// text before the id's value, the id's text from the request line, the rest. Without an `id_text` the
/// first run is the whole line. A long id is thus written from where it stands, never copied.
struct ReplyText {
    std::string head;
    std::string_view id_text;
    std::string tail;
};
ReplyText reply_text(const Reply& reply);

/// Serves standard input until it ends (status 0), waiting for it when it was left non-blocking. A read failure, a
/// line that is not UTF-8 or a failed write ends the server with one line on standard error and status 2, or with
/// none once a call has read a project that is the file of standard error (the line would land in it); nothing
/// else is ever written there, and standard output carries nothing but replies. A request whose reply runs out of
/// memory is answered all the same, with "Cannot allocate memory (os error 12)": a tool error for a tool call, else
/// the JSON-RPC error -32603; a notification or a client's response never is. Projects are read by
/// `tool_server_reading`; an output may name only a descriptor among `inherited`, the descriptors the process was
/// started with.
std::uint8_t run_mcp_server(const base::InheritedDescriptors& inherited);

}  // namespace kx::mcp
