// cli/command_line.cpp: the command-line definition on CLI11 and the checks it does not make itself.
// CLI11 builds the help pages, the version reply and the subcommand structure; before it runs, a scan
// of the arguments rejects what it would let through (an option taking the next option as its value, a
// negative number as a separate argument, repeated options and flags, a value attached to a flag, a
// second positional), and after it the values are checked and typed here (decimal integers in range,
// numbers, non-empty paths, UTF-8 texts, enumeration names).
#include "cli/command_line.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <array>
#include <charconv>
#include <cstddef>
#include <memory>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "base/number_text.hpp"
#include "base/unicode.hpp"

namespace kx::cli {
namespace {

// ---------------------------------------------------------------------------------------------------
// The definition as data: one table drives CLI11, the argument scan, the value checks and the help.

enum class ValueKind { path, text, integer, floating, result_layer, theme, theory, flag };

enum class DefaultText { none, one, zero, width, height, layer_none, theme_color };

struct ArgumentSpec {
    std::string_view id;          // also the field of CliCommand; the long option is the id with '-'
    ValueKind kind;
    std::string_view value_name;  // empty for flags
    bool positional = false;
    bool required = false;
    DefaultText default_text = DefaultText::none;
    std::uint32_t min = 0;        // inclusive range of an integer
    std::uint32_t max = 0;
    std::string_view help;
};

struct SubcommandSpec {
    std::string_view name;
    std::string_view description;       // short description
    std::string_view second_paragraph;  // of the long description; empty when it has none
    std::span<const ArgumentSpec> arguments;
};

using K = ValueKind;
using D = DefaultText;

constexpr std::string_view project_file_help = "Project file (.json)";

constexpr std::array<ArgumentSpec, 2> validate_arguments{{
    {"path", K::path, "PATH", true, true, D::none, 0, 0, project_file_help},
    {"json", K::flag, "", false, false, D::none, 0, 0, "Print a machine-readable JSON report instead of text"},
}};

constexpr std::array<ArgumentSpec, 6> analyze_arguments{{
    {"path", K::path, "PATH", true, true, D::none, 0, 0, project_file_help},
    {"case", K::text, "CASE", false, false, D::none, 0, 0,
     "Load case ID or name (names are matched case-insensitively)"},
    {"combination", K::text, "COMBINATION", false, false, D::none, 0, 0,
     "Load combination ID or name (names are matched case-insensitively)"},
    {"theory", K::theory, "THEORY", false, false, D::none, 0, 0,
     "Analysis theory (default: the project's analysis settings)"},
    {"summary", K::flag, "", false, false, D::none, 0, 0,
     "Report only the governing values per case and combination (largest displacement, deflection, "
     "reactions, |N|, |V|, |M|)"},
    {"output", K::path, "OUTPUT", false, false, D::none, 0, 0, "Write the JSON to this file instead of stdout"},
}};

constexpr std::array<ArgumentSpec, 5> buckling_arguments{{
    {"path", K::path, "PATH", true, true, D::none, 0, 0, project_file_help},
    {"case", K::text, "CASE", false, false, D::none, 0, 0, "Load case ID or name"},
    {"combination", K::text, "COMBINATION", false, false, D::none, 0, 0, "Load combination ID or name"},
    {"modes", K::integer, "MODES", false, false, D::one, 1, 100,
     "Number of modes (lowest critical load factors first)"},
    {"output", K::path, "OUTPUT", false, false, D::none, 0, 0, "Write the JSON to this file instead of stdout"},
}};

constexpr std::array<ArgumentSpec, 12> export_svg_arguments{{
    {"path", K::path, "PATH", true, true, D::none, 0, 0, project_file_help},
    {"case", K::text, "CASE", false, false, D::none, 0, 0, "Load case ID or name (default: the first active case)"},
    {"combination", K::text, "COMBINATION", false, false, D::none, 0, 0,
     "Load combination ID or name (its result; no loads are drawn)"},
    {"diagram", K::result_layer, "DIAGRAM", false, false, D::layer_none, 0, 0,
     "Result layer: none, deformed shape, the N, V or M diagram, or a buckling mode (`--mode`)"},
    {"mode", K::integer, "MODE", false, false, D::one, 1, 100,
     "Buckling mode drawn with `--diagram buckling` (1 = lowest)"},
    {"theory", K::theory, "THEORY", false, false, D::none, 0, 0,
     "Analysis theory of a static result layer (default: the project's)"},
    {"reactions", K::flag, "", false, false, D::none, 0, 0, "Also draw the support reactions"},
    {"no_labels", K::flag, "", false, false, D::none, 0, 0, "Leave out node and member ID labels"},
    {"theme", K::theme, "THEME", false, false, D::theme_color, 0, 0, "Color palette, or black and greys for printing"},
    {"width", K::floating, "WIDTH", false, false, D::width, 0, 0, "Page width (px)"},
    {"height", K::floating, "HEIGHT", false, false, D::height, 0, 0, "Page height (px)"},
    {"output", K::path, "OUTPUT", false, true, D::none, 0, 0, "The SVG file to write"},
}};

constexpr std::array<ArgumentSpec, 5> export_docx_arguments{{
    {"path", K::path, "PATH", true, true, D::none, 0, 0, project_file_help},
    {"buckling", K::integer, "BUCKLING", false, false, D::zero, 0, 20,
     "Buckling modes per load case and combination (0 = no buckling chapter)"},
    {"no_figures", K::flag, "", false, false, D::none, 0, 0, "Leave out the drawings (tables only)"},
    {"theme", K::theme, "THEME", false, false, D::theme_color, 0, 0,
     "Colors of the drawings, or black and greys for printing"},
    {"output", K::path, "OUTPUT", false, true, D::none, 0, 0, "The .docx file to write"},
}};

constexpr std::array<SubcommandSpec, 7> subcommand_specs{{
    {"info", "Print build information and the implementation status of subsystems", "", {}},
    {"validate", "Check a project file for modelling errors before analysis",
     "Exit status: 0 = no errors (warnings allowed), 1 = validation errors, 2 = the file could not be read or "
     "parsed.",
     validate_arguments},
    {"analyze", "Run a static analysis (first or second order) and print the results as JSON",
     "Analyses every active load case and every load combination, or only the `--case` and/or `--combination` "
     "named. Exit status: 0 = success, 1 = validation or analysis failed, 2 = the file cannot be read, a named "
     "case or combination does not exist, or there is nothing to analyse.",
     analyze_arguments},
    {"buckling", "Elastic critical load factors and normalized buckling modes as JSON",
     "Of one load case or combination (default: the first active case), with the project's member "
     "subdivision. Exit status: 0 = success (no mode when nothing is in compression), 1 = validation or "
     "analysis failed, 2 = the file cannot be read or the case or combination does not exist.",
     buckling_arguments},
    {"export-svg",
     "Draw the project as an SVG file: geometry, the loads of one case, and optionally one result layer of "
     "that case or a combination",
     "Exit status: 0 = written, 1 = validation or analysis failed, 2 = the file cannot be read, the case or "
     "combination does not exist, or the output cannot be written.",
     export_svg_arguments},
    {"export-docx",
     "Write a full engineering report as a Word document (.docx): model, loads, analysis, results of every "
     "active load case and combination, and optionally elastic buckling, with drawings",
     "Uses the project's analysis settings. Exit status: 0 = written, 1 = validation or analysis failed (no "
     "file is written), 2 = the file cannot be read or the output cannot be written.",
     export_docx_arguments},
    {"mcp",
     "Serve `validate`, `analyze`, `buckling`, `export-svg` and `export-docx` as tools to AI agents (Claude "
     "Code, Codex, ...) over the Model Context Protocol",
     "Reads JSON-RPC messages from stdin and writes replies to stdout, one per line, until stdin closes. "
     "Setup is in `docs/mcp.md`. Exit status: 0 = stdin closed, 2 = stdin or stdout failed.",
     {}},
}};

constexpr std::string_view root_description = "Kestrelix 2D structural analysis (headless)";
constexpr std::string_view help_subcommand = "help";
constexpr std::string_view help_subcommand_description = "Print this message or the help of the given subcommand";

constexpr std::array<std::string_view, 7> info_lines{
    "Kestrelix 0.1.0\n",
    "Internal units: m, N, N\xC2\xB7m, Pa, rad (SI)\n",
    "Analysis: first- and second-order static, 2D frames and trusses (`analyze`)\n",
    "Stability: linearized elastic buckling (`buckling`)\n",
    "Export: SVG drawings of models and results (`export-svg`)\n",
    "Report: full engineering report as DOCX (`export-docx`)\n",
    "Agents: MCP server over stdio (`mcp`)\n",
};

// The numeric default texts, made once from the numbers themselves so that help and parsing agree.
const std::string& default_value_one() {
    static const std::string text = base::format_unsigned(1);
    return text;
}
const std::string& default_value_zero() {
    static const std::string text = base::format_unsigned(0);
    return text;
}
const std::string& default_value_width() {
    static const std::string text = base::format_plain(1200.0);
    return text;
}
const std::string& default_value_height() {
    static const std::string text = base::format_plain(850.0);
    return text;
}

std::optional<std::string> default_text(DefaultText which) {
    switch (which) {
        case D::none: return std::nullopt;
        case D::one: return default_value_one();
        case D::zero: return default_value_zero();
        case D::width: return default_value_width();
        case D::height: return default_value_height();
        case D::layer_none: return std::string(value_name(ResultLayer::none));
        case D::theme_color: return std::string(value_name(Theme::color));
    }
    return std::nullopt;
}

std::span<const std::string_view> possible_values(ValueKind kind) {
    switch (kind) {
        case K::result_layer: return diagram_value_names();
        case K::theme: return theme_value_names();
        case K::theory: return theory_value_names();
        default: return {};
    }
}

std::string long_option(std::string_view id) {
    std::string name = "--";
    for (char c : id) name += c == '_' ? '-' : c;
    return name;
}

// The argument as help and messages show it: "<PATH>", "--case <CASE>", "--json".
std::string display_name(const ArgumentSpec& spec) {
    if (spec.positional) return "<" + std::string(spec.value_name) + ">";
    std::string text = long_option(spec.id);
    if (spec.kind != K::flag) text += " <" + std::string(spec.value_name) + ">";
    return text;
}

const SubcommandSpec* find_subcommand(std::string_view name) {
    for (const SubcommandSpec& sub : subcommand_specs)
        if (sub.name == name) return &sub;
    return nullptr;
}

const ArgumentSpec* find_option(const SubcommandSpec& sub, std::string_view long_name) {
    for (const ArgumentSpec& spec : sub.arguments)
        if (!spec.positional && long_option(spec.id) == long_name) return &spec;
    return nullptr;
}

const ArgumentSpec* find_positional(const SubcommandSpec& sub) {
    for (const ArgumentSpec& spec : sub.arguments)
        if (spec.positional) return &spec;
    return nullptr;
}

std::string join(std::span<const std::string_view> names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += ", ";
        text += names[i];
    }
    return text;
}

// ---------------------------------------------------------------------------------------------------
// Help layout: CLI11's, with our argument names, possible values, defaults and long descriptions.

class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter() { column_width(30); }

