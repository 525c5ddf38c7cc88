// Tests of the display units and the unit formatters; expected texts are worked from exact binary values.
#include "core/units/units.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

namespace units_test {
namespace {

using namespace kx::core;

// Non-finite inputs for the formatters, which print them as "NaN", "inf" and "-inf".
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Symbols must match byte for byte. Non-ASCII characters are written as hex escapes, so the
// expected bytes do not depend on how the source file is encoded.
TEST(UnitSymbols, ExactBytesAndOrder) {
    EXPECT_EQ(symbol(LengthUnit::m), "m");
    EXPECT_EQ(symbol(LengthUnit::cm), "cm");
    EXPECT_EQ(symbol(LengthUnit::mm), "mm");
    EXPECT_EQ(symbol(ForceUnit::N), "N");
    EXPECT_EQ(symbol(ForceUnit::kN), "kN");
    EXPECT_EQ(symbol(ForceUnit::MN), "MN");
    EXPECT_EQ(symbol(MomentUnit::N_m), "N\xC2\xB7m");
    EXPECT_EQ(symbol(MomentUnit::kN_m), "kN\xC2\xB7m");
    EXPECT_EQ(symbol(MomentUnit::MN_m), "MN\xC2\xB7m");
    EXPECT_EQ(symbol(DistributedLoadUnit::N_per_m), "N/m");
    EXPECT_EQ(symbol(DistributedLoadUnit::kN_per_m), "kN/m");
    EXPECT_EQ(symbol(DistributedLoadUnit::MN_per_m), "MN/m");
    EXPECT_EQ(symbol(StressUnit::Pa), "Pa");
    EXPECT_EQ(symbol(StressUnit::MPa), "MPa");
    EXPECT_EQ(symbol(StressUnit::GPa), "GPa");
    EXPECT_EQ(symbol(RotationUnit::rad), "rad");
    EXPECT_EQ(symbol(RotationUnit::mrad), "mrad");
    EXPECT_EQ(symbol(RotationUnit::deg), "deg");
    EXPECT_EQ(symbol(AreaUnit::m2), "m\xC2\xB2");
    EXPECT_EQ(symbol(AreaUnit::cm2), "cm\xC2\xB2");
    EXPECT_EQ(symbol(AreaUnit::mm2), "mm\xC2\xB2");
    EXPECT_EQ(symbol(InertiaUnit::m4), "m\xE2\x81\xB4");
    EXPECT_EQ(symbol(InertiaUnit::cm4), "cm\xE2\x81\xB4");
    EXPECT_EQ(symbol(InertiaUnit::mm4), "mm\xE2\x81\xB4");

    // The stored byte of a unit system is the position in the list.
    EXPECT_EQ(static_cast<int>(LengthUnit::mm), 2);
    // Positions start at 0: MPa is the second stress unit and m4 the first inertia unit.
    EXPECT_EQ(static_cast<int>(StressUnit::MPa), 1);
    EXPECT_EQ(static_cast<int>(InertiaUnit::m4), 0);
}

// Each literal is itself the nearest binary64 value, so == can compare exactly.
TEST(UnitFactors, NearestBinary64OfTheDecimalSizes) {
    EXPECT_EQ(factor(LengthUnit::cm), 0.01);
    EXPECT_EQ(factor(LengthUnit::mm), 0.001);
    EXPECT_EQ(factor(ForceUnit::MN), 1e6);
    EXPECT_EQ(factor(MomentUnit::kN_m), 1e3);
    EXPECT_EQ(factor(DistributedLoadUnit::MN_per_m), 1e6);
    EXPECT_EQ(factor(StressUnit::MPa), 1e6);
    EXPECT_EQ(factor(StressUnit::GPa), 1e9);
    EXPECT_EQ(factor(RotationUnit::rad), 1.0);
    EXPECT_EQ(factor(RotationUnit::mrad), 0.001);
    // The degree factor has no short decimal literal, so it is pinned by its exact bit pattern.
    // Any change in how it is computed shows up here.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(factor(RotationUnit::deg)), 0x3F91DF46A2529D39ull);
    EXPECT_EQ(factor(AreaUnit::cm2), 0.0001);
    EXPECT_EQ(factor(AreaUnit::mm2), 0.000001);
    EXPECT_EQ(factor(InertiaUnit::cm4), 1e-8);
    EXPECT_EQ(factor(InertiaUnit::mm4), 1e-12);
}

TEST(FromSi, DividesByTheFactor) {
    // A division, not a product with a stored reciprocal; the two differ in the last bit here:
    // 0.7 / 0.001 = 699.9999999999999 but 0.7 × 1000 = 700; 1.1 / 0.01 = 110 but 1.1 × 100 = 110.00000000000001.
    EXPECT_EQ(from_si(LengthUnit::mm, 0.7), 699.9999999999999);
    EXPECT_EQ(from_si(LengthUnit::cm, 1.1), 110.0);
    // 0.3 / 0.0001 falls one step below 3000.
    EXPECT_EQ(from_si(AreaUnit::cm2, 0.3), 2999.9999999999995);
    EXPECT_EQ(from_si(LengthUnit::cm, 0.07), 7.000000000000001);
    EXPECT_EQ(from_si(StressUnit::MPa, 210e9), 210000.0);
    EXPECT_EQ(from_si(RotationUnit::deg, 0.5), 28.64788975654116);
    // Dividing -0.0 by a positive factor keeps the sign. Comparing bit patterns checks the sign
    // bit, which == would ignore, since -0.0 == 0.0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(from_si(ForceUnit::kN, -0.0)), std::bit_cast<std::uint64_t>(-0.0));
}

// actual is formatted while the array is built, before the loop. The loop only compares.
struct FormatCase {
    const char* name;
    std::string actual;
    const char* expected;
};

// Values are converted to the unit, then rounded to the given decimals from their exact binary
// value. 12500 N·m is 12.5 kN·m, printed as "12.50". 0.125 is exact in binary, so its tie rounds
// to the even digit, "0.12".
TEST(UnitFormatters, FixedDecimalsSpaceAndSymbol) {
    const FormatCase cases[] = {
        {"moment_kN_m", format_moment(12500.0, MomentUnit::kN_m, 2), "12.50 kN\xC2\xB7m"},
        {"length_cm", format_length(0.07, LengthUnit::cm, 2), "7.00 cm"},
        {"rotation_deg", format_rotation(0.5, RotationUnit::deg, 1), "28.6 deg"},
        // -0.001 N is -0.000001 kN: "-0.00" before the sign of the zero is dropped.
        {"negative_rounds_to_zero", format_force(-0.001, ForceUnit::kN, 2), "0.00 kN"},
        {"negative_zero", format_force(-0.0, ForceUnit::N, 0), "0 N"},
        // The binary64 -0.005 is -0.005000000000000000104..., just past the tie: away from zero.
        {"just_past_tie", format_length(-0.005, LengthUnit::m, 2), "-0.01 m"},
        {"tie_to_even", format_length(0.125, LengthUnit::m, 2), "0.12 m"},
        {"distributed", format_distributed_load(-15000.0, DistributedLoadUnit::kN_per_m, 1), "-15.0 kN/m"},
        {"large", format_force(1e20, ForceUnit::N, 0), "100000000000000000000 N"},
        {"nan", format_length(nan, LengthUnit::m, 2), "NaN m"},
        {"inf", format_moment(inf, MomentUnit::N_m, 2), "inf N\xC2\xB7m"},
        {"minus_inf", format_force(-inf, ForceUnit::MN, 2), "-inf MN"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(UnitFormatters, MaximumDecimals) {
    // The expected size is the digit and point, 65535 zeros, then a space and the symbol: 2 +
    // 65535 + 2.
    const std::string text = format_length(1.0, LengthUnit::m, 65535);
    ASSERT_EQ(text.size(), 2u + 65535u + 2u);
    EXPECT_EQ(text.substr(0, 4), "1.00");
    EXPECT_EQ(text.substr(text.size() - 3), "0 m");
}

TEST(YesNo, Words) {
    EXPECT_EQ(yes_no(true), "yes");
    EXPECT_EQ(yes_no(false), "no");
}

}  // namespace
}  // namespace units_test
