// base/number_text.cpp: number text on std::to_chars, which gives shortest round-trip digits and exact,
// correctly rounded fixed-precision digits without depending on the C locale.
#include "base/number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>

namespace kx::base {
namespace {

// Sign, up to 309 integer digits or "0." and 324 leading fraction zeros, point, exponent: 340 covers
// every double written with no requested decimals.
constexpr std::size_t base_chars = 340;

std::string non_finite_text(double value) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-inf" : "inf";
}

int clamp_decimals(int decimals) { return std::clamp(decimals, 0, max_fixed_decimals); }

// to_chars writes exponents as "e+02" / "e-09"; ours are "e2" / "e-9".
std::string compact_exponent(std::string_view text) {
    const std::size_t e = text.find('e');
    if (e == std::string_view::npos) return std::string(text);
    std::string out(text.substr(0, e + 1));
    std::size_t i = e + 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') out += '-';
        ++i;
    }
    while (i + 1 < text.size() && text[i] == '0') ++i;
    out.append(text.substr(i));
    return out;
}

std::string to_chars_text(double value, std::chars_format format, int precision) {
    std::string buffer(base_chars + static_cast<std::size_t>(precision), '\0');
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
    // The buffer is sized for the longest text, so this cannot fail; if it did, no garbage escapes.
    if (result.ec != std::errc()) return std::string();
    buffer.resize(static_cast<std::size_t>(result.ptr - buffer.data()));
    return buffer;
}

// The shortest round-trip digits of a scientific text, placed by their exponent without one: zeros pad
// where to_chars' fixed form would write the exact binary expansion (1e300 has 301 exact digits but only
// one significant one).
std::string place_shortest_digits(std::string_view sci) {
    const std::size_t e = sci.find('e');
    std::string_view mantissa = sci.substr(0, e);
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);

    std::string out;
    if (mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    const int count = static_cast<int>(digits.size());
    const int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= count) {
        out += digits;
        out.append(static_cast<std::size_t>(point - count), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    }
    return out;
}

}  // namespace

std::string format_plain(double value) {
    if (!std::isfinite(value)) return non_finite_text(value);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return place_shortest_digits(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

std::string format_plain_float(float value) {
    if (!std::isfinite(value)) return non_finite_text(value);
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return place_shortest_digits(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

std::string format_exponent(double value) {
    if (!std::isfinite(value)) return non_finite_text(value);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return compact_exponent(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

std::string format_exponent_fixed(double value, int decimals) {
    if (!std::isfinite(value)) return non_finite_text(value);
    return compact_exponent(to_chars_text(value, std::chars_format::scientific, clamp_decimals(decimals)));
}

std::string format_fixed(double value, int decimals) {
    if (!std::isfinite(value)) return non_finite_text(value);
    return to_chars_text(value, std::chars_format::fixed, clamp_decimals(decimals));
}

std::string format_significant(double value, int digits) {
    if (!std::isfinite(value)) return non_finite_text(value);
    if (value == 0.0) return "0";
    constexpr int max_significant_decimals = 15;
    const int e = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    // digits - 1 - e in 64 bits: an extreme digit count must not overflow before the clamp.
    const long long wanted = static_cast<long long>(digits) - 1 - e;
    const int decimals = static_cast<int>(std::clamp<long long>(wanted, 0, max_significant_decimals));
    std::string text = format_fixed(value, decimals);
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        while (!text.empty() && text.back() == '.') text.pop_back();
    }
    return strip_negative_zero(text);
}

std::string strip_negative_zero(std::string_view text) {
    if (!text.empty() && text.front() == '-' &&
        text.find_first_not_of("0.", 1) == std::string_view::npos)
        return std::string(text.substr(1));
    return std::string(text);
}

std::string format_unsigned(std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string format_signed(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace kx::base
