// Tests of the document text: layout, key order, number spelling and string escapes.
#include "cli/documents/json_text.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kx::cli {
namespace {

// The input lists the keys as b, a, c, d, and the expected text orders them a, b, c, d. Empty
// containers stay on one line as {} and [] even in the pretty layout, while a non-empty one opens
// a new level indented by two more spaces.
TEST(JsonText, PrettyLayoutSortsKeysAndIndentsByTwo) {
    const nlohmann::json document = {{"b", {1, 2}}, {"a", nlohmann::json::object()}, {"c", nlohmann::json::array()},
                                     {"d", {{"x", true}}}};
    EXPECT_EQ(json_pretty(document),
              "{\n"
              "  \"a\": {},\n"
              "  \"b\": [\n"
              "    1,\n"
              "    2\n"
              "  ],\n"
              "  \"c\": [],\n"
              "  \"d\": {\n"
              "    \"x\": true\n"
              "  }\n"
              "}");
    // The compact form has the same content and key order, with no spaces or line breaks.
    EXPECT_EQ(json_compact(document), R"({"a":{},"b":[1,2],"c":[],"d":{"x":true}})");
}

TEST(JsonText, NumbersUseTheProjectFileSpelling) {
    struct Case {
        nlohmann::json value;
        const char* text;
    };
    // Doubles always keep a fraction or an exponent (1.0, 1e-6, 1e+16), and negative zero keeps
    // its sign. NaN and both infinities become null, while 64-bit integers print every digit at
    // both extremes.
    const Case cases[] = {
        {1.0, "1.0"},
        {0.000001, "1e-6"},
        {1e16, "1e+16"},
        {-0.0, "-0.0"},
        {-9.80665, "-9.80665"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {std::uint64_t{18446744073709551615u}, "18446744073709551615"},
        {std::int64_t{-9223372036854775807 - 1}, "-9223372036854775808"},
        {0, "0"},
        {nullptr, "null"},
        {false, "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json_compact(c.value), c.text);
    }
}

TEST(JsonText, StringsEscapeOnlyQuoteBackslashAndControlBytes) {
    // The input holds a quote, a backslash, a slash, five named control characters, byte 0x1b,
    // byte 0x7f and a two-byte UTF-8 sequence.
    const nlohmann::json text = std::string("a\"b\\c/\b\f\n\r\t\x1b\x7f kN\xc2\xb7m");
    EXPECT_EQ(json_compact(text), "\"a\\\"b\\\\c/\\b\\f\\n\\r\\t\\u001b\x7f kN\xc2\xb7m\"");
}

}  // namespace
}  // namespace kx::cli
