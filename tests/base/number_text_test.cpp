// Tests of the number text writers: expected texts come from the exact binary values, worked by hand.
#include "base/number_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

using namespace kx::base;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// This row type is shared by the plain and the exponent tests: a value and the exact text expected
// for it.
struct DoubleCase {
    const char* name;
    double value;
    const char* expected;
};

// Errors from from_chars are not checked. On failure the value stays 0.0, and the caller's
// comparison then reports it as a mismatch.
double read_back(const std::string& text) {
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Unlike the JSON spelling, whole numbers get no ".0". The sign of a NaN is dropped, while
// infinities keep theirs. 1e21 shows that even large values are written out in full, padded with
// zeros.
TEST(FormatPlain, ShortestDigitsWithoutExponent) {
    const DoubleCase cases[] = {
        {"tiny", 1e-9, "0.000000001"},
        {"whole", 300.0, "300"},
        {"negative_zero", -0.0, "-0"},
        {"zero", 0.0, "0"},
        {"tenth", 0.1, "0.1"},
        {"mixed", -1234.5, "-1234.5"},
        {"large_padded_with_zeros", 1e21, "1000000000000000000000"},
        {"third", 1.0 / 3.0, "0.3333333333333333"},
        {"nan", nan, "NaN"},
        {"negative_nan", -nan, "NaN"},
        {"inf", inf, "inf"},
        {"minus_inf", -inf, "-inf"},
    };
    for (const DoubleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_plain(c.value), c.expected);
    }
}

// These values sit at the ends of the double range: the smallest subnormal, the smallest normal
// and the largest finite value. Each must print without an exponent and still read back exactly.
TEST(FormatPlain, ExtremesReadBackExactly) {
    const double values[] = {5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 1e300, 123456789.125,
                             -9.87654321e-200};
    for (double v : values) {
        const std::string text = format_plain(v);
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(text.find('e'), std::string::npos);
        EXPECT_EQ(read_back(text), v);
    }
    // 1e300: one significant digit and 300 zeros, not the 301 digits of the exact binary expansion.
    EXPECT_EQ(format_plain(1e300), "1" + std::string(300, '0'));
    // The shortest digit of the smallest subnormal is one 5 in the 324th decimal place, so 323
    // zeros come before it.
    EXPECT_EQ(format_plain(5e-324), "0." + std::string(323, '0') + "5");
}

// Expected texts are the shortest decimals that single precision reads back, worked out from the float's
// 24-bit significand: 13.7f is 13.69999980926513671875, whose nearest neighbours are 1e-6 away.
TEST(FormatPlainFloat, ShortestSinglePrecisionDigits) {
    const float finf = std::numeric_limits<float>::infinity();
    struct FloatCase {
        const char* name;
        float value;
        std::string expected;
    };
    // The largest float has eight shortest digits, 34028235, then 31 zeros: 39 integer digits in
    // all, that is 3.4028235e38. The smallest subnormal is 1e-45: 44 zeros after the point, then a
    // 1.
    const FloatCase cases[] = {
        {"not_the_double_digits", 13.7f, "13.7"},
        {"ceiling_sized", 240.3f, "240.3"},
        {"integer_without_exponent", 20000.0f, "20000"},
        {"integer_size", 16440.0f, "16440"},
        {"negative", -1.0f, "-1"},
        {"zero", 0.0f, "0"},
        {"negative_zero", -0.0f, "-0"},
        {"small", 1e-7f, "0.0000001"},
        {"largest", std::numeric_limits<float>::max(), "340282350000000000000000000000000000000"},
        {"smallest_subnormal", std::numeric_limits<float>::denorm_min(), "0." + std::string(44, '0') + "1"},
        {"nan", std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {"inf", finf, "inf"},
        {"minus_inf", -finf, "-inf"},
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_plain_float(c.value), c.expected);
    }
}

// The mantissa carries a point only when it has more than one digit. The exponent has no plus sign
// and no leading zeros, so 300 becomes "3e2" and zero becomes "0e0".
TEST(FormatExponent, ShortestMantissaCompactExponent) {
    const DoubleCase cases[] = {
        {"small", 1e-10, "1e-10"}, {"fraction", 0.0025, "2.5e-3"}, {"hundreds", 300.0, "3e2"},
        {"one", 1.0, "1e0"},       {"zero", 0.0, "0e0"},           {"negative_zero", -0.0, "-0e0"},
        {"negative", -12345.0, "-1.2345e4"}, {"max", 1.7976931348623157e308, "1.7976931348623157e308"},
        {"denormal", 5e-324, "5e-324"},      {"nan", nan, "NaN"}, {"minus_inf", -inf, "-inf"},
    };
    for (const DoubleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_exponent(c.value), c.expected);
    }
}

struct DecimalsCase {
    const char* name;
    double value;
    int decimals;
    const char* expected;
};

