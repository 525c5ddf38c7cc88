// The tool server as a client meets it: bytes on standard input, reply lines on standard output.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace {

using kx::testing::ProcessResult;
using kx::testing::ProgramRun;

// The exact text the server sends as `instructions` in every initialize reply. initialize_reply
// splices it between quotes without escaping, so it must hold no double quote, backslash or
// control character, and must match the server's text byte for byte.
const std::string instructions =
    "Kestrelix: linear elastic static analysis (first or second order) and elastic buckling of 2D frames, "
    "beams and trusses. Tools take a project file path (Kestrelix JSON, absolute or relative to the server's "
    "working directory). All values are SI (m, N, N*m, Pa, rad), Y up, counterclockwise rotations and moments "
    "positive. Results are only valid when `status` is `success`; report diagnostics and failures as they are.";

// Builds the whole initialize reply line as the server serialises it, keys in sorted order. `id`
// is raw JSON text, so a string id must carry its quotes. `version` is the version the server
// settles on, not always the one asked for: in the tests a request for "2025-11-26", a numeric
// version or no params at all all get "2025-11-25".
std::string initialize_reply(const std::string& id, const std::string& version) {
    return "{\"id\":" + id + ",\"jsonrpc\":\"2.0\",\"result\":{\"capabilities\":{\"tools\":{\"listChanged\":false}}," +
           "\"instructions\":\"" + instructions + "\",\"protocolVersion\":\"" + version +
           "\",\"serverInfo\":{\"name\":\"kestrelix\",\"title\":\"Kestrelix\",\"version\":\"0.1.0\"}}}";
}

// Builds a JSON-RPC error line with keys in the server's order. `message` goes in unescaped and
// `id` as raw JSON text. For example, error_reply(-32601, "method not found: x", "5") gives
// {"error":{"code":-32601,"message":"method not found: x"},"id":5,"jsonrpc":"2.0"}.
std::string error_reply(int code, const std::string& message, const std::string& id) {
    return "{\"error\":{\"code\":" + std::to_string(code) + ",\"message\":\"" + message + "\"},\"id\":" + id +
           ",\"jsonrpc\":\"2.0\"}";
}

// A parse fault's description is the JSON reader's own; only its frame is fixed.
const std::string parse_error_prefix = "{\"error\":{\"code\":-32700,\"message\":\"parse error: ";
// A parse error always has a null id, because no id could be read from the line.
const std::string parse_error_suffix = "\"},\"id\":null,\"jsonrpc\":\"2.0\"}";

// One request line and the reply lines it must produce, in order. An empty `expected` means the
// server must stay silent for it.
struct Exchange {
    // Used only as the SCOPED_TRACE label, so a failure names its exchange.
    const char* name;
    std::string line;                   // sent with a line feed
    std::vector<std::string> expected;  // the reply, nothing, or {parse_error_prefix} for any parse error
};

// Splits the server's output at line feeds and drops them. A carriage return stays part of its
// line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each search starts after the previous line feed. For example, "a\nb\n" gives {"a", "b"} and
    // an empty text gives {}.
    for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    // A last piece without a line feed is kept with a marker appended, so it can never equal an
    // expected reply. For example, "a\nb" gives {"a", "b (no line feed)"}.
    if (start < text.size()) lines.push_back(text.substr(start) + " (no line feed)");
    return lines;
}

// Fixture for talking to `mcp`, either with all input given up front (serve, expect_exchanges) or
// over live pipes (serve_through_pipes).
class McpServer : public ProgramRun {
protected:
    // One server run with `input` as its whole standard input; the caller checks status, out and
    // err.
    ProcessResult serve(const std::string& input) { return run_with_input({"mcp"}, input); }

