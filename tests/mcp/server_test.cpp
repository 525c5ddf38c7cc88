// Reply lines of the tool server: whatever a request line holds, its reply is one line of valid UTF-8 JSON.
#include "cli/mcp/server.hpp"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "server_context.hpp"

namespace kx::mcp {
namespace server_test {
namespace {

using nlohmann::json;
using testing::server_context;

// Decoded by the C library's converter, which refuses truncated and overlong sequences, surrogates and code
// points past U+10FFFF: a check that shares no code with the program's own UTF-8 routines.
bool decodes_as_strict_utf8(std::string_view bytes) {
    const iconv_t converter = ::iconv_open("UTF-32LE", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    std::string in(bytes);
    std::string out(4 * in.size() + 4, '\0');
    char* in_at = in.data();
    std::size_t in_left = in.size();
    char* out_at = out.data();
    std::size_t out_left = out.size();
    const std::size_t converted = ::iconv(converter, &in_at, &in_left, &out_at, &out_left);
    ::iconv_close(converter);
    return converted != static_cast<std::size_t>(-1) && in_left == 0;
}

std::string reply_line(std::string_view request) {
    const std::optional<Reply> reply = reply_to_line(request, server_context());
    if (!reply) return {};
    const ReplyText text = reply_text(*reply);
    return text.head + std::string(text.id_text) + text.tail;
}

// One line feed at the end and nowhere else, strict UTF-8, and JSON text; the parsed reply.
json checked_reply(const std::string& line) {
    EXPECT_TRUE(line.ends_with('\n'));
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_TRUE(decodes_as_strict_utf8(line)) << line;
    return json::parse(line, nullptr, false);
}

// Lines the reader gives up on in the middle of a character of two, three and four bytes, in an unterminated
// string of a megabyte and in a long bad token: each reply is a -32700 error whose message is short, quotes only
// whole characters and ends with the column where the reader stopped.
TEST(ServerReply, ParseErrorRepliesAreValidUtf8JsonOfBoundedLength) {
    const std::string head = "{\"id\":1,\"method\":\"ping\",";  // 24 bytes
    struct Case {
        const char* name;
        std::string line;
        std::size_t column;
    };
    const std::string megabyte(1 << 20, 'x');
    std::string long_characters;
    for (int i = 0; i < 40; ++i) long_characters += "\xE2\x82\xAC\xF0\x9F\x98\x80";
    const Case cases[] = {
        {"stops at a two-byte character", head + "\xC3\xA9}", 25},
        {"stops at a three-byte character", head + "\xE2\x82\xAC}", 25},
        {"stops at a four-byte character", head + "\xF0\x9F\x98\x80}", 25},
        {"unterminated string of a megabyte", "{\"id\":1,\"method\":\"" + megabyte, 18 + megabyte.size() + 1},
        {"unterminated string of long characters", "{\"id\":\"" + long_characters, 7 + long_characters.size() + 1},
        {"long bad token", "{\"id\":" + std::string(3000, '7') + ".e}", 6 + 3000 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = reply_line(c.line);
        const json reply = checked_reply(line);
        ASSERT_TRUE(reply.is_object()) << line;
        EXPECT_LT(line.size(), 400u);
        EXPECT_EQ(reply["id"], nullptr);
        EXPECT_EQ(reply["error"]["code"], -32700);
        const std::string message = reply["error"]["message"];
        EXPECT_TRUE(message.starts_with("parse error: ")) << message;
        EXPECT_TRUE(message.ends_with(" at column " + std::to_string(c.column))) << message;
    }
}

// Every line made from a request that holds characters of every length, by deleting one character or putting one
// of a few others in its place, is answered (if at all) with one line of valid UTF-8 JSON. The request names no
// tool, so nothing runs.
TEST(ServerReply, EveryReplyToAMutatedRequestIsValidUtf8Json) {
    const std::string request =
        "{\"id\":\"\xC3\xA9\",\"method\":\"tools/call\",\"params\":{\"name\":\"a\xE2\x82\xAC\xF0\x9F\x98\x80z\"}}";
    std::vector<std::size_t> starts;  // where each character begins
    for (std::size_t at = 0; at < request.size(); ++at)
        if ((static_cast<unsigned char>(request[at]) & 0xC0) != 0x80) starts.push_back(at);
    starts.push_back(request.size());
    const std::string replacements[] = {"", "\"", ",", "}", "\\", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    int answered = 0;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        for (const std::string& replacement : replacements) {
            const std::string line =
                request.substr(0, starts[i]) + replacement + request.substr(starts[i + 1]);
            SCOPED_TRACE(line);
            const std::string reply = reply_line(line);
            if (reply.empty()) continue;
            ++answered;
            EXPECT_TRUE(checked_reply(reply).is_object()) << reply;
        }
    }
    EXPECT_GT(answered, 0);
}

}  // namespace
}  // namespace server_test
}  // namespace kx::mcp
