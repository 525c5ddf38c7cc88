// cli/mcp/arguments.hpp: the readers of tool arguments. Each looks up one member of the arguments object
// by its exact key, accepts one JSON shape, treats a JSON null as an absent member and otherwise fails
// with one fixed message naming the argument in backticks. The callers put "error: " in front.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/enums.hpp"
#include "core/model/entities.hpp"

namespace kx::mcp {

/// The message of a refused argument, without "error: ".
using ArgumentError = std::string;

/// The mode numbers the tools accept, and the most modes they compute.
inline constexpr std::uint32_t first_mode = 1;
inline constexpr std::uint32_t last_mode = 100;

template <typename T>
using ArgumentResult = std::expected<T, ArgumentError>;

/// Refuses a value that is not an object ("`arguments` must be a JSON object") and the first key, in
/// byte order, that is not one of `allowed` ("unknown argument `{}`; expected one of: {}", the allowed
/// names joined by ", " in the order given).
ArgumentResult<void> check_arguments(const nlohmann::json& arguments, std::span<const std::string_view> allowed);

/// A string (the empty one included), borrowed from the arguments; "`{}` must be a string".
ArgumentResult<std::optional<std::string_view>> optional_string_argument(const nlohmann::json& arguments,
                                                                         std::string_view name);

/// A string that is not blank once trimmed, copied exactly as sent; "`{}` (a file path) is required"
/// when absent or blank, "`{}` must be a string" for another type.
ArgumentResult<std::string> required_path_argument(const nlohmann::json& arguments, std::string_view name);

/// true or false; "`{}` must be true or false".
ArgumentResult<std::optional<bool>> optional_bool_argument(const nlohmann::json& arguments, std::string_view name);

/// Any JSON number as the nearest double; "`{}` must be a number".
ArgumentResult<std::optional<double>> optional_number_argument(const nlohmann::json& arguments,
                                                               std::string_view name);

/// As `optional_number_argument`; "`{}` (a number) is required" when absent.
ArgumentResult<double> required_number_argument(const nlohmann::json& arguments, std::string_view name);

/// An integer written without sign, fraction or exponent, above 0; "`{}` must be an ID (a positive integer)".
ArgumentResult<std::optional<core::EntityId>> optional_id_argument(const nlohmann::json& arguments,
                                                                   std::string_view name);

/// As `optional_id_argument`; "`{}` (an ID) is required" when absent.
ArgumentResult<core::EntityId> required_id_argument(const nlohmann::json& arguments, std::string_view name);

/// An array, borrowed (nullptr when absent); "`{}` must be an array".
ArgumentResult<const nlohmann::json*> optional_array_argument(const nlohmann::json& arguments,
                                                              std::string_view name);

/// A non-empty array of IDs in array order, duplicates kept; "`{}` must be an array" for another type,
/// "`{}` must be a non-empty array of IDs" when absent, empty or holding anything but an ID.
ArgumentResult<std::vector<core::EntityId>> required_id_list_argument(const nlohmann::json& arguments,
                                                                      std::string_view name);

/// An array of numbers as doubles (an empty array gives an empty list); "`{}` must be an array of numbers".
ArgumentResult<std::optional<std::vector<double>>> optional_number_list_argument(const nlohmann::json& arguments,
                                                                               std::string_view name);

/// An integer written without sign, fraction or exponent, at most 4294967295 and within first..=last;
/// "`{}` must be an integer in {first}..={last}".
ArgumentResult<std::optional<std::uint32_t>> optional_bounded_integer_argument(const nlohmann::json& arguments,
                                                                               std::string_view name,
                                                                               std::uint32_t first,
                                                                               std::uint32_t last);

/// A string naming a choice, ASCII case ignored; "`{}` must be a string" for another type, "`{}` must
/// be one of: {}" with the choice's names for a text that names none.
ArgumentResult<std::optional<cli::ResultLayer>> optional_diagram_argument(const nlohmann::json& arguments,
                                                                          std::string_view name);
ArgumentResult<std::optional<cli::Theme>> optional_theme_argument(const nlohmann::json& arguments,
                                                                  std::string_view name);
ArgumentResult<std::optional<cli::Theory>> optional_theory_argument(const nlohmann::json& arguments,
                                                                    std::string_view name);

/// The choice whose name equals the text, the ASCII letters A to Z folded to lower case when
/// `ignore_ascii_case` is set (no other folding, no trimming, no aliases); else "invalid variant: {}".
std::expected<cli::ResultLayer, std::string> diagram_from_str(std::string_view text, bool ignore_ascii_case);
std::expected<cli::Theme, std::string> theme_from_str(std::string_view text, bool ignore_ascii_case);
std::expected<cli::Theory, std::string> theory_from_str(std::string_view text, bool ignore_ascii_case);

}  // namespace kx::mcp
