// base/json_float.cpp: shortest round-trip digits from std::to_chars, laid out positionally or with an exponent.
#include "base/json_float.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace kx::base {

namespace {

// Decimal exponents written positionally; outside this range the exponent form is shorter to read.
constexpr int lowest_positional_exponent = -5;
constexpr int highest_positional_exponent = 15;

}  // namespace

void append_json_float(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    if (value == 0.0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }

    // The scientific form of to_chars without a precision is the shortest text that reads back exactly
    // (the one nearest the exact value among several): "-d.ddde±xx".
    std::array<char, 32> scratch{};
    const auto [end, ec] = std::to_chars(scratch.data(), scratch.data() + scratch.size(), value,
                                         std::chars_format::scientific);
    (void)ec;  // 32 bytes hold any double's shortest scientific form
    const char* p = scratch.data();
    if (*p == '-') {
        out += '-';
        ++p;
    }

    std::array<char, 20> digits{};
    int count = 0;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.') digits[static_cast<std::size_t>(count++)] = *p;
    }
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    while (count > 1 && digits[static_cast<std::size_t>(count - 1)] == '0') --count;

    const std::string_view d(digits.data(), static_cast<std::size_t>(count));
    if (exponent >= lowest_positional_exponent && exponent <= highest_positional_exponent) {
        if (exponent >= count - 1) {
            out += d;
            out.append(static_cast<std::size_t>(exponent - count + 1), '0');
            out += ".0";
        } else if (exponent >= 0) {
            out += d.substr(0, static_cast<std::size_t>(exponent + 1));
            out += '.';
            out += d.substr(static_cast<std::size_t>(exponent + 1));
        } else {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += d;
        }
        return;
    }

    out += d[0];
    if (count > 1) {
        out += '.';
        out += d.substr(1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    std::array<char, 8> exponent_text{};
    const auto exponent_end =
        std::to_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), std::abs(exponent)).ptr;
    out.append(exponent_text.data(), exponent_end);
}

std::string format_json_float(double value) {
    std::string out;
    append_json_float(out, value);
    return out;
}

}  // namespace kx::base