    // Sends every exchange's line in one run and checks the replies line by line, in order.
    void expect_exchanges(const std::vector<Exchange>& exchanges) {
        std::string input;
        // Every line gets its own line feed here, so an exchange whose line ends in "\r" tests a
        // carriage return before the line feed.
        for (const Exchange& exchange : exchanges) input += exchange.line + "\n";
        const ProcessResult result = serve(input);
        const std::vector<std::string> got = lines_of(result.out);
        // `next` walks the replies in step with the expected lines of all exchanges. An exchange
        // that expects nothing consumes nothing, so an unwanted reply to a notification shifts
        // every later comparison and also trips the count check at the end.
        std::size_t next = 0;
        for (const Exchange& exchange : exchanges) {
            SCOPED_TRACE(exchange.name);
            for (const std::string& expected : exchange.expected) {
                ASSERT_LT(next, got.size()) << "no reply left";
                const std::string& reply = got[next++];
                // The prefix string itself is the marker for "any parse error". It is compared by
                // value, and only the fixed frame is checked, never the reader's description.
                if (expected == parse_error_prefix) {
                    EXPECT_TRUE(reply.starts_with(parse_error_prefix) && reply.ends_with(parse_error_suffix)) << reply;
                } else {
                    EXPECT_EQ(reply, expected);
                }
            }
        }
        // Catches replies left over after the last expected one.
        EXPECT_EQ(next, got.size()) << "more replies than requests";
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }

    /// The server between pipes of the test, as a client runs it: `requests` are written at once, and standard input
    /// stays open until `count` reply lines have come or 20 s have passed, so that nothing but a reply can end a
    /// request; then it is closed and the server must end. With `stdin_fifo` the server's standard input is that
    /// FIFO instead of a pipe.
    std::vector<std::string> serve_through_pipes(const std::string& requests, std::size_t count,
                                                 const std::filesystem::path& stdin_fifo = {}) {
        int input[2] = {-1, -1};
        int output[2];
        if (stdin_fifo.empty()) {
            EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
        } else {
            // Both ends opened here, the reading one without waiting for a writer; the server gets it blocking.
            input[0] = ::open(stdin_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            // The write end is opened after the read end. A write-only open of a FIFO waits until
            // a reader exists, so the reverse order would hang here.
            input[1] = ::open(stdin_fifo.c_str(), O_WRONLY | O_CLOEXEC);
            // F_SETFL with 0 clears O_NONBLOCK on the read end's open file description. The server
            // gets that same description through dup2, so this is what makes its reads block.
            EXPECT_EQ(::fcntl(input[0], F_SETFL, 0), 0);
        }
        EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
        // Only standard input and output are redirected here; the reply pipe's read end stays with
        // the test.
        const pid_t pid = start({"mcp"}, [&](posix_spawn_file_actions_t& actions) {
            posix_spawn_file_actions_adddup2(&actions, input[0], 0);
            posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        });
        ::close(output[1]);
        ::close(input[0]);
        // All requests are written before any reply is read, and the server must answer them from
        // one burst of input.
        EXPECT_EQ(::write(input[1], requests.data(), requests.size()), static_cast<ssize_t>(requests.size()));
        std::string replies;
        std::array<char, 4096> buffer{};
        // One deadline covers the whole conversation, not each read.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool input_open = true;
        for (;;) {
            // Standard input is closed only after `count` line feeds have arrived, so no request
            // can end for lack of input. The loop then keeps reading, so extra replies are still
            // collected and the server's exit gives end of file.
            if (input_open && static_cast<std::size_t>(std::count(replies.begin(), replies.end(), '\n')) >= count) {
                ::close(input[1]);
                input_open = false;
            }
            // Time left is recomputed on each pass. A deadline already past fails at once instead
            // of calling poll with a negative timeout, which would wait for ever.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            pollfd watched{output[0], POLLIN, 0};
            // A poll of 0 (timeout) or less (error) ends the conversation with a failure, keeping
            // what has been received for the message.
            if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
                ADD_FAILURE() << "no more replies within 20 s after " << replies;
                break;
            }
            const ssize_t n = ::read(output[0], buffer.data(), buffer.size());
            // End of file means the server closed its output, which is the normal way out once
            // input is closed. A read error ends the loop too.
            if (n <= 0) break;
            replies.append(buffer.data(), static_cast<std::size_t>(n));
        }
        // Reached when replies stopped before `count`: the server still gets end of input so that
        // finish can reap it.
        if (input_open) ::close(input[1]);
        ::close(output[0]);
        // At most 20 s for the server to end after its input has closed.
        const ProcessResult result = finish(pid, std::chrono::seconds(20));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        // A reply cut off without a line feed comes back marked by lines_of.
        return lines_of(replies);
    }
};

