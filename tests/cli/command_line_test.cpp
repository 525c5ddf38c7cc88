// Tests of the command-line parser: the values each subcommand receives, and the requests it refuses.
#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "cli/command_definition.hpp"

namespace {

using namespace kx::cli;

// Puts a full path in front as the program word. Usage lines show only its last component, as the
// program-name test confirms.
std::expected<CliCommand, ParserExit> parse(std::initializer_list<std::string> words) {
    std::vector<std::string> arguments{"/usr/local/bin/kestrelix-cli"};
    arguments.insert(arguments.end(), words);
    return parse_command_line(arguments);
}

// On a refusal or a different subcommand, records a non-fatal failure and returns a default T. The
// calling test keeps running, and its later checks report the mismatches instead of crashing.
template <typename T>
T parsed_as(std::initializer_list<std::string> words) {
    auto command = parse(words);
    if (!command) {
        ADD_FAILURE() << "refused: " << command.error().standard_error;
        return T{};
    }
    // The parsed command keeps its subcommand in a variant; get_if yields null for any other
    // alternative.
    if (const T* value = std::get_if<T>(&command->kind)) return *value;
    ADD_FAILURE() << "another subcommand";
    return T{};
}

TEST(CommandLine, AnalyzeValues) {
    // Options may come before or after the path, with the value either separate or attached with
    // '='.
    const auto a = parsed_as<CliCommand::Analyze>(
        {"analyze", "--case", "Dead", "p.json", "--theory", "second-order", "--summary", "--output=out.json"});
    EXPECT_EQ(a.path, "p.json");
    EXPECT_EQ(a.case_, "Dead");
    EXPECT_EQ(a.combination, std::nullopt);
    EXPECT_EQ(a.theory, Theory::second_order);
    EXPECT_TRUE(a.summary);
    EXPECT_EQ(a.output, "out.json");

    // With no options, every optional field stays empty and the summary flag stays false.
    const auto plain = parsed_as<CliCommand::Analyze>({"analyze", "p.json"});
    EXPECT_EQ(plain.case_, std::nullopt);
    EXPECT_EQ(plain.theory, std::nullopt);
    EXPECT_FALSE(plain.summary);
    EXPECT_EQ(plain.output, std::nullopt);

    // An empty text is a present reference, left to the case selection; also when attached with '='.
    EXPECT_EQ(parsed_as<CliCommand::Analyze>({"analyze", "p.json", "--case", ""}).case_, "");
    EXPECT_EQ(parsed_as<CliCommand::Analyze>({"analyze", "p.json", "--combination="}).combination, "");
    // A value that begins with '-' is taken when attached.
    EXPECT_EQ(parsed_as<CliCommand::Analyze>({"analyze", "p.json", "--case=-1"}).case_, "-1");
}

// Each row gives the words after the program name, the expected path, and the expected case, with
// nullptr meaning no --case at all.
TEST(CommandLine, ValuesThatLookSpecialAreTakenAsGiven) {
    // The parser underneath has its own meanings for some words (help, the end of options, bracketed lists);
    // as values they are plain text.
    const struct {
        std::vector<std::string> words;
        const char* path;
        const char* case_;
    } cases[] = {
        {{"analyze", "p.json", "--case=-h"}, "p.json", "-h"},
        {{"analyze", "p.json", "--case=--help"}, "p.json", "--help"},
        {{"analyze", "p.json", "--case=--"}, "p.json", "--"},
        {{"analyze", "p.json", "--case=-V"}, "p.json", "-V"},
        {{"analyze", "p.json", "--case", "[a,b]"}, "p.json", "[a,b]"},
        {{"analyze", "p.json", "--case", "a,b"}, "p.json", "a,b"},
        {{"analyze", "p.json", "--case", "info"}, "p.json", "info"},
        {{"analyze", "--case", "help", "[x,y].json"}, "[x,y].json", "help"},
        {{"analyze", "--", "--help"}, "--help", nullptr},
        {{"analyze", "validate"}, "validate", nullptr},
    };
    // Each row builds its own argument list because the rows use vector words, not the initializer
    // lists the helpers take.
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"kestrelix-cli"};
        arguments.insert(arguments.end(), c.words.begin(), c.words.end());
        SCOPED_TRACE(arguments.back());
        const auto command = parse_command_line(arguments);
        ASSERT_TRUE(command.has_value()) << command.error().standard_error;
        const auto& a = std::get<CliCommand::Analyze>(command->kind);
        EXPECT_EQ(a.path, c.path);
        // A nullptr case maps to an empty optional, so rows without --case check that none was
        // set.
        EXPECT_EQ(a.case_, c.case_ ? std::optional<std::string>(c.case_) : std::nullopt);
    }
}