    std::string make_description(const CLI::App* app) const override {
        if (app->get_parent() == nullptr) return std::string(root_description) + "\n\n";
        std::string text = app->get_description();
        if (const SubcommandSpec* sub = find_subcommand(app->get_name()); sub && !sub->second_paragraph.empty())
            text += ".\n\n" + std::string(sub->second_paragraph);
        return text + "\n\n";
    }

    std::string make_usage(const CLI::App* app, std::string name) const override {
        std::string text = "Usage: " + name;
        if (app->get_parent() == nullptr) return text + " [OPTIONS] <COMMAND>\n";
        const SubcommandSpec* sub = find_subcommand(app->get_name());
        text += " [OPTIONS]";
        if (sub) {
            for (const ArgumentSpec& spec : sub->arguments)
                if (!spec.positional && spec.required) text += " " + display_name(spec);
            if (const ArgumentSpec* positional = find_positional(*sub)) text += " " + display_name(*positional);
        } else if (app->get_name() == help_subcommand) {
            text += " [COMMAND]";
        }
        return text + "\n";
    }

    std::string make_option_name(const CLI::Option* opt, bool is_positional) const override {
        if (is_positional) return "<" + opt->get_type_name() + ">";
        return CLI::Formatter::make_option_name(opt, false);
    }

