// base/json_string.cpp: copies runs of plain bytes whole and escapes only what JSON requires.
#include "base/json_string.hpp"

#include <cstdint>
#include <cstring>

namespace kx::base {
namespace {

constexpr std::uint64_t every_byte_01 = 0x0101010101010101u;
constexpr std::uint64_t every_byte_80 = 0x8080808080808080u;

// True when one of the eight bytes is zero (exact for "any": the usual borrow trick).
constexpr bool has_zero_byte(std::uint64_t block) { return ((block - every_byte_01) & ~block & every_byte_80) != 0; }

// True when one of the eight bytes is a control byte (below 0x20), the quote or the backslash.
constexpr bool has_special_byte(std::uint64_t block) {
    const bool control = ((block - 0x20 * every_byte_01) & ~block & every_byte_80) != 0;
    return control || has_zero_byte(block ^ ('"' * every_byte_01)) || has_zero_byte(block ^ ('\\' * every_byte_01));
}

constexpr bool is_special(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\'; }

}  // namespace

std::size_t plain_json_run(std::string_view text) {
    std::size_t i = 0;
    // Eight bytes at a time while none is special: long texts (an echoed request id) are mostly plain.
    for (std::uint64_t block = 0; text.size() - i >= sizeof block; i += sizeof block) {
        std::memcpy(&block, text.data() + i, sizeof block);
        if (has_special_byte(block)) break;
    }
    while (i < text.size() && !is_special(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    out += '"';
    for (;;) {
        const std::size_t run = plain_json_run(text);
        out.append(text, 0, run);
        if (run == text.size()) break;
        const auto byte = static_cast<unsigned char>(text[run]);
        text.remove_prefix(run + 1);
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            default:
                out += "\\u00";
                out += hex_digits[byte >> 4];
                out += hex_digits[byte & 0x0F];
        }
    }
    out += '"';
}

}  // namespace kx::base