TEST(CommandLine, BucklingModes) {
    // --modes defaults to 1. The option value is kept as the text given, "1", here.
    const auto b = parsed_as<CliCommand::Buckling>({"buckling", "p.json", "--case", "1"});
    EXPECT_EQ(b.modes, 1u);
    EXPECT_EQ(b.case_, "1");
    EXPECT_EQ(b.output, std::nullopt);
    // 100 is the upper bound of --modes and is accepted. The refusals below show 0 and 101
    // rejected.
    EXPECT_EQ(parsed_as<CliCommand::Buckling>({"buckling", "p.json", "--modes", "100"}).modes, 100u);
    EXPECT_EQ(parsed_as<CliCommand::Buckling>({"buckling", "p.json", "--modes=1"}).modes, 1u);
}

TEST(CommandLine, ExportSvgDefaultsAndValues) {
    // Defaults: no diagram, mode 1, color theme, 1200 by 850, no reactions, labels on and no
    // theory. --output is required.
    const auto d = parsed_as<CliCommand::ExportSvg>({"export-svg", "p.json", "--output", "o.svg"});
    EXPECT_EQ(d.diagram, ResultLayer::none);
    EXPECT_EQ(d.mode, 1u);
    EXPECT_EQ(d.theme, Theme::color);
    EXPECT_EQ(d.width, 1200.0);
    EXPECT_EQ(d.height, 850.0);
    EXPECT_FALSE(d.reactions);
    EXPECT_FALSE(d.no_labels);
    EXPECT_EQ(d.theory, std::nullopt);
    EXPECT_EQ(d.output, "o.svg");

    // Width accepts exponent notation, 1.2e3 = 1200. A negative height is accepted only when
    // attached with '='; the refusal table shows "--width -5" taken as a stray argument.
    const auto s = parsed_as<CliCommand::ExportSvg>({"export-svg", "--diagram", "m", "--width", "1.2e3", "--height=-5",
                                                     "--theme", "print", "--no-labels", "--mode", "3", "p.json",
                                                     "--output", "o.svg", "--theory", "first-order"});
    EXPECT_EQ(s.diagram, ResultLayer::m);
    EXPECT_EQ(s.width, 1200.0);
    EXPECT_EQ(s.height, -5.0);  // a negative size reaches the export runner, which refuses it
    EXPECT_EQ(s.theme, Theme::print);
    EXPECT_TRUE(s.no_labels);
    EXPECT_FALSE(s.reactions);
    EXPECT_EQ(s.mode, 3u);
    EXPECT_EQ(s.theory, Theory::first_order);
}

TEST(CommandLine, ExportDocxValues) {
    const auto d = parsed_as<CliCommand::ExportDocx>(
        {"export-docx", "p.json", "--output", "r.docx", "--theme", "print", "--no-figures"});
    // --buckling defaults to 0. The next check accepts 20, and the refusal table rejects 21.
    EXPECT_EQ(d.buckling, 0u);
    EXPECT_TRUE(d.no_figures);
    EXPECT_EQ(d.theme, Theme::print);
    EXPECT_EQ(parsed_as<CliCommand::ExportDocx>({"export-docx", "p.json", "--output", "r.docx", "--buckling", "20"})
                  .buckling,
              20u);
}