    std::string make_option_opts(const CLI::Option* opt) const override {
        if (opt->get_positional() || opt->get_type_size() == 0 || opt->get_type_name().empty()) return {};
        return " <" + opt->get_type_name() + ">";
    }

    std::string make_footer(const CLI::App*) const override { return {}; }
};

// The help text of an argument with its possible values, default and whether it is required.
std::string help_line(const ArgumentSpec& spec) {
    std::string text(spec.help);
    if (const auto values = possible_values(spec.kind); !values.empty()) text += " [possible values: " + join(values) + "]";
    if (const auto text_default = default_text(spec.default_text)) text += " [default: " + *text_default + "]";
    if (spec.required && !spec.positional) text += " [required]";
    return text;
}

// ---------------------------------------------------------------------------------------------------
// The CLI11 definition.

struct Definition {
    std::unique_ptr<CLI::App> root;
    // Per subcommand, the CLI11 option of each argument, in table order.
    std::vector<std::pair<const SubcommandSpec*, std::vector<CLI::Option*>>> options;
    CLI::Option* help_target = nullptr;  // the COMMAND of `help`
};

void add_subcommands(CLI::App& root, Definition& definition) {
    for (const SubcommandSpec& sub : subcommand_specs) {
        CLI::App* app = root.add_subcommand(std::string(sub.name), std::string(sub.description));
        std::vector<CLI::Option*> options;
        for (const ArgumentSpec& spec : sub.arguments) {
            // Flags and options only: defaults, required arguments and value checks are applied after
            // parsing, with our messages.
            CLI::Option* opt = spec.kind == K::flag
                                   ? app->add_flag(long_option(spec.id))
                                   : app->add_option(spec.positional ? std::string(spec.id) : long_option(spec.id));
            opt->description(help_line(spec));
            if (spec.kind != K::flag) opt->type_name(std::string(spec.value_name));
            options.push_back(opt);
        }
        definition.options.emplace_back(&sub, std::move(options));
    }
    CLI::App* help = root.add_subcommand(std::string(help_subcommand), std::string(help_subcommand_description));
    definition.help_target = help->add_option("command");
    definition.help_target->description("The subcommand whose help to print")->type_name("COMMAND");
}

