// Tests of UTF-8 decoding and validation, white-space trimming and lower-casing.
#include "base/unicode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kx::base;

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
};

TEST(Utf8Validation, AcceptsWellFormedRejectsIllFormed) {
    const Utf8Case cases[] = {
        {"empty", "", true},
        {"ascii", "IPE 300", true},
        {"two_byte", "N\xC2\xB7m", true},
        {"three_byte", "m\xE2\x81\xB4", true},
        {"four_byte", "\xF0\x9F\x98\x80", true},
        {"max_code_point", "\xF4\x8F\xBF\xBF", true},
        {"embedded_nul", std::string("a\0b", 3), true},
        {"lone_continuation", "\x80", false},
        {"overlong_slash", "\xC0\xAF", false},
        {"overlong_three_byte", "\xE0\x80\xAF", false},
        {"overlong_four_byte", "\xF0\x80\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"beyond_max", "\xF4\x90\x80\x80", false},
        {"lead_f5", "\xF5\x80\x80\x80", false},
        {"truncated", "\xE2\x81", false},
        {"truncated_at_end", "abc\xC2", false},
        {"ff_byte", "\xFF", false},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    }
}

// ASCII is checked eight bytes at a time: a fault must be found at every offset, and a sequence may
// straddle two blocks.
TEST(Utf8Validation, LongTextsAtEveryOffset) {
    const std::string ascii(24, 'a');
    for (std::size_t at = 0; at + 1 < ascii.size(); ++at) {
        SCOPED_TRACE(at);
        std::string bad = ascii;
        bad[at] = '\xFF';
        EXPECT_FALSE(is_valid_utf8(bad));
        std::string two_byte = ascii;
        two_byte.replace(at, 2, "\xC2\xB7");
        EXPECT_TRUE(is_valid_utf8(two_byte));
        std::string truncated = ascii.substr(0, at) + "\xE2\x81";
        EXPECT_FALSE(is_valid_utf8(truncated));
        std::string surrogate = ascii;
        surrogate.insert(at, "\xED\xA0\x80");
        EXPECT_FALSE(is_valid_utf8(surrogate));
    }
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    char32_t code_point;
    std::size_t length;
    bool valid;
};

TEST(Utf8Decoding, CodePointsAtTheTableEdgesAndMaximalIllFormedPrefixes) {
    const DecodeCase cases[] = {
        {"ascii", "A", 0x41, 1, true},
        {"first_two_byte", "\xC2\x80", 0x80, 2, true},
        {"last_two_byte", "\xDF\xBF", 0x7FF, 2, true},
        {"first_three_byte", "\xE0\xA0\x80", 0x800, 3, true},
        {"below_surrogates", "\xED\x9F\xBF", 0xD7FF, 3, true},
        {"above_surrogates", "\xEE\x80\x80", 0xE000, 3, true},
        {"first_four_byte", "\xF0\x90\x80\x80", 0x10000, 4, true},
        {"last_code_point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
        {"lone_continuation", "\x80", 0xFFFD, 1, false},
        {"lead_c1", "\xC1\xBF", 0xFFFD, 1, false},
        {"two_byte_then_ascii", "\xC2" "b", 0xFFFD, 1, false},
        {"overlong_three_byte", "\xE0\x9F\x80", 0xFFFD, 1, false},
        {"surrogate", "\xED\xA0\x80", 0xFFFD, 1, false},
        {"beyond_last", "\xF4\x90\x80\x80", 0xFFFD, 1, false},
        {"four_byte_cut_by_ascii", "\xF1\x80\x80" "a", 0xFFFD, 3, false},
        {"four_byte_cut_by_end", "\xF0\x90\x80", 0xFFFD, 3, false},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Utf8Sequence decoded = decode_utf8(c.bytes, 0);
        EXPECT_EQ(decoded.code_point, c.code_point);
        EXPECT_EQ(decoded.length, c.length);
        EXPECT_EQ(decoded.valid, c.valid);
    }
    // Decoding starts where it is told to.
    EXPECT_EQ(decode_utf8("ab\xC3\xA9", 2).code_point, 0xE9u);
}

TEST(Utf8Validation, ReplacementShowsEachIllFormedSequence) {
    EXPECT_EQ(replace_invalid_utf8("ok"), "ok");
    EXPECT_EQ(replace_invalid_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    // A truncated three-byte sequence is one maximal prefix: one replacement character.
    EXPECT_EQ(replace_invalid_utf8("\xE2\x81" "x"), "\xEF\xBF\xBD" "x");
    // The surrogate lead E0..: ED A0 is not a valid prefix, so ED, A0 and 80 are replaced separately.
    EXPECT_EQ(replace_invalid_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // The worked example of U+FFFD substitution in the Unicode Standard (chapter 3):
    // 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64 reads as a, FFFD, FFFD, FFFD, b, FFFD, c, FFFD, FFFD, d.
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_EQ(replace_invalid_utf8("\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"),
              "a" + r + r + r + "b" + r + "c" + r + r + "d");
}

struct TrimCase {
    const char* name;
    std::string text;
    std::string expected;
};

TEST(TrimUnicodeWhitespace, RemovesWhiteSpacePropertyOnly) {
    const TrimCase cases[] = {
        {"none", "Dead", "Dead"},
        {"ascii", " \t\n\v\f\rDead load\r\n ", "Dead load"},
        {"nel_and_nbsp", "\xC2\x85\xC2\xA0" "x" "\xC2\xA0", "x"},
        {"ogham_space", "\xE1\x9A\x80" "x", "x"},
        {"en_quad_to_hair_space", "\xE2\x80\x80\xE2\x80\x8A" "x", "x"},
        {"line_paragraph_separators", "x\xE2\x80\xA8\xE2\x80\xA9", "x"},
        {"narrow_nbsp_math_ideographic", "\xE2\x80\xAF\xE2\x81\x9F" "x" "\xE3\x80\x80", "x"},
        {"inner_kept", "  a  b  ", "a  b"},
        {"only_space", " \xE3\x80\x80 ", ""},
        {"empty", "", ""},
        // Not White_Space: zero-width space, Mongolian vowel separator, byte-order mark.
        {"zero_width_space_kept", "\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},
        {"mongolian_vowel_separator_kept", "\xE1\xA0\x8E" "x", "\xE1\xA0\x8E" "x"},
        {"bom_kept", "\xEF\xBB\xBF" "x ", "\xEF\xBB\xBF" "x"},
        {"invalid_bytes_kept", " \xFF ", "\xFF"},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(trim_unicode_whitespace(c.text)), c.expected);
    }
}

struct LowerCase {
    const char* name;
    std::string text;
    std::string full;      // to_lower_unicode
    std::string per_char;  // to_lower_each_character
};

TEST(LowerCasing, FullMappingWithAndWithoutContext) {
    const LowerCase cases[] = {
        {"ascii", "Dead LOAD 1", "dead load 1", "dead load 1"},
        {"latin1", "\xC3\x84RGER", "\xC3\xA4rger", "\xC3\xA4rger"},  // ÄRGER
        // İ (U+0130) lower-cases to i followed by U+0307 COMBINING DOT ABOVE: one character becomes two.
        {"dotted_capital_i", "\xC4\xB0", "i\xCC\x87", "i\xCC\x87"},
        // ΟΔΟΣ: the sigma ends the word, so in context it becomes the final sigma ς (U+03C2).
        {"final_sigma", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82",
         "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83"},
        // ΣΑ: a sigma starting a word stays σ either way.
        {"initial_sigma", "\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1", "\xCF\x83\xCE\xB1"},
        {"multiplication_sign_unchanged", "CHS 48.3\xC3\x97" "3.2", "chs 48.3\xC3\x97" "3.2",
         "chs 48.3\xC3\x97" "3.2"},
        {"empty", "", "", ""},
        {"invalid_unchanged", "AB\xFF", "AB\xFF", "AB\xFF"},
    };
    for (const LowerCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_lower_unicode(c.text), c.full);
        EXPECT_EQ(to_lower_each_character(c.text), c.per_char);
    }
}

TEST(LowerCasing, LongTextGrowsPastFirstGuess) {
    // 1000 × İ (2 bytes each) lower-case to 3 bytes each: larger than the first buffer guess.
    std::string text;
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        text += "\xC4\xB0";
        expected += "i\xCC\x87";
    }
    EXPECT_EQ(to_lower_unicode(text), expected);
}

}  // namespace
