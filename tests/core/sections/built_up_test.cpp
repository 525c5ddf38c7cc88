// Built-up sections: parts turned, mirrored and placed, summed about their common centroid, and checked.
#include "core/sections/built_up.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/sections/properties.hpp"

namespace kx::core {
namespace built_up_test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The tolerance scales with the size of the expected value, so an expected value of zero allows no
// difference at all and demands an exact match.
void expect_rel(double actual, double expected, double tolerance = 1e-12) {
    EXPECT_NEAR(actual, expected, std::fabs(expected) * tolerance) << "expected " << expected;
}

// Builds a part at the given offsets; its turn, mirror and label fields keep their defaults.
SectionPart part(SectionShape shape, double x, double y) {
    SectionPart p;
    p.shape = std::move(shape);
    p.offset_x = x;
    p.offset_y = y;
    return p;
}

// T 0.2 high, flange 0.15 × 0.02, web 0.01: A 0.0048, ȳ 0.1525, I_x 1.621e-5, I_y 5.64e-6,
// shear areas 0.0019 (y) and 0.003 (x) (hand calculation in properties_test.cpp).
const TSection tee{0.2, 0.15, 0.01, 0.02};

TEST(BuiltUp, TwoStackedRectanglesAreOneTallRectangle) {
    const std::vector<SectionPart> parts = {part(Rectangular{0.1, 0.2}, 0.0, 0.1),
                                            part(Rectangular{0.1, 0.2}, 0.0, -0.1)};
    const SectionProperties p = built_up_properties(parts);
    ASSERT_TRUE(p.geometry.has_value());
    expect_rel(p.area, 0.04);
    expect_rel(p.inertia_x, 0.1 * 0.064 / 12.0);  // 5.3333e-4
    expect_rel(p.inertia_y, 0.4 * 0.001 / 12.0);
    EXPECT_NEAR(p.inertia_x, 5.3333e-4, 1e-8);
    expect_rel(p.geometry->width, 0.1);
    expect_rel(p.geometry->height, 0.4);
    expect_rel(p.geometry->centroid_x, 0.05);
    expect_rel(p.geometry->centroid_y, 0.2);
    EXPECT_NEAR(*p.shear_area_y, 0.033333, 1e-6);
    EXPECT_NEAR(*p.shear_area_x, 0.033333, 1e-6);
}

// The web spans y 0…0.18 and the flange spans 0.18…0.2. The centroid x of 0.075 is taken from the
// box's left edge at 2.925, so the common x offset of 3 drops out.
TEST(BuiltUp, TwoPlatesMakeATee) {
    // Web 0.01 × 0.18 centred at y 0.09, flange 0.15 × 0.02 centred at y 0.19, both on x = 3.
    const std::vector<SectionPart> parts = {part(Rectangular{0.01, 0.18}, 3.0, 0.09),
                                            part(Rectangular{0.15, 0.02}, 3.0, 0.19)};
    const SectionProperties p = built_up_properties(parts);
    expect_rel(p.area, 0.0048);
    expect_rel(p.inertia_x, 1.621e-5, 1e-10);
    expect_rel(p.inertia_y, 5.64e-6, 1e-10);
    expect_rel(p.geometry->width, 0.15);
    expect_rel(p.geometry->height, 0.2);
    expect_rel(p.geometry->centroid_x, 0.075, 1e-10);
    expect_rel(p.geometry->centroid_y, 0.1525, 1e-10);
}

// A quarter turn swaps width and height and swaps the two inertias. The rectangle's I_x becomes
// 0.2·0.1³/12.
TEST(BuiltUp, PartTurnsAndMirrors) {
    SectionPart turned = part(Rectangular{0.1, 0.2}, 0.0, 0.0);
    turned.rotated_90 = true;
    const SectionProperties r = part_properties(turned);
    EXPECT_DOUBLE_EQ(r.geometry->width, 0.2);
    EXPECT_DOUBLE_EQ(r.geometry->height, 0.1);
    expect_rel(r.inertia_x, 0.2 * 0.001 / 12.0);
    expect_rel(r.inertia_y, 0.1 * 0.008 / 12.0);

    // Flipped top to bottom, the tee's flange is at the bottom: ȳ = 0.2 − 0.1525.
    SectionPart flipped = part(tee, 0.0, 0.0);
    flipped.flipped_y = true;
    const SectionProperties f = part_properties(flipped);
    // Mirroring top to bottom moves the centroid but leaves both centroidal inertias unchanged.
    expect_rel(f.geometry->centroid_y, 0.0475);
    expect_rel(f.geometry->centroid_x, 0.075);
    expect_rel(f.inertia_x, 1.621e-5);
    expect_rel(f.inertia_y, 5.64e-6);

    // Turned by +90°, (x, y) goes to (−y, x): the flange ends up on the left, the web points right.
    SectionPart tee_turned = part(tee, 0.0, 0.0);
    tee_turned.rotated_90 = true;
    const SectionProperties t = part_properties(tee_turned);
    EXPECT_DOUBLE_EQ(t.geometry->width, 0.2);
    EXPECT_DOUBLE_EQ(t.geometry->height, 0.15);
    // The old distance of the centroid from the bottom, 0.1525, becomes its distance from the new
    // right edge. Measured from the left, the centroid is therefore at 0.2 − 0.1525.
    expect_rel(t.geometry->centroid_x, 0.0475);
    expect_rel(t.geometry->centroid_y, 0.075);
    expect_rel(t.inertia_x, 5.64e-6);
    expect_rel(t.inertia_y, 1.621e-5);
    // The shear areas follow the axes, so the x and y values trade places.
    expect_rel(*t.shear_area_y, 0.003);
    expect_rel(*t.shear_area_x, 0.0019);

    // Mirrors act after the turn: now the flange is on the right.
    tee_turned.flipped_x = true;
    // Mirroring left to right after the turn gives 0.2 − 0.0475.
    expect_rel(part_properties(tee_turned).geometry->centroid_x, 0.1525);
}

// The offset places the centre of the part's box, not its centroid. The box runs from 1 − 0.075 to
// 1 + 0.075 in x and from 2 − 0.1 to 2 + 0.1 in y. The centroid y is the box bottom 1.9 plus
// 0.1525.
TEST(BuiltUp, PartBoxAndCentroidInTheSectionAxes) {
    const SectionPart placed = part(tee, 1.0, 2.0);
    const PartSize size = part_size(placed);
    EXPECT_DOUBLE_EQ(size.width, 0.15);
    EXPECT_DOUBLE_EQ(size.height, 0.2);
    const SectionBox box = part_bounds(placed);
    EXPECT_DOUBLE_EQ(box.lower_left.x, 0.925);
    EXPECT_DOUBLE_EQ(box.lower_left.y, 1.9);
    EXPECT_DOUBLE_EQ(box.upper_right.x, 1.075);
    EXPECT_DOUBLE_EQ(box.upper_right.y, 2.1);
    const SectionPoint c = part_centroid(placed);
    EXPECT_NEAR(c.x, 1.0, 1e-12);
    EXPECT_NEAR(c.y, 2.0525, 1e-12);

    // Without geometry there is no box and no centroid, and the union passes the NaN coordinates over.
    const SectionPart generic = part(Generic{0.01, 1e-4}, 0.0, 0.0);
    EXPECT_TRUE(std::isnan(part_size(generic).width));
    EXPECT_TRUE(std::isnan(part_centroid(generic).y));
    EXPECT_TRUE(std::isnan(part_bounds(generic).upper_right.x));
    // The generic part's NaN box is skipped. The lower-left corner comes from the square at the
    // origin, and the upper-right corner comes from the tee placed at (1, 2).
    const std::vector<SectionPart> mixed = {generic, placed, part(Rectangular{0.1, 0.1}, 0.0, 0.0)};
    const std::optional<SectionBox> all = parts_bounds(mixed);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(*all, (SectionBox{{-0.05, -0.05}, {1.075, 2.1}}));
    // An empty list has no bounds at all.
    EXPECT_FALSE(parts_bounds({}).has_value());
}

// With no parts, the area is NaN while the inertia and shear-area sums stay at zero. The shear
// areas are present, holding 0, rather than left empty.
TEST(BuiltUp, NoPartsGiveNoGeometryAndAnUndefinedArea) {
    const SectionProperties p = built_up_properties({});
    EXPECT_FALSE(p.geometry.has_value());
    EXPECT_TRUE(std::isnan(p.area));
    EXPECT_EQ(p.inertia_x, 0.0);
    EXPECT_EQ(p.inertia_y, 0.0);
    EXPECT_EQ(p.shear_area_y, 0.0);
    EXPECT_EQ(p.shear_area_x, 0.0);
    // The shape dispatch hands a built-up shape to the same sums.
    EXPECT_TRUE(std::isnan(section_properties(BuiltUp{}).area));
}

// A part whose shear area is missing turns the sum into NaN instead of leaving the sum empty.
TEST(BuiltUp, PartWithoutShearAreaMakesTheSumUndefined) {
    const std::vector<SectionPart> parts = {part(Rectangular{0.1, 0.2}, 0.0, 0.0), part(Generic{0.01, 1e-4}, 0, 0)};
    const SectionProperties p = built_up_properties(parts);
    ASSERT_TRUE(p.shear_area_y.has_value());
    EXPECT_TRUE(std::isnan(*p.shear_area_y));
}

// Parts are numbered from 1, and a label, if present, follows in parentheses. In the
// infinite-offset case, part 2 is reported even though part 3 is also bad, because only the first
// problem is named. The last case has a sound shape, so its offset check alone produces the
// message.
TEST(BuiltUp, PartsProblemNamesTheFirstBadPart) {
    SectionPart web = part(Rectangular{0.01, 0.2}, inf, 0.0);
    web.label = "web";
    const SectionPart good = part(Rectangular{0.1, 0.02}, 0.0, 0.0);
    const SectionPart empty = part(Rectangular{0.0, 0.1}, 0.0, 0.0);
    SectionPart named_bad = part(Circular{-1.0}, 0.0, 0.0);
    named_bad.label = "rod";
    SectionPart lost = good;
    lost.offset_y = nan;

    struct Case {
        const char* name;
        std::vector<SectionPart> parts;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases = {
        {"no parts", {}, "a built-up section with no parts"},
        {"all good", {good, good}, std::nullopt},
        {"infinite offset", {good, web, empty}, "part 2 (web) with offset (inf, 0) m; offsets must be finite"},
        {"bad shape", {good, good, empty}, "part 3: width 0 m and height 0.1 m; both must be finite and positive"},
        {"bad labelled shape", {named_bad}, "part 1 (rod): diameter -1 m; it must be finite and positive"},
        {"NaN offset before the shape", {lost}, "part 1 with offset (0, NaN) m; offsets must be finite"},
    };
    // A built-up shape wrapping the parts must report exactly the message that the parts
    // themselves give.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parts_problem(c.parts), c.message);
        EXPECT_EQ(shape_problem(BuiltUp{c.parts}), c.message);
    }
}

// Only shapes with geometry can become parts: generic and nested built-up shapes are refused, and
// an angle comes back unchanged.
TEST(BuiltUp, PartToShapeAdmitsOnlyShapesWithGeometry) {
    EXPECT_FALSE(part_to_shape(Generic{0.01, 1e-4}).has_value());
    EXPECT_FALSE(part_to_shape(BuiltUp{}).has_value());
    const std::optional<SectionShape> kept = part_to_shape(Angle{0.1, 0.1, 0.01, 0.01});
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, SectionShape(Angle{0.1, 0.1, 0.01, 0.01}));
}

