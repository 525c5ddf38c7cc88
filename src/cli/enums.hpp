// cli/enums.hpp: the three enumerations that command-line options take as words (`--diagram`,
// `--theme`, `--theory`), their names, and the parsing of an option's text into one of them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kx::cli {

/// What a drawing shows besides the structure and loads.
enum class ResultLayer : std::uint8_t { none, deformed, n, v, m, buckling };

/// The colour palette of drawings: colour, or black and greys for printing.
enum class Theme : std::uint8_t { color, print };

/// The analysis theory a request asks for; absent means the project's analysis settings decide.
enum class Theory : std::uint8_t { first_order, second_order };

/// The names in declaration order: none, deformed, n, v, m, buckling.
std::span<const std::string_view> diagram_value_names();
/// The names in declaration order: color, print.
std::span<const std::string_view> theme_value_names();
/// The names in declaration order: first-order, second-order.
std::span<const std::string_view> theory_value_names();

/// The one name of each enumerator ("m", "print", "second-order").
std::string_view value_name(ResultLayer layer);
std::string_view value_name(Theme theme);
std::string_view value_name(Theory theory);

/// An option text that is none of the enumeration's names.
struct InvalidEnumValue {
    std::string text;      // as given, each ill-formed UTF-8 sequence shown as U+FFFD
    std::string argument;  // as the help shows it, e.g. "--diagram <DIAGRAM>"
    std::span<const std::string_view> possible_values;
    std::optional<std::string_view> suggestion;  // a name similar to the text, if any
};

/// "invalid value 'M' for '--diagram <DIAGRAM>'", then the possible values and, when there is a similar
/// name, a tip naming it.
std::string format_invalid_enum_value(const InvalidEnumValue& error);

/// The enumerator whose name equals the text exactly (case matters), or `InvalidEnumValue`. `argument` is
/// the option as the help shows it, used in the error.
std::expected<ResultLayer, InvalidEnumValue> diagram_value_parser(std::string_view text, std::string_view argument);
std::expected<Theme, InvalidEnumValue> theme_value_parser(std::string_view text, std::string_view argument);
std::expected<Theory, InvalidEnumValue> theory_value_parser(std::string_view text, std::string_view argument);

}  // namespace kx::cli
