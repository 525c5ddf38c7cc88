// base/unicode.hpp: UTF-8 validation, Unicode white-space trimming and full lower-casing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kx::base {

/// Appends the UTF-8 encoding of a code point (at most U+10FFFF, not a surrogate).
inline void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

/// One UTF-8 sequence read from a text.
struct Utf8Sequence {
    char32_t code_point = 0;  // U+FFFD when the sequence is ill-formed
    std::size_t length = 0;   // bytes taken: the whole sequence, or the maximal ill-formed prefix (at least 1)
    bool valid = false;
};

/// Decodes the sequence that starts at `text[pos]` (`pos` < `text.size()`) under the well-formed byte
/// table of Unicode: no overlongs, surrogates or code points past U+10FFFF. An ill-formed sequence takes
/// its maximal prefix that could still have been completed, so that each becomes one U+FFFD.
Utf8Sequence decode_utf8(std::string_view text, std::size_t pos);

/// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
bool is_valid_utf8(std::string_view text);

/// True for the code points of the Unicode White_Space property: U+0009..U+000D, U+0020, U+0085,
/// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_unicode_whitespace(char32_t code_point);

/// The text without leading and trailing characters of the Unicode White_Space property. Bytes that are
/// not valid UTF-8 count as non-white-space and are kept.
std::string_view trim_unicode_whitespace(std::string_view text);

/// True when both texts have the same bytes once the ASCII letters A to Z are read as a to z; no other
/// folding, so the byte lengths must agree.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

/// Full Unicode lower-casing of a string, locale-independent: characters may map to several
/// ("İ" → "i̇"), and a capital sigma that ends a word becomes the final small sigma ("ΟΔΟΣ" → "οδος").
/// Invalid UTF-8 is returned unchanged.
std::string to_lower_unicode(std::string_view text);

/// Full Unicode lower-case mapping of each character on its own, without context: "Σ" → "σ" everywhere.
/// Invalid UTF-8 is returned unchanged.
std::string to_lower_each_character(std::string_view text);

/// The text with each ill-formed UTF-8 sequence replaced by U+FFFD, for showing text that is not UTF-8.
std::string replace_invalid_utf8(std::string_view text);

}  // namespace kx::base