// The new part is centred on the union's x centre (5.0). Its y is the union top 5.1 plus half its
// own height, 0.05, giving 5.15.
TEST(PartPlacement, PushesAgainstTheUnionOfTheOtherParts) {
    // A 0.1 × 0.2 column centred at (5, 5): its box runs from (4.95, 4.9) to (5.05, 5.1).
    std::vector<SectionPart> parts = {part(Rectangular{0.1, 0.2}, 5.0, 5.0)};
    push_part_on_top(parts, part(Rectangular{0.3, 0.1}, 0.0, 0.0));
    EXPECT_DOUBLE_EQ(parts[1].offset_x, 5.0);
    EXPECT_DOUBLE_EQ(parts[1].offset_y, 5.15);

    // The incoming offset (9, 9) is ignored. The y becomes the bottom 4.9 minus the half-height
    // 0.02, giving 4.88.
    push_part_below(parts, part(Rectangular{0.3, 0.04}, 9.0, 9.0));
    EXPECT_DOUBLE_EQ(parts[2].offset_x, 5.0);
    EXPECT_DOUBLE_EQ(parts[2].offset_y, 4.88);

    // The union is now (4.85, 4.86) to (5.15, 5.2): a part on the right is centred on y 5.03.
    push_part_right(parts, part(Rectangular{0.02, 0.02}, 0.0, 0.0));
    // The x is the right edge 5.15 plus the half-width 0.01.
    EXPECT_DOUBLE_EQ(parts[3].offset_x, 5.16);
    EXPECT_DOUBLE_EQ(parts[3].offset_y, 5.03);

    // Placing an existing part measures against the union of the other parts only. The left edge
    // 4.85 minus 0.01 gives 4.84.
    place_part(parts, 3, PartPlacement::left);
    EXPECT_DOUBLE_EQ(parts[3].offset_x, 4.84);
    EXPECT_DOUBLE_EQ(parts[3].offset_y, 5.03);

    parts[3].offset_x = 7.0;
    parts[3].offset_y = 1.0;
    // Centring moves only x to the union's x centre, 5.0; y stays at 1.0.
    place_part(parts, 3, PartPlacement::centred);
    EXPECT_DOUBLE_EQ(parts[3].offset_x, 5.0);
    EXPECT_DOUBLE_EQ(parts[3].offset_y, 1.0);

    const std::vector<SectionPart> before = parts;
    // An index past the end leaves every part unchanged.
    place_part(parts, 4, PartPlacement::on_top);
    EXPECT_EQ(parts, before);

    std::vector<SectionPart> alone = {part(Rectangular{0.1, 0.2}, 5.0, 5.0)};
    // With no other parts to push against, the part is moved to the origin.
    place_part(alone, 0, PartPlacement::right);
    EXPECT_EQ(alone[0].offset_x, 0.0);
    EXPECT_EQ(alone[0].offset_y, 0.0);
}

