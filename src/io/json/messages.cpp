/*
 * Builds the message texts for the strict reader: descriptions of a found value, lists of expected
 * names, and the fixed sentences around them. format_float takes the shortest round-trip digits
 * from std::to_chars in scientific form, then places the decimal point itself. describe_string
 * escapes quotes, backslashes and control characters, so the found text stays on one line. The
 * list and sentence builders only join strings and check nothing.
 */
#include "io/json/messages.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kx::io::json {

// Example trace for 1234.5: to_chars gives "1.2345e+03", so digits is "12345", exponent 3, kk 4
// and k -1. The second branch then prints "1234.5".
std::string format_float(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::string out;
    if (std::signbit(value)) {
        out += '-';
        value = -value;
    }
    // The sign was stripped above, so negative zero prints as "-0.0".
    if (value == 0.0) return out + "0.0";
    // Shortest round-trip digits and the exponent of the first one.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    // atoi accepts the signed exponent text, such as "+03" or "-07".
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    const int length = static_cast<int>(digits.size());
    const int kk = exponent + 1;  // 10^(kk-1) <= value < 10^kk
    const int k = kk - length;    // exponent of the last digit
    // This branch handles whole numbers with at most 16 integer digits. For 100.0, to_chars gives
    // "1e+02", so digits is "1", kk 3 and k 2, and the result is "1" + "00" + ".0".
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else if (length == 1) {
        out += digits;
        out += 'e';
        out += std::to_string(kk - 1);
    } else {
        out += digits[0];
        out += '.';
        out += digits.substr(1);
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

std::string describe_unsigned(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string describe_signed(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string describe_float(double value) { return "floating point `" + format_float(value) + "`"; }
std::string describe_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

namespace {

void append_hex_escape(std::string& out, std::uint32_t code_point) {
    static constexpr char hex[] = "0123456789abcdef";
    char digits[8];
    int n = 0;
    do {
        digits[n++] = hex[code_point & 0xF];
        code_point >>= 4;
    } while (code_point != 0);
    out += "\\u{";
    while (n > 0) out += digits[--n];
    out += '}';
}

}  // namespace

std::string describe_string(std::string_view text) {
    std::string out = "string \"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            // NUL gets its own short form here before the generic control-character test below.
            case '\0': out += "\\0"; break;
            default:
                // The remaining C0 controls and DEL are written as hex escapes.
                if (byte < 0x20 || byte == 0x7F) {
                    append_hex_escape(out, byte);
                } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                           static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
                    // C1 control characters U+0080 to U+009F.
                    append_hex_escape(out, static_cast<unsigned char>(text[i + 1]));
                    ++i;
                } else {
                    // Every other byte, including the bytes of other multi-byte UTF-8 sequences,
                    // is copied unchanged.
                    out += static_cast<char>(byte);
                }
        }
    }
    out += '"';
    return out;
}

// The branches choose a wording by list size: one name, two names joined with "or", or a
// comma-separated list. An empty span falls into the last branch. The unknown_field and
// unknown_variant builders test for empty before calling this.
std::string one_of(std::span<const std::string_view> names) {
    std::string out;
    if (names.size() == 1) {
        out += '`';
        out += names[0];
        out += '`';
    } else if (names.size() == 2) {
        out += '`';
        out += names[0];
        out += "` or `";
        out += names[1];
        out += '`';
    } else {
        out += "one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) out += ", ";
            out += '`';
            out += names[i];
            out += '`';
        }
    }
    return out;
}

std::string unknown_field(std::string_view key, std::span<const std::string_view> names) {
    // An empty name list gets its own sentence instead of an empty "expected" clause.
    if (names.empty()) return "unknown field `" + std::string(key) + "`, there are no fields";
    return "unknown field `" + std::string(key) + "`, expected " + one_of(names);
}

std::string unknown_variant(std::string_view value, std::span<const std::string_view> names) {
    if (names.empty()) return "unknown variant `" + std::string(value) + "`, there are no variants";
    return "unknown variant `" + std::string(value) + "`, expected " + one_of(names);
}

std::string missing_field(std::string_view name) { return "missing field `" + std::string(name) + "`"; }
std::string duplicate_field(std::string_view name) { return "duplicate field `" + std::string(name) + "`"; }

std::string invalid_length(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string invalid_type(std::string_view found, std::string_view expected) {
    return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string elements_in_sequence(std::size_t count) {
    // Only a count of exactly 1 is singular, so 0 prints as "0 elements in sequence".
    return std::to_string(count) + (count == 1 ? " element in sequence" : " elements in sequence");
}

}  // namespace kx::io::json
