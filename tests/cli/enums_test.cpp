// Tests of the command-line enumerations: exact, case-sensitive names and the invalid-value error.
#include "cli/enums.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kx::cli;

// Copies the views into strings, so the lists compare against a vector<string> literal and print
// readably on failure.
std::vector<std::string> as_strings(std::span<const std::string_view> names) {
    return {names.begin(), names.end()};
}

// Names are listed in declaration order, so an enumerator's underlying value is its index: m is
// fifth and equals 4.
TEST(CliEnums, NamesInDeclarationOrder) {
    EXPECT_EQ(as_strings(diagram_value_names()),
              (std::vector<std::string>{"none", "deformed", "n", "v", "m", "buckling"}));
    EXPECT_EQ(as_strings(theme_value_names()), (std::vector<std::string>{"color", "print"}));
    EXPECT_EQ(as_strings(theory_value_names()), (std::vector<std::string>{"first-order", "second-order"}));
    EXPECT_EQ(value_name(ResultLayer::m), "m");
    EXPECT_EQ(value_name(Theme::print), "print");
    EXPECT_EQ(value_name(Theory::second_order), "second-order");
    EXPECT_EQ(static_cast<int>(ResultLayer::m), 4);
}

// This relies on that order: the i-th name must parse to the enumerator whose value is i. The
// second argument is the option text that error messages quote.
TEST(CliEnums, EveryNameParsesToItsEnumerator) {
    for (std::size_t i = 0; i < diagram_value_names().size(); ++i) {
        SCOPED_TRACE(std::string(diagram_value_names()[i]));
        const auto parsed = diagram_value_parser(diagram_value_names()[i], "--diagram <DIAGRAM>");
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(static_cast<std::size_t>(*parsed), i);
    }
    EXPECT_EQ(theme_value_parser("print", "--theme <THEME>").value(), Theme::print);
    EXPECT_EQ(theory_value_parser("second-order", "--theory <THEORY>").value(), Theory::second_order);
}

// One rejected input: a trace label, the text given, and the whole formatted message expected.
struct RejectCase {
    const char* name;
    std::string text;
    const char* expected_message;
};

TEST(CliEnums, RejectedTextsListThePossibleValues) {
    // A tip follows a blank line only when a similar value exists. "M" differs from "m" only in
    // case and gets one; "xyz" and the empty text get none.
    const RejectCase diagram_cases[] = {
        {"capital", "M",
         "invalid value 'M' for '--diagram <DIAGRAM>'\n  [possible values: none, deformed, n, v, m, buckling]\n\n"
         "  tip: a similar value exists: 'm'"},
        {"unrelated", "xyz",
         "invalid value 'xyz' for '--diagram <DIAGRAM>'\n  [possible values: none, deformed, n, v, m, buckling]"},
        {"empty", "", "invalid value '' for '--diagram <DIAGRAM>'\n  [possible values: none, deformed, n, v, m, buckling]"},
        // Not UTF-8: shown with U+FFFD, never matched, though "m" is suggested.
        {"invalid_utf8", "m\xFF",
         "invalid value 'm\xEF\xBF\xBD' for '--diagram <DIAGRAM>'\n  [possible values: none, deformed, n, v, m, buckling]"
         "\n\n  tip: a similar value exists: 'm'"},
    };
    for (const RejectCase& c : diagram_cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = diagram_value_parser(c.text, "--diagram <DIAGRAM>");
        // The fatal assert ends the case, so error() is never called on a parsed value.
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(format_invalid_enum_value(parsed.error()), c.expected_message);
    }

    const auto theme = theme_value_parser("Print", "--theme <THEME>");
    ASSERT_FALSE(theme.has_value());
    // The suggestion is also available as a field of the error, here for a capitalised name.
    EXPECT_EQ(theme.error().suggestion, "print");

    // A prefix of a longer name, "second", has the full "second-order" suggested.
    const auto theory = theory_value_parser("second", "--theory <THEORY>");
    ASSERT_FALSE(theory.has_value());
    EXPECT_EQ(format_invalid_enum_value(theory.error()),
              "invalid value 'second' for '--theory <THEORY>'\n  [possible values: first-order, second-order]\n\n"
              "  tip: a similar value exists: 'second-order'");
}

}  // namespace