// A tools/call line that names `tool` with `arguments` (a JSON object's members) and the id `id`.
std::string tool_call(const std::string& id, const std::string& tool, const std::string& arguments) {
    // Always uses a string id and a line feed at the end, unlike Exchange lines. `arguments` goes
    // in raw. For example, tool_call("V", "validate_project", "\"path\":\"/p\"") gives
    // {"jsonrpc":"2.0","id":"V","method":"tools/call","params":{"name":"validate_project","arguments":{"path":"/p"}}}
    // and a line feed.
    return R"({"jsonrpc":"2.0","id":")" + id + R"(","method":"tools/call","params":{"name":")" + tool +
           R"(","arguments":{)" + arguments + "}}}\n";
}

// The ping that follows refusals to show the server still answers. The reply has no line feed
// because lines_of strips it.
const std::string ping_line = R"({"jsonrpc":"2.0","id":"P","method":"ping"})" "\n";
const std::string ping_reply = R"({"id":"P","jsonrpc":"2.0","result":{}})";

// The text of a tool's error result, without the line's frame.
bool is_tool_error(const std::string& reply, const std::string& id, const std::string& text) {
    // Matches the frame of an error result with a string id. `text` is searched in the serialised
    // line, so it must need no JSON escaping to be found.
    return reply.starts_with(R"({"id":")" + id + R"(","jsonrpc":"2.0","result":{"content":[{"text":")") &&
           reply.find(text) != std::string::npos && reply.ends_with(R"("isError":true}})");
}

