// How the reader's messages print found values and lists of names.
#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "io/json/messages.hpp"

namespace kx::io::json {
namespace {

TEST(JsonMessages, FloatsPrintShortestWithAPointOrAnExponent) {
    const std::pair<double, const char*> cases[] = {
        {1.0, "1.0"},
        {100.0, "100.0"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {123.456, "123.456"},
        {0.001, "0.001"},
        {1e-5, "0.00001"},
        {1e-6, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1.25e16, "1.25e16"},
        {1.8446744073709552e19, "1.8446744073709552e19"},
        {1.5e300, "1.5e300"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
    };
    // The scoped trace carries the expected text, so a failure shows which row of the table broke.
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(format_float(value), expected);
    }
}

// A single name is printed alone. Two names are joined by "or". Three or more names become "one
// of" followed by a comma-separated list. Every name is wrapped in backticks.
TEST(JsonMessages, NameListsReadLikeSentences) {
    constexpr std::array<std::string_view, 1> one = {"diameter"};
    constexpr std::array<std::string_view, 2> two = {"load_case_id", "factor"};
    constexpr std::array<std::string_view, 3> three = {"name", "description", "author"};
    EXPECT_EQ(unknown_field("radius", one), "unknown field `radius`, expected `diameter`");
    EXPECT_EQ(unknown_field("weight", two), "unknown field `weight`, expected `load_case_id` or `factor`");
    EXPECT_EQ(unknown_field("Name", three), "unknown field `Name`, expected one of `name`, `description`, `author`");
    EXPECT_EQ(unknown_variant("Timoshenko", std::array<std::string_view, 2>{"euler_bernoulli", "timoshenko"}),
              "unknown variant `Timoshenko`, expected `euler_bernoulli` or `timoshenko`");
    // "element" is singular only when the count is 1.
    EXPECT_EQ(elements_in_sequence(1), "1 element in sequence");
    EXPECT_EQ(elements_in_sequence(8), "8 elements in sequence");
}

// Strings are described in double quotes, while integers and booleans are described in backticks.
TEST(JsonMessages, StringsAreQuotedWithEscapes) {
    EXPECT_EQ(describe_string("kN"), "string \"kN\"");
    // A quote, a backslash, a newline and a tab each get a short backslash escape.
    EXPECT_EQ(describe_string("a\"b\\c\nd\te"), "string \"a\\\"b\\\\c\\nd\\te\"");
    EXPECT_EQ(describe_string(std::string_view("\x01\x7f", 2)), "string \"\\u{1}\\u{7f}\"");
    // Non-ASCII UTF-8 passes through unescaped.
    EXPECT_EQ(describe_string("N\u00b7m"), "string \"N\u00b7m\"");
    EXPECT_EQ(describe_unsigned(12), "integer `12`");
    EXPECT_EQ(describe_signed(-1), "integer `-1`");
    EXPECT_EQ(describe_bool(false), "boolean `false`");
}

}  // namespace
}  // namespace kx::io::json
