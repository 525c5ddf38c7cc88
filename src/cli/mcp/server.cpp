// cli/mcp/server.cpp: the read loop over read(2) and the routing of one message.
#include "cli/mcp/server.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "base/io_error.hpp"
#include "base/unicode.hpp"
#include "base/write_all.hpp"
#include "cli/documents/json_text.hpp"
#include "cli/mcp/dispatch.hpp"
#include "cli/mcp/message_json.hpp"
#include "cli/mcp/schemas.hpp"
#include "cli/mcp/tool_result.hpp"
#include "cli/project_reading.hpp"
#include "cli/streams.hpp"
#include "io/json/writer.hpp"

namespace kx::mcp {
namespace {

using nlohmann::json;

constexpr std::int64_t parse_error_code = -32700;
constexpr std::int64_t invalid_request_code = -32600;
constexpr std::int64_t method_not_found_code = -32601;
constexpr std::int64_t invalid_params_code = -32602;
constexpr std::int64_t internal_error_code = -32603;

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

json tools_call(json id, const json& params, const ToolContext& context) {
    const auto name = params.find("name");
    if (name == params.end() || !name->is_string())
        return jsonrpc_error_response(std::move(id), invalid_params_code, "missing tool `name`");
    const json no_arguments = json::object();
    const auto sent = params.find("arguments");
    const json& arguments = sent != params.end() ? *sent : no_arguments;
    const std::string& tool = name->get_ref<const std::string&>();
    std::optional<json> result = call_tool(tool, arguments, context);
    if (!result) return jsonrpc_error_response(std::move(id), invalid_params_code, "unknown tool: " + tool);
    return success_response(std::move(id), std::move(*result));
}

// Lines of standard input, read with read(2) so that a failure keeps its errno. A line is handed out with
// its line feed; the last one may have none.
//
// The buffer is malloc'd and grown with realloc: a large block is moved by remapping its pages, not by
// copying them into new ones, so a line of tens of megabytes is written into memory once (fresh pages are
// what a long line costs most).
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    /// The next line, valid until the next call; nothing at the end of input.
    std::expected<std::optional<std::string_view>, base::IoError> next_line() {
        for (;;) {
            if (const void* lf = scanned_ < size_ ? std::memchr(data() + scanned_, '\n', size_ - scanned_) : nullptr)
                return take(static_cast<std::size_t>(static_cast<const char*>(lf) - data()) + 1);
            scanned_ = size_;
            if (at_end_) return start_ == size_ ? std::nullopt : std::optional(take(size_));
            if (auto read = read_more(); !read) return std::unexpected(read.error());
        }
    }

    /// Gives back the memory of a buffer that one long line made large.
    void release_large_buffer() {
        if (capacity_ <= kept_buffer_bytes) return;
        drop_answered();
        (void)resize_buffer(std::max(size_, kept_buffer_bytes));  // a failed shrink keeps the larger block
    }

private:
    struct Free {
        void operator()(char* block) const { std::free(block); }
    };

    char* data() const { return buffer_.get(); }

    std::string_view take(std::size_t end) {
        const std::string_view line(data() + start_, end - start_);
        start_ = end;
        scanned_ = end;
        return line;
    }

    // Moves the unanswered bytes to the front.
    void drop_answered() {
        if (start_ == 0) return;
        std::memmove(data(), data() + start_, size_ - start_);
        size_ -= start_;
        scanned_ -= start_;
        start_ = 0;
    }

    bool resize_buffer(std::size_t capacity) {
        void* grown = std::realloc(buffer_.get(), capacity);
        if (grown == nullptr) return false;
        (void)buffer_.release();
        buffer_.reset(static_cast<char*>(grown));
        capacity_ = capacity;
        return true;
    }