// Notifications (no id), client responses and blank lines get no reply at all. This includes lines
// of no-break spaces, but not an object followed by a vertical tab. Ids of any JSON type are
// echoed, 1e2 as 100.0. An id too large for a double, or nesting too deep, is a parse error.
TEST_F(McpServer, AnswersEveryRequestAndReportsMalformedMessages) {
    const std::string invalid_message = "expected a single JSON-RPC message object";
    const std::string missing_method = "missing `method`";
    expect_exchanges({
        {"ping", R"({"id":1,"method":"ping"})", {R"({"id":1,"jsonrpc":"2.0","result":{}})"}},
        {"ping without jsonrpc or params, other version", R"({"jsonrpc":"1.0","method":"ping","id":2})",
         {R"({"id":2,"jsonrpc":"2.0","result":{}})"}},
        {"array", "[1]", {error_reply(-32600, invalid_message, "null")}},
        {"string", R"("ping")", {error_reply(-32600, invalid_message, "null")}},
        {"number", "5", {error_reply(-32600, invalid_message, "null")}},
        {"id 1e2", R"({"id":1e2,"method":"ping"})", {R"({"id":100.0,"jsonrpc":"2.0","result":{}})"}},
        {"id 7.5", R"({"id":7.5,"method":"ping"})", {R"({"id":7.5,"jsonrpc":"2.0","result":{}})"}},
        {"id abc", R"({"id":"abc","method":"ping"})", {R"({"id":"abc","jsonrpc":"2.0","result":{}})"}},
        {"id null is a request", R"({"id":null,"method":"ping"})", {R"({"id":null,"jsonrpc":"2.0","result":{}})"}},
        {"id array", R"({"id":[1,{"a":2}],"method":"ping"})", {R"({"id":[1,{"a":2}],"jsonrpc":"2.0","result":{}})"}},
        {"negative id", R"({"id":-3,"method":"ping"})", {R"({"id":-3,"jsonrpc":"2.0","result":{}})"}},
        {"only an id", R"({"id":1})", {error_reply(-32600, missing_method, "1")}},
        {"method not a string", R"({"id":3,"method":5})", {error_reply(-32600, missing_method, "3")}},
        {"no id, no method", R"({"method":5})", {error_reply(-32600, missing_method, "null")}},
        {"client response with result", R"({"id":4,"result":{}})", {}},
        {"client response with error only", R"({"error":{"code":1}})", {}},
        {"unknown method", R"({"id":5,"method":"resources/list"})",
         {error_reply(-32601, "method not found: resources/list", "5")}},
        {"notification name with an id", R"({"id":6,"method":"notifications/initialized"})",
         {error_reply(-32601, "method not found: notifications/initialized", "6")}},
        {"notification", R"({"method":"notifications/initialized"})", {}},
        {"ping without id", R"({"method":"ping"})", {}},
        {"unknown method without id", R"({"method":"resources/list"})", {}},
        {"tools/call without name", R"({"id":7,"method":"tools/call","params":{}})",
         {error_reply(-32602, "missing tool `name`", "7")}},
        {"tools/call with a numeric name", R"({"id":7,"method":"tools/call","params":{"name":3}})",
         {error_reply(-32602, "missing tool `name`", "7")}},
        {"tools/call without params", R"({"id":7,"method":"tools/call","params":[1]})",
         {error_reply(-32602, "missing tool `name`", "7")}},
        {"unknown tool", R"({"id":8,"method":"tools/call","params":{"name":"Analyze"}})",
         {error_reply(-32602, "unknown tool: Analyze", "8")}},
        {"null arguments reach the tool", R"({"id":9,"method":"tools/call","params":{"name":"analyze","arguments":null}})",
         {R"({"id":9,"jsonrpc":"2.0","result":{"content":[{"text":"error: `arguments` must be a JSON object","type":"text"}],"isError":true}})"}},
        {"empty line", "", {}},
        {"spaces and tabs", "  \t ", {}},
        {"no-break spaces", "\xC2\xA0\xC2\xA0", {}},
        {"object and a vertical tab", "{}\v", {parse_error_prefix}},
        {"not JSON", "{\"id\":1,", {parse_error_prefix}},
        {"two objects", R"({"id":1,"method":"ping"}{"id":2,"method":"ping"})", {parse_error_prefix}},
        {"byte-order mark", "\xEF\xBB\xBF{\"id\":1,\"method\":\"ping\"}", {parse_error_prefix}},
        {"NUL and junk after a ping", std::string("{\"id\":1,\"method\":\"ping\"}") + '\0' + "junk",
         {parse_error_prefix}},
        {"number too large", R"({"id":1e400,"method":"ping"})", {parse_error_prefix}},
        {"a million brackets", "{\"id\":" + std::string(1'000'000, '[') + "}", {parse_error_prefix}},
        {"initialize 2025-03-26", R"({"id":11,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})",
         {initialize_reply("11", "2025-03-26")}},
        {"initialize 2024-11-05", R"({"id":12,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})",
         {initialize_reply("12", "2024-11-05")}},
        {"initialize 2025-11-26", R"({"id":13,"method":"initialize","params":{"protocolVersion":"2025-11-26"}})",
         {initialize_reply("13", "2025-11-25")}},
        {"initialize version 5", R"({"id":14,"method":"initialize","params":{"protocolVersion":5}})",
         {initialize_reply("14", "2025-11-25")}},
        {"initialize without params", R"({"id":15,"method":"initialize"})", {initialize_reply("15", "2025-11-25")}},
        {"carriage return before the line feed", "{\"id\":16,\"method\":\"ping\"}\r",
         {R"({"id":16,"jsonrpc":"2.0","result":{}})"}},
    });
}

