// Float spelling of written JSON documents: fixed table of spellings and exact read-back.
#include "base/json_float.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

struct SpellingCase {
    const char* name;
    double value;
    const char* text;
};

// Whole numbers keep ".0" so that they still read as floats. The cases fix the switch between
// forms: 0.00001 and 1e15 are positional, while 0.000001 and 1e16 take an exponent. The exponent
// has an explicit sign and no leading zeros. NaN and both infinities become "null", since JSON has
// no spelling for them.
TEST(JsonFloat, SpellsTheFixedTable) {
    const SpellingCase cases[] = {
        {"one", 1.0, "1.0"},
        {"hundred", 100.0, "100.0"},
        {"twelve_and_a_half", 12.5, "12.5"},
        {"three_tenths", 0.3, "0.3"},
        {"positive_zero", 0.0, "0.0"},
        {"negative_zero", -0.0, "-0.0"},
        {"ten_to_minus_5_positional", 0.00001, "0.00001"},
        {"ten_to_minus_6_exponent", 0.000001, "1e-6"},
        {"tolerance_default", 1e-8, "1e-8"},
        {"two_and_a_half_e_minus_7", 2.5e-7, "2.5e-7"},
        {"standard_gravity", -9.80665, "-9.80665"},
        {"ten_to_15_positional", 1e15, "1000000000000000.0"},
        {"ten_to_16_exponent", 1e16, "1e+16"},
        {"one_and_a_half_e_20", 1.5e20, "1.5e+20"},
        {"steel_modulus", 210e9, "210000000000.0"},
        {"web_thickness", 0.0056, "0.0056"},
        {"digits_across_the_point", 1234.5678, "1234.5678"},
        {"small_with_digits", 1.2345e-5, "0.000012345"},
        {"largest_positional_digits", 9.999999999999998e15, "9999999999999998.0"},
        {"negative_exponent_form", -3.25e-9, "-3.25e-9"},
        {"shortest_of_a_tenth_sum", 0.1 + 0.2, "0.30000000000000004"},
        {"largest_double", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {"smallest_subnormal", std::numeric_limits<double>::denorm_min(), "5e-324"},
        {"hundred_exponent", 1e100, "1e+100"},
        {"nan", std::numeric_limits<double>::quiet_NaN(), "null"},
        {"plus_infinity", std::numeric_limits<double>::infinity(), "null"},
        {"minus_infinity", -std::numeric_limits<double>::infinity(), "null"},
    };
    // The name goes into the trace, so a failure names the row and not only the two texts.
    for (const SpellingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kx::base::format_json_float(c.value), c.text);
    }
}

// append_json_float adds to the end of the string it is given and leaves what is already there in
// place.
TEST(JsonFloat, AppendsToExistingText) {
    std::string out = "[";
    kx::base::append_json_float(out, 2.0);
    out += ',';
    kx::base::append_json_float(out, -0.5);
    EXPECT_EQ(out, "[2.0,-0.5");
}

// Every finite double reads back to the same 64 bits and carries a point or an exponent.
TEST(JsonFloat, ReadsBackExactlyForRandomBitPatterns) {
    // A fixed seed makes any failing pattern repeat on every run. Raw 64-bit patterns reach every
    // exponent, subnormals and negative zero included.
    std::mt19937_64 random(20261214);
    for (int i = 0; i < 200000; ++i) {
        const double value = std::bit_cast<double>(random());
        // Non-finite values are skipped because they are written as "null", which cannot read back
        // as a number.
        if (!std::isfinite(value)) continue;
        const std::string text = kx::base::format_json_float(value);
        double back = 0.0;
        // The whole text must be consumed. Comparing bits rather than values also tells -0.0 from
        // 0.0.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(ec, std::errc{}) << text;
        ASSERT_EQ(end, text.data() + text.size()) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
        ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
    }
}

}  // namespace
