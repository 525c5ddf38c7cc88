// Tests of the member extrema entry.
#include "cli/documents/member_json.hpp"

#include <gtest/gtest.h>

#include "cli/documents/json_text.hpp"

namespace kx::cli {
namespace {

using fem::PiecewisePolynomial;

// N is constant 3 and V constant 0 over the length, and the third function is empty. The next
// test's expected "n", "v" and "m" entries show which function lands where.
analysis::MemberDiagrams constant_diagrams(double length) {
    return {PiecewisePolynomial::single_segment({3.0}, length), PiecewisePolynomial::single_segment({0.0}, length),
            PiecewisePolynomial{}, length};
}

TEST(MemberExtremaJson, WithoutShapeAndWithEmptyOrConstantFunctions) {
    const nlohmann::json entry = member_extrema_json(5, constant_diagrams(2.0), nullptr);
    // A null shape gives "deflection": null. The empty function gives null value and x for both
    // extrema, and a constant function reports its value at x = 0 as both maximum and minimum.
    EXPECT_EQ(json_compact(entry),
              R"({"deflection":null,"length":2.0,)"
              R"("m":{"max":{"value":null,"x":null},"min":{"value":null,"x":null}},"member":5,)"
              R"("n":{"max":{"value":3.0,"x":0.0},"min":{"value":3.0,"x":0.0}},)"
              R"("v":{"max":{"value":0.0,"x":0.0},"min":{"value":0.0,"x":0.0}}})");
}

TEST(MemberExtremaJson, DeflectionByMagnitudeWithTheMaximumOnTies) {
    analysis::MemberShape shape;
    shape.length = 1.0;
    // v = 0.002·(1 − 2x), from +0.002 at 0 to −0.002 at 1: equal magnitudes give the maximum.
    shape.transverse = PiecewisePolynomial::single_segment({0.002, -0.004}, 1.0);
    nlohmann::json entry = member_extrema_json(1, constant_diagrams(1.0), &shape);
    EXPECT_EQ(json_compact(entry["deflection"]["max"]), R"({"value":0.002,"x":0.0})");
    // A straight line is its own chord: zero from the chord, at the first candidate.
    EXPECT_EQ(entry["deflection"]["max_from_chord"]["x"], 0.0);
    // A near comparison, because subtracting the chord can leave a rounding residue instead of an
    // exact zero.
    EXPECT_NEAR(entry["deflection"]["max_from_chord"]["value"].get<double>(), 0.0, 1e-18);

    // Now |v(1)| = 0.003 is larger than |v(0)| = 0.002, so the far end is reported with its
    // negative sign kept.
    shape.transverse = PiecewisePolynomial::single_segment({0.002, -0.005}, 1.0);  // −0.003 at x = 1
    entry = member_extrema_json(1, constant_diagrams(1.0), &shape);
    EXPECT_EQ(json_compact(entry["deflection"]["max"]), R"({"value":-0.003,"x":1.0})");
}

TEST(DeflectionFromChord, ZeroLengthAppliesNoSlope) {
    analysis::MemberShape shape;
    shape.length = 0.0;
    shape.transverse = PiecewisePolynomial::single_segment({0.5, 1.0}, 1.0);
    // With length 0 the constant 0.5 is still subtracted, but no chord slope is, so the linear
    // coefficient 1.0 stays as it was.
    EXPECT_EQ(deflection_from_chord(shape), PiecewisePolynomial::single_segment({0.0, 1.0}, 1.0));
}

}  // namespace
}  // namespace kx::cli