// Each malformed line gets its own parse error line, with the JSON reader's message and a byte
// column.
TEST_F(McpServer, ParseFaultsNameTheFaultAndItsColumn) {
    // The third line stops at the first byte of "é": the reply quotes the whole character.
    const ProcessResult r = serve("{\"id\":1,]\n{\"id\":" + std::string(200, '[') +
                                  "}\n{\"id\":1,\"method\":\"ping\",\xC3\xA9}\n");
    // Worked columns: in {"id":1,] the ']' is byte 9. In the second line the brackets start at
    // byte 7, and the 127th of them (byte 133) makes the 128th level, one past what
    // DepthOf127LevelsIsEchoed accepts. In the third line "é" starts at byte 25.
    EXPECT_EQ(r.out,
              parse_error_prefix + "syntax error while parsing object key - unexpected ']'; expected string literal at column 9" +
                  parse_error_suffix + "\n" + parse_error_prefix + "recursion limit exceeded at column 133" +
                  parse_error_suffix + "\n" + parse_error_prefix +
                  "syntax error while parsing object key - invalid literal; "
                  "last read: '\\\"ping\\\",\xC3\xA9'; expected string literal at column 25" +
                  parse_error_suffix + "\n");
    // Parse errors do not end the server: it reads to the end of its input and exits with 0.
    EXPECT_EQ(r.status, 0);
}

// The limit's edge: one level fewer than the recursion error above, and the id is still echoed
// intact.
TEST_F(McpServer, DepthOf127LevelsIsEchoed) {
    // The message object is the first level; 126 arrays inside it make 127.
    const std::string id = std::string(126, '[') + std::string(126, ']');
    const ProcessResult r = serve("{\"id\":" + id + ",\"method\":\"ping\"}\n");
    EXPECT_EQ(r.out, "{\"id\":" + id + ",\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

// A CRLF line and a final line without a line feed are both answered, and each reply ends with a
// plain line feed.
TEST_F(McpServer, LastLineWithoutLineFeedIsAnswered) {
    const ProcessResult r = serve("{\"id\":1,\"method\":\"ping\"}\r\n{\"id\":2,\"method\":\"ping\"}");
    EXPECT_EQ(r.out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
    EXPECT_EQ(r.status, 0);
}

// End of input inside a message is answered as a parse error, not dropped.
TEST_F(McpServer, PartialLineAtTheEndIsAParseError) {
    const ProcessResult r = serve("{\"id\":1,\"meth");
    EXPECT_TRUE(r.out.starts_with(parse_error_prefix)) << r.out;
    EXPECT_TRUE(r.out.ends_with(parse_error_suffix + "\n")) << r.out;
    EXPECT_EQ(r.status, 0);
}

// 0xC3 followed by '(' is not valid UTF-8, so reading stops there. The first ping has already been
// answered, the third line never is, and the exit status is 2.
TEST_F(McpServer, InvalidUtf8EndsTheServerAfterTheLinesBefore) {
    const ProcessResult r = serve("{\"id\":1,\"method\":\"ping\"}\n{\"id\":\"\xC3\x28\"}\n{\"id\":2,\"method\":\"ping\"}\n");
    EXPECT_EQ(r.out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
    EXPECT_EQ(r.err, "error: cannot read stdin: stream did not contain valid UTF-8\n");
    EXPECT_EQ(r.status, 2);
}

TEST_F(McpServer, ReadFailureKeepsTheSystemError) {
    // The read failure is reported with the system's message and error number, and the exit status
    // is 2.
    ProcessResult r = run_with_stdout_fd({"mcp"}, STDERR_FILENO, dir_.string());  // a directory cannot be read
    EXPECT_EQ(r.err, "error: cannot read stdin: Is a directory (os error 21)\n");
    EXPECT_EQ(r.status, 2);
}

// The server's first reply write meets a pipe with no reader. It is reported as a write error with
// status 2, not ended by a signal.
TEST_F(McpServer, ClosedStdoutIsAReportedWriteError) {
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    close(pipe_ends[0]);
    const std::string input = write_input("{\"id\":1,\"method\":\"ping\"}\n");
    const ProcessResult r = run_with_stdout_fd({"mcp"}, pipe_ends[1], input);
    close(pipe_ends[1]);
    EXPECT_EQ(r.err, "error: cannot write stdout: Broken pipe (os error 32)\n");
    EXPECT_EQ(r.status, 2);
}

// The two replies are compared byte for byte, so the tool list, its order and its annotations must
// not change between calls. Both requests share id 1 and are still both answered.
TEST_F(McpServer, ToolListIsTheSameOnEveryCall) {
    const ProcessResult r = serve("{\"id\":1,\"method\":\"tools/list\"}\n{\"id\":1,\"method\":\"tools/list\"}\n");
    const std::vector<std::string> replies = lines_of(r.out);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], replies[1]);
    EXPECT_TRUE(replies[0].starts_with(R"({"id":1,"jsonrpc":"2.0","result":{"tools":[{"annotations":)")) << replies[0];
}

// The same edit is sent twice, first without an id and then with one, so the missing file after
// the first run can only be due to the missing id.
TEST_F(McpServer, NotificationRunsNoTool) {
    // Without an id even an edit that would create a file does nothing at all.
    const std::string target = (dir_ / "created.json").string();
    const std::string edit = R"({"name":"edit_model","arguments":{"path":")" + target +
                             R"(","create_if_missing":true,"operations":[{"op":"add_nodes","nodes":[{"x":0,"y":0}]}]}})";
    const ProcessResult silent = serve(R"({"jsonrpc":"2.0","method":"tools/call","params":)" + edit + "}\n");
    EXPECT_EQ(silent.out, "");
    EXPECT_FALSE(std::filesystem::exists(target));

    const ProcessResult called = serve(R"({"jsonrpc":"2.0","id":"e","method":"tools/call","params":)" + edit + "}\n");
    EXPECT_TRUE(called.out.starts_with(R"({"id":"e","jsonrpc":"2.0","result":{"content":[{"text":")")) << called.out;
    EXPECT_TRUE(called.out.ends_with("\"isError\":false}}\n")) << called.out;
    EXPECT_TRUE(std::filesystem::exists(target));
}