// The count is the number of digits after the mantissa's point, and a negative count acts as zero.
// With 3 decimals, 9.9996 rounds to 10.000, and the mantissa is brought back below ten as 1.000e1.
TEST(FormatExponentFixed, RoundsExactValue) {
    const DecimalsCase cases[] = {
        // 0.0012345 is stored as 0.00123449999999999992..., below the tie.
        {"below_tie", 0.0012345, 3, "1.234e-3"},
        // 0.0012355 is stored as 0.00123550000000000005..., above the tie.
        {"above_tie", 0.0012355, 3, "1.236e-3"},
        {"whole", 4.0, 3, "4.000e0"},
        {"exact_tie_to_even", 1.125, 2, "1.12e0"},
        {"exact_tie_up_to_even", 1.375, 2, "1.38e0"},
        {"carry_into_exponent", 9.9996, 3, "1.000e1"},
        {"zero_decimals", 250.0, 0, "2e2"},
        {"negative_count", 250.0, -4, "2e2"},
        {"negative", -0.0625, 1, "-6.2e-2"},
        {"inf", inf, 3, "inf"},
    };
    for (const DecimalsCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_exponent_fixed(c.value, c.decimals), c.expected);
    }
}

// Rounding works on the exact binary value, so ties to even apply only where the stored value
// really lies halfway: 0.125 and 0.375, not 2.675. A negative value that rounds to zero keeps its
// minus sign. A negative count gives no decimals: 7.7 becomes "8".
TEST(FormatFixed, CorrectlyRoundedTiesToEven) {
    const DecimalsCase cases[] = {
        {"below_tie", 2.675, 2, "2.67"},  // 2.67499999999999982236431605997495353221893310546875
        {"exact_tie_down", 0.125, 2, "0.12"},
        {"exact_tie_up", 0.375, 2, "0.38"},
        {"half_to_even_down", 2.5, 0, "2"},
        {"half_to_even_up", 1.5, 0, "2"},
        {"no_point", 12.0, 0, "12"},
        {"beyond_tie", -0.005, 2, "-0.01"},  // -0.005000000000000000104...
        {"negative_rounds_to_zero", -0.001, 2, "-0.00"},
        {"negative_zero", -0.0, 2, "-0.00"},
        {"large_integer_digits", 1e22, 1, "10000000000000000000000.0"},
        {"exact_expansion", 0.1, 20, "0.10000000000000000555"},
        {"negative_count", 7.7, -1, "8"},
        {"nan", nan, 2, "NaN"},
        {"negative_nan", -nan, 2, "NaN"},
        {"inf", inf, 2, "inf"},
        {"minus_inf", -inf, 0, "-inf"},
    };
    for (const DecimalsCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_fixed(c.value, c.decimals), c.expected);
    }
}

// The count of decimals stops at 65535. The texts are built up to that length and are then checked
// digit by digit.
TEST(FormatFixed, SixtyFiveThousandDecimals) {
    // 0.1 = 3602879701896397 / 2^55: exactly 55 decimals, then zeros to the requested count.
    const std::string text = format_fixed(0.1, 65535);
    // The size is "0." plus exactly 65535 decimals.
    ASSERT_EQ(text.size(), 2u + 65535u);
    // These are "0." and the 55 significant decimals; from index 57 on only zeros may follow.
    EXPECT_EQ(text.substr(0, 57), "0.1000000000000000055511151231257827021181583404541015625");
    EXPECT_EQ(text.find_first_not_of('0', 57), std::string::npos);

    // The largest double: 309 integer digits and a point, the exact expansion being an integer.
    const std::string max = format_fixed(-1.7976931348623157e308, 65535);
    ASSERT_EQ(max.size(), 1u + 309u + 1u + 65535u);
    EXPECT_EQ(max.substr(0, 11), "-1797693134");
    // Index 311 is past the sign, the 309 digits and the point, so only the zero decimals remain.
    EXPECT_EQ(max.substr(311).find_first_not_of('0'), std::string::npos);

    // More than the limit is lowered to the limit.
    EXPECT_EQ(format_fixed(1.0, 70000).size(), 2u + 65535u);
}

struct SignificantCase {
    const char* name;
    double value;
    int digits;
    const char* expected;
};

// The digit count limits significant digits only in the fraction, and integer digits are never
// cut: 345.678 with 2 digits gives "346". Trailing zeros are dropped. A result that rounds to zero
// loses its sign. A count of zero or below gives "0", and the extreme int counts must not overflow
// the count arithmetic.
TEST(FormatSignificant, CutsFractionKeepsIntegerPart) {
    const SignificantCase cases[] = {
        {"zero", 0.0, 4, "0"},
        {"negative_zero", -0.0, 4, "0"},
        {"hundred", 100.0, 4, "100"},
        {"half", 0.5, 4, "0.5"},
        {"fraction_cut", 345.678, 4, "345.7"},
        {"integer_not_cut", 345.678, 2, "346"},
        {"small", 0.000123456, 3, "0.000123"},
        {"trailing_zeros_removed", 1.5, 4, "1.5"},
        {"rounds_to_power_of_ten", 9.9996, 4, "10"},
        {"underflow_to_zero", 1e-20, 4, "0"},
        {"negative_underflow_sign_removed", -1e-20, 4, "0"},
        {"tie_to_even_whole", 2.5, 1, "2"},
        {"tie_to_even_fraction", 0.125, 2, "0.12"},
        {"negative_below_tie", -0.00012345, 4, "-0.0001234"},
        {"integer_zeros_kept", 1200.0, 3, "1200"},
        {"huge", 1e20, 3, "100000000000000000000"},
        {"digits_zero", 0.0456, 0, "0"},  // decimals 0 - 1 + 2 = 1: "0.0"
        {"digits_extreme", 0.5, std::numeric_limits<int>::max(), "0.5"},
        {"digits_negative_extreme", 0.5, std::numeric_limits<int>::min(), "0"},
        {"inf", inf, 4, "inf"},
        {"minus_inf", -inf, 4, "-inf"},
        {"nan", nan, 4, "NaN"},
    };
    for (const SignificantCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_significant(c.value, c.digits), c.expected);
    }
}