    std::expected<void, base::IoError> read_more() {
        drop_answered();
        if (capacity_ - size_ < read_chunk_bytes && !resize_buffer(std::max(2 * capacity_, size_ + read_chunk_bytes)))
            return std::unexpected(base::io_error_from_errno(ENOMEM));
        ssize_t got = 0;
        while ((got = ::read(fd_, data() + size_, read_chunk_bytes)) < 0) {
            const int errnum = errno;
            if (errnum == EINTR) continue;
            // A client may hand over a non-blocking pipe or socket: its flags belong to the client's open file
            // description too, so the input is waited for here instead of being made blocking behind its back.
            if (errnum != EAGAIN) return std::unexpected(base::io_error_from_errno(errnum));
            if (auto ready = base::wait_until_ready(fd_, POLLIN); !ready) return std::unexpected(ready.error());
        }
        if (got == 0) at_end_ = true;
        size_ += static_cast<std::size_t>(got);
        return {};
    }

    int fd_;
    std::unique_ptr<char, Free> buffer_;
    std::size_t size_ = 0;      // bytes read and not dropped
    std::size_t capacity_ = 0;  // bytes allocated
    std::size_t start_ = 0;     // where the next line begins
    std::size_t scanned_ = 0;   // bytes up to here already searched for a line feed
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

// The reply to one message object, or nothing for a notification or a client's response.
std::optional<json> reply_to_message(json& message, const ToolContext& context) {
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
    // Read where it stands: the message is released as a whole (`release_json`).
    const json no_params = json::object();
    const auto sent = message.find("params");
    const json& params = sent != message.end() && sent->is_object() ? *sent : no_params;

    if (method == "ping") return success_response(std::move(id), json::object());
    if (method == "initialize") return success_response(std::move(id), initialize_result(params));
    if (method == "tools/list") return success_response(std::move(id), json{{"tools", tool_definitions()}});
    if (method == "tools/call") return tools_call(std::move(id), params, context);
    return jsonrpc_error_response(std::move(id), method_not_found_code, "method not found: " + method);
}

// In place of a reply that could not be made for lack of memory: a tool's result becomes a tool error, anything else
// a JSON-RPC internal error, either to the request's id when it was read.
Reply out_of_memory_reply(std::optional<Reply> made) {
    json id = nullptr;
    std::string_view id_text;
    bool tool_result = false;
    if (made) {
        if (const auto found = made->message.find("id"); found != made->message.end()) id = std::move(*found);
        id_text = made->id_text;
        // Only a tool's result carries `isError`.
        const auto result = made->message.find("result");
        tool_result = result != made->message.end() && result->is_object() && result->contains("isError");
        made.reset();  // the reply that was too large goes before its stand-in is made
    }
    const std::string message = base::format_io_error(base::io_error_from_errno(ENOMEM));
    if (tool_result) return Reply{success_response(std::move(id), error_result(message)), id_text};
    return Reply{jsonrpc_error_response(std::move(id), internal_error_code, message), id_text};
}

// The reply to a line whose value did not fit in memory, decided by the line's shape as the value would have decided
// it: a fault or a value that is not an object gets its usual error; a notification or a client's response gets
// nothing, since JSON-RPC never answers those; anything else (a request, or an object to be told that it has no
// `method`) gets the internal error with a null id, its id not having been read. A line whose shape does not fit
// either may be a request: it is answered as JSON-RPC answers a line it cannot read, with a null id.
std::optional<Reply> reply_to_unread_line(std::string_view line) {
    std::expected<MessageShape, std::string> shape;
    try {
        shape = read_message_shape(line);
    } catch (const std::bad_alloc&) {
        return out_of_memory_reply(std::nullopt);
    }
    if (!shape) return Reply{jsonrpc_error_response(nullptr, parse_error_code, "parse error: " + shape.error()), {}};
    if (!shape->object)
        return Reply{jsonrpc_error_response(nullptr, invalid_request_code, "expected a single JSON-RPC message object"),
                     {}};
    const bool notification = shape->method_is_string && !shape->has_id;
    const bool response = !shape->method_is_string && shape->has_result_or_error;
    if (notification || response) return std::nullopt;
    return out_of_memory_reply(std::nullopt);
}

// The reply line to one message line, or nothing. A request whose reply runs out of memory on the way (a line too
// large to parse, a tool's document too large to write) still gets one, and the server goes on.
std::optional<ReplyText> answer(std::string_view line, const ToolContext& context) {
    std::optional<Reply> reply;
    try {
        reply = reply_to_line(line, context);
        if (!reply) return std::nullopt;
        return reply_text(*reply);
    } catch (const std::bad_alloc&) {
        return reply_text(out_of_memory_reply(std::move(reply)));
    }
}

// Ends the server: one line on standard error, unless that is a project file a tool call has read (`streams`), where
// the line would be appended or written over its start. Standard error may be gone too; the status still tells.
std::uint8_t fail(std::string_view what, const base::IoError& error, cli::StreamsOnProject streams) {
    if (!streams.error)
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

std::optional<Reply> reply_to_line(std::string_view line, const ToolContext& context) {
    std::expected<RequestJson, std::string> parsed;
    try {
        parsed = parse_request_json(line);
    } catch (const std::bad_alloc&) {
        return reply_to_unread_line(line);
    }
    if (!parsed)
        return Reply{jsonrpc_error_response(nullptr, parse_error_code, "parse error: " + parsed.error()), {}};
    json& message = parsed->value;
    // Released without allocating however it ends: a value that took most of the memory left could not be released
    // by nlohmann's destructor, which asks for as much again.
    struct Released {
        json& value;
        ~Released() { release_json(value); }
    } released{message};
    if (!message.is_object())
        return Reply{jsonrpc_error_response(nullptr, invalid_request_code, "expected a single JSON-RPC message object"),
                     {}};
    std::optional<json> reply = reply_to_message(message, context);
    if (!reply) return std::nullopt;
    return Reply{std::move(*reply), parsed->id_text};
}

ReplyText reply_text(const Reply& reply) {
    ReplyText text;
    if (reply.id_text.empty()) {
        cli::append_json_compact(text.head, reply.message);
        text.head += '\n';
        return text;
    }
    // The compact object written member by member, so that the id's value can come from the request line.
    io::json::Writer writer = io::json::Writer::compact(text.head);
    writer.begin_object();
    for (const auto& member : reply.message.items()) {
        writer.key(member.key());
        if (member.key() == "id") {
            text.id_text = reply.id_text;
            writer.value_between(text.tail);
        } else {
            cli::write_json_value(writer, member.value());
        }
    }
    writer.end_object();
    (text.id_text.empty() ? text.head : text.tail) += '\n';  // where the object ended
    return text;
}

std::uint8_t run_mcp_server(const base::InheritedDescriptors& inherited) {
    // The standard streams that the projects of the calls so far have turned out to be; only standard error matters
    // here, the server's own rules refuse its standard output as a project.
    cli::StreamsOnProject streams;
    ToolContext context{.reading = tool_server_reading(), .inherited = inherited};
    context.reading.on_file = [&streams](const base::FileIdentity& file) {
        cli::mark_streams_on_project(file, streams);
    };
    LineReader reader(STDIN_FILENO);
    for (;;) {
        auto next = reader.next_line();
        if (!next) return fail("cannot read stdin", next.error(), streams);
        if (!*next) return 0;
        // Checked on the whole line: a character split across two reads is still one character.
        if (!base::is_valid_utf8(**next)) return fail("cannot read stdin", base::invalid_utf8_error(), streams);
        const std::string_view line = without_line_end(**next);
        if (is_blank(line)) continue;

        if (const std::optional<ReplyText> text = answer(line, context)) {
            for (std::string_view run : {std::string_view(text->head), text->id_text, std::string_view(text->tail)})
                if (auto written = cli::write_stdout(run); !written)
                    return fail("cannot write stdout", written.error(), streams);
        }
        reader.release_large_buffer();
    }
}

}  // namespace kx::mcp