// The tool's document is JSON text inside a JSON string, so its quotes appear escaped and a space
// follows the colon.
TEST_F(McpServer, ValidatesAProjectByTool) {
    const std::string portal = KX_SOURCE_DIR "/examples/portal_frame.json";
    const ProcessResult r = serve(R"({"id":1,"method":"tools/call","params":{"name":"validate_project","arguments":{"path":")" +
                                  portal + "\"}}}\n");
    EXPECT_TRUE(r.out.find(R"(\"valid\": true)") != std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("\"isError\":false}}\n")) << r.out;
}

// A 3 MiB id: the line must be answered whole, and the short ping after it must not be lost or
// merged.
TEST_F(McpServer, LongLineIsAnsweredAndLinesAfterItToo) {
    // Larger than the buffer the server keeps between lines, and than one read.
    const std::string id(3 * 1024 * 1024, 'x');
    const ProcessResult r =
        serve("{\"id\":\"" + id + "\",\"method\":\"ping\"}\n{\"id\":2,\"method\":\"ping\"}\n");
    EXPECT_EQ(r.out, "{\"id\":\"" + id + "\",\"jsonrpc\":\"2.0\",\"result\":{}}\n{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

// A long string id is written back from the request line; every kind of reply must still echo it byte for
// byte, and only the top-level id that counts (the last one) may be taken from the line.
TEST_F(McpServer, LongIdsAreEchoedByteForByte) {
    // The id holds a two-byte character and the JSON punctuation [{:,}] inside a string. Both must
    // come back unchanged, not split or misread as structure.
    const std::string id = "\"" + std::string(5000, 'x') + "\u00e9 [{:,}]" + std::string(3000, 'y') + "\"";
    // Escape sequences in the id are echoed as written (\" and \n), not decoded and re-encoded.
    const std::string escaped = "\"" + std::string(5000, 'x') + "\\\"\\n" + std::string(3000, 'y') + "\"";
    // A long method name must also be echoed in full in the method-not-found message.
    const std::string long_method = std::string(4000, 'm');
    // With duplicate ids the last one counts, whether it is short, long or an object, and only
    // that one is echoed.
    expect_exchanges({
        {"ping", "{\"id\":" + id + ",\"method\":\"ping\"}", {"{\"id\":" + id + ",\"jsonrpc\":\"2.0\",\"result\":{}}"}},
        {"id after the method", "{\"method\":\"ping\",\"jsonrpc\":\"2.0\",\"id\":" + id + "}",
         {"{\"id\":" + id + ",\"jsonrpc\":\"2.0\",\"result\":{}}"}},
        {"with escapes", "{\"id\":" + escaped + ",\"method\":\"ping\"}",
         {"{\"id\":" + escaped + ",\"jsonrpc\":\"2.0\",\"result\":{}}"}},
        {"unknown method", "{\"id\":" + id + ",\"method\":\"" + long_method + "\"}",
         {error_reply(-32601, "method not found: " + long_method, id)}},
        {"missing method", "{\"id\":" + id + "}", {error_reply(-32600, "missing `method`", id)}},
        {"unknown tool", "{\"id\":" + id + ",\"method\":\"tools/call\",\"params\":{\"name\":\"x\"}}",
         {error_reply(-32602, "unknown tool: x", id)}},
        {"tool result", "{\"id\":" + id + ",\"method\":\"tools/call\",\"params\":{\"name\":\"analyze\",\"arguments\":[]}}",
         {"{\"id\":" + id +
          R"(,"jsonrpc":"2.0","result":{"content":[{"text":"error: `arguments` must be a JSON object","type":"text"}],"isError":true}})"}},
        {"long id then a short one", "{\"id\":" + id + ",\"method\":\"ping\",\"id\":7}", {R"({"id":7,"jsonrpc":"2.0","result":{}})"}},
        {"short id then a long one", "{\"id\":7,\"method\":\"ping\",\"id\":" + id + "}",
         {"{\"id\":" + id + ",\"jsonrpc\":\"2.0\",\"result\":{}}"}},
        {"long id then an object", "{\"id\":" + id + ",\"method\":\"ping\",\"id\":{\"a\":" + id + "}}",
         {"{\"id\":{\"a\":" + id + "},\"jsonrpc\":\"2.0\",\"result\":{}}"}},
        {"long string inside the id", "{\"id\":[" + id + "," + id + "],\"method\":\"ping\"}",
         {"{\"id\":[" + id + "," + id + "],\"jsonrpc\":\"2.0\",\"result\":{}}"}},
        {"notification with a long parameter", "{\"method\":\"ping\",\"params\":{\"a\":" + id + "}}", {}},
        {"client response with a long id", "{\"id\":" + id + ",\"result\":{}}", {}},
        {"long id, then junk", "{\"id\":" + id + ",\"method\":\"ping\"} x", {parse_error_prefix}},
    });
}

}  // namespace

namespace {

// A FIFO that no process writes, named as a project: a project must be a regular file, so the server says what the
// path is at once, without opening it (an open would wait for a writer for ever, an edit holding its lock), and goes
// on answering.
TEST_F(McpServer, AFifoNamedAsAProjectIsRefusedAtOnceAndTheServerGoesOn) {
    // No process ever writes this FIFO, so opening it for reading would block; a prompt reply
    // proves the server did not open it.
    const std::filesystem::path fifo = dir_ / "ff";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string path = R"("path":")" + fifo.string() + "\"";
    // The validation, the edit and the ping all go out at once. Three replies must come, in order,
    // before standard input is closed.
    const std::vector<std::string> replies = serve_through_pipes(
        tool_call("V", "validate_project", path) +
            tool_call("E", "edit_model", path + R"(,"operations":[{"op":"add_nodes","nodes":[{"x":0,"y":0}]}])") +
            ping_line,
        3);
    ASSERT_EQ(replies.size(), 3u);
    // validate_project carries the refusal somewhere in its text, while edit_model's text is the
    // same refusal with "error: " in front.
    const std::string refusal = "cannot read " + fifo.string() + ": it is a FIFO, not a project file";
    EXPECT_TRUE(is_tool_error(replies[0], "V", refusal)) << replies[0];
    EXPECT_TRUE(is_tool_error(replies[1], "E", "error: " + refusal)) << replies[1];
    EXPECT_EQ(replies[2], ping_reply);
    // Left as a FIFO: nothing was created in its place.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// The server's own standard streams named as a project, by any of their names: reading standard input would take
// the requests that follow as the project, reading standard output the replies not yet read by the client. Refused,
// and the ping after them is answered.
TEST_F(McpServer, ItsOwnStandardStreamsAreNeverReadAsAProject) {
    struct Named {
        const char* path;
        const char* stream;
    };
    // Two names for each stream, plus /proc/self/fd. Each must be recognised by what it is,
    // whatever it is called.
    const Named names[] = {{"/dev/stdin", "input, which carries its requests"},
                           {"/dev/fd/0", "input, which carries its requests"},
                           {"/dev/stdout", "output, which carries its replies"},
                           {"/proc/self/fd/1", "output, which carries its replies"}};
    std::string requests;
    // Each request's id is the path it names, so each reply can be matched to its path.
    for (const Named& named : names) requests += tool_call(named.path, "validate_project", R"("path":")" +
                                                                                               std::string(named.path) +
                                                                                               "\"");
    // Four refusals and the ping: five reply lines.
    const std::vector<std::string> replies = serve_through_pipes(requests + ping_line, 5);
    ASSERT_EQ(replies.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i].path);
        // The refusal names the path as given and which stream it is.
        EXPECT_TRUE(is_tool_error(replies[i], names[i].path,
                                  "cannot read " + std::string(names[i].path) + ": it is the tool server's standard " +
                                      names[i].stream))
            << replies[i];
    }
    // The ping after four refusals is still answered.
    EXPECT_EQ(replies[4], ping_reply);
}

