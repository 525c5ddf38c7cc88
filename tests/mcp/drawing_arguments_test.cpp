// The drawing arguments of the drawing tools: defaults, reading order and the case-or-combination rule.
#include "cli/mcp/drawing_arguments.hpp"

#include <gtest/gtest.h>

#include "cli/mcp/tool_result.hpp"

namespace kx::mcp {
namespace {

using nlohmann::json;

// An empty object leaves every field at its default: no case or combination chosen, a 1200 by 850
// page, mode 1, no result layer, no theory override, reactions off, labels on and the color theme.
TEST(DrawingArguments, NoArgumentsGiveTheCommandDefaults) {
    const auto options = parse_drawing_options(json::object());
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->case_, std::nullopt);
    EXPECT_EQ(options->combination, std::nullopt);
    EXPECT_EQ(options->width, 1200.0);
    EXPECT_EQ(options->height, 850.0);
    EXPECT_EQ(options->mode, 1u);
    EXPECT_EQ(options->diagram, cli::ResultLayer::none);
    EXPECT_EQ(options->theory, std::nullopt);
    EXPECT_FALSE(options->reactions);
    EXPECT_TRUE(options->labels);
    EXPECT_EQ(options->theme, cli::Theme::color);
}

// Enum names match whatever their letter case ("BUCKLING", "Second-Order", "PRINT"), but the case
// name is kept byte for byte, spaces included; an exponent number such as 2e3 reads as 2000.
TEST(DrawingArguments, EveryArgumentIsCarriedOver) {
    const auto options = parse_drawing_options(json::parse(R"({"case": " Dead ", "diagram": "BUCKLING",
        "mode": 3, "theory": "Second-Order", "reactions": true, "labels": false, "theme": "PRINT",
        "width": 100, "height": 2e3})"));
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->case_, " Dead ");
    EXPECT_EQ(options->diagram, cli::ResultLayer::buckling);
    EXPECT_EQ(options->mode, 3u);
    EXPECT_EQ(options->theory, cli::Theory::second_order);
    EXPECT_TRUE(options->reactions);
    EXPECT_FALSE(options->labels);
    EXPECT_EQ(options->theme, cli::Theme::print);
    // No range check here: the drawing runner refuses a page this small.
    EXPECT_EQ(options->width, 100.0);
    EXPECT_EQ(options->height, 2000.0);
}

// Arguments are read in the order case, combination, diagram, mode, theory, reactions, labels,
// theme, width, height. Each pair below checks that the earlier bad argument is reported and the
// later one never is.
TEST(DrawingArguments, FirstFailureInReadingOrder) {
    struct Case {
        const char* name;
        const char* arguments;
        const char* message;
    };
    // The rule that case and combination exclude each other is checked only after every field is
    // read, so a bad theme wins over "both". An empty case string still counts as given. Mode is
    // range-checked even with no layer chosen.
    const Case cases[] = {
        {"diagram moment", R"({"diagram": "moment"})", "`diagram` must be one of: none, deformed, n, v, m, buckling"},
        {"mode 0 without a layer", R"({"mode": 0})", "`mode` must be an integer in 1..=100"},
        {"width as string", R"({"width": "800"})", "`width` must be a number"},
        {"both, and a bad theme", R"({"case": "1", "combination": "2", "theme": "grey"})",
         "`theme` must be one of: color, print"},
        {"empty case is present", R"({"case": "", "combination": "ULS"})",
         "give either `case` or `combination`, not both"},
        {"case before combination", R"({"case": 1, "combination": 2})", "`case` must be a string"},
        {"combination before diagram", R"({"combination": 2, "diagram": "x"})", "`combination` must be a string"},
        {"diagram before mode", R"({"diagram": "x", "mode": 0})",
         "`diagram` must be one of: none, deformed, n, v, m, buckling"},
        {"mode before theory", R"({"mode": 101, "theory": "x"})", "`mode` must be an integer in 1..=100"},
        {"theory before reactions", R"({"theory": "x", "reactions": 1})",
         "`theory` must be one of: first-order, second-order"},
        {"reactions before labels", R"({"reactions": 1, "labels": 1})", "`reactions` must be true or false"},
        {"labels before theme", R"({"labels": 1, "theme": "x"})", "`labels` must be true or false"},
        {"theme before width", R"({"theme": "x", "width": "1"})", "`theme` must be one of: color, print"},
        {"width before height", R"({"width": "1", "height": "1"})", "`width` must be a number"},
        {"height", R"({"height": true})", "`height` must be a number"},
    };
    // ASSERT_FALSE ends the whole test at the first case that parses, because reading error() on a
    // success would be invalid.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto options = parse_drawing_options(json::parse(c.arguments));
        ASSERT_FALSE(options);
        EXPECT_EQ(options.error(), c.message);
    }
}

// A JSON null counts as absent, unlike an empty string, so a null case beside a combination passes
// the rule that only one may be given.
TEST(DrawingArguments, NullCaseIsAbsent) {
    const auto options = parse_drawing_options(json::parse(R"({"case": null, "combination": "ULS"})"));
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->case_, std::nullopt);
    EXPECT_EQ(options->combination, "ULS");
}

// The two flags say whether case and combination were given. Giving neither is accepted, so naming
// one of them is optional.
TEST(CheckCaseOrCombination, OnlyBothFail) {
    EXPECT_TRUE(check_case_or_combination(false, false));
    EXPECT_TRUE(check_case_or_combination(true, false));
    EXPECT_TRUE(check_case_or_combination(false, true));
    EXPECT_EQ(check_case_or_combination(true, true).error(), "give either `case` or `combination`, not both");
}

// tool_result wraps the text as the single element of the content array, typed "text", and sets
// isError from the flag. Comparing whole json values ignores key order.
TEST(ToolResult, OneTextElementAndTheFlag) {
    const json expected =
        json::parse(R"j({"content": [{"text": "wrote a.svg (12 bytes)", "type": "text"}], "isError": false})j");
    EXPECT_EQ(tool_result("wrote a.svg (12 bytes)", false), expected);
    EXPECT_EQ(tool_result("error: x", true)["isError"], true);
}

}  // namespace
}  // namespace kx::mcp
