// One input line read as one JSON value: nesting, duplicate keys, numbers, and what nlohmann alone misses.
#include "cli/mcp/message_json.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kx::mcp {

void PrintTo(const MessageShape& s, std::ostream* out) {
    *out << "{object " << s.object << ", id " << s.has_id << ", string method " << s.method_is_string
         << ", result or error " << s.has_result_or_error << "}";
}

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

// A fault near a long string is reported from the line as sent: its column counts every byte, and the quote of
// what was read keeps its first 64 bytes.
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
         "\\u0001; last read: '\"" + text.substr(0, 63) + "\u2026' at column " + std::to_string(7 + text.size() + 1)},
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

// The reader stops after the first byte it cannot use, which may be the first byte of a character of two, three
// or four bytes: the quote of what was read shows that whole character, never a part of it. A long text is quoted
// by its first whole characters within 64 bytes and "…", also when the character the reader stopped in would end
// past them; the column is where the reader stopped.
TEST(MessageJson, FaultsQuoteWholeCharactersAndAShortPiece) {
    const std::string head = "{\"id\":1,\"method\":\"ping\",";  // 24 bytes: what follows is at column 25
    const std::string key_fault = "syntax error while parsing object key - invalid literal; last read: '\"ping\",";
    const std::string e_acute = "\xC3\xA9";        // U+00E9, two bytes
    const std::string euro = "\xE2\x82\xAC";       // U+20AC, three bytes
    const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600, four bytes
    std::string acutes;
    for (int i = 0; i < 100; ++i) acutes += e_acute;
    std::string first_acutes;  // 31 of them after the quote mark: 63 bytes, as a 32nd would pass 64
    for (int i = 0; i < 31; ++i) first_acutes += e_acute;
    const std::string megabyte(1 << 20, 'x');
    const std::string ones(5000, '1');
    const std::string zeros(400, '0');
    struct Case {
        const char* name;
        std::string line;
        std::string fault;
    };
    const Case cases[] = {
        {"two-byte character", head + e_acute + "}", key_fault + e_acute + "'; expected string literal at column 25"},
        {"three-byte character", head + euro + "}", key_fault + euro + "'; expected string literal at column 25"},
        {"four-byte character", head + grin + "}", key_fault + grin + "'; expected string literal at column 25"},
        {"character after a literal's first letter", "{\"id\":t" + e_acute + "}",
         "syntax error while parsing value - invalid literal; last read: '\"id\":t" + e_acute + "' at column 8"},
        {"unterminated long string", "{\"id\":\"" + megabyte,
         "syntax error while parsing value - invalid string: missing closing quote; last read: '\"" +
             megabyte.substr(0, 63) + "\u2026' at column " + std::to_string(7 + megabyte.size() + 1)},
        {"cut between characters", "[\"" + acutes,
         "syntax error while parsing value - invalid string: missing closing quote; last read: '\"" + first_acutes +
             "\u2026' at column " + std::to_string(2 + acutes.size() + 1)},
        {"long bad number", "[" + ones + ".x]",
         "syntax error while parsing value - invalid number; expected digit after '.'; last read: '" +
             ones.substr(0, 64) + "\u2026' at column " + std::to_string(1 + ones.size() + 2)},
        {"character cut at the limit", "{\"a\":" + ones.substr(0, 63) + grin + "}",
         "syntax error while parsing object - invalid literal; last read: '" + ones.substr(0, 63) +
             "\u2026'; expected '}' at column 69"},
        {"long number out of range", "[1" + zeros + "]",
         "number overflow parsing '1" + zeros.substr(0, 63) + "\u2026' at column " +
             std::to_string(1 + 1 + zeros.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = parse_message_json(c.line);
        ASSERT_FALSE(value.has_value());
        EXPECT_EQ(value.error(), c.fault);
    }
}

TEST(MessageJson, JsonWhiteSpaceAroundTheValueIsAllowed) {
    const auto value = parse_message_json(" \t{\"a\":true}\r\n ");
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(*value, json({{"a", true}}));
}

// The shape of a line is what the value would show: the top-level object's own members only, keys as unescaped,
// the last `method` deciding.
TEST(MessageShape, TopLevelMembersAsTheValueHoldsThem) {
    const std::string long_text(2000, 'x');
    struct Case {
        const char* name;
        std::string line;
        MessageShape shape;
    };
    const Case cases[] = {
        {"request", R"({"jsonrpc":"2.0","id":1,"method":"ping"})", {true, true, true, false}},
        {"id after the params", R"({"method":"tools/call","params":{"id":1,"method":5},"id":null})",
         {true, true, true, false}},
        {"notification", R"({"method":"notifications/initialized","params":{"id":2,"result":0}})",
         {true, false, true, false}},
        {"response", R"({"id":3,"result":{"method":"x"}})", {true, true, false, true}},
        {"error response without an id", R"({"error":{"code":1}})", {true, false, false, true}},
        {"escaped keys", R"({"id":1,"method":"ping"})", {true, true, true, false}},
        {"the last method wins", R"({"method":"ping","method":7})", {true, false, false, false}},
        {"a method that is an object", R"({"id":1,"method":{"name":"ping"}})", {true, true, false, false}},
        {"long strings stepped over", R"({"method":")" + long_text + R"(","params":[")" + long_text + R"("]})",
         {true, false, true, false}},
        {"an array of requests", R"([{"id":1,"method":"ping"}])", {false, false, false, false}},
        {"a string", R"("id")", {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shape = read_message_shape(c.line);
        ASSERT_TRUE(shape.has_value()) << shape.error();
        EXPECT_EQ(*shape, c.shape);
    }
}

// A line that is not one JSON value fails as the value's reading fails, with the same fault.
TEST(MessageShape, FaultsAreTheValuesFaults) {
    const std::string text(5000, 'x');
    const std::string lines[] = {
        "{\"id\":1,}",
        "\xEF\xBB\xBF{\"id\":1}",
        std::string("{\"id\":1}\0junk", 13),
        "{\"id\":1} {\"id\":2}",
        R"({"s":"[[[{{{","id":)" + nested_arrays(127) + "}",
        R"({"id":")" + text + "\x01" + text + R"("})",
        "{\"id\":1e400}",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line.substr(0, 40));
        const auto value = parse_message_json(line);
        ASSERT_FALSE(value.has_value());
        const auto shape = read_message_shape(line);
        ASSERT_FALSE(shape.has_value());
        EXPECT_EQ(shape.error(), value.error());
    }
}

}  // namespace
}  // namespace kx::mcp