// The server's standard input is a FIFO of the client: an export to it, by its path or as /dev/stdin, would be read
// back as requests. Refused as standard output is, and nothing is written into it.
TEST_F(McpServer, AnOutputThatIsItsStandardInputIsRefused) {
    // This FIFO becomes the server's standard input through serve_through_pipes, so exporting into
    // it would feed the export back as requests.
    const std::filesystem::path fifo = dir_ / "requests.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // KX_SOURCE_DIR is joined into the raw string literal at compile time, giving the "path"
    // member of the arguments.
    const std::string project = R"("path":")" KX_SOURCE_DIR R"(/examples/portal_frame.json")";
    // The first export names the FIFO by its own path and the second as /dev/stdin. Both must be
    // recognised as standard input.
    const std::vector<std::string> replies = serve_through_pipes(
        tool_call("F", "export_svg", project + R"(,"output":")" + fifo.string() + "\"") +
            tool_call("S", "export_docx", project + R"(,"output":"/dev/stdin")") + ping_line,
        3, fifo);
    ASSERT_EQ(replies.size(), 3u);
    const std::string input = ": it is the tool server's standard input, which carries its requests";
    // Both refusals use the standard-input wording, whichever name the output was given by.
    EXPECT_TRUE(is_tool_error(replies[0], "F", "error: cannot write " + fifo.string() + input)) << replies[0];
    EXPECT_TRUE(is_tool_error(replies[1], "S", "error: cannot write /dev/stdin" + input)) << replies[1];
    // The ping is answered and nothing was written into the FIFO, so no export came back as a
    // request.
    EXPECT_EQ(replies[2], ping_reply);
}

}  // namespace