TEST(CommandLine, OtherSubcommands) {
    // These dereference the result without checking it, so a refusal here would be undefined
    // behaviour rather than a reported failure.
    EXPECT_TRUE(std::holds_alternative<CliCommand::Info>(parse({"info"})->kind));
    EXPECT_TRUE(std::holds_alternative<CliCommand::Mcp>(parse({"mcp"})->kind));
    // A flag may come before the path.
    const auto v = parsed_as<CliCommand::Validate>({"validate", "--json", "p.json"});
    EXPECT_EQ(v.path, "p.json");
    EXPECT_TRUE(v.json);
    // A path is taken as given, even when it is not UTF-8 or begins with '-' after "--".
    EXPECT_EQ(parsed_as<CliCommand::Validate>({"validate", "caf\xE9.json"}).path, "caf\xE9.json");
    EXPECT_EQ(parsed_as<CliCommand::Validate>({"validate", "--", "-p.json"}).path, "-p.json");
    // A lone "-" is taken as a path, not as an option.
    EXPECT_EQ(parsed_as<CliCommand::Validate>({"validate", "-"}).path, "-");
}

// message_part need only appear somewhere in the error text, not match it whole.
struct RefusedCase {
    const char* name;
    std::vector<std::string> words;
    const char* message_part;  // the error names what is wrong
};

