// The strict JSON reader: syntax messages with their positions, number kinds, strings and escapes,
// the nesting limit, and the skipping of values without recursion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "io/json/held.hpp"
#include "io/json/messages.hpp"
#include "io/json/reader.hpp"

namespace kx::io::json {
namespace {

// Reads one whole value of any kind; "ok" or the failure with its position.
std::string read_any(std::string_view text) {
    // The text must hold one value and nothing after it, so a trailing character fails even when
    // the value read cleanly. The text returned is the reader's first failure.
    Reader reader(text);
    Held value;
    if (read_held(reader, value) && reader.end_of_text()) return "ok";
    return reader.error_text();
}

// This does the same job through ignore_value, which checks the syntax without building a Held.
std::string skip_any(std::string_view text) {
    Reader reader(text);
    if (reader.ignore_value() && reader.end_of_text()) return "ok";
    return reader.error_text();
}

struct Case {
    std::string text;
    std::string expected;
};

// The column is where the reader stopped. Whitespace is consumed first, so "   " ends at column 3.
// A line feed resets the column to 0, so EOF right after one reports column 0. A literal cut short
// at end of text, such as "nul", counts as EOF. A wrong byte instead fails after that byte, so
// "nulx" fails at column 4.
TEST(JsonReader, SyntaxFailuresNameTheFaultAndWhereTheReaderStopped) {
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"[1,2", "EOF while parsing a list at line 1 column 4"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"fals3", "expected ident at line 1 column 5"},
        {"x", "expected value at line 1 column 1"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},  // a byte-order mark is not whitespace
        {"{\n  \"a\": x\n}", "expected value at line 2 column 8"},
        {"[\r\n1,\n\n  2 3]", "expected `,` or `]` at line 4 column 5"},
        // Columns count bytes, not characters (é is two); a line ends with its line feed, which a
        // carriage return before it does not change.
        {"[\"\xC3\xA9\" x]", "expected `,` or `]` at line 1 column 7"},
        {"[\"N\xC2\xB7m\",\n \"\xE2\x81\xB4\" x]", "expected `,` or `]` at line 2 column 8"},
        {"[1,\n", "EOF while parsing a value at line 2 column 0"},
        {"{}\r\n x", "trailing characters at line 2 column 2"},
    };
    // Each text goes through read_any, so a value followed by extra characters fails too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_any(c.text), c.expected);
    }
}

