// cli/command_line.cpp: the command line read in one pass over the arguments, driven by the tables of
// command_definition. The scan takes the subcommand, its options, flags and positional, and refuses what
// the tables do not allow (an unknown name, an option taking the next option as its value, a negative
// number as a separate argument, a repeat, a value attached to a flag, a second positional); then the
// values are checked and typed (decimal integers in range, numbers, non-empty paths, UTF-8 texts,
// enumeration names). The help pages are laid out from the same tables.
#include "cli/command_line.hpp"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <charconv>
#include <cstddef>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "base/number_text.hpp"
#include "base/unicode.hpp"
#include "cli/command_definition.hpp"

namespace kx::cli {
namespace {

using namespace detail;
using K = ValueKind;


// ---------------------------------------------------------------------------------------------------
// Help pages, laid out from the tables.

// The width of the name column: a name (indent included) at least this wide gets its description on the
// next line, indented as far.
constexpr std::size_t help_column = 30;

// One entry of a help page's list: "  {name}" padded to the column, then the description, each of its
// further lines indented to the column.
void add_help_row(std::string& page, std::string_view name, std::string_view description) {
    const std::size_t start = page.size();
    page += "  ";
    page += name;
    const std::size_t width = page.size() - start;
    if (width < help_column) page.append(help_column - width, ' ');
    if (!description.empty()) {
        if (width >= help_column) page += '\n' + std::string(help_column, ' ');
        for (const char c : description) {
            page += c;
            if (c == '\n') page.append(help_column, ' ');
        }
    }
    page += '\n';
}

constexpr std::string_view help_flag = "-h,--help";
constexpr std::string_view help_flag_description = "Print this help message and exit";
constexpr std::string_view version_flag = "-V,--version";
constexpr std::string_view version_flag_description = "Display program version information and exit";

// "Usage: {command} [OPTIONS] ...": the required options and the positional of a subcommand, "[COMMAND]" for
// `help`, "<COMMAND>" for the program itself (`subcommand` empty).
std::string usage_line(std::string_view command, std::string_view subcommand) {
    std::string text = "Usage: " + std::string(command) + " [OPTIONS]";
    if (subcommand.empty()) return text + " <COMMAND>\n";
    if (const SubcommandSpec* sub = find_subcommand(subcommand)) {
        for (const ArgumentSpec& spec : sub->arguments)
            if (!spec.positional && spec.required) text += " " + display_name(spec);
        if (const ArgumentSpec* positional = find_positional(*sub)) text += " " + display_name(*positional);
    } else if (subcommand == help_subcommand) {
        text += " [COMMAND]";
    }
    return text + "\n";
}

std::string root_help_page(const std::string& program_name) {
    std::string page = std::string(root_description) + "\n\n" + usage_line(program_name, {});
    page += "\nOptions:\n";
    add_help_row(page, help_flag, help_flag_description);
    add_help_row(page, version_flag, version_flag_description);
    page += "\nSubcommands:\n";
    for (const SubcommandSpec& sub : subcommand_specs()) add_help_row(page, sub.name, sub.description);
    add_help_row(page, help_subcommand, help_subcommand_description);
    return page + "\n";
}

// The page of a subcommand: its description (with the second paragraph after a full stop), the usage, the
// positional and the options in definition order after "-h,--help".
std::string subcommand_help_page(const std::string& program_name, const SubcommandSpec& sub) {
    std::string page(sub.description);
    if (!sub.second_paragraph.empty()) page += ".\n\n" + std::string(sub.second_paragraph);
    page += "\n\n" + usage_line(program_name + " " + std::string(sub.name), sub.name);
    if (const ArgumentSpec* positional = find_positional(sub)) {
        page += "\nPositionals:\n";
        add_help_row(page, "<" + std::string(positional->value_name) + ">", help_line(*positional));
    }
    page += "\nOptions:\n";
    add_help_row(page, help_flag, help_flag_description);
    for (const ArgumentSpec& spec : sub.arguments) {
        if (spec.positional) continue;
        std::string name = long_option(spec.id);
        if (spec.kind != K::flag) name += " <" + std::string(spec.value_name) + ">";
        add_help_row(page, name, help_line(spec));
    }
    return page + "\n";
}

std::string help_subcommand_page(const std::string& program_name) {
    std::string page = std::string(help_subcommand_description) + "\n\n" +
                       usage_line(program_name + " " + std::string(help_subcommand), help_subcommand);
    page += "\nPositionals:\n";
    add_help_row(page, "<COMMAND>", "The subcommand whose help to print");
    page += "\nOptions:\n";
    add_help_row(page, help_flag, help_flag_description);
    return page + "\n";
}

std::string version_text() {
    return std::string(program_command_name) + " " + std::string(program_version);
}

// The help page of `subcommand` (`help` included), or of the program itself when it is empty or unknown.
std::string help_page(const std::string& program_name, std::string_view subcommand) {
    if (const SubcommandSpec* sub = find_subcommand(subcommand)) return subcommand_help_page(program_name, *sub);
    if (subcommand == help_subcommand) return help_subcommand_page(program_name);
    return root_help_page(program_name);
}

// ---------------------------------------------------------------------------------------------------
// Errors.

std::string usage_of(const std::string& program_name, std::string_view subcommand) {
    if (find_subcommand(subcommand) == nullptr && subcommand != help_subcommand) return usage_line(program_name, {});
    return usage_line(program_name + " " + std::string(subcommand), subcommand);
}

std::string error_text(const std::string& program_name, std::string_view message, std::string_view subcommand) {
    std::string text = "error: ";
    text += message;
    text += "\n\n";
    text += usage_of(program_name, subcommand);
    text += "\nFor more information, try '--help'.\n";
    return text;
}

ParserExit error_exit(const std::string& program_name, std::string_view message, std::string_view subcommand) {
    return ParserExit{{}, error_text(program_name, message, subcommand), 2};
}

bool looks_like_negative_number(std::string_view text) {
    if (text.size() < 2 || text[0] != '-') return false;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + 1, text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::string unexpected_argument(std::string_view token, std::string_view tip) {
    std::string message = "unexpected argument '" + base::replace_invalid_utf8(token) + "' found";
    if (!tip.empty()) message += "\n\n  tip: " + std::string(tip);
    return message;
}

// ---------------------------------------------------------------------------------------------------
// The argument scan: what the arguments ask for, each refused argument named with its reason.

struct Scan {
    bool version = false;                    // -V or --version before the subcommand
    bool help = false;                       // -h or --help anywhere
    std::string subcommand;                  // empty when none was named
    std::optional<std::string> help_target;  // the COMMAND of `help`
    std::map<std::string_view, std::string> values;  // by argument id: the options and the positional given
    std::set<std::string_view> flags;                // by argument id: the flags given
};

bool is_help_option(std::string_view token) { return token == "-h" || token == "--help"; }

std::expected<Scan, std::string> scan_arguments(std::span<const std::string> tokens) {
    Scan scan;
    std::size_t i = 0;
    // Root level: only help and version options, then the subcommand.
    for (; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (is_help_option(token)) {
            scan.help = true;
            continue;
        }
        if (token == "-V" || token == "--version") {
            scan.version = true;
            continue;
        }
        if (token.size() > 1 && token[0] == '-') return std::unexpected(unexpected_argument(token, ""));
        if (token != help_subcommand && find_subcommand(token) == nullptr)
            return std::unexpected("unrecognized subcommand '" + base::replace_invalid_utf8(token) + "'");
        scan.subcommand = token;
        ++i;
        break;
    }
    if (scan.subcommand.empty()) return scan;

    if (scan.subcommand == help_subcommand) {
        for (; i < tokens.size(); ++i) {
            const std::string& token = tokens[i];
            if (is_help_option(token)) {
                scan.help = true;
                continue;
            }
            if ((token.size() > 1 && token[0] == '-') || scan.help_target)
                return std::unexpected(unexpected_argument(token, ""));
            if (token != help_subcommand && find_subcommand(token) == nullptr)
                return std::unexpected("unrecognized subcommand '" + base::replace_invalid_utf8(token) + "'");
            scan.help_target = token;
        }
        return scan;
    }

    const SubcommandSpec& sub = *find_subcommand(scan.subcommand);
    const ArgumentSpec* positional = find_positional(sub);
    std::set<std::string_view> seen;
    bool options_ended = false;

    // The tip for a negative number is given only while the path is still free to take it.
    const auto path_is_free = [&] { return positional != nullptr && !scan.values.contains(positional->id); };
    const auto negative_tip = [&](const std::string& token) -> std::string {
        if (options_ended || !path_is_free() || !looks_like_negative_number(token)) return {};
        return "to pass '" + token + "' as a value, use '-- " + token + "'";
    };
    const auto take_positional = [&](const std::string& token) -> std::optional<std::string> {
        if (!path_is_free()) return unexpected_argument(token, negative_tip(token));
        scan.values.emplace(positional->id, token);
        return std::nullopt;
    };

    for (; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (options_ended) {
            if (auto error = take_positional(token)) return std::unexpected(*error);
            continue;
        }
        if (token == "--") {
            options_ended = true;
            continue;
        }
        if (is_help_option(token)) {
            scan.help = true;
            continue;
        }
        if (token.size() > 2 && token.starts_with("--")) {
            const std::size_t equals = token.find('=');
            const std::string name = token.substr(0, equals);
            const ArgumentSpec* spec = find_option(sub, name);
            if (spec == nullptr) return std::unexpected(unexpected_argument(name, ""));
            if (!seen.insert(spec->id).second)
                return std::unexpected("the argument '" + display_name(*spec) + "' cannot be used multiple times");
            if (spec->kind == K::flag) {
                if (equals != std::string::npos)
                    return std::unexpected("unexpected value '" + base::replace_invalid_utf8(token.substr(equals + 1)) +
                                           "' for '" + display_name(*spec) + "' found; no more were expected");
                scan.flags.insert(spec->id);
                continue;
            }
            if (equals != std::string::npos) {
                scan.values.emplace(spec->id, token.substr(equals + 1));
                continue;
            }
            const std::string missing = "a value is required for '" + display_name(*spec) + "' but none was supplied";
            if (i + 1 >= tokens.size()) return std::unexpected(missing);
            const std::string& value = tokens[i + 1];
            // A value that looks like an option is taken as one, so the option has no value: a negative
            // number must be attached with '='.
            if (value.size() > 1 && value[0] == '-') {
                if (looks_like_negative_number(value))
                    return std::unexpected(unexpected_argument(
                        value, "to pass '" + value + "' as a value, use '" + name + "=" + value + "'"));
                return std::unexpected(missing);
            }
            scan.values.emplace(spec->id, value);
            ++i;
            continue;
        }
        if (token.size() > 1 && token[0] == '-') return std::unexpected(unexpected_argument(token, negative_tip(token)));
        if (auto error = take_positional(token)) return std::unexpected(*error);
    }
    return scan;
}

// ---------------------------------------------------------------------------------------------------
// Reading the parsed values into CliCommand, each checked by its value kind.

// Reads the values of one subcommand in table order; the first failing check gives the error.
class Values {
public:
    Values(const SubcommandSpec& sub, const Scan& scan) : sub_(sub), scan_(scan) {}

    const std::optional<std::string>& error() const { return error_; }

    bool flag(std::string_view id) const { return scan_.flags.contains(find(id).id); }

    void path(std::string_view id, std::optional<std::string>& out) {
        const auto text = raw(id);
        if (!text) {
            if (find(id).required) fail("the following required argument was not provided: " + shown(id));
            return;
        }
        if (text->empty()) return fail("invalid value '' for '" + shown(id) + "': a path must not be empty");
        out = text;
    }

    void path(std::string_view id, std::string& out) {
        std::optional<std::string> value;
        path(id, value);
        if (value) out = *std::move(value);
    }

    void text(std::string_view id, std::optional<std::string>& out) {
        const auto value = raw(id);
        if (value && !base::is_valid_utf8(*value))
            return fail("invalid value '" + base::replace_invalid_utf8(*value) + "' for '" + shown(id) +
                        "': not valid UTF-8 text");
        out = value;
    }

    void integer(std::string_view id, std::uint32_t& out) {
        const ArgumentSpec& spec = find(id);
        const std::string value = raw(id).value_or("");
        // Decimal digits only, an optional leading '+': no hexadecimal, octal, exponent or separators.
        std::string_view digits = value;
        if (digits.starts_with('+')) digits.remove_prefix(1);
        const bool all_digits = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        if (!all_digits)
            return fail("invalid value '" + base::replace_invalid_utf8(value) + "' for '" + shown(id) +
                        "': not a decimal integer");
        std::uint32_t number = 0;
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (result.ec != std::errc() || number < spec.min || number > spec.max)
            return fail("invalid value '" + value + "' for '" + shown(id) + "': " + value + " is not in the range " +
                        base::format_unsigned(spec.min) + " to " + base::format_unsigned(spec.max));
        out = number;
    }

    void floating(std::string_view id, double& out) {
        const std::string value = raw(id).value_or("");
        std::string_view digits = value;
        // One sign at most: from_chars takes a '-' of its own, so "+-5" must not get through as -5.
        if (digits.starts_with('+') && !digits.starts_with("+-")) digits.remove_prefix(1);
        // Standard decimal notation only: from_chars would also take "inf" and "nan".
        const bool decimal = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
            return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
        });
        double number = 0.0;
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        const bool whole = result.ptr == digits.data() + digits.size();
        if (decimal && whole && result.ec == std::errc::result_out_of_range)
            return fail("invalid value '" + value + "' for '" + shown(id) + "': out of the range of a 64-bit float");
        if (!decimal || result.ec != std::errc() || !whole)
            return fail("invalid value '" + base::replace_invalid_utf8(value) + "' for '" + shown(id) +
                        "': not a number");
        out = number;
    }

