// base/json_float.hpp: the one spelling of a floating-point number in every JSON document the program writes.
#pragma once

#include <string>

namespace kx::base {

/// Shortest decimal that reads back as the same double, always with a point or an exponent:
/// positional for decimal exponents -5 to 15 (1 → "1.0", 1e15 → "1000000000000000.0", 0.00001 → "0.00001"),
/// exponent form outside (0.000001 → "1e-6", 1e16 → "1e+16", 2.5e-7 → "2.5e-7"); -0.0 → "-0.0".
/// Not finite (NaN, ±inf) → "null".
std::string format_json_float(double value);

/// Appends `format_json_float(value)` to `out` without a temporary string.
void append_json_float(std::string& out, double value);

}  // namespace kx::base
