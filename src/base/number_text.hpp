// base/number_text.hpp: every number-to-text conversion of the program, on std::to_chars (no locale).
// Non-finite values are written "NaN", "inf" and "-inf" by every function here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx::base {

/// The largest count of decimals the fixed-point writers accept; larger counts are lowered to it.
inline constexpr int max_fixed_decimals = 65535;

/// Shortest decimal that reads back as the same double, never with an exponent:
/// 1e-9 → "0.000000001", 300.0 → "300", -0.0 → "-0", 1e300 → "1" and 300 zeros.
std::string format_plain(double value);

/// `format_plain` for a 32-bit float: the shortest decimal that reads back as the same float, so 13.7f gives
/// "13.7" (not the double's "13.699999809265137") and 20000.0f gives "20000".
std::string format_plain_float(float value);

/// Shortest exponent form: 1e-10 → "1e-10", 0.0025 → "2.5e-3", 300 → "3e2", 0 → "0e0".
std::string format_exponent(double value);

/// Exponent form with a fixed number of mantissa decimals, correctly rounded from the exact binary value
/// (ties to even): (0.0012355, 3) → "1.236e-3", (4, 3) → "4.000e0". Negative counts act as 0.
std::string format_exponent_fixed(double value, int decimals);

/// Fixed decimals, correctly rounded from the exact binary value with ties to even: (2.675, 2) → "2.67",
/// (0.125, 2) → "0.12". Every integer digit is written; a point only when decimals > 0. The sign bit
/// always shows: (-0.001, 2) → "-0.00". Negative counts act as 0; at most `max_fixed_decimals`.
std::string format_fixed(double value, int decimals);

/// `digits` significant digits of the fraction, the integer part never shortened, then trailing fraction
/// zeros (and a bare point) removed and a negative zero's sign dropped: (345.678, 4) → "345.7",
/// (1200, 3) → "1200", (1e-20, 4) → "0". Decimals are floor(log10|x|) based, kept within 0..15.
std::string format_significant(double value, int digits);

/// The text without its leading "-" when every other character is "0" or ".": "-0.00" → "0.00",
/// "-0" → "0", "-" → "". Anything else ("-0.01", "-inf", "") is returned unchanged.
std::string strip_negative_zero(std::string_view text);

/// Decimal text of an unsigned integer.
std::string format_unsigned(std::uint64_t value);

/// Decimal text of a signed integer.
std::string format_signed(std::int64_t value);

}  // namespace kx::base
