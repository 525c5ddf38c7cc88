// Tests of value labels, quantity headings and the load component filter.
#include "report/drawing/labels.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using namespace kx::report;
using namespace kx::core;

// The third argument is the decimal count. −1 N is −0.001 kN, −1e-6 m is −0.001 mm and −1e-9 rad
// stays below 0.005 rad, so each rounds to zero at two decimals and must print without a minus
// sign.
TEST(ValueLabels, ConvertIntoTheUnitAndNeverShowMinusZero) {
    EXPECT_EQ(format_force_label(-10000, ForceUnit::kN, 2), "-10.00 kN");
    EXPECT_EQ(format_force_label(-1.0, ForceUnit::kN, 2), "0.00 kN");  // −0.001 kN
    EXPECT_EQ(format_moment_label(3000, MomentUnit::kN_m, 2), "3.00 kN\xC2\xB7m");
    EXPECT_EQ(format_distributed_load_label(2500, DistributedLoadUnit::kN_per_m, 2), "2.50 kN/m");
    EXPECT_EQ(format_length_label(-0.01, LengthUnit::mm, 2), "-10.00 mm");
    EXPECT_EQ(format_length_label(-0.000001, LengthUnit::mm, 2), "0.00 mm");
    EXPECT_EQ(format_rotation_label(0.5, RotationUnit::mrad, 2), "500.00 mrad");
    EXPECT_EQ(format_rotation_label(-1e-9, RotationUnit::rad, 2), "0.00 rad");
}

TEST(QuantityHeading, NameAndUnitSymbolInBrackets) {
    const kx::io::UnitSystem units;  // mm displacement, kN·m moment, kN force
    // The heading is the name, a space and the unit symbol in square brackets, with the symbol
    // looked up in the unit system for the quantity's kind.
    EXPECT_EQ(format_quantity_heading({"u max", QuantityUnit::displacement}, units), "u max [mm]");
    EXPECT_EQ(format_quantity_heading({"|M| max", QuantityUnit::moment}, units), "|M| max [kN\xC2\xB7m]");
    EXPECT_EQ(format_quantity_heading({"R max", QuantityUnit::force}, units), "R max [kN]");
}

TEST(LoadComponentFilter, ZeroShownOnlyWhenBothReferencesAreZero) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct FilterCase {
        const char* name;
        double value, a, b;
        bool kept;
    };
    // Any non-zero value is kept, including NaN. A zero is kept only when both references are
    // exactly zero; −0.0 counts as zero, and a NaN reference is not zero, so the zero is dropped.
    const FilterCase cases[] = {
        {"non_zero", -3, 5, 0, true},   {"nan", nan, 5, 5, true},       {"zero_refs_zero", 0, 0, 0, true},
        {"zero_one_ref", 0, 0, 2, false}, {"negative_zero", -0.0, 1, 0, false}, {"zero_nan_ref", 0, nan, 0, false},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keep_load_component({"qx", c.value}, c.a, c.b), c.kept);
    }
}

}  // namespace