    template <typename Enum>
    void enumerated(std::string_view id,
                    std::expected<Enum, InvalidEnumValue> (*parser)(std::string_view, std::string_view),
                    std::optional<Enum>& out) {
        const auto value = raw(id);
        if (!value) return;
        auto parsed = parser(*value, shown(id));
        if (!parsed) return fail(format_invalid_enum_value(parsed.error()));
        out = *parsed;
    }

    template <typename Enum>
    void enumerated(std::string_view id,
                    std::expected<Enum, InvalidEnumValue> (*parser)(std::string_view, std::string_view), Enum& out) {
        std::optional<Enum> value;
        enumerated(id, parser, value);
        if (value) out = *value;
    }

private:
    // The text given, else the option's default text, else absent.
    std::optional<std::string> raw(std::string_view id) const {
        const ArgumentSpec& spec = find(id);
        if (const auto given = scan_.values.find(spec.id); given != scan_.values.end()) return given->second;
        return default_text(spec.default_text);
    }

    const ArgumentSpec& find(std::string_view id) const {
        for (const ArgumentSpec& spec : sub_.arguments)
            if (spec.id == id) return spec;
        // read_command names only ids of the table.
        assert(false && "argument id not in the table");
        std::abort();
    }

    std::string shown(std::string_view id) const { return display_name(find(id)); }