TEST(CommandLine, RefusedWithStatusTwo) {
    // --modes takes decimal integers from 1 to 100, and --buckling rejects 21. 4294967297 is 2^32
    // + 1, which would become 1 if cut to 32 bits; it is refused by the range check instead.
    // Repeats of an option are refused even with the same value. Widths must be finite floats in
    // range. Paths must not be empty, and values must be valid UTF-8.
    const RefusedCase cases[] = {
        {"modes_zero", {"buckling", "p.json", "--modes", "0"}, "'0' for '--modes <MODES>'"},
        {"modes_101", {"buckling", "p.json", "--modes", "101"}, "'101' for '--modes <MODES>'"},
        {"modes_hex", {"buckling", "p.json", "--modes", "0x10"}, "not a decimal integer"},
        {"modes_exponent", {"buckling", "p.json", "--modes", "1e1"}, "not a decimal integer"},
        {"modes_beyond_32_bits", {"buckling", "p.json", "--modes", "4294967297"}, "not in the range 1 to 100"},
        {"docx_buckling_21", {"export-docx", "p.json", "--output", "r.docx", "--buckling", "21"}, "'21' for"},
        {"repeated_option", {"analyze", "p.json", "--case", "a", "--case", "a"},
         "'--case <CASE>' cannot be used multiple times"},
        {"repeated_attached", {"analyze", "p.json", "--case=a", "--case", "b"}, "cannot be used multiple times"},
        {"repeated_flag", {"analyze", "p.json", "--summary", "--summary"}, "'--summary' cannot be used multiple"},
        {"svg_without_output", {"export-svg", "p.json"}, "required argument was not provided: --output <OUTPUT>"},
        {"docx_without_output", {"export-docx", "p.json"}, "--output <OUTPUT>"},
        {"missing_path", {"validate"}, "required argument was not provided: <PATH>"},
        {"diagram_capital", {"export-svg", "p.json", "--output", "o.svg", "--diagram", "M"},
         "invalid value 'M' for '--diagram <DIAGRAM>'\n  [possible values: none, deformed, n, v, m, buckling]"},
        {"diagram_without_value", {"export-svg", "p.json", "--output", "o.svg", "--diagram"},
         "a value is required for '--diagram <DIAGRAM>'"},
        {"theme_capital", {"export-svg", "p.json", "--output", "o.svg", "--theme", "Print"}, "'Print'"},
        {"theory_shortened", {"analyze", "p.json", "--theory", "second"}, "'second'"},
        {"negative_separate", {"export-svg", "p.json", "--output", "o.svg", "--width", "-5"},
         "unexpected argument '-5' found"},
        {"value_is_an_option", {"analyze", "--case", "--output", "x", "p.json"},
         "a value is required for '--case <CASE>' but none was supplied"},
        {"width_not_a_number", {"export-svg", "p.json", "--output", "o.svg", "--width", "abc"}, "not a number"},
        {"width_inf", {"export-svg", "p.json", "--output", "o.svg", "--width", "inf"}, "not a number"},
        {"width_trailing_text", {"export-svg", "p.json", "--output", "o.svg", "--width", "12px"}, "not a number"},
        {"width_two_signs", {"export-svg", "p.json", "--output", "o.svg", "--width=+-5"}, "'+-5' for '--width <WIDTH>'"},
        {"width_overflows", {"export-svg", "p.json", "--output", "o.svg", "--width", "1e999"},
         "'1e999' for '--width <WIDTH>': out of the range of a 64-bit float"},
        {"height_underflows", {"export-svg", "p.json", "--output", "o.svg", "--height", "1e-400"},
         "out of the range of a 64-bit float"},
        {"empty_output", {"export-svg", "p.json", "--output", ""}, "'--output <OUTPUT>': a path must not be empty"},
        {"empty_attached_output", {"analyze", "p.json", "--output="}, "a path must not be empty"},
        {"empty_path", {"validate", ""}, "'<PATH>': a path must not be empty"},
        {"case_not_utf8", {"analyze", "p.json", "--case", "\xC3("}, "not valid UTF-8 text"},
        {"flag_with_value", {"validate", "p.json", "--json=true"}, "unexpected value 'true' for '--json'"},
        {"json_on_analyze", {"analyze", "p.json", "--json"}, "unexpected argument '--json'"},
        {"summary_on_validate", {"validate", "p.json", "--summary"}, "unexpected argument '--summary'"},
        {"second_positional", {"validate", "a.json", "b.json"}, "unexpected argument 'b.json'"},
        {"negative_positional", {"validate", "-5"}, "unexpected argument '-5'"},
        {"info_with_file", {"info", "p.json"}, "unexpected argument 'p.json'"},
        {"version_on_subcommand", {"analyze", "p.json", "--version"}, "unexpected argument '--version'"},
        {"capitalised_subcommand", {"Info"}, "unrecognized subcommand 'Info'"},
        {"shortened_subcommand", {"inf"}, "unrecognized subcommand 'inf'"},
        {"shortened_option", {"analyze", "p.json", "--cas", "x"}, "unexpected argument '--cas'"},
        {"unknown_root_option", {"--verbose"}, "unexpected argument '--verbose'"},
        {"help_of_unknown", {"help", "frobnicate"}, "unrecognized subcommand 'frobnicate'"},
    };
    // Every refusal exits with 2, leaves stdout empty, starts stderr with "error: ", names the
    // problem, and ends with a usage line.
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"kestrelix-cli"};
        arguments.insert(arguments.end(), c.words.begin(), c.words.end());
        const auto result = parse_command_line(arguments);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().status, 2);
        EXPECT_TRUE(result.error().standard_output.empty());
        EXPECT_TRUE(result.error().standard_error.starts_with("error: ")) << result.error().standard_error;
        EXPECT_NE(result.error().standard_error.find(c.message_part), std::string::npos)
            << result.error().standard_error;
        EXPECT_NE(result.error().standard_error.find("Usage: kestrelix-cli"), std::string::npos);
    }
}

