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

TEST(MessageJson, JsonWhiteSpaceAroundTheValueIsAllowed) {
    const auto value = parse_message_json(" \t{\"a\":true}\r\n ");
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(*value, json({{"a", true}}));
}

}  // namespace
}  // namespace kx::mcp