    void fail(std::string message) {
        if (!error_) error_ = std::move(message);
    }

    const SubcommandSpec& sub_;
    const Scan& scan_;
    std::optional<std::string> error_;
};

CliCommand read_command(const SubcommandSpec& sub, Values& v) {
    const std::string_view name = sub.name;
    if (name == "info") return CliCommand{CliCommand::Info{}};
    if (name == "mcp") return CliCommand{CliCommand::Mcp{}};
    if (name == "validate") {
        CliCommand::Validate c;
        v.path("path", c.path);
        c.json = v.flag("json");
        return CliCommand{std::move(c)};
    }
    if (name == "analyze") {
        CliCommand::Analyze c;
        v.path("path", c.path);
        v.text("case", c.case_);
        v.text("combination", c.combination);
        v.enumerated("theory", theory_value_parser, c.theory);
        c.summary = v.flag("summary");
        v.path("output", c.output);
        return CliCommand{std::move(c)};
    }
    if (name == "buckling") {
        CliCommand::Buckling c;
        v.path("path", c.path);
        v.text("case", c.case_);
        v.text("combination", c.combination);
        v.integer("modes", c.modes);
        v.path("output", c.output);
        return CliCommand{std::move(c)};
    }
    if (name == "export-svg") {
        CliCommand::ExportSvg c;
        v.path("path", c.path);
        v.text("case", c.case_);
        v.text("combination", c.combination);
        v.enumerated("diagram", diagram_value_parser, c.diagram);
        v.integer("mode", c.mode);
        v.enumerated("theory", theory_value_parser, c.theory);
        c.reactions = v.flag("reactions");
        c.no_labels = v.flag("no_labels");
        v.enumerated("theme", theme_value_parser, c.theme);
        v.floating("width", c.width);
        v.floating("height", c.height);
        v.path("output", c.output);
        return CliCommand{std::move(c)};
    }
    CliCommand::ExportDocx c;  // export-docx, the last of the table
    v.path("path", c.path);
    v.integer("buckling", c.buckling);
    c.no_figures = v.flag("no_figures");
    v.enumerated("theme", theme_value_parser, c.theme);
    v.path("output", c.output);
    return CliCommand{std::move(c)};
}

std::string program_name_of(std::span<const std::string> arguments) {
    if (arguments.empty()) return std::string(program_command_name);
    const std::string& path = arguments.front();
    const std::size_t slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (file.empty() || !base::is_valid_utf8(file)) return std::string(program_command_name);
    return file;
}

}  // namespace