struct TextCase {
    const char* name;
    const char* text;
    const char* expected;
};

// The minus sign goes only when every character after it is a 0 or a point. A lone "-" has no
// digits left and becomes empty, while "-inf" and "-0.01" keep their sign.
TEST(StripNegativeZero, OnlyZeroTextsLoseTheirSign) {
    const TextCase cases[] = {
        {"fixed_zero", "-0.00", "0.00"}, {"zero", "-0", "0"},          {"lone_minus", "-", ""},
        {"three_decimals", "-0.000", "0.000"}, {"nonzero", "-0.01", "-0.01"}, {"minus_inf", "-inf", "-inf"},
        {"positive", "0.00", "0.00"},  {"empty", "", ""},              {"negative_number", "-10", "-10"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(strip_negative_zero(c.text), c.expected);
    }
}

// glibc's printf rounds the exact binary value with ties to even, independently of to_chars: the two must
// agree on every value and count of decimals. Random bit patterns cover the whole range; scaled integers
// give many exact ties.
std::string printf_text(const char* format, double value, int decimals) {
    // With a null buffer and size zero, snprintf returns the length it would write, without the
    // terminator. One byte more holds the NUL, and the resize then drops it again. The format's
    // "*" takes decimals as the precision, passed before the value.
    const int size = std::snprintf(nullptr, 0, format, decimals, value);
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, decimals, value);
    text.resize(static_cast<std::size_t>(size));
    return text;
}

// "1.250e-03" as we write it: "1.250e-3".
std::string printf_exponent(double value, int decimals) {
    std::string text = printf_text("%.*e", value, decimals);
    const std::size_t e = text.find('e');
    // atoi reads the signed exponent digits as a number, and to_string writes it back without a
    // plus sign or leading zeros: "3.00e+02" becomes "3.00e2".
    return text.substr(0, e + 1) + std::to_string(std::atoi(text.c_str() + e + 1));
}

TEST(NumberText, AgreesWithPrintfOnRandomValues) {
    std::mt19937_64 random(20261214);
    int checked = 0;
    for (int i = 0; i < 20000; ++i) {
        double value = 0.0;
        if (i % 2 == 0) {
            value = std::bit_cast<double>(random());
        } else {
            // Integers in [-1000000, 1000000] scaled by 2^0 down to 2^-23 are exact doubles with
            // few binary decimals. Many of them lie exactly halfway at some count of decimals:
            // 5·2^-1 = 2.5 at zero decimals.
            const auto integer = static_cast<double>(static_cast<std::int64_t>(random() % 2000001) - 1000000);
            value = std::ldexp(integer, -static_cast<int>(random() % 24));
        }
        if (!std::isfinite(value)) continue;
        // Every hundredth value gets up to 1099 decimals to reach long expansions. The others get
        // up to 19, and the exponent form always takes its count modulo 20.
        const int decimals = i % 100 == 0 ? static_cast<int>(random() % 1100) : static_cast<int>(random() % 20);
        // The value is traced in hexadecimal floating form, so its exact bits show in a failure.
        SCOPED_TRACE(printf_text("%.*a", value, 13) + " with " + std::to_string(decimals) + " decimals");
        ASSERT_EQ(format_fixed(value, decimals), printf_text("%.*f", value, decimals));
        ASSERT_EQ(format_exponent_fixed(value, decimals % 20), printf_exponent(value, decimals % 20));
        const std::string plain = format_plain(value);
        ASSERT_EQ(plain.find_first_of("eE"), std::string::npos) << plain;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(read_back(plain)), std::bit_cast<std::uint64_t>(value)) << plain;
        ++checked;
    }
    // Only random patterns with all exponent bits set are skipped, about 1 in 2048 of the 10000
    // bit-pattern draws. This bound shows that the loop really checked almost every value.
    EXPECT_GT(checked, 19000);
}

TEST(FormatIntegers, FullRange) {
    EXPECT_EQ(format_unsigned(0), "0");
    EXPECT_EQ(format_unsigned(18446744073709551615ull), "18446744073709551615");
    // The minimum is written as -9223372036854775807 - 1 because the literal 9223372036854775808
    // does not fit a long long.
    EXPECT_EQ(format_signed(-9223372036854775807ll - 1), "-9223372036854775808");
    EXPECT_EQ(format_signed(42), "42");
}

}  // namespace
