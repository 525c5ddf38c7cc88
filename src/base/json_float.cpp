// base/json_float.cpp: shortest round-trip digits from std::to_chars, laid out positionally or with an exponent.
#include "base/json_float.hpp"

#include <algorithm>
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

    // The text is laid out here and appended at once; 48 bytes hold the longest (a sign, "0.", four zeros
    // and 17 digits).
    std::array<char, 48> text;
    char* t = text.data();
    if (*p == '-') {
        *t++ = '-';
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

    const auto put = [&t](const char* from, int n) { t = std::copy_n(from, n, t); };
    const auto put_zeros = [&t](int n) { t = std::fill_n(t, n, '0'); };
    if (exponent >= lowest_positional_exponent && exponent <= highest_positional_exponent) {
        if (exponent >= count - 1) {
            put(digits.data(), count);
            put_zeros(exponent - count + 1);
            put(".0", 2);
        } else if (exponent >= 0) {
            put(digits.data(), exponent + 1);
            *t++ = '.';
            put(digits.data() + exponent + 1, count - exponent - 1);
        } else {
            put("0.", 2);
            put_zeros(-exponent - 1);
            put(digits.data(), count);
        }
    } else {
        *t++ = digits[0];
        if (count > 1) {
            *t++ = '.';
            put(digits.data() + 1, count - 1);
        }
        *t++ = 'e';
        *t++ = exponent < 0 ? '-' : '+';
        t = std::to_chars(t, text.data() + text.size(), std::abs(exponent)).ptr;
    }
    out.append(text.data(), t);
}

std::string format_json_float(double value) {
    std::string out;
    append_json_float(out, value);
    return out;
}

}  // namespace kx::base
