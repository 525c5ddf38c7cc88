// base/number_text.hpp: every number-to-text conversion of the program, on std::to_chars (no locale).
// Non-finite values are written "NaN", "inf" and "-inf" by every function here.
#pragma once

#include <cstdint>
#include <string>

namespace kx::base {

/// Shortest decimal that reads back as the same double, never with an exponent:
/// 1e-9 → "0.000000001", 300.0 → "300", -0.0 → "-0".
std::string format_plain(double value);

/// Shortest exponent form: 1e-10 → "1e-10", 0.0025 → "2.5e-3", 300 → "3e2".
std::string format_exponent(double value);

/// Exponent form with a fixed number of mantissa decimals: (0.0012345, 3) → "1.235e-3", (4, 3) → "4.000e0".
std::string format_exponent_fixed(double value, int decimals);

/// Fixed decimals, correctly rounded from the exact binary value with ties to even: (2.675, 2) → "2.67".
/// Any count up to 65,535 decimals.
std::string format_fixed(double value, int decimals);

/// `digits` significant digits, trailing fraction zeros (and a bare point) removed: (1234.5, 3) → "1230".
std::string format_significant(double value, int digits);

/// Decimal text of an unsigned integer.
std::string format_unsigned(std::uint64_t value);

}  // namespace kx::base
