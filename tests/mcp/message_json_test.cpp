// One input line read as one JSON value: nesting, duplicate keys, numbers, and what nlohmann alone misses.
#include "cli/mcp/message_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kx::mcp {
namespace {

using nlohmann::json;

std::string nested_arrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(MessageJson, NestingUpTo127LevelsIsRead) {
    const auto value = parse_message_json(nested_arrays(127));
    ASSERT_TRUE(value.has_value()) << value.error();
    int depth = 0;
    for (const json* level = &*value; level->is_array(); level = level->empty() ? nullptr : &(*level)[0]) {
        ++depth;
        if (level->empty()) break;
    }
    EXPECT_EQ(depth, 127);
}

TEST(MessageJson, The128thLevelIsRefusedWhereItOpens) {
    // Brackets inside a string are text, not nesting: the column still points at the 128th real one.
    const std::string line = R"({"s":"[[[{{{","id":)" + nested_arrays(127) + "}";
    const auto value = parse_message_json(line);
    ASSERT_FALSE(value.has_value());
    // The object is level 1, so the 127th bracket of the id opens level 128.
    const std::size_t first_bracket = line.find("[[[[");
    EXPECT_EQ(value.error(), "recursion limit exceeded at column " + std::to_string(first_bracket + 126 + 1));
}

TEST(MessageJson, LastDuplicateKeyWins) {
    const auto value = parse_message_json(R"({"id":1,"m":{"a":[1,2]},"id":{"x":2},"m":"ping"})");
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(*value, json({{"id", {{"x", 2}}}, {"m", "ping"}}));
}

TEST(MessageJson, NumbersKeepTheirKinds) {
    const auto value = parse_message_json(R"([1, -2, 1e2, 7.5, 18446744073709551615, 18446744073709551616, 1e-400])");
    ASSERT_TRUE(value.has_value()) << value.error();
    const json& v = *value;
    EXPECT_TRUE(v[0].is_number_unsigned());
    EXPECT_TRUE(v[1].is_number_integer() && !v[1].is_number_unsigned());
    EXPECT_TRUE(v[2].is_number_float());
    EXPECT_EQ(v[2].get<double>(), 100.0);
    EXPECT_EQ(v[4].get<std::uint64_t>(), 18446744073709551615u);
    EXPECT_TRUE(v[5].is_number_float());  // past 64 bits
    EXPECT_EQ(v[6].get<double>(), 0.0);   // underflow is zero, not a fault
}

TEST(MessageJson, FaultsCarryTheirColumn) {
    struct Case {
        const char* name;
        std::string line;
        std::string fault;
    };
    const Case cases[] = {
        {"overflowing number", R"({"id":1e400})", "number overflow parsing '1e400' at column 11"},
        {"byte-order mark", "\xEF\xBB\xBF{}", "unexpected byte-order mark at column 1"},
        {"NUL after a value", std::string("{}") + '\0' + "x", "unexpected NUL byte at column 3"},
        {"trailing value", "{} {}",
         "syntax error while parsing value - unexpected '{'; expected end of input at column 4"},
        {"vertical tab", "{}\v", "syntax error while parsing value - invalid literal; last read: '{}<U+000B>'; expected end of input at "
         "column 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = parse_message_json(c.line);
        ASSERT_FALSE(value.has_value());
        EXPECT_EQ(value.error(), c.fault);
    }
}

// Long strings without escapes skip the parser's byte-by-byte reading; the value must be the one
// nlohmann's own parser gives for the same line.
TEST(MessageJson, LongStringsReadBackExactly) {
    const std::string long_text = std::string(3000, 'x') + "\u00e9\u2074 [{:,}] " + std::string(2000, 'y');
    const std::string escaped = std::string(1500, 'a') + "\\\"\\n\\u00e9" + std::string(1500, 'b');
    struct Case {
        const char* name;
        std::string line;
    };
    const Case cases[] = {
        {"long id", R"({"jsonrpc":"2.0","id":")" + long_text + R"(","method":"ping"})"},
        {"long key and values", R"({")" + long_text + R"(":[")" + long_text + R"(","short",")" + long_text + R"("]})"},
        {"escapes read by the parser", R"({"a":")" + escaped + R"(","b":")" + long_text + R"(","c":")" + escaped + R"("})"},
        {"just below and at the threshold", R"([")" + std::string(1023, 'q') + R"(",")" + std::string(1024, 'r') + R"("])"},
        {"a long string on its own", "\"" + long_text + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = parse_message_json(c.line);
        ASSERT_TRUE(value.has_value()) << value.error();
        EXPECT_EQ(*value, json::parse(c.line));
    }
}

// A fault near a long string is reported from the line as sent: its column counts every byte.
TEST(MessageJson, FaultsAfterLongStringsCarryTheirColumn) {
    const std::string text(5000, 'x');
    struct Case {
        const char* name;
        std::string line;
        std::string fault;
    };
    const std::string trailing_comma = R"({"id":")" + text + R"(","method":"ping",})";
    const std::string two_strings = R"([")" + text + R"(" ")" + text + R"("])";
    const std::string control = R"({"id":")" + text + "\x01" + text + R"("})";
    const Case cases[] = {
        {"trailing comma", trailing_comma,
         "syntax error while parsing object key - unexpected '}'; expected string literal at column " +
             std::to_string(trailing_comma.size())},
        {"a string where a comma belongs", two_strings,
         "syntax error while parsing array - unexpected string literal; expected ']' at column " +
             std::to_string(two_strings.size() - 1)},
        {"control byte inside", control,
         "syntax error while parsing value - invalid string: control character U+0001 (SOH) must be escaped to "
         "\\u0001; last read: '\"" + text + "<U+0001>' at column " + std::to_string(7 + text.size() + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = parse_message_json(c.line);
        ASSERT_FALSE(value.has_value());
        EXPECT_EQ(value.error(), c.fault);
    }
}

// A request's long plain id stays in the line: the value holds an empty string in its place.
TEST(RequestJson, OnlyTheLastTopLevelIdIsLeftInTheLine) {
    const std::string id = "\"" + std::string(2000, 'x') + "\"";
    struct Case {
        const char* name;
        std::string line;
        bool left_in_line;
    };
    const Case cases[] = {
        {"long id", "{\"id\":" + id + ",\"method\":\"ping\"}", true},
        {"short id after it", "{\"id\":" + id + ",\"id\":1}", false},
        {"long id after a short one", "{\"id\":1,\"id\":" + id + "}", true},
        {"nested id", "{\"params\":{\"id\":" + id + "}}", false},
        {"escaped", "{\"id\":\"\\n" + std::string(2000, 'x') + "\"}", false},
        {"short", "{\"id\":\"abc\"}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = parse_request_json(c.line);
        ASSERT_TRUE(request.has_value()) << request.error();
        json expected = json::parse(c.line);
        if (c.left_in_line) {
            EXPECT_EQ(request->id_text, id);
            expected["id"] = "";
        } else {
            EXPECT_EQ(request->id_text, "");
        }
        EXPECT_EQ(request->value, expected);
    }
}

TEST(MessageJson, JsonWhiteSpaceAroundTheValueIsAllowed) {
    const auto value = parse_message_json(" \t{\"a\":true}\r\n ");
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(*value, json({{"a", true}}));
}

}  // namespace
}  // namespace kx::mcp
