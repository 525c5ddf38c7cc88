// Validity rules of the section shapes and their messages, byte for byte.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/sections/properties.hpp"

namespace kx::core {
namespace shape_problem_test {
namespace {

// Non-finite inputs must be refused, and the messages print them as "NaN", "inf" and "-inf", as
// the rows below spell out.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// One table row: a label for the failure trace, the shape to test, and the whole expected message.
// std::nullopt means the shape must be accepted. Messages are compared byte for byte, so any
// change in wording or number printing breaks the rows.
struct Case {
    const char* name;
    SectionShape shape;
    std::optional<std::string> message;
};

// Each row runs under its own SCOPED_TRACE, so a failure names the row. EXPECT_EQ, not ASSERT_EQ,
// lets every failing row be reported in one run.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape_problem(c.shape), c.message);
    }
}

// Rectangles and circles need every dimension finite and strictly positive. -0.0 is refused like
// zero, but the message keeps the sign as "-0". Numbers print in shortest form without an
// exponent: -1e-9 becomes "-0.000000001" and 300.0 becomes "300". Generic shapes pass whatever
// their values, because shape_problem does not check them.
TEST(ShapeProblem, SolidShapes) {
    check({
        {"valid rectangle", Rectangular{0.2, 0.4}, std::nullopt},
        {"zero width", Rectangular{0.0, 0.4}, "width 0 m and height 0.4 m; both must be finite and positive"},
        {"tiny negative width, whole height", Rectangular{-1e-9, 300.0},
         "width -0.000000001 m and height 300 m; both must be finite and positive"},
        {"negative zero width", Rectangular{-0.0, 0.4},
         "width -0 m and height 0.4 m; both must be finite and positive"},
        {"infinite height", Rectangular{0.2, inf}, "width 0.2 m and height inf m; both must be finite and positive"},
        {"NaN diameter", Circular{nan}, "diameter NaN m; it must be finite and positive"},
        {"negative infinite diameter", Circular{-inf}, "diameter -inf m; it must be finite and positive"},
        {"generic is validated elsewhere", Generic{-1.0, nan}, std::nullopt},
    });
}

TEST(ShapeProblem, IProfileAndChannel) {
    check({
        {"IPE 300", IProfile{0.3, 0.15, 0.0071, 0.0107, 0.015}, std::nullopt},
        {"web and two fillets just fill the flange", IProfile{1.0, 0.5, 0.25, 0.125, 0.125}, std::nullopt},
        {"negative zero radius passes", IProfile{1.0, 0.5, 0.25, 0.125, -0.0}, std::nullopt},
        {"negative radius", IProfile{1.0, 0.5, 0.25, 0.125, -0.125},
         "profile h = 1 m, b = 0.5 m, t_w = 0.25 m, t_f = 0.125 m, r = -0.125 m; dimensions must be finite and "
         "positive, r finite and not negative"},
        {"NaN web", IProfile{1.0, 0.5, nan, 0.125, 0.125},
         "profile h = 1 m, b = 0.5 m, t_w = NaN m, t_f = 0.125 m, r = 0.125 m; dimensions must be finite and "
         "positive, r finite and not negative"},
        {"fillets touch at mid-height", IProfile{0.5, 0.5, 0.25, 0.125, 0.125},
         "profile h = 0.5 m, b = 0.5 m, t_w = 0.25 m, t_f = 0.125 m, r = 0.125 m; the flanges, web and fillets "
         "do not fit in the outline"},
        {"web and fillets wider than the flange", IProfile{1.0, 0.375, 0.25, 0.125, 0.125},
         "profile h = 1 m, b = 0.375 m, t_w = 0.25 m, t_f = 0.125 m, r = 0.125 m; the flanges, web and fillets "
         "do not fit in the outline"},
        // One fillet per side: t_w + r = b fits.
        {"channel web and fillet fill the flange", Channel{1.0, 0.375, 0.25, 0.125, 0.125}, std::nullopt},
        {"channel too narrow", Channel{1.0, 0.25, 0.25, 0.125, 0.125},
         "profile h = 1 m, b = 0.25 m, t_w = 0.25 m, t_f = 0.125 m, r = 0.125 m; the flanges, web and fillets "
         "do not fit in the outline"},
    });
    EXPECT_EQ(i_profile_problem(1.0, 0.5, 0.25, 0.125, 0.125, 2), std::nullopt);
    EXPECT_EQ(i_profile_problem(1.0, 0.5, 0.25, 0.125, 0.5, 1),
              "profile h = 1 m, b = 0.5 m, t_w = 0.25 m, t_f = 0.125 m, r = 0.5 m; the flanges, web and fillets "
              "do not fit in the outline");
}

TEST(ShapeProblem, TaperedI) {
    // Shared message prefix for the IPN 300 dimensions up to r1, so each row appends only r2 and
    // the slope.
    const std::string ipn = "tapered I h = 0.3 m, b = 0.125 m, t_w = 0.0108 m, t_f = 0.0162 m, r1 = 0.0108 m, ";
    // Suffix for every fit failure of a tapered I. Dimension failures end with the other, longer
    // text instead.
    const std::string no_fit = "; the flanges, web and fillets do not fit in the outline (the slope must stay below 1)";
    // A slope of exactly 1 is refused, so the limit is strict. A negative slope or a NaN radius
    // fails the dimension check before any fit is tried.
    check({
        {"IPN 300", TaperedI{0.3, 0.125, 0.0108, 0.0162, 0.0108, 0.0065, 0.14}, std::nullopt},
        {"no slope, no radii", TaperedI{0.3, 0.15, 0.0071, 0.0107, 0.0, 0.0, 0.0}, std::nullopt},
        {"slope 1", TaperedI{0.3, 0.125, 0.0108, 0.0162, 0.0108, 0.0065, 1.0},
         ipn + "r2 = 0.0065 m, slope = 1" + no_fit},
        {"negative slope", TaperedI{0.3, 0.125, 0.0108, 0.0162, 0.0108, 0.0065, -0.14},
         ipn + "r2 = 0.0065 m, slope = -0.14; dimensions must be finite and positive, radii and slope finite and "
               "not negative"},
        {"NaN toe radius", TaperedI{0.3, 0.125, 0.0108, 0.0162, 0.0108, nan, 0.14},
         ipn + "r2 = NaN m, slope = 0.14; dimensions must be finite and positive, radii and slope finite and not "
               "negative"},
        // Along the inner face the root fillet ends at x 0.0554 m, after the toe fillet begins at 0.0465 m.
        {"fillets overlap along the face", TaperedI{0.3, 0.125, 0.0108, 0.0162, 0.05, 0.016, 0.0},
         "tapered I h = 0.3 m, b = 0.125 m, t_w = 0.0108 m, t_f = 0.0162 m, r1 = 0.05 m, r2 = 0.016 m, slope = 0" +
             no_fit},
        // A toe fillet wider than the flange is thick: its centre lies above the outer face.
        {"toe fillet through the IPN flange", TaperedI{0.3, 0.125, 0.0108, 0.0162, 0.0108, 0.05, 0.14},
         ipn + "r2 = 0.05 m, slope = 0.14" + no_fit},
        // A toe fillet whose centre lies above the outer face of the flange.
        {"toe fillet pokes through the flange", TaperedI{0.3, 0.125, 0.0108, 0.005, 0.0, 0.02, 0.0},
         "tapered I h = 0.3 m, b = 0.125 m, t_w = 0.0108 m, t_f = 0.005 m, r1 = 0 m, r2 = 0.02 m, slope = 0" +
             no_fit},
        {"web as wide as the flange", TaperedI{0.3, 0.125, 0.125, 0.0162, 0.0, 0.0, 0.0},
         "tapered I h = 0.3 m, b = 0.125 m, t_w = 0.125 m, t_f = 0.0162 m, r1 = 0 m, r2 = 0 m, slope = 0" +
             no_fit},
        // A root fillet whose centre lies below mid-height.
        {"root fillet below mid-height", TaperedI{0.3, 0.125, 0.0108, 0.0162, 0.2, 0.0, 0.0},
         "tapered I h = 0.3 m, b = 0.125 m, t_w = 0.0108 m, t_f = 0.0162 m, r1 = 0.2 m, r2 = 0 m, slope = 0" +
             no_fit},
    });
}

// Each shape is probed at its bound. Plate girder flanges of 0.25 + 0.25 equal h = 0.5 and are
// refused. A web of 0.25 wider than the 0.2 top flange is refused. A tee web equal to b passes
// (≤), but t_f equal to h fails. An angle with t + r = 0.25, equal to the shorter leg, fails. A
// box with 2t = b and a tube with 2t = D fail. An empty built-up section fails.
TEST(ShapeProblem, PlatesTeesAnglesAndHollowShapes) {
    check({
        {"plate girder", AsymmetricI{0.5, 0.2, 0.02, 0.3, 0.03, 0.01}, std::nullopt},
        {"plate girder flanges fill the height", AsymmetricI{0.5, 0.2, 0.25, 0.3, 0.25, 0.01},
         "plate girder h = 0.5 m, top flange 0.2 × 0.25 m, bottom flange 0.3 × 0.25 m, t_w = 0.01 m; dimensions "
         "must be positive, the flanges thinner than h together and the web no wider than either flange"},
        {"plate girder web wider than the top flange", AsymmetricI{0.5, 0.2, 0.02, 0.3, 0.03, 0.25},
         "plate girder h = 0.5 m, top flange 0.2 × 0.02 m, bottom flange 0.3 × 0.03 m, t_w = 0.25 m; dimensions "
         "must be positive, the flanges thinner than h together and the web no wider than either flange"},
        {"T with the web as wide as the flange", TSection{0.2, 0.15, 0.15, 0.02}, std::nullopt},
        {"T all flange", TSection{0.2, 0.15, 0.01, 0.2},
         "T section h = 0.2 m, b = 0.15 m, t_w = 0.01 m, t_f = 0.2 m; dimensions must be positive with t_f < h "
         "and t_w ≤ b"},
        {"angle", Angle{0.5, 0.25, 0.125, 0.0625}, std::nullopt},
        {"angle with t + r equal to the shorter leg", Angle{0.5, 0.25, 0.125, 0.125},
         "angle h = 0.5 m, b = 0.25 m, t = 0.125 m, r = 0.125 m; dimensions must be positive (r not negative) "
         "with t + r below both legs"},
        {"angle with negative radius", Angle{0.5, 0.25, 0.125, -0.01},
         "angle h = 0.5 m, b = 0.25 m, t = 0.125 m, r = -0.01 m; dimensions must be positive (r not negative) "
         "with t + r below both legs"},
        {"box", HollowRectangular{0.2, 0.3, 0.01}, std::nullopt},
        {"box solid across its width", HollowRectangular{0.2, 0.3, 0.1},
         "hollow section b = 0.2 m, h = 0.3 m, t = 0.1 m; dimensions must be positive with 2t below both sides"},
        {"tube", HollowCircular{0.2, 0.01}, std::nullopt},
        {"tube with 2t = D", HollowCircular{0.2, 0.1},
         "tube D = 0.2 m, t = 0.1 m; dimensions must be positive with 2t < D"},
        {"built-up without parts", BuiltUp{}, "a built-up section with no parts"},
    });
}

// A Generic shape passes until rotated_90 is set. After that, the rotation itself is refused. With
// an invalid Rectangular shape and rotated_90 still set, the shape's own message is returned
// instead, so the rotation refusal applies only to Generic.
TEST(ShapeProblem, SectionGeometryProblemRefusesARotatedGenericSection) {
    Section section;
    section.id = 4;
    section.shape = Generic{0.01, 1e-4};
    EXPECT_EQ(section_geometry_problem(section), std::nullopt);
    section.rotated_90 = true;
    EXPECT_EQ(section_geometry_problem(section), "a generic section has no geometry to rotate");
    section.shape = Rectangular{0.0, 0.4};
    EXPECT_EQ(section_geometry_problem(section), "width 0 m and height 0.4 m; both must be finite and positive");
}

}  // namespace
}  // namespace shape_problem_test
}  // namespace kx::core