TEST(PartPlacement, CentringMovesTheCommonCentroidToTheOrigin) {
    // Areas 0.02 at (1, 2.1) and 0.01 at (1.3, 1.9): G = (0.02 + 0.013, 0.042 + 0.019)/0.03 = (1.1, 61/30).
    std::vector<SectionPart> parts = {part(Rectangular{0.1, 0.2}, 1.0, 2.1), part(Rectangular{0.1, 0.1}, 1.3, 1.9)};
    // Each offset is shifted by −G. In x, 1 − 1.1 = −0.1 and 1.3 − 1.1 = 0.2.
    center_parts(parts);
    EXPECT_NEAR(parts[0].offset_x, -0.1, 1e-12);
    EXPECT_NEAR(parts[1].offset_x, 0.2, 1e-12);
    EXPECT_NEAR(parts[0].offset_y, 2.1 - 61.0 / 30.0, 1e-12);
    EXPECT_NEAR(parts[1].offset_y, 1.9 - 61.0 / 30.0, 1e-12);

    // Without a finite centroid nothing moves.
    std::vector<SectionPart> undefined = {part(Generic{0.01, 1e-4}, 1.0, 1.0)};
    // The generic part has no centroid, so its offset stays at 1.
    center_parts(undefined);
    EXPECT_EQ(undefined[0].offset_x, 1.0);
    std::vector<SectionPart> none;
    // An empty list stays empty.
    center_parts(none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace built_up_test
}  // namespace kx::core
