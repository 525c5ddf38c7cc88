// cli/command_definition.hpp: the command line as data: the subcommands in help order, each argument
// with its value kind, value name, default and help text. The parser, the help pages and the checks of
// given values are all driven by these tables.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kx::cli::detail {

enum class ValueKind { path, text, integer, floating, result_layer, theme, theory, flag };

enum class DefaultText { none, one, zero, width, height, layer_none, theme_color };

/// One argument of a subcommand.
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

/// One subcommand with its arguments in definition order.
struct SubcommandSpec {
    std::string_view name;
    std::string_view description;       // short description
    std::string_view second_paragraph;  // of the long description; empty when it has none
    std::span<const ArgumentSpec> arguments;
};

inline constexpr std::string_view root_description = "Kestrelix 2D structural analysis (headless)";
inline constexpr std::string_view help_subcommand = "help";
inline constexpr std::string_view help_subcommand_description =
    "Print this message or the help of the given subcommand";

/// The seven subcommands in help order (info, validate, analyze, buckling, export-svg, export-docx, mcp).
std::span<const SubcommandSpec> subcommand_specs();

/// The default texts "1", "0", "1200" and "850", made once from the numbers themselves.
const std::string& default_value_one();
const std::string& default_value_zero();
const std::string& default_value_width();
const std::string& default_value_height();

/// The text an absent option reads as, or nothing when it has no default.
std::optional<std::string> default_text(DefaultText which);

/// The names of an enumerated value kind, in declaration order; empty for other kinds.
std::span<const std::string_view> possible_values(ValueKind kind);

/// "--no-labels" for the id no_labels.
std::string long_option(std::string_view id);

/// The argument as help and messages show it: "<PATH>", "--case <CASE>", "--json".
std::string display_name(const ArgumentSpec& spec);

/// The help text with the possible values, the default and "[required]" appended.
std::string help_line(const ArgumentSpec& spec);

/// Lookups in the tables; nothing when the name is not there.
const SubcommandSpec* find_subcommand(std::string_view name);
const ArgumentSpec* find_option(const SubcommandSpec& sub, std::string_view long_name);
const ArgumentSpec* find_positional(const SubcommandSpec& sub);

/// The names separated by ", ".
std::string join(std::span<const std::string_view> names);

}  // namespace kx::cli::detail

namespace kx::cli {

/// The seven lines `info` prints, each ending in a line feed.
std::string_view info_text();

}  // namespace kx::cli
