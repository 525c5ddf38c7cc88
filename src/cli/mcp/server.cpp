// cli/mcp/server.cpp: the read loop over read(2) and the routing of one message.
#include "cli/mcp/server.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <expected>
#include <string>
#include <utility>

#include "base/io_error.hpp"
#include "base/unicode.hpp"
#include "cli/json_text.hpp"
#include "cli/mcp/dispatch.hpp"
#include "cli/mcp/message_json.hpp"
#include "cli/mcp/schemas.hpp"
#include "cli/streams.hpp"

namespace kx::mcp {
namespace {

using nlohmann::json;

constexpr std::int64_t parse_error_code = -32700;
constexpr std::int64_t invalid_request_code = -32600;
constexpr std::int64_t method_not_found_code = -32601;
constexpr std::int64_t invalid_params_code = -32602;

constexpr std::array<std::string_view, 4> supported_protocol_versions{"2025-11-25", "2025-06-18", "2025-03-26",
                                                                      "2024-11-05"};

constexpr std::string_view server_instructions =
    "Kestrelix: linear elastic static analysis (first or second order) and elastic buckling of 2D frames, "
    "beams and trusses. Tools take a project file path (Kestrelix JSON, absolute or relative to the server's "
    "working directory). All values are SI (m, N, N*m, Pa, rad), Y up, counterclockwise rotations and moments "
    "positive. Results are only valid when `status` is `success`; report diagnostics and failures as they are.";

// Bytes asked of read(2) at a time: a pipe holds 64 KiB.
constexpr std::size_t read_chunk_bytes = 64 * 1024;
// A buffer grown past this by one long line is given back once that line is answered.
constexpr std::size_t kept_buffer_bytes = 1024 * 1024;
// Room for a reply beyond the length of its request line.
constexpr std::size_t reply_reserve_bytes = 4096;

json success_response(json id, json result) {
    json reply = json::object();
    reply["id"] = std::move(id);
    reply["jsonrpc"] = "2.0";
    reply["result"] = std::move(result);
    return reply;
}

json initialize_result(const json& params) {
    std::string_view version = latest_protocol_version;
    if (const auto asked = params.find("protocolVersion"); asked != params.end() && asked->is_string()) {
        const std::string& text = asked->get_ref<const std::string&>();
        for (std::string_view supported : supported_protocol_versions)
            if (text == supported) version = supported;
    }
    json result = json::object();
    result["capabilities"]["tools"]["listChanged"] = false;
    result["instructions"] = server_instructions;
    result["protocolVersion"] = version;
    result["serverInfo"] = {{"name", "kestrelix"}, {"title", "Kestrelix"}, {"version", "0.1.0"}};
    return result;
}

json tools_call(json id, json& params) {
    const auto name = params.find("name");
    if (name == params.end() || !name->is_string())
        return jsonrpc_error_response(std::move(id), invalid_params_code, "missing tool `name`");
    json arguments = json::object();
    if (const auto sent = params.find("arguments"); sent != params.end()) arguments = std::move(*sent);
    const std::string& tool = name->get_ref<const std::string&>();
    std::optional<json> result = call_tool(tool, arguments);
    if (!result) return jsonrpc_error_response(std::move(id), invalid_params_code, "unknown tool: " + tool);
    return success_response(std::move(id), std::move(*result));
}

// Lines of standard input, read with read(2) so that a failure keeps its errno. A line is handed out with
// its line feed; the last one may have none.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    /// The next line, valid until the next call; nothing at the end of input.
    std::expected<std::optional<std::string_view>, base::IoError> next_line() {
        for (;;) {
            if (const std::size_t lf = buffer_.find('\n', scanned_); lf != std::string::npos) return take(lf + 1);
            scanned_ = buffer_.size();
            if (at_end_) return start_ == buffer_.size() ? std::nullopt : std::optional(take(buffer_.size()));
            if (auto read = read_more(); !read) return std::unexpected(read.error());
        }
    }

    /// Gives back the memory of a buffer that one long line made large.
    void release_large_buffer() {
        if (buffer_.capacity() <= kept_buffer_bytes) return;
        std::string(buffer_, start_).swap(buffer_);
        scanned_ -= start_;
        start_ = 0;
    }

private:
    std::string_view take(std::size_t end) {
        const std::string_view line = std::string_view(buffer_).substr(start_, end - start_);
        start_ = end;
        scanned_ = end;
        return line;
    }

