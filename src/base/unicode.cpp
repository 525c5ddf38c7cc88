// base/unicode.cpp: the one UTF-8 decoder of the program; case mapping through ICU, which stays inside this file.
#include "base/unicode.hpp"

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstddef>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace kx::base {
namespace {

// Each ill-formed sequence decodes to this code point, and replace_invalid_utf8 writes it in that
// sequence's place.
constexpr char32_t replacement_character = 0xFFFD;

// The deleter of CaseMap: ucasemap_close runs once, when the map's owner goes out of scope.
struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// Root-locale lower-casing of valid UTF-8; the empty locale name is ICU's root, so no language rule
// (Turkish dotless i, Lithuanian dots) applies.
using CaseMap = std::unique_ptr<UCaseMap, CaseMapCloser>;

// Opens a new map on each call. When ICU reports failure, the map is dropped and null is returned,
// which icu_lower turns into nullopt and its callers into the unchanged text.
CaseMap open_root_case_map() {
    UErrorCode status = U_ZERO_ERROR;
    CaseMap map(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
    if (U_FAILURE(status)) return nullptr;
    return map;
}

// A null map gives nullopt and empty text gives an empty string, with no ICU call. Otherwise ICU
// writes into a guessed buffer; if that is too small, the size it reports is used for one more
// try.
std::optional<std::string> icu_lower(UCaseMap* map, std::string_view text) {
    if (map == nullptr) return std::nullopt;
    if (text.empty()) return std::string();
    // ICU counts in int32_t; a lower-cased text may grow to three times its bytes.
    if (text.size() > static_cast<std::size_t>(INT32_MAX / 3)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The first guess is half again the input plus 8 bytes: 10 bytes of input get a buffer of 23.
    std::string out(text.size() + text.size() / 2 + 8, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        const int32_t needed =
            ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                 static_cast<int32_t>(text.size()), &status);
        // On overflow ICU returns the exact size it needs, so the buffer is remade at that size
        // and the loop goes round once more.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(needed), '\0');
            continue;
        }
        if (U_FAILURE(status)) return std::nullopt;
        // Cuts off the unused zero bytes left from the larger guess.
        out.resize(static_cast<std::size_t>(needed));
        return out;
    }
    // Reached only when the second try also overflows.
    return std::nullopt;
}

}  // namespace

// The second byte's range depends on the lead byte (Table 3-7 of Unicode), which rules out overlongs,
// surrogates and values past U+10FFFF; later bytes are plain continuation bytes.
Utf8Sequence decode_utf8(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return {lead, 1, true};
    int trail = 0;
    // These bounds apply to the first trail byte only; each later trail byte must be in
    // 0x80..0xBF.
    unsigned char low = 0x80, high = 0xBF;
    char32_t value = 0;
    // Lead bytes C0 and C1 could only start overlongs, so they fall through to the invalid case,
    // as do stray continuation bytes and F5 to FF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        value = lead & 0x0F;
        // E0 with a second byte below A0 would be an overlong, and ED above 9F would encode a
        // surrogate.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        value = lead & 0x07;
        // F0 with a second byte below 90 would be an overlong, and F4 above 8F would go past
        // U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {replacement_character, 1, false};
    }
    std::size_t i = pos + 1;
    for (int k = 0; k < trail; ++k, ++i) {
        // Text that ends mid-sequence takes every byte read so far: E2 82 at the end gives length
        // 2.
        if (i >= text.size()) return {replacement_character, i - pos, false};
        const unsigned char b = byte(i);
        const unsigned char lo = k == 0 ? low : 0x80;
        const unsigned char hi = k == 0 ? high : 0xBF;
        // The offending byte is not taken, so the next call starts at it: E0 80 gives length 1,
        // then 80 alone gives a second U+FFFD.
        if (b < lo || b > hi) return {replacement_character, i - pos, false};
        // E2 82 AC: 2, then (2<<6)|2 = 0x82, then (0x82<<6)|0x2C = 0x20AC.
        value = (value << 6) | (b & 0x3F);
    }
    return {value, i - pos, true};
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        // Runs of ASCII, eight bytes at a time: a message line or a long string is mostly ASCII.
        std::uint64_t block = 0;
        // The fast path runs only while eight bytes remain; shorter tails go one sequence at a
        // time.
        if (text.size() - pos >= sizeof block) {
            std::memcpy(&block, text.data() + pos, sizeof block);
            // The mask picks each byte's high bit, so zero means all eight are ASCII. memcpy reads
            // them whatever their alignment.
            if ((block & 0x8080808080808080u) == 0) {
                pos += sizeof block;
                continue;
            }
        }
        // A block holding any non-ASCII byte advances by one sequence only, and the fast path is
        // tried again from there.
        const Utf8Sequence d = decode_utf8(text, pos);
        if (!d.valid) return false;
        pos += d.length;
    }
    return true;
}

bool is_unicode_whitespace(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    // begin stays at size() until a non-white-space sequence is seen; end is just past the last
    // one.
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Sequence d = decode_utf8(text, pos);
        if (!(d.valid && is_unicode_whitespace(d.code_point))) {
            if (begin == text.size()) begin = pos;
            end = pos + d.length;
        }
        pos += d.length;
    }
    // Empty or all white-space text leaves begin at size() and end at 0, giving an empty view: for
    // " a ", begin is 1 and end is 2, giving "a".
    if (begin >= end) return text.substr(text.size());
    return text.substr(begin, end - begin);
}

// The size check comes first, so std::equal never reads past b; bytes outside A to Z must match
// exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The whole text goes to ICU in one call, so a character can be mapped by what surrounds it.
std::string to_lower_unicode(std::string_view text) {
    if (!is_valid_utf8(text)) return std::string(text);
    if (auto lowered = icu_lower(open_root_case_map().get(), text)) return *std::move(lowered);
    return std::string(text);
}

std::string to_lower_each_character(std::string_view text) {
    if (!is_valid_utf8(text)) return std::string(text);
    // One map serves the whole loop instead of one per character.
    const CaseMap map = open_root_case_map();
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Sequence d = decode_utf8(text, pos);
        const std::string_view one = text.substr(pos, d.length);
        // ASCII is lowered here without ICU; the text is valid, so the code point is real.
        if (d.code_point < 0x80) {
            const char c = one.front();
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        } else if (auto lowered = icu_lower(map.get(), one)) {
            out += *lowered;
        } else {
            // A character ICU cannot map is kept as it is.
            out += one;
        }
        pos += d.length;
    }
    return out;
}

// The output can be longer than the input, since each ill-formed prefix of one byte becomes three:
// "a", E0, 80 gives "a" and two U+FFFD.
std::string replace_invalid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Sequence d = decode_utf8(text, pos);
        if (d.valid)
            out.append(text.substr(pos, d.length));
        else
            append_utf8(out, replacement_character);
        pos += d.length;
    }
    return out;
}

}  // namespace kx::base