// The tip about "--" is offered only when a positional is still missing, because only then would
// "-- -5" be taken as the path.
TEST(CommandLine, NegativeNumberTipOnlyWhereItHelps) {
    // With the path still missing, "-- -5" would pass -5 as the path; once the path is given it would not.
    const auto free = parse({"validate", "-5"});
    ASSERT_FALSE(free.has_value());
    EXPECT_NE(free.error().standard_error.find("use '-- -5'"), std::string::npos) << free.error().standard_error;
    // The tip is left out when the path is already given, when the value already follows "--", and
    // for info, which takes no positional.
    for (const auto& words : {std::vector<std::string>{"validate", "a.json", "-5"},
                              std::vector<std::string>{"validate", "a.json", "--", "-5"}, std::vector<std::string>{"info", "-5"}}) {
        std::vector<std::string> arguments{"kestrelix-cli"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        const auto taken = parse_command_line(arguments);
        ASSERT_FALSE(taken.has_value());
        EXPECT_EQ(taken.error().status, 2);
        EXPECT_NE(taken.error().standard_error.find("unexpected argument '-5' found"), std::string::npos);
        EXPECT_EQ(taken.error().standard_error.find("tip:"), std::string::npos) << taken.error().standard_error;
    }
}

TEST(CommandLine, HelpAndVersion) {
    // Version and help are parser exits: they arrive in the error branch with status 0 and text on
    // stdout.
    const auto version = parse({"--version"});
    ASSERT_FALSE(version.has_value());
    EXPECT_EQ(version.error().status, 0);
    EXPECT_EQ(version.error().standard_output, "kestrelix-cli 0.1.0\n");
    EXPECT_EQ(parse({"-V"}).error().standard_output, "kestrelix-cli 0.1.0\n");

    // With no words at all, the root help goes to stderr with status 2, as a refusal would.
    const auto empty = parse({});
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().status, 2);
    EXPECT_TRUE(empty.error().standard_output.empty());
    EXPECT_NE(empty.error().standard_error.find("Kestrelix 2D structural analysis (headless)"), std::string::npos);

    const auto root = parse({"--help"});
    EXPECT_EQ(root.error().status, 0);
    // The text for an empty command line equals the --help page, only on the other stream and with
    // another status.
    EXPECT_EQ(root.error().standard_output, empty.error().standard_error);
    EXPECT_EQ(parse({"help"}).error().standard_output, root.error().standard_output);

    // help <sub>, <sub> --help and <sub> -h all print the same page with status 0.
    const auto via_subcommand = parse({"help", "analyze"});
    const auto via_option = parse({"analyze", "--help"});
    ASSERT_FALSE(via_subcommand.has_value());
    EXPECT_EQ(via_subcommand.error().status, 0);
    EXPECT_EQ(via_option.error().status, 0);
    EXPECT_EQ(via_subcommand.error().standard_output, via_option.error().standard_output);
    EXPECT_EQ(parse({"analyze", "-h"}).error().standard_output, via_option.error().standard_output);
}