Definition cli_command(const std::string& program_name) {
    Definition definition;
    definition.root = std::make_unique<CLI::App>(std::string(root_description), program_name);
    CLI::App& root = *definition.root;
    root.formatter(std::make_shared<HelpFormatter>());
    add_subcommands(root, definition);
    root.require_subcommand(1);
    root.set_version_flag("-V,--version", std::string(program_command_name) + " " + std::string(program_version));
    return definition;
}

// The root command's own help page, also after a subcommand was chosen (App::help would show that one's).
std::string root_help(const Definition& definition, const std::string& program_name) {
    return definition.root->get_formatter()->make_help(definition.root.get(), program_name, CLI::AppFormatMode::Normal);
}

// ---------------------------------------------------------------------------------------------------
// Errors.

std::string usage_of(const std::string& program_name, std::string_view subcommand) {
    Definition definition = cli_command(program_name);
    HelpFormatter formatter;
    if (!subcommand.empty()) {
        for (CLI::App* app : definition.root->get_subcommands({}))
            if (app->get_name() == subcommand) return formatter.make_usage(app, program_name + " " + app->get_name());
    }
    return formatter.make_usage(definition.root.get(), program_name);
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
// The argument scan before CLI11: rejects what CLI11 would accept, and spells every "--name=value" as two
// arguments (CLI11 refuses an empty attached value, which is a valid empty text here).

struct Scan {
    std::vector<std::string> arguments;  // for CLI11, without the program path
    std::string subcommand;              // empty when none was named
};

std::expected<Scan, std::string> scan_arguments(std::span<const std::string> tokens) {
    Scan scan;
    std::size_t i = 0;
    // Root level: only help and version options, then the subcommand.
    for (; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        scan.arguments.push_back(token);
        if (token == "-h" || token == "--help" || token == "-V" || token == "--version") continue;
        if (token.size() > 1 && token[0] == '-') return std::unexpected(unexpected_argument(token, ""));
        if (token != help_subcommand && find_subcommand(token) == nullptr)
            return std::unexpected("unrecognized subcommand '" + base::replace_invalid_utf8(token) + "'");
        scan.subcommand = token;
        ++i;
        break;
    }
    if (scan.subcommand.empty()) return scan;

    if (scan.subcommand == help_subcommand) {
        std::size_t names = 0;
        for (; i < tokens.size(); ++i) {
            const std::string& token = tokens[i];
            scan.arguments.push_back(token);
            if (token == "-h" || token == "--help") continue;
            if ((token.size() > 1 && token[0] == '-') || ++names > 1)
                return std::unexpected(unexpected_argument(token, ""));
            if (token != help_subcommand && find_subcommand(token) == nullptr)
                return std::unexpected("unrecognized subcommand '" + base::replace_invalid_utf8(token) + "'");
        }
        return scan;
    }

    const SubcommandSpec& sub = *find_subcommand(scan.subcommand);
    const ArgumentSpec* positional = find_positional(sub);
    std::size_t positionals = 0;
    std::set<std::string_view> seen;
    bool options_ended = false;

    const auto take_positional = [&](const std::string& token) -> std::optional<std::string> {
        if (positional == nullptr || ++positionals > 1) {
            const bool negative = !options_ended && looks_like_negative_number(token);
            return unexpected_argument(token, negative ? "to pass '" + token + "' as a value, use '-- " + token + "'" : "");
        }
        scan.arguments.push_back(token);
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
            scan.arguments.push_back(token);
            continue;
        }
        if (token == "-h" || token == "--help") {
            scan.arguments.push_back(token);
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
                scan.arguments.push_back(name);
                continue;
            }
            scan.arguments.push_back(name);
            if (equals != std::string::npos) {
                scan.arguments.push_back(token.substr(equals + 1));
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
            scan.arguments.push_back(value);
            ++i;
            continue;
        }
        if (token.size() > 1 && token[0] == '-') {
            const bool negative = looks_like_negative_number(token);
            return std::unexpected(
                unexpected_argument(token, negative ? "to pass '" + token + "' as a value, use '-- " + token + "'" : ""));
        }
        if (auto error = take_positional(token)) return std::unexpected(*error);
    }
    return scan;
}