std::expected<CliCommand, ParserExit> parse_command_line(std::span<const std::string> arguments) {
    const std::string program = program_name_of(arguments);
    const std::span<const std::string> tokens = arguments.empty() ? arguments : arguments.subspan(1);
    if (tokens.empty()) return std::unexpected(ParserExit{{}, help_page(program, {}), 2});

    auto scan = scan_arguments(tokens);
    if (!scan) {
        // An unknown subcommand is an error of the root command; anything after a subcommand is its own.
        const std::string_view sub =
            find_subcommand(tokens.front()) != nullptr || tokens.front() == help_subcommand ? tokens.front()
                                                                                              : std::string_view{};
        return std::unexpected(error_exit(program, scan.error(), sub));
    }

    // The version wins over help, and help over the checks of the values.
    if (scan->version) return std::unexpected(ParserExit{version_text() + "\n", {}, 0});
    if (scan->help) return std::unexpected(ParserExit{help_page(program, scan->subcommand), {}, 0});
    if (scan->subcommand == help_subcommand)
        return std::unexpected(ParserExit{help_page(program, scan->help_target.value_or("")), {}, 0});

    const SubcommandSpec* sub = find_subcommand(scan->subcommand);
    // Without a subcommand, the scan admits only the help and version options, handled above.
    if (sub == nullptr) return std::unexpected(error_exit(program, "a subcommand is required but one was not provided", {}));
    Values values(*sub, *scan);
    CliCommand command = read_command(*sub, values);
    if (values.error()) return std::unexpected(error_exit(program, *values.error(), sub->name));
    return command;
}

}  // namespace kx::cli
