// The tool argument readers: accepted shapes, messages, null as absent, and the choice matchers.
#include "cli/mcp/arguments.hpp"

#include <array>
#include <functional>

#include <gtest/gtest.h>

namespace kx::mcp {
namespace {

using nlohmann::json;

// `{"<name>": <value>}` as the JSON-RPC reader would give it.
json with(std::string_view name, std::string_view value_text) {
    // Parses the value text, so cases can pass any JSON literal: null, numbers past 64 bits, or
    // values of the wrong type.
    json arguments = json::object();
    arguments[std::string(name)] = json::parse(value_text);
    return arguments;
}

// The message of a reader that failed, or "" when it accepted the value.
template <typename T>
std::string message_of(const ArgumentResult<T>& result) {
    // An empty string marks acceptance, so a refused case compares directly against its expected
    // message.
    return result ? std::string() : result.error();
}

// One refused input: the wrapped reader, the key the value is stored under, the value's JSON text
// and the expected message. When the key differs from the name the reader looks up (such as
// "other"), the case tests absence.
struct RefusedCase {
    const char* name;
    std::function<std::string(const json&)> read;
    const char* argument;
    const char* value;
    const char* message;
};

TEST(ToolArguments, RefusedValuesGiveTheReadersMessage) {
    // Each lambda fixes the name its reader looks up, and that name appears in the expected
    // messages.
    const auto id = [](const json& a) { return message_of(optional_id_argument(a, "member")); };
    const auto required_id = [](const json& a) { return message_of(required_id_argument(a, "node")); };
    const auto path = [](const json& a) { return message_of(required_path_argument(a, "path")); };
    const auto flag = [](const json& a) { return message_of(optional_bool_argument(a, "summary")); };
    const auto modes = [](const json& a) { return message_of(optional_bounded_integer_argument(a, "modes", 1, 100)); };
    // With an upper bound of 2^32 - 1, the message prints the bounds as given, and 2^32 is
    // refused.
    const auto wide = [](const json& a) {
        return message_of(optional_bounded_integer_argument(a, "member", 1, 4294967295u));
    };
    const auto ids = [](const json& a) { return message_of(required_id_list_argument(a, "nodes")); };
    const auto numbers = [](const json& a) { return message_of(optional_number_list_argument(a, "positions")); };
    const auto number = [](const json& a) { return message_of(optional_number_argument(a, "width")); };
    const auto required_number = [](const json& a) { return message_of(required_number_argument(a, "x")); };
    const auto text = [](const json& a) { return message_of(optional_string_argument(a, "case")); };
    const auto array = [](const json& a) { return message_of(optional_array_argument(a, "operations")); };
    const auto theme = [](const json& a) { return message_of(optional_theme_argument(a, "theme")); };
    const auto diagram = [](const json& a) { return message_of(optional_diagram_argument(a, "diagram")); };
    const auto theory = [](const json& a) { return message_of(optional_theory_argument(a, "theory")); };

    // The shared messages outlive the case table, so the c_str() pointers stored in it stay valid
    // through the loop.
    const std::string not_id = "`member` must be an ID (a positive integer)";
    const std::string modes_range = "`modes` must be an integer in 1..=100";
    const std::string not_bool = "`summary` must be true or false";
    const std::string not_ids = "`nodes` must be a non-empty array of IDs";
    const std::string not_numbers = "`positions` must be an array of numbers";
    // A blank, empty or null path all read as missing. An ID must be a positive JSON integer, so
    // -0, 7.0, 1e1 and "7" are refused, as is 2^64, which parses but does not fit.
    const std::vector<RefusedCase> cases = {
        {"blank path", path, "path", R"("   ")", "`path` (a file path) is required"},
        {"empty path", path, "path", R"("")", "`path` (a file path) is required"},
        {"null path", path, "path", "null", "`path` (a file path) is required"},
        {"number path", path, "path", "5", "`path` must be a string"},
        {"ID zero", id, "member", "0", not_id.c_str()},
        {"ID negative", id, "member", "-7", not_id.c_str()},
        {"ID minus zero", id, "member", "-0", not_id.c_str()},
        {"ID with fraction", id, "member", "7.0", not_id.c_str()},
        {"ID with exponent", id, "member", "1e1", not_id.c_str()},
        {"ID as string", id, "member", R"("7")", not_id.c_str()},
        {"ID past 2^64 - 1", id, "member", "18446744073709551616", not_id.c_str()},
        {"required ID absent", required_id, "other", "1", "`node` (an ID) is required"},
        {"required ID null", required_id, "node", "null", "`node` (an ID) is required"},
        {"modes 0", modes, "modes", "0", modes_range.c_str()},
        {"modes 101", modes, "modes", "101", modes_range.c_str()},
        {"modes 20.0", modes, "modes", "20.0", modes_range.c_str()},
        {"modes 2^32", modes, "modes", "4294967296", modes_range.c_str()},
        {"modes negative", modes, "modes", "-1", modes_range.c_str()},
        {"full range, 2^32", wide, "member", "4294967296", "`member` must be an integer in 1..=4294967295"},
        {"bool 0", flag, "summary", "0", not_bool.c_str()},
        {"bool 1", flag, "summary", "1", not_bool.c_str()},
        {"bool string", flag, "summary", R"("true")", not_bool.c_str()},
        {"ID list empty", ids, "nodes", "[]", not_ids.c_str()},
        {"ID list with 0", ids, "nodes", "[1, 0]", not_ids.c_str()},
        {"ID list absent", ids, "other", "[1]", not_ids.c_str()},
        {"ID list string", ids, "nodes", R"("1,2")", "`nodes` must be an array"},
        {"number list with string", numbers, "positions", R"([1, "2"])", not_numbers.c_str()},
        {"number list not array", numbers, "positions", "3", not_numbers.c_str()},
        {"number as string", number, "width", R"("800")", "`width` must be a number"},
        {"required number absent", required_number, "y", "1", "`x` (a number) is required"},
        {"string not string", text, "case", "1", "`case` must be a string"},
        {"array not array", array, "operations", "{}", "`operations` must be an array"},
        {"theme grey", theme, "theme", R"("grey")", "`theme` must be one of: color, print"},
        {"theme not string", theme, "theme", "1", "`theme` must be a string"},
        {"diagram moment", diagram, "diagram", R"("moment")",
         "`diagram` must be one of: none, deformed, n, v, m, buckling"},
        {"theory underscore", theory, "theory", R"("second_order")",
         "`theory` must be one of: first-order, second-order"},
        {"theory leading blank", theory, "theory", R"(" second-order")",
         "`theory` must be one of: first-order, second-order"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the arguments object fresh for each case and compares the reader's message, or ""
        // on acceptance.
        EXPECT_EQ(c.read(with(c.argument, c.value)), c.message);
    }
}

TEST(ToolArguments, AcceptedValues) {
    // A path is not trimmed: the leading space is kept, and only an all-blank path is refused.
    EXPECT_EQ(*required_path_argument(with("path", R"(" a.json")"), "path"), " a.json");
    EXPECT_EQ(*optional_id_argument(with("id", "7"), "id"), 7u);
    // IDs cover the full 64-bit unsigned range; 2^64 - 1 is accepted.
    EXPECT_EQ(*optional_id_argument(with("id", "18446744073709551615"), "id"), 18446744073709551615u);
    EXPECT_EQ(*optional_bounded_integer_argument(with("modes", "100"), "modes", 1, 100), 100u);
    // A lower bound of 0 admits 0 when the caller asks for it.
    EXPECT_EQ(*optional_bounded_integer_argument(with("buckling", "0"), "buckling", 0, 20), 0u);
    EXPECT_EQ(*optional_bool_argument(with("labels", "false"), "labels"), false);
    // An empty string is a present value for a plain string, unlike a path.
    EXPECT_EQ(*optional_string_argument(with("case", R"("")"), "case"), std::optional<std::string_view>(""));
    // Dereferences twice, first the result and then the optional; integers come back as doubles.
    EXPECT_EQ(**optional_number_list_argument(with("positions", "[1, 2.5, -3]"), "positions"),
              (std::vector<double>{1.0, 2.5, -3.0}));
    // An empty number list is accepted, while an empty ID list is refused.
    EXPECT_EQ(**optional_number_list_argument(with("positions", "[]"), "positions"), std::vector<double>{});
    // Duplicates and order are kept as given.
    EXPECT_EQ(*required_id_list_argument(with("nodes", "[5, 5, 2]"), "nodes"), (std::vector<core::EntityId>{5, 5, 2}));
    EXPECT_EQ(*optional_number_argument(with("x", "-7"), "x"), -7.0);
    // The choice readers fold ASCII case, so "Second-Order", "M", "BUCKLING" and "Print" all
    // match.
    EXPECT_EQ(*optional_theory_argument(with("theory", R"("Second-Order")"), "theory"), cli::Theory::second_order);
    EXPECT_EQ(*optional_diagram_argument(with("diagram", R"("M")"), "diagram"), cli::ResultLayer::m);
    EXPECT_EQ(*optional_diagram_argument(with("diagram", R"("BUCKLING")"), "diagram"), cli::ResultLayer::buckling);
    EXPECT_EQ(*optional_theme_argument(with("theme", R"("Print")"), "theme"), cli::Theme::print);
}

// A JSON null reads the same as a missing key. The array reader reports this as nullptr, so it
// hands back a pointer rather than an optional.
TEST(ToolArguments, NullIsAbsentInEveryOptionalReader) {
    const json arguments = with("a", "null");
    EXPECT_EQ(*optional_string_argument(arguments, "a"), std::nullopt);
    EXPECT_EQ(*optional_bool_argument(arguments, "a"), std::nullopt);
    EXPECT_EQ(*optional_number_argument(arguments, "a"), std::nullopt);
    EXPECT_EQ(*optional_id_argument(arguments, "a"), std::nullopt);
    EXPECT_EQ(*optional_array_argument(arguments, "a"), nullptr);
    EXPECT_EQ(*optional_number_list_argument(arguments, "a"), std::nullopt);
    EXPECT_EQ(*optional_bounded_integer_argument(arguments, "a", 1, 2), std::nullopt);
    EXPECT_EQ(*optional_diagram_argument(arguments, "a"), std::nullopt);
    EXPECT_EQ(*optional_theme_argument(arguments, "a"), std::nullopt);
    EXPECT_EQ(*optional_theory_argument(arguments, "a"), std::nullopt);
    // A required reader gives null the same message as a missing key.
    EXPECT_EQ(required_number_argument(arguments, "a").error(), "`a` (a number) is required");
}

TEST(ToolArguments, KeysAreLookedUpExactly) {
    // Key lookup is case-sensitive: "Member" leaves "member" absent instead of causing an error.
    EXPECT_EQ(*optional_id_argument(with("Member", "3"), "member"), std::nullopt);
}

TEST(CheckArguments, NamesTheFirstUnknownKeyInByteOrder) {
    constexpr std::array<std::string_view, 3> allowed{"path", "case", "combination"};
    const json arguments = json::parse(R"({"path": "a.json", "zeta": 1, "alpha": 2})");
    // "zeta" comes before "alpha" in the text, yet "alpha" is named, so keys are scanned in byte
    // order.
    EXPECT_EQ(check_arguments(arguments, allowed).error(),
              "unknown argument `alpha`; expected one of: path, case, combination");
    // Upper-case letters sort before lower-case ones in byte order.
    EXPECT_EQ(check_arguments(json::parse(R"({"b": 1, "Z": 2})"), allowed).error(),
              "unknown argument `Z`; expected one of: path, case, combination");
    // Allowed names match exactly, so "Path" is unknown.
    EXPECT_EQ(check_arguments(json::parse(R"({"Path": 1})"), allowed).error(),
              "unknown argument `Path`; expected one of: path, case, combination");
    // Only key names are checked; a null value under an allowed key passes.
    EXPECT_TRUE(check_arguments(json::parse(R"({"case": null, "path": 1})"), allowed));
    // With no allowed names, an empty object passes and any key fails, with nothing listed after
    // "one of: ".
    EXPECT_TRUE(check_arguments(json::object(), {}));
    EXPECT_EQ(check_arguments(json::parse(R"({"a": 1})"), {}).error(), "unknown argument `a`; expected one of: ");
}

TEST(CheckArguments, RefusesAValueThatIsNotAnObject) {
    constexpr std::array<std::string_view, 1> allowed{"path"};
    // Null, an array, a string and a number are each refused with the same message.
    for (const char* value : {"null", "[]", "\"path\"", "1"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(check_arguments(json::parse(value), allowed).error(), "`arguments` must be a JSON object");
    }
}

TEST(ChoiceMatchers, FoldOnlyAsciiLettersWhenAsked) {
    // The second argument turns ASCII case folding on; with it off, the case must match exactly.
    EXPECT_EQ(*theory_from_str("SECOND-ORDER", true), cli::Theory::second_order);
    EXPECT_EQ(theory_from_str("SECOND-ORDER", false).error(), "invalid variant: SECOND-ORDER");
    EXPECT_EQ(*theme_from_str("print", false), cli::Theme::print);
    // Folding never trims: a trailing space still fails.
    EXPECT_EQ(theme_from_str("print ", true).error(), "invalid variant: print ");
    EXPECT_EQ(theory_from_str("2nd-order", true).error(), "invalid variant: 2nd-order");
    EXPECT_EQ(*diagram_from_str("Deformed", true), cli::ResultLayer::deformed);
    // An empty choice is refused, and the message ends right after the colon.
    EXPECT_EQ(diagram_from_str("", true).error(), "invalid variant: ");
    // The Kelvin sign folds to k under Unicode rules, never here.
    EXPECT_FALSE(diagram_from_str("\u212A", true));
}

}  // namespace
}  // namespace kx::mcp