// A number cut short at end of text reports EOF at its length. A wrong byte reports "invalid
// number" at that byte: in "01" it is the second digit, and in "1ex" it is the x. A range failure
// is reported only after the whole number is consumed, so "1e999" fails at column 5. 1e-999
// underflows and is accepted. A zero mantissa accepts any exponent.
TEST(JsonReader, NumberSyntax) {
    const Case cases[] = {
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-x", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},
        {"1ex", "invalid number at line 1 column 3"},
        {"+1", "expected value at line 1 column 1"},
        {".5", "expected value at line 1 column 1"},
        {"1e999", "number out of range at line 1 column 5"},
        {"-1e309", "number out of range at line 1 column 6"},
        {"[1e99999999999]", "number out of range at line 1 column 13"},  // the exponent leaves 32 bits
        {"1e-999", "ok"},
        {"0e99999999999", "ok"},
        {"123456789012345678901234567890", "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_any(c.text), c.expected);
    }
}

// EXPECT_TRUE only records a failure, so a bad text still returns the default Held and the
// caller's own check then fails as well.
Held held(std::string_view text) {
    Reader reader(text);
    Held value;
    EXPECT_TRUE(read_held(reader, value) && reader.end_of_text()) << text;
    return value;
}

// A non-negative integer up to 2^64-1 is unsigned. A negative one down to INT64_MIN is signed.
// Anything beyond those ranges, any fraction or exponent, and "-0" become floating.
TEST(JsonReader, NumbersKeepTheirKind) {
    EXPECT_EQ(held("0").kind, Held::Kind::unsigned_integer);
    EXPECT_EQ(held("18446744073709551615").unsigned_value, 18446744073709551615ull);
    // One above the unsigned range is read as a float.
    const Held above = held("18446744073709551616");
    EXPECT_EQ(above.kind, Held::Kind::floating);
    EXPECT_EQ(above.float_value, 18446744073709551616.0);
    EXPECT_EQ(held("-1").signed_value, -1);
    EXPECT_EQ(held("-9223372036854775808").signed_value, INT64_MIN);
    EXPECT_EQ(held("-9223372036854775809").kind, Held::Kind::floating);
    // -0 is a float with its sign.
    const Held minus_zero = held("-0");
    EXPECT_EQ(minus_zero.kind, Held::Kind::floating);
    EXPECT_TRUE(std::signbit(minus_zero.float_value));
    EXPECT_EQ(held("1.0").kind, Held::Kind::floating);
    EXPECT_EQ(held("1e2").float_value, 100.0);
    // Correctly rounded: the neighbours of 0.1 and the halfway cases of the 53-bit mantissa.
    EXPECT_EQ(held("0.1").float_value, 0.1);
    // 2^53+1 fits exactly as unsigned. Written with ".0", it lies halfway between 2^53 and 2^53+2
    // and rounds to 2^53, whose mantissa is even. Likewise 2^53+3 rounds up to 2^53+4.
    EXPECT_EQ(held("9007199254740993").kind, Held::Kind::unsigned_integer);
    EXPECT_EQ(held("9007199254740993.0").float_value, 9007199254740992.0);  // tie to even
    EXPECT_EQ(held("9007199254740995.0").float_value, 9007199254740996.0);
    // These rows cover the smallest normal double, the nearest value to the smallest subnormal,
    // and underflow to zero. A negative underflow keeps its sign.
    EXPECT_EQ(held("2.2250738585072014e-308").float_value, 2.2250738585072014e-308);
    EXPECT_EQ(held("4.9e-324").float_value, 4.9e-324);
    EXPECT_EQ(held("1e-400").float_value, 0.0);
    EXPECT_TRUE(std::signbit(held("-1e-400").float_value));
    EXPECT_EQ(held("1.7976931348623157e308").float_value, 1.7976931348623157e308);
}

// `\/` reads as a plain slash. A surrogate pair combines into one code point, here stored as four
// UTF-8 bytes. Raw UTF-8 is kept as it is.
TEST(JsonReader, StringsAndEscapes) {
    EXPECT_EQ(held(R"("a\"b\\c\/d\b\f\n\r\t")").text, "a\"b\\c/d\b\f\n\r\t");
    EXPECT_EQ(held(R"("N\u00b7m")").text, "N\u00b7m");
    EXPECT_EQ(held(R"("\ud83d\ude00")").text, "\U0001F600");
    EXPECT_EQ(held("\"kN\xC2\xB7m \xE2\x81\xB4\"").text, "kN\u00b7m \u2074");
    const Case cases[] = {
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
        {"\"\\", "EOF while parsing a string at line 1 column 2"},
        {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"\"\xFF\"", "invalid unicode code point at line 1 column 1"},
        {"\"\xC3\"", "invalid unicode code point at line 1 column 1"},
        {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 1"},  // an encoded surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_any(c.text), c.expected);
    }
}

// 127 nested arrays read. The bracket that would open level 128 fails at column 128. Each `{"a":`
// is five bytes, so the 128th brace ends at 127 × 5 + 1 = 636.
TEST(JsonReader, NestingStopsAtTheHundredAndTwentyEighthLevel) {
    EXPECT_EQ(read_any(std::string(127, '[') + std::string(127, ']')), "ok");
    EXPECT_EQ(read_any(std::string(128, '[') + std::string(128, ']')), "recursion limit exceeded at line 1 column 128");
    std::string objects;
    for (int i = 0; i < 128; ++i) objects += "{\"a\":";
    EXPECT_EQ(read_any(objects), "recursion limit exceeded at line 1 column 636");
    // A million brackets end at the limit, long before the stack could.
    EXPECT_EQ(read_any(std::string(1'000'000, '[')), "recursion limit exceeded at line 1 column 128");
}

// ignore_value has no depth limit. A million nested arrays skip cleanly. Unclosed nesting fails
// only at end of text: column 1,000,000 for the brackets, and 5,000,000 + 1 for the objects plus
// the final digit. Unlike read_held, a comma before `]` reports "expected value" instead of
// "trailing comma".
TEST(JsonReader, SkippingChecksSyntaxWithoutDepthLimitOrRecursion) {
    EXPECT_EQ(skip_any(R"({"a": [1, -2.5e3, "s\u00e9", true, false, null, {}, []], "b": {"c": {}}})"), "ok");
    const std::size_t depth = 1'000'000;
    EXPECT_EQ(skip_any(std::string(depth, '[') + std::string(depth, ']')), "ok");
    EXPECT_EQ(skip_any(std::string(depth, '[')), "EOF while parsing a list at line 1 column 1000000");
    std::string objects;
    for (std::size_t i = 0; i < depth; ++i) objects += "{\"k\":";
    EXPECT_EQ(skip_any(objects + "1"), "EOF while parsing an object at line 1 column 5000001");
    const Case cases[] = {
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"[\"\\q\"]", "invalid escape at line 1 column 4"},
        {"[01]", "invalid number at line 1 column 3"},
        {"[1,]", "expected value at line 1 column 4"},
        {"[nul]", "expected ident at line 1 column 5"},
        {"[", "EOF while parsing a list at line 1 column 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(skip_any(c.text), c.expected);
    }
}

// A negative integer is an invalid value, and every other kind is an invalid type. Floats are
// described through format_float, so 1e2 shows as 100.0. A scalar fails after it is consumed, but
// a sequence or map fails at the column before its opening bracket: 0 for "[1]" and 2 after the
// spaces of "  {}".
TEST(JsonReader, TypedValuesDescribeWhatTheyFound) {
    auto u64 = [](std::string_view text) {
        Reader reader(text);
        std::uint64_t value = 0;
        return reader.read_u64(value) ? std::to_string(value) : reader.error_text();
    };
    const Case cases[] = {
        {"7", "7"},
        {"-1", "invalid value: integer `-1`, expected u64 at line 1 column 2"},
        {"1.0", "invalid type: floating point `1.0`, expected u64 at line 1 column 3"},
        {"1e2", "invalid type: floating point `100.0`, expected u64 at line 1 column 3"},
        {"-0", "invalid type: floating point `-0.0`, expected u64 at line 1 column 2"},
        {"18446744073709551616", "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 20"},
        {"\"1\"", "invalid type: string \"1\", expected u64 at line 1 column 3"},
        {"true", "invalid type: boolean `true`, expected u64 at line 1 column 4"},
        {"null", "invalid type: null, expected u64 at line 1 column 4"},
        {"[1]", "invalid type: sequence, expected u64 at line 1 column 0"},
        {"  {}", "invalid type: map, expected u64 at line 1 column 2"},
        {"x", "expected value at line 1 column 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(u64(c.text), c.expected);
    }
    // read_u32 bounds the integer after reading it. 2^32 is an invalid value reported at its end,
    // and 2^32-1 is accepted.
    Reader reader("4294967296");
    std::uint32_t value = 0;
    EXPECT_FALSE(reader.read_u32(value));
    EXPECT_EQ(reader.error_text(), "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
    Reader largest("4294967295");
    EXPECT_TRUE(largest.read_u32(value));
    EXPECT_EQ(value, 4294967295u);
}

}  // namespace
}  // namespace kx::io::json