    std::expected<void, base::IoError> read_more() {
        if (start_ > 0) {  // the lines before were answered
            buffer_.erase(0, start_);
            scanned_ -= start_;
            start_ = 0;
        }
        ssize_t got = 0;
        int read_errno = 0;
        // Read straight into the string's spare room: no zero-filling of bytes about to be overwritten. The
        // old size is taken here, not from the callback's argument, which g++ 12's library sets to the new
        // capacity when the string grows.
        const std::size_t old_size = buffer_.size();
        buffer_.resize_and_overwrite(old_size + read_chunk_bytes, [&](char* data, std::size_t) {
            do {
                got = ::read(fd_, data + old_size, read_chunk_bytes);
            } while (got < 0 && errno == EINTR);
            read_errno = errno;
            return old_size + (got > 0 ? static_cast<std::size_t>(got) : 0);
        });
        if (got < 0) return std::unexpected(base::io_error_from_errno(read_errno));
        if (got == 0) at_end_ = true;
        return {};
    }

    int fd_;
    std::string buffer_;
    std::size_t start_ = 0;    // where the next line begins
    std::size_t scanned_ = 0;  // bytes from start_ on already searched for a line feed
    bool at_end_ = false;
};

std::string_view without_line_end(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// True when the line holds nothing but Unicode white space; stops at the first other character.
bool is_blank(std::string_view line) {
    for (std::size_t pos = 0; pos < line.size();) {
        const base::Utf8Sequence sequence = base::decode_utf8(line, pos);
        if (!sequence.valid || !base::is_unicode_whitespace(sequence.code_point)) return false;
        pos += sequence.length;
    }
    return true;
}

std::uint8_t fail(std::string_view what, const base::IoError& error) {
    // Standard error may be gone too; the status still tells.
    (void)cli::write_stderr("error: " + std::string(what) + ": " + base::format_io_error(error) + "\n");
    return 2;
}

}  // namespace

json jsonrpc_error_response(json id, std::int64_t code, std::string_view message) {
    json reply = json::object();
    reply["error"]["code"] = code;
    reply["error"]["message"] = message;
    reply["id"] = std::move(id);
    reply["jsonrpc"] = "2.0";
    return reply;
}

std::optional<json> reply_to_line(std::string_view line) {
    auto parsed = parse_message_json(line);
    if (!parsed) return jsonrpc_error_response(nullptr, parse_error_code, "parse error: " + parsed.error());
    json& message = *parsed;
    if (!message.is_object())
        return jsonrpc_error_response(nullptr, invalid_request_code, "expected a single JSON-RPC message object");

    const auto id_member = message.find("id");
    const bool has_id = id_member != message.end();
    json id = has_id ? std::move(*id_member) : json(nullptr);

    const auto method_member = message.find("method");
    if (method_member == message.end() || !method_member->is_string()) {
        // A response from the client (to a request this server never sends) is dropped.
        if (message.contains("result") || message.contains("error")) return std::nullopt;
        return jsonrpc_error_response(std::move(id), invalid_request_code, "missing `method`");
    }
    // A notification runs nothing, whatever it names: not even a tools/call.
    if (!has_id) return std::nullopt;

    const std::string& method = method_member->get_ref<const std::string&>();
    json params = json::object();
    if (const auto sent = message.find("params"); sent != message.end() && sent->is_object())
        params = std::move(*sent);

    if (method == "ping") return success_response(std::move(id), json::object());
    if (method == "initialize") return success_response(std::move(id), initialize_result(params));
    if (method == "tools/list") return success_response(std::move(id), json{{"tools", tool_definitions()}});
    if (method == "tools/call") return tools_call(std::move(id), params);
    return jsonrpc_error_response(std::move(id), method_not_found_code, "method not found: " + method);
}

std::uint8_t run_mcp_server() {
    LineReader reader(STDIN_FILENO);
    for (;;) {
        auto next = reader.next_line();
        if (!next) return fail("cannot read stdin", next.error());
        if (!*next) return 0;
        // Checked on the whole line: a character split across two reads is still one character.
        if (!base::is_valid_utf8(**next)) return fail("cannot read stdin", base::invalid_utf8_error());
        const std::string_view line = without_line_end(**next);
        if (is_blank(line)) continue;

        if (std::optional<json> reply = reply_to_line(line)) {
            // A reply that echoes a long request (its id) is about as long: room reserved up front spares the
            // copies of a doubling string, and pages never written cost no memory.
            std::string text;
            text.reserve(line.size() + reply_reserve_bytes);
            cli::append_json_compact(text, *reply);
            reply.reset();
            text += '\n';
            if (auto written = cli::write_stdout(text); !written) return fail("cannot write stdout", written.error());
        }
        reader.release_large_buffer();
    }
}

}  // namespace kx::mcp
