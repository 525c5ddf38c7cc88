// Report number texts: the digits come from the exact quotient value ÷ unit size, rounded half to even.
#include "report/docx/format.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kx::report {
namespace {

using core::ForceUnit;
using core::LengthUnit;
using core::MomentUnit;
using core::RotationUnit;
using core::StressUnit;

// One table row: text holds the result the function under test already produced when the array was
// built, and name goes to SCOPED_TRACE so a failing row can be told apart.
struct NumberCase {
    const char* name;
    std::string text;
    const char* expected;
};

// Rows cover every quantity kind tested here, exact binary ties, signs near zero, non-finite
// values and absent optionals, each compared against its expected text.
TEST(ReportNumbers, DividesByTheUnitAndRoundsTheExactQuotient) {
    // NaN and the infinities go through different formatters to check that non-finite values come
    // out as words, with the sign kept on -inf.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Values are in SI base units; the unit argument picks the divisor and the count sets the
    // decimals. Negative values that round to zero print without a minus sign: -0.0004 m at three
    // decimals gives 0.000, and -1e-9 rad is -0.000001 mrad, which gives 0.00. -2500 N is -2.5 kN,
    // an exact tie, so zero decimals round to the even -2.
    const NumberCase cases[] = {
        // 4.5 / 1000 is the double just below 0.0045; 4.5 * 1e-3 would be the one just above (0.005).
        {"4.5 N in kN, 3", format_force_number(4.5, ForceUnit::kN, 3), "0.004"},
        // 1234.5 / 1000 lies just below 1.2345.
        {"1234.5 N in kN, 2", format_force_number(1234.5, ForceUnit::kN, 2), "1.23"},
        {"1234.5 N in kN, 3", format_force_number(1234.5, ForceUnit::kN, 3), "1.234"},
        {"12500 N·m in kN·m, 1", format_force_number(12500.0, MomentUnit::kN_m, 1), "12.5"},
        {"2.5e6 N/m in MN/m, 2", format_force_number(2.5e6, core::DistributedLoadUnit::MN_per_m, 2), "2.50"},
        {"0.0125 m in mm, 1", format_length_number(0.0125, LengthUnit::mm, 1), "12.5"},
        {"0.0125 m in cm, 0", format_length_number(0.0125, LengthUnit::cm, 0), "1"},
        // 0.0174533 rad ÷ (π/180) = 1.0000004 deg; 0.0174533 rad = 17.4533 mrad.
        {"0.0174533 rad in deg, 2", format_rotation_number(0.0174533, RotationUnit::deg, 2), "1.00"},
        {"0.0174533 rad in mrad, 1", format_rotation_number(0.0174533, RotationUnit::mrad, 1), "17.5"},
        {"210e9 Pa in GPa, 0", format_stress_number(210e9, StressUnit::GPa, 0), "210"},
        {"235e6 Pa in MPa, 1", format_stress_number(235e6, StressUnit::MPa, 1), "235.0"},
        // Exact binary ties round to the even digit.
        {"0.125 m, 2", format_length_number(0.125, LengthUnit::m, 2), "0.12"},
        {"0.375 m, 2", format_length_number(0.375, LengthUnit::m, 2), "0.38"},
        {"-0.0004, 3", format_length_number(-0.0004, LengthUnit::m, 3), "0.000"},
        {"-0.0, 3", format_length_number(-0.0, LengthUnit::m, 3), "0.000"},
        {"-0.0006, 3", format_length_number(-0.0006, LengthUnit::m, 3), "-0.001"},
        {"-2.5 kN, 0", format_force_number(-2500.0, ForceUnit::kN, 0), "-2"},
        {"NaN", format_force_number(nan, ForceUnit::kN, 2), "NaN"},
        {"inf", format_stress_number(inf, StressUnit::MPa, 2), "inf"},
        {"-inf", format_rotation_number(-inf, RotationUnit::rad, 2), "-inf"},
        {"present optional", format_optional_length_number(0.0125, LengthUnit::mm, 1), "12.5"},
        {"missing length", format_optional_length_number(std::nullopt, LengthUnit::mm, 3), "\xE2\x80\x94"},
        {"missing force", format_optional_force_number(std::nullopt, ForceUnit::N, 0), "\xE2\x80\x94"},
        {"missing moment", format_optional_force_number(std::nullopt, MomentUnit::MN_m, 9), "\xE2\x80\x94"},
        {"missing rotation", format_optional_rotation_number(std::nullopt, RotationUnit::deg, 2), "\xE2\x80\x94"},
        {"present negative zero", format_optional_rotation_number(-1e-9, RotationUnit::mrad, 2), "0.00"},
    };
    // Every row is checked even after one fails, since EXPECT_EQ does not stop the loop.
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.expected);
    }
}

// Headers put the label, one space and the unit symbol in brackets; with an empty label the
// leading space remains, as the last row shows.
TEST(ReportNumbers, ColumnHeadersNameTheUnitOnce) {
    const NumberCase cases[] = {
        {"length", length_column_header("x", LengthUnit::mm), "x [mm]"},
        {"force", force_column_header("N", ForceUnit::kN), "N [kN]"},
        {"moment", moment_column_header("M", MomentUnit::kN_m), "M [kN\xC2\xB7m]"},
        {"stress", stress_column_header("E", StressUnit::GPa), "E [GPa]"},
        {"rotation", rotation_column_header("\xCF\x86", RotationUnit::mrad), "\xCF\x86 [mrad]"},
        {"area", area_column_header("A", core::AreaUnit::cm2), "A [cm\xC2\xB2]"},
        {"second moment", second_moment_column_header("I", core::InertiaUnit::cm4), "I [cm\xE2\x81\xB4]"},
        {"empty label", length_column_header("", LengthUnit::m), " [m]"},
    };
    // Same row-by-row check as the number table, with NumberCase holding header text in place of a
    // number.
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.expected);
    }
}

}  // namespace
}  // namespace kx::report