std::expected<CliCommand, ParserExit> parse_words(const std::vector<std::string>& words) {
    std::vector<std::string> arguments{"kestrelix-cli"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    return parse_command_line(arguments);
}

TEST(CommandLine, VersionComesBeforeHelpAndHelpBeforeTheChecksOfValues) {
    using Words = std::vector<std::string>;
    // Version wins wherever it appears, even after -h or before a subcommand with a path.
    for (const Words& words : {Words{"-V", "validate"}, Words{"-h", "--version"}, Words{"--version", "export-svg", "p.json"}}) {
        const auto version = parse_words(words);
        ASSERT_FALSE(version.has_value());
        EXPECT_EQ(version.error().status, 0);
        EXPECT_EQ(version.error().standard_output, "kestrelix-cli 0.1.0\n");
    }
    // A missing path, a value out of range or a missing required option do not stand in the way of help.
    const auto buckling_help = parse({"help", "buckling"}).error().standard_output;
    // Help is printed before values are checked: --modes 0 or 101 and a missing path do not turn
    // the help request into a refusal.
    for (const Words& words :
         {Words{"buckling", "-h"}, Words{"buckling", "p.json", "--modes", "0", "--help"}, Words{"-h", "buckling", "--modes=101"}}) {
        const auto help = parse_words(words);
        ASSERT_FALSE(help.has_value());
        EXPECT_EQ(help.error().status, 0);
        EXPECT_EQ(help.error().standard_output, buckling_help);
    }
    // Help on `help` is the page of `help` itself.
    const auto help_of_help = parse({"help", "-h"});
    EXPECT_EQ(help_of_help.error().standard_output, parse({"help", "help"}).error().standard_output);
    EXPECT_NE(help_of_help.error().standard_output.find("Usage: kestrelix-cli help [OPTIONS] [COMMAND]"),
              std::string::npos)
        << help_of_help.error().standard_output;
}

TEST(CommandLine, HelpPagesCarryTheTexts) {
    // The root page lists each subcommand's one-line description.
    const std::string root = parse({"--help"}).error().standard_output;
    const char* const in_root[] = {
        "Usage: kestrelix-cli",
        "Print build information and the implementation status of subsystems",
        "Check a project file for modelling errors before analysis",
        "Elastic critical load factors and normalized buckling modes as JSON",
    };
    for (const char* text : in_root) EXPECT_NE(root.find(text), std::string::npos) << text;

    const std::string svg = parse({"help", "export-svg"}).error().standard_output;
    // These pieces must appear in this order. Each search starts where the previous match began.
    const char* const in_order[] = {
        "Draw the project as an SVG file: geometry, the loads of one case, and optionally one result layer of "
        "that case or a combination.\n\nExit status: 0 = written,",
        "Project file (.json)",
        "--case <CASE>",
        "--combination <COMBINATION>",
        "--diagram <DIAGRAM>",
        "[possible values: none, deformed, n, v, m, buckling] [default: none]",
        "--mode <MODE>",
        "[default: 1]",
        "--theory <THEORY>",
        "[possible values: first-order, second-order]",
        "--reactions",
        "--no-labels",
        "--theme <THEME>",
        "[possible values: color, print] [default: color]",
        "--width <WIDTH>",
        "[default: 1200]",
        "--height <HEIGHT>",
        "[default: 850]",
        "--output <OUTPUT>",
    };
    // at is set to the start of the match, not past it, so a piece may overlap the one found
    // before it.
    std::size_t at = 0;
    for (const char* text : in_order) {
        SCOPED_TRACE(text);
        const std::size_t found = svg.find(text, at);
        ASSERT_NE(found, std::string::npos) << svg;
        at = found;
    }
}

// The layout of a page: the description, the usage, then the lists, each name padded to column 30.
// The buckling page says both reasons for a result without modes, with the eigensolver's limit.
TEST(CommandLine, BucklingHelpSaysWhatNoModeMeans) {
    // The buckling page states both reasons for a successful run without modes: nothing in
    // compression, or no factor below 1000.
    const std::string page = parse({"help", "buckling"}).error().standard_output;
    EXPECT_NE(page.find("Of one load case or combination (default: the first active case), with the project's member "
                        "subdivision. Exit status: 0 = success (no mode when nothing is in compression or no load "
                        "factor lies below 1000), 1 = validation or analysis failed, 2 = the file cannot be read or "
                        "the case or combination does not exist.\n"),
              std::string::npos)
        << page;
}

TEST(CommandLine, HelpPageLayout) {
    // Names are padded to 30 columns: "  -h,--help" is 11 characters, followed by 19 spaces,
    // before the description starts.
    EXPECT_EQ(parse({"help", "info"}).error().standard_output,
              "Print build information and the implementation status of subsystems\n"
              "\n"
              "Usage: kestrelix-cli info [OPTIONS]\n"
              "\n"
              "Options:\n"
              "  -h,--help                   Print this help message and exit\n"
              "\n");
    EXPECT_EQ(parse({"validate", "-h"}).error().standard_output,
              "Check a project file for modelling errors before analysis.\n"
              "\n"
              "Exit status: 0 = no errors (warnings allowed), 1 = validation errors, 2 = the file could not be read "
              "or parsed.\n"
              "\n"
              "Usage: kestrelix-cli validate [OPTIONS] <PATH>\n"
              "\n"
              "Positionals:\n"
              "  <PATH>                      Project file (.json)\n"
              "\n"
              "Options:\n"
              "  -h,--help                   Print this help message and exit\n"
              "  --json                      Print a machine-readable JSON report instead of text\n"
              "\n");
    // The help page of help has its own usage line with an optional [COMMAND] positional.
    EXPECT_EQ(parse({"help", "help"}).error().standard_output,
              "Print this message or the help of the given subcommand\n"
              "\n"
              "Usage: kestrelix-cli help [OPTIONS] [COMMAND]\n"
              "\n"
              "Positionals:\n"
              "  <COMMAND>                   The subcommand whose help to print\n"
              "\n"
              "Options:\n"
              "  -h,--help                   Print this help message and exit\n"
              "\n");
    // The root page begins with the description, then usage, options and subcommands. The
    // subcommands appear in declaration order, and help comes last.
    const std::string root = parse({"--help"}).error().standard_output;
    EXPECT_TRUE(root.starts_with("Kestrelix 2D structural analysis (headless)\n"
                                 "\n"
                                 "Usage: kestrelix-cli [OPTIONS] <COMMAND>\n"
                                 "\n"
                                 "Options:\n"
                                 "  -h,--help                   Print this help message and exit\n"
                                 "  -V,--version                Display program version information and exit\n"
                                 "\n"
                                 "Subcommands:\n"
                                 "  info                        Print build information and the implementation status "
                                 "of subsystems\n"
                                 "  validate                    Check a project file for modelling errors before "
                                 "analysis\n"))
        << root;
    EXPECT_TRUE(root.ends_with("\n  help                        Print this message or the help of the given "
                               "subcommand\n\n"))
        << root;
    // The widest name, 29 characters with its indent, still fits the column: one space before its description.
    EXPECT_NE(parse({"help", "analyze"}).error().standard_output.find(
                  "\n  --combination <COMBINATION> Load combination ID or name"),
              std::string::npos);
    // The usage line of an error names the required options before the positional.
    EXPECT_NE(parse({"export-svg", "p.json"}).error().standard_error.find(
                  "\n\nUsage: kestrelix-cli export-svg [OPTIONS] --output <OUTPUT> <PATH>\n\n"),
              std::string::npos);
}

TEST(CommandLine, ProgramNameFromItsPath) {
    // Only the last path component, kx, enters the usage line.
    const auto valid = parse_command_line(std::vector<std::string>{"/opt/bin/kx", "--frob"});
    EXPECT_NE(valid.error().standard_error.find("Usage: kx "), std::string::npos);
    // When that component cannot be used as a program name, the usage line falls back to the
    // default name.
    const auto invalid = parse_command_line(std::vector<std::string>{"/opt/bin/k\xFF", "--frob"});
    EXPECT_NE(invalid.error().standard_error.find("Usage: kestrelix-cli "), std::string::npos);
}

TEST(CommandLine, InfoText) {
    // The info text is compared whole, so any change to a line of it shows up here.
    EXPECT_EQ(info_text(),
              "Kestrelix 0.1.0\n"
              "Internal units: m, N, N\xC2\xB7m, Pa, rad (SI)\n"
              "Analysis: first- and second-order static, 2D frames and trusses (`analyze`)\n"
              "Stability: linearized elastic buckling (`buckling`)\n"
              "Export: SVG drawings of models and results (`export-svg`)\n"
              "Report: full engineering report as DOCX (`export-docx`)\n"
              "Agents: MCP server over stdio (`mcp`)\n");
}

}  // namespace
