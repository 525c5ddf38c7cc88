// cli/command_definition.cpp: the tables of the command line and the texts made from them.
#include "cli/command_definition.hpp"

#include <array>
#include <cstddef>
#include <string>

#include "base/number_text.hpp"
#include "cli/enums.hpp"
#include "fem/buckling/load_factor_limit.hpp"

namespace kx::cli::detail {
namespace {

using K = ValueKind;
using D = DefaultText;

// Help text shared by the required positional path of all five argument tables, so every help page
// describes it alike.
constexpr std::string_view project_file_help = "Project file (.json)";

// Fields in order: id, kind, value name, positional, required, default, integer min and max, help;
// a flag keeps an empty value name because its display name returns before the angle brackets.
constexpr std::array<ArgumentSpec, 2> validate_arguments{{
    {"path", K::path, "PATH", true, true, D::none, 0, 0, project_file_help},
    {"json", K::flag, "", false, false, D::none, 0, 0, "Print a machine-readable JSON report instead of text"},
}};

// No argument here has a default, so an absent theory stays unset, while help still lists the
// theory names through possible_values.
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

// The default "1" is read as if it had been typed, so it goes through the same 1 to 100 range
// check as a given value.
constexpr std::array<ArgumentSpec, 5> buckling_arguments{{
    {"path", K::path, "PATH", true, true, D::none, 0, 0, project_file_help},
    {"case", K::text, "CASE", false, false, D::none, 0, 0, "Load case ID or name"},
    {"combination", K::text, "COMBINATION", false, false, D::none, 0, 0, "Load combination ID or name"},
    {"modes", K::integer, "MODES", false, false, D::one, 1, 100,
     "Number of modes (lowest critical load factors first)"},
    {"output", K::path, "OUTPUT", false, false, D::none, 0, 0, "Write the JSON to this file instead of stdout"},
}};

// The output is a required option, not a positional, so the usage line lists "--output <OUTPUT>"
// and its help ends in "[required]"; width and height default to the texts "1200" and "850".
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

// Unlike modes, the range starts at 0: the default "0" passes the check and means no buckling
// chapter.
constexpr std::array<ArgumentSpec, 5> export_docx_arguments{{
    {"path", K::path, "PATH", true, true, D::none, 0, 0, project_file_help},
    {"buckling", K::integer, "BUCKLING", false, false, D::zero, 0, 20,
     "Buckling modes per load case and combination (0 = no buckling chapter)"},
    {"no_figures", K::flag, "", false, false, D::none, 0, 0, "Leave out the drawings (tables only)"},
    {"theme", K::theme, "THEME", false, false, D::theme_color, 0, 0,
     "Colors of the drawings, or black and greys for printing"},
    {"output", K::path, "OUTPUT", false, true, D::none, 0, 0, "The .docx file to write"},
}};

// The buckling page names the eigensolver's search limit, made from the number on first use.
const std::string& buckling_second_paragraph() {
    // A function-local static, so it is built once, on the first call, and shared by later calls.
    static const std::string text =
        "Of one load case or combination (default: the first active case), with the project's member subdivision. "
        "Exit status: 0 = success (no mode when nothing is in compression or no load factor lies below " +
        base::format_plain(fem::load_factor_limit) +
        "), 1 = validation or analysis failed, 2 = the file cannot be read or the case or combination does not "
        "exist.";
    // The string outlives every caller, so the string_view taken from it in the subcommand table
    // stays valid.
    return text;
}

// Built on first use, for the buckling page's text.
const std::array<SubcommandSpec, 7>& subcommand_table() {
    // Built on the first call, after buckling_second_paragraph has its text; the order here is the
    // order of the root help page, and info and mcp have empty argument spans, so find_positional
    // gives them nothing.
    static const std::array<SubcommandSpec, 7> table{{
        {"info", "Print build information and the implementation status of subsystems", "", {}},
        {"validate", "Check a project file for modelling errors before analysis",
         "Exit status: 0 = no errors (warnings allowed), 1 = validation errors, 2 = the file could not be read "
         "or parsed.",
         validate_arguments},
        {"analyze", "Run a static analysis (first or second order) and print the results as JSON",
         "Analyses every active load case and every load combination, or only the `--case` and/or "
         "`--combination` named. Exit status: 0 = success, 1 = validation or analysis failed, 2 = the file cannot "
         "be read, a named case or combination does not exist, or there is nothing to analyse.",
         analyze_arguments},
        {"buckling", "Elastic critical load factors and normalized buckling modes as JSON",
         buckling_second_paragraph(), buckling_arguments},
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
    // Returned by reference to the static, so spans over it stay valid.
    return table;
}

// Each line already ends in a line feed, so info_text joins them without separators.
constexpr std::array<std::string_view, 7> info_lines{
    "Kestrelix 0.1.0\n",
    "Internal units: m, N, N\xC2\xB7m, Pa, rad (SI)\n",
    "Analysis: first- and second-order static, 2D frames and trusses (`analyze`)\n",
    "Stability: linearized elastic buckling (`buckling`)\n",
    "Export: SVG drawings of models and results (`export-svg`)\n",
    "Report: full engineering report as DOCX (`export-docx`)\n",
    "Agents: MCP server over stdio (`mcp`)\n",
};

}  // namespace

// The span points into the static table built on first use, so it can be held for the life of the
// program.
std::span<const SubcommandSpec> subcommand_specs() { return subcommand_table(); }

// Made from the numbers on first use and kept, so help and parsing read the same text.
const std::string& default_value_one() {
    // Built once; default_text returns a copy in an optional, so callers never alias this string.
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

// Each case returns a fresh string; layer_none and theme_color take their text from the
// enumeration names, so help and parsing use the same spelling.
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
    // Reached only for a value outside the listed enumerators.
    return std::nullopt;
}

// Only the three enumerated kinds have names; path, text, integer, floating and flag get an empty
// span, so help_line appends no value list.
std::span<const std::string_view> possible_values(ValueKind kind) {
    switch (kind) {
        case K::result_layer: return diagram_value_names();
        case K::theme: return theme_value_names();
        case K::theory: return theory_value_names();
        default: return {};
    }
}

// Every underscore becomes a hyphen, e.g. "no_labels" gives "--no-labels" and "path" gives
// "--path".
std::string long_option(std::string_view id) {
    std::string name = "--";
    for (char c : id) name += c == '_' ? '-' : c;
    return name;
}

// Examples: the positional path gives "<PATH>", the case option "--case <CASE>", and the flag json
// returns early as "--json".
std::string display_name(const ArgumentSpec& spec) {
    // Built by appending: g++ 12 warns falsely (-Wrestrict) on "<" + std::string(...) at -O2.
    std::string text;
    if (!spec.positional) {
        text = long_option(spec.id);
        if (spec.kind == K::flag) return text;
        text += ' ';
    }
    text += '<';
    text += spec.value_name;
    text += '>';
    return text;
}

// A linear search of seven entries; "help" is not in the table and gives nullptr, so callers test
// it separately.
const SubcommandSpec* find_subcommand(std::string_view name) {
    for (const SubcommandSpec& sub : subcommand_table())
        if (sub.name == name) return &sub;
    return nullptr;
}

// The name must be given in long form with hyphens, since each spec is compared by its
// long_option; positionals are skipped, so "--path" is never found.
const ArgumentSpec* find_option(const SubcommandSpec& sub, std::string_view long_name) {
    for (const ArgumentSpec& spec : sub.arguments)
        if (!spec.positional && long_option(spec.id) == long_name) return &spec;
    return nullptr;
}

// The first positional in table order; each table shown has at most one, the path.
const ArgumentSpec* find_positional(const SubcommandSpec& sub) {
    for (const ArgumentSpec& spec : sub.arguments)
        if (spec.positional) return &spec;
    return nullptr;
}

// For example "a", "b", "c" gives "a, b, c"; an empty span gives an empty string.
std::string join(std::span<const std::string_view> names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += ", ";
        text += names[i];
    }
    return text;
}

// The help text of an argument with its possible values, default and whether it is required.
std::string help_line(const ArgumentSpec& spec) {
    // For modes this gives "Number of modes (lowest critical load factors first) [default: 1]";
    // export-svg's output gives "The SVG file to write [required]".
    std::string text(spec.help);
    if (const auto values = possible_values(spec.kind); !values.empty()) text += " [possible values: " + join(values) + "]";
    if (const auto text_default = default_text(spec.default_text)) text += " [default: " + *text_default + "]";
    // Positionals get no "[required]" even when required, since the usage line already shows them.
    if (spec.required && !spec.positional) text += " [required]";
    return text;
}

}  // namespace kx::cli::detail

namespace kx::cli {

// The lambda runs once, on the first call; the returned view refers to the static string and stays
// valid afterwards.
std::string_view info_text() {
    static const std::string text = [] {
        std::string all;
        for (std::string_view line : detail::info_lines) all += line;
        return all;
    }();
    return text;
}

}  // namespace kx::cli