// ---------------------------------------------------------------------------------------------------
// Reading the parsed values into CliCommand, each checked by its value kind.

// Reads the values of one subcommand in table order; the first failing check gives the error.
class Values {
public:
    Values(const SubcommandSpec& sub, const std::vector<CLI::Option*>& options) : sub_(sub), options_(options) {}

    const std::optional<std::string>& error() const { return error_; }

    bool flag(std::string_view id) const { return find(id).second->count() > 0; }

    void path(std::string_view id, std::optional<std::string>& out) {
        const auto text = raw(id);
        if (!text) {
            if (find(id).first->required) fail("the following required argument was not provided: " + shown(id));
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
        const ArgumentSpec& spec = *find(id).first;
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
        if (digits.starts_with('+')) digits.remove_prefix(1);
        // Standard decimal notation only: from_chars would also take "inf" and "nan".
        const bool decimal = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
            return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
        });
        double number = 0.0;
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (!decimal || result.ec != std::errc() || result.ptr != digits.data() + digits.size())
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
        const auto [spec, opt] = find(id);
        if (opt->count() > 0 && !opt->results().empty()) return opt->results().front();
        return default_text(spec->default_text);
    }

    std::pair<const ArgumentSpec*, CLI::Option*> find(std::string_view id) const {
        for (std::size_t i = 0; i < sub_.arguments.size(); ++i)
            if (sub_.arguments[i].id == id) return {&sub_.arguments[i], options_[i]};
        // read_command names only ids of the table.
        assert(false && "argument id not in the table");
        std::abort();
    }

    std::string shown(std::string_view id) const { return display_name(*find(id).first); }

    void fail(std::string message) {
        if (!error_) error_ = std::move(message);
    }

    const SubcommandSpec& sub_;
    const std::vector<CLI::Option*>& options_;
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

    Definition definition = cli_command(program);
    if (tokens.empty()) return std::unexpected(ParserExit{{}, definition.root->help(), 2});

    auto scan = scan_arguments(tokens);
    if (!scan) {
        // An unknown subcommand is an error of the root command; anything after a subcommand is its own.
        const std::string_view sub =
            find_subcommand(tokens.front()) != nullptr || tokens.front() == help_subcommand ? tokens.front()
                                                                                              : std::string_view{};
        return std::unexpected(error_exit(program, scan.error(), sub));
    }

    // CLI11 wants the arguments last first.
    std::vector<std::string> reversed(scan->arguments.rbegin(), scan->arguments.rend());
    try {
        definition.root->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        return std::unexpected(ParserExit{definition.root->help(), {}, 0});
    } catch (const CLI::CallForVersion& version) {
        return std::unexpected(ParserExit{std::string(version.what()) + "\n", {}, 0});
    } catch (const CLI::ParseError& error) {
        return std::unexpected(error_exit(program, error.what(), scan->subcommand));
    }

    if (scan->subcommand == help_subcommand) {
        const CLI::Option* target = definition.help_target;
        if (target->count() == 0) return std::unexpected(ParserExit{root_help(definition, program), {}, 0});
        for (CLI::App* app : definition.root->get_subcommands({}))
            if (app->get_name() == target->results().front())
                return std::unexpected(ParserExit{app->help(program), {}, 0});
    }

    for (const auto& [sub, options] : definition.options) {
        if (sub->name != scan->subcommand) continue;
        Values values(*sub, options);
        CliCommand command = read_command(*sub, values);
        if (values.error()) return std::unexpected(error_exit(program, *values.error(), sub->name));
        return command;
    }
    // The scan admits only the names of the table and `help`, and CLI11 requires one of them.
    return std::unexpected(error_exit(program, "a subcommand is required but one was not provided", {}));
}

std::string format_cli_error(std::string_view message, std::string_view subcommand) {
    return error_text(std::string(program_command_name), message, subcommand);
}

std::string_view info_text() {
    static const std::string text = [] {
        std::string all;
        for (std::string_view line : info_lines) all += line;
        return all;
    }();
    return text;
}

}  // namespace kx::cli
