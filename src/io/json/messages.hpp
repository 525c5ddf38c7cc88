// io/json/messages.hpp: the texts of the strict reader's failures: how a found value is described,
// how a list of names is printed, and the sentences around them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kx::io::json {

/// The shortest text that reads back as `value`, always with a point or an exponent:
/// 1.0 → "1.0", 100.0 → "100.0", 1e-7 → "1e-7", 1.5e300 → "1.5e300", 0.001 → "0.001".
std::string format_float(double value);

// Descriptions of a found value, as they stand in "invalid type: {}, expected {}".
std::string describe_unsigned(std::uint64_t value);  // integer `7`
std::string describe_signed(std::int64_t value);     // integer `-1`
std::string describe_float(double value);            // floating point `1.0`
std::string describe_bool(bool value);               // boolean `true`
std::string describe_string(std::string_view text);  // string "a\"b" (escaped, in double quotes)
inline constexpr std::string_view describe_null = "null";
inline constexpr std::string_view describe_sequence = "sequence";
inline constexpr std::string_view describe_map = "map";

/// `a`; `a` or `b`; one of `a`, `b`, `c`.
std::string one_of(std::span<const std::string_view> names);

std::string unknown_field(std::string_view key, std::span<const std::string_view> names);
std::string unknown_variant(std::string_view value, std::span<const std::string_view> names);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);

/// "1 element in sequence", "8 elements in sequence": the expectation of a held sequence that is too long.
std::string elements_in_sequence(std::size_t count);

}  // namespace kx::io::json
