// Section properties of every shape, checked against closed forms, published profile tables and a
// polygon approximation of each outline (shoelace sums, independent of the pieces and of the quadrature).
#include "core/sections/properties.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace kx::core {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double pi = std::numbers::pi;

void expect_rel(double actual, double expected, double tolerance) {
    EXPECT_NEAR(actual, expected, std::fabs(expected) * tolerance) << "expected " << expected;
}

// ---- polygon reference -------------------------------------------------------------------------------

struct Pt {
    double x;
    double y;
};

// Area, centroid and centroidal second moments of a simple counter-clockwise polygon (shoelace sums).
struct PolygonProperties {
    double area = 0.0;
    double cx = 0.0;
    double cy = 0.0;
    double ix = 0.0;  // about the horizontal axis through the centroid
    double iy = 0.0;
    double ix_origin = 0.0;  // about the x axis through the origin
    double iy_origin = 0.0;
};

PolygonProperties polygon_properties(const std::vector<Pt>& p) {
    PolygonProperties r;
    double sx = 0.0;
    double sy = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Pt a = p[i];
        const Pt b = p[(i + 1) % p.size()];
        const double cross = a.x * b.y - b.x * a.y;
        r.area += cross / 2.0;
        sx += cross * (a.x + b.x) / 6.0;
        sy += cross * (a.y + b.y) / 6.0;
        r.ix_origin += cross * (a.y * a.y + a.y * b.y + b.y * b.y) / 12.0;
        r.iy_origin += cross * (a.x * a.x + a.x * b.x + b.x * b.x) / 12.0;
    }
    r.cx = sx / r.area;
    r.cy = sy / r.area;
    r.ix = r.ix_origin - r.area * r.cy * r.cy;
    r.iy = r.iy_origin - r.area * r.cx * r.cx;
    return r;
}

// Appends points of an arc about c from angle a0 to a1 (both ends included).
void arc(std::vector<Pt>& p, Pt c, double r, double a0, double a1, int segments = 4000) {
    for (int i = 0; i <= segments; ++i) {
        const double a = a0 + (a1 - a0) * i / segments;
        p.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
}

void expect_matches_polygon(const SectionProperties& s, const PolygonProperties& ref, double tolerance) {
    ASSERT_TRUE(s.geometry.has_value());
    expect_rel(s.area, ref.area, tolerance);
    expect_rel(s.geometry->centroid_x, ref.cx, tolerance);
    expect_rel(s.geometry->centroid_y, ref.cy, tolerance);
    expect_rel(s.inertia_x, ref.ix, tolerance);
    expect_rel(s.inertia_y, ref.iy, tolerance);
}

// ---- closed forms ------------------------------------------------------------------------------------

TEST(SectionProperties, RectangleFromClosedForms) {
    const SectionProperties p = section_properties(Rectangular{0.2, 0.4});
    ASSERT_TRUE(p.geometry.has_value());
    EXPECT_DOUBLE_EQ(p.area, 0.08);
    expect_rel(p.inertia_x, 0.2 * 0.064 / 12.0, 1e-12);  // 1.0667e-3
    expect_rel(p.inertia_y, 0.4 * 0.008 / 12.0, 1e-12);  // 2.6667e-4
    EXPECT_NEAR(p.inertia_x, 1.0667e-3, 1e-7);
    EXPECT_NEAR(p.inertia_y, 2.6667e-4, 1e-8);
    EXPECT_NEAR(*p.shear_area_y, 0.066667, 1e-6);
    EXPECT_NEAR(*p.shear_area_x, 0.066667, 1e-6);
    EXPECT_DOUBLE_EQ(p.geometry->width, 0.2);
    EXPECT_DOUBLE_EQ(p.geometry->height, 0.4);
    EXPECT_DOUBLE_EQ(p.geometry->centroid_x, 0.1);
    EXPECT_DOUBLE_EQ(p.geometry->centroid_y, 0.2);
}

TEST(SectionProperties, RoundAndHollowShapes) {
    // Disc d = 0.1: A = π·0.01/4, I = π·1e-4/64, shear area 0.9·A.
    const SectionProperties disc = section_properties(Circular{0.1});
    expect_rel(disc.area, 7.853981633974483e-3, 1e-14);
    expect_rel(disc.inertia_x, 4.908738521234052e-6, 1e-14);
    expect_rel(disc.inertia_y, 4.908738521234052e-6, 1e-14);
    expect_rel(*disc.shear_area_y, 0.9 * 7.853981633974483e-3, 1e-14);
    EXPECT_DOUBLE_EQ(disc.geometry->centroid_y, 0.05);

    // Tube 0.2 × 0.01: inner diameter 0.18, A = π·(0.04 − 0.0324)/4, I = π·(0.0016 − 0.00104976)/64,
    // shear area 2A/π = 0.0038.
    const SectionProperties tube = section_properties(HollowCircular{0.2, 0.01});
    expect_rel(tube.area, pi * 0.0076 / 4.0, 1e-12);
    expect_rel(tube.inertia_x, pi * 0.00055024 / 64.0, 1e-12);
    expect_rel(*tube.shear_area_y, 0.0038, 1e-12);
    expect_rel(*tube.shear_area_x, 0.0038, 1e-12);

    // Box 0.2 wide, 0.3 high, wall 0.01: A = 0.06 − 0.18·0.28 = 0.0096;
    // I_x = (0.2·0.027 − 0.18·0.021952)/12, I_y = (0.3·0.008 − 0.28·0.005832)/12;
    // shear areas A·h/(b + h) = 0.00576 and A·b/(b + h) = 0.00384.
    const SectionProperties box = section_properties(HollowRectangular{0.2, 0.3, 0.01});
    expect_rel(box.area, 0.0096, 1e-12);
    expect_rel(box.inertia_x, 0.00144864 / 12.0, 1e-12);
    expect_rel(box.inertia_y, (0.0024 - 0.28 * 0.005832) / 12.0, 1e-12);
    expect_rel(*box.shear_area_y, 0.00576, 1e-12);
    expect_rel(*box.shear_area_x, 0.00384, 1e-12);
    EXPECT_DOUBLE_EQ(box.geometry->centroid_x, 0.1);
    EXPECT_DOUBLE_EQ(box.geometry->centroid_y, 0.15);
}

TEST(SectionProperties, GenericHasNoGeometryNoShearAreaAndNoWeakAxis) {
    const SectionProperties p = section_properties(Generic{0.01, 2e-4});
    EXPECT_FALSE(p.geometry.has_value());
    EXPECT_FALSE(p.shear_area_y.has_value());
    EXPECT_FALSE(p.shear_area_x.has_value());
    EXPECT_EQ(p.area, 0.01);
    EXPECT_EQ(p.inertia_x, 2e-4);
    EXPECT_TRUE(std::isnan(p.inertia_y));
}

// ---- shapes made of pieces ---------------------------------------------------------------------------

TEST(SectionProperties, IProfileWithoutFilletsIsThreeRectangles) {
    // h 0.3, b 0.15, t_w 0.01, t_f 0.02, r 0.
    // A = 2·0.15·0.02 + 0.01·0.26 = 0.0086; I_x = (0.15·0.3³ − 0.14·0.26³)/12;
    // I_y = 2·0.02·0.15³/12 + 0.26·0.01³/12; A_v,y = max(0.0086 − 0.006 + 0.0002, 0.0026) = 0.0028;
    // A_v,x = 0.0086 − 0.0026 = 0.006.
    const SectionProperties p = section_properties(IProfile{0.3, 0.15, 0.01, 0.02, 0.0});
    expect_rel(p.area, 0.0086, 1e-12);
    expect_rel(p.inertia_x, (0.15 * 0.027 - 0.14 * 0.017576) / 12.0, 1e-12);
    expect_rel(p.inertia_y, 2.0 * 0.02 * 0.003375 / 12.0 + 0.26e-6 / 12.0, 1e-12);
    expect_rel(*p.shear_area_y, 0.0028, 1e-12);
    expect_rel(*p.shear_area_x, 0.006, 1e-12);
    EXPECT_DOUBLE_EQ(p.geometry->centroid_x, 0.075);
    expect_rel(p.geometry->centroid_y, 0.15, 1e-14);

}

TEST(SectionProperties, IProfileWithIpe300DimensionsMatchesTheTables) {
    // IPE 300: A = 53.81 cm², I_y = 8356 cm⁴, I_z = 603.8 cm⁴, A_vz = 25.68 cm².
    const SectionProperties p = section_properties(IProfile{0.3, 0.15, 0.0071, 0.0107, 0.015});
    expect_rel(p.area, 5.381e-3, 2e-4);
    expect_rel(p.inertia_x, 8.356e-5, 2e-4);
    expect_rel(p.inertia_y, 6.038e-6, 5e-4);
    expect_rel(*p.shear_area_y, 2.568e-3, 5e-4);
}

TEST(SectionProperties, FilletedShapesMatchTheirPolygonOutlines) {
    {
        SCOPED_TRACE("I profile");
        const double h = 0.3, b = 0.15, tw = 0.0071, tf = 0.0107, r = 0.015;
        const double xl = b / 2 - tw / 2, xr = b / 2 + tw / 2;
        std::vector<Pt> p = {{0, 0}, {b, 0}, {b, tf}};
        arc(p, {xr + r, tf + r}, r, -pi / 2, -pi);
        arc(p, {xr + r, h - tf - r}, r, pi, pi / 2);
        p.insert(p.end(), {{b, h - tf}, {b, h}, {0, h}, {0, h - tf}});
        arc(p, {xl - r, h - tf - r}, r, pi / 2, 0);
        arc(p, {xl - r, tf + r}, r, 0, -pi / 2);
        p.push_back({0, tf});
        expect_matches_polygon(section_properties(IProfile{h, b, tw, tf, r}), polygon_properties(p), 1e-7);
    }
    {
        SCOPED_TRACE("channel");
        const double h = 0.2, b = 0.075, tw = 0.0085, tf = 0.0115, r = 0.0115;
        std::vector<Pt> p = {{0, 0}, {b, 0}, {b, tf}};
        arc(p, {tw + r, tf + r}, r, -pi / 2, -pi);
        arc(p, {tw + r, h - tf - r}, r, pi, pi / 2);
        p.insert(p.end(), {{b, h - tf}, {b, h}, {0, h}});
        const SectionProperties s = section_properties(Channel{h, b, tw, tf, r});
        expect_matches_polygon(s, polygon_properties(p), 1e-7);
        // A − 2·b·t_f + (t_w + r)·t_f with the channel's own area.
        expect_rel(*s.shear_area_y, s.area - 2 * b * tf + (tw + r) * tf, 1e-12);
        expect_rel(*s.shear_area_x, s.area - (h - 2 * tf) * tw, 1e-12);
    }
    {
        SCOPED_TRACE("angle");
        const double h = 0.15, b = 0.1, t = 0.012, r = 0.012;
        std::vector<Pt> p = {{0, 0}, {b, 0}, {b, t}};
        arc(p, {t + r, t + r}, r, -pi / 2, -pi);
        p.insert(p.end(), {{t, h}, {0, h}});
        const SectionProperties s = section_properties(Angle{h, b, t, r});
        expect_matches_polygon(s, polygon_properties(p), 1e-7);
        expect_rel(*s.shear_area_y, h * t, 1e-14);
        expect_rel(*s.shear_area_x, b * t, 1e-14);
        EXPECT_DOUBLE_EQ(s.geometry->width, b);
        EXPECT_DOUBLE_EQ(s.geometry->height, h);
    }
}

TEST(SectionProperties, TeeAndPlateGirderByHand) {
    // T: flange 0.15 × 0.02 at y 0.19, web 0.01 × 0.18 at y 0.09; A = 0.0048, ȳ = 0.000732/0.0048 = 0.1525;
    // I_x = 1e-7 + 0.003·0.0375² + 4.86e-6 + 0.0018·0.0625² = 1.621e-5; I_y = 5.625e-6 + 1.5e-8.
    const SectionProperties tee = section_properties(TSection{0.2, 0.15, 0.01, 0.02});
    expect_rel(tee.area, 0.0048, 1e-12);
    expect_rel(tee.geometry->centroid_y, 0.1525, 1e-12);
    expect_rel(tee.geometry->centroid_x, 0.075, 1e-12);
    expect_rel(tee.inertia_x, 1.621e-5, 1e-12);
    expect_rel(tee.inertia_y, 5.64e-6, 1e-12);
    expect_rel(*tee.shear_area_y, 0.0019, 1e-12);  // (h − t_f/2)·t_w
    expect_rel(*tee.shear_area_x, 0.003, 1e-12);   // b·t_f

    // Plate girder h 0.5, top 0.2 × 0.02, bottom 0.3 × 0.03, web 0.01: web height 0.45;
    // pieces 0.009 at y 0.015, 0.004 at y 0.49, 0.0045 at y 0.255; A = 0.0175, ȳ = 0.0032425/0.0175;
    // I_x = Σ own + Σ A·(y − ȳ)² = 7.309944047619048e-4; I_y = (0.03·0.027 + 0.02·0.008 + 0.45e-6)/12.
    const AsymmetricI girder{0.5, 0.2, 0.02, 0.3, 0.03, 0.01};
    const SectionProperties g = section_properties(girder);
    expect_rel(g.area, 0.0175, 1e-12);
    expect_rel(g.geometry->centroid_y, 0.0032425 / 0.0175, 1e-12);
    EXPECT_DOUBLE_EQ(g.geometry->width, 0.3);
    EXPECT_DOUBLE_EQ(g.geometry->centroid_x, 0.15);
    expect_rel(g.inertia_x, 7.309944047619048e-4, 1e-12);
    expect_rel(g.inertia_y, (0.81e-3 + 0.16e-3 + 0.45e-6) / 12.0, 1e-12);
    expect_rel(*g.shear_area_y, 0.0045, 1e-12);
    expect_rel(*g.shear_area_x, 0.013, 1e-12);

    // A width that is not a number is passed over when the wider flange is chosen.
    AsymmetricI unknown_top = girder;
    unknown_top.top_flange_width = nan;
    const SectionProperties u = section_properties(unknown_top);
    EXPECT_DOUBLE_EQ(u.geometry->width, 0.3);
    EXPECT_TRUE(std::isnan(u.area));
}

// ---- tapered I ---------------------------------------------------------------------------------------

TEST(SectionProperties, TaperedIWithoutSlopeEqualsTheIProfile) {
    struct Case {
        const char* name;
        double r;
    };
    for (const Case c : {Case{"sharp corners", 0.0}, Case{"root fillets", 0.015}}) {
        SCOPED_TRACE(c.name);
        const SectionProperties i = section_properties(IProfile{0.3, 0.15, 0.0071, 0.0107, c.r});
        const SectionProperties t = section_properties(TaperedI{0.3, 0.15, 0.0071, 0.0107, c.r, 0.0, 0.0});
        expect_rel(t.area, i.area, 1e-12);
        expect_rel(t.inertia_x, i.inertia_x, 1e-12);
        expect_rel(t.inertia_y, i.inertia_y, 1e-12);
        expect_rel(*t.shear_area_y, *i.shear_area_y, 1e-12);
        expect_rel(*t.shear_area_x, *i.shear_area_x, 1e-12);
        EXPECT_EQ(t.geometry->width, i.geometry->width);
        EXPECT_EQ(t.geometry->height, i.geometry->height);
        expect_rel(t.geometry->centroid_x, i.geometry->centroid_x, 1e-12);
        expect_rel(t.geometry->centroid_y, i.geometry->centroid_y, 1e-12);
    }
}

TEST(SectionProperties, TaperedIStraightOutlineIsIntegratedExactly) {
    // Without slope and radii the outline is straight lines only, on which the quadrature is exact: with
    // dimensions that are small binary fractions the area comes out to the last bit. Weights rounded short
    // of their full 17 digits sum to 1 − 2⁻⁵³ and miss it.
    struct Case {
        double h, b, tw, tf, area;
    };
    for (const Case c : {Case{4, 4, 2, 1, 12}, Case{8, 4, 2, 2, 24}, Case{2, 2, 1, 0.5, 3}}) {
        SCOPED_TRACE(c.h);
        // Flanges 2·b·t_f plus the web t_w·(h − 2t_f).
        ASSERT_EQ(2 * c.b * c.tf + c.tw * (c.h - 2 * c.tf), c.area);
        EXPECT_EQ(section_properties(TaperedI{c.h, c.b, c.tw, c.tf, 0.0, 0.0, 0.0}).area, c.area);
    }
}

// One quarter of a tapered I traced from its definition: inner face y = h/2 − t_f + s·(x − b/4), a root
// fillet tangent to the web face and the inner face, a toe fillet tangent to the inner face and the tip.
std::vector<Pt> tapered_quarter(double h, double b, double tw, double tf, double r1, double r2, double s) {
    const double n = std::hypot(1.0, s);
    const Pt normal{-s / n, 1.0 / n};  // upward normal of the inner face
    const auto face = [&](double x) { return h / 2 - tf + s * (x - b / 4); };
    const Pt cr{tw / 2 + r1, face(tw / 2 + r1) - r1 * n};
    const Pt ct{b / 2 - r2, face(b / 2 - r2) + r2 * n};
    std::vector<Pt> p = {{0, 0}, {tw / 2, 0}};
    arc(p, cr, r1, pi, std::atan2(normal.y, normal.x));
    arc(p, ct, r2, std::atan2(-normal.y, -normal.x), 0.0);
    p.insert(p.end(), {{b / 2, h / 2}, {0, h / 2}});
    return p;
}

TEST(SectionProperties, TaperedIMatchesItsPolygonOutline) {
    // IPN 300: h 300, b 125, t_w 10.8, t_f 16.2, r1 10.8, r2 6.5 mm, slope 14 %.
    const double h = 0.3, b = 0.125, tw = 0.0108, tf = 0.0162, r1 = 0.0108, r2 = 0.0065, s = 0.14;
    const SectionProperties t = section_properties(TaperedI{h, b, tw, tf, r1, r2, s});
    const PolygonProperties quarter = polygon_properties(tapered_quarter(h, b, tw, tf, r1, r2, s));
    expect_rel(t.area, 4 * quarter.area, 1e-7);
    expect_rel(t.inertia_x, 4 * quarter.ix_origin, 1e-7);
    expect_rel(t.inertia_y, 4 * quarter.iy_origin, 1e-7);
    EXPECT_EQ(*t.geometry, (SectionGeometry{b, h, b / 2, h / 2}));
    // Tables: A = 69.0 cm², I_y = 9800 cm⁴, I_z = 451 cm⁴.
    expect_rel(t.area, 6.90e-3, 5e-3);
    expect_rel(t.inertia_x, 9.80e-5, 5e-3);
    expect_rel(t.inertia_y, 4.51e-6, 1e-2);
    // Shear areas as for an I profile with the root radius.
    expect_rel(*t.shear_area_y, std::max(t.area - 2 * b * tf + (tw + 2 * r1) * tf, (h - 2 * tf) * tw), 1e-12);
    expect_rel(*t.shear_area_x, t.area - (h - 2 * tf) * tw, 1e-12);
}

// ---- non-finite input --------------------------------------------------------------------------------

TEST(SectionProperties, BadNumbersPassThroughWithoutFailing) {
    EXPECT_TRUE(std::isnan(section_properties(Rectangular{nan, 0.4}).area));
    EXPECT_TRUE(std::isnan(section_properties(IProfile{0.3, 0.15, nan, 0.01, 0.0}).inertia_x));
    EXPECT_TRUE(std::isnan(*section_properties(IProfile{0.3, 0.15, nan, 0.01, 0.0}).shear_area_y));
    EXPECT_TRUE(std::isnan(section_properties(TaperedI{0.3, 0.15, 0.01, 0.01, nan, 0.0, 0.0}).area));
    // A channel whose area is not finite takes that area as its shear area.
    const SectionProperties c = section_properties(Channel{0.2, std::numeric_limits<double>::infinity(), 0.01,
                                                           0.01, 0.0});
    EXPECT_EQ(*c.shear_area_y, c.area);
    EXPECT_FALSE(std::isfinite(c.area));
}

TEST(SectionProperties, PieceSumsOfNothingHaveNoCentroid) {
    const PieceSums none = piece_sums({});
    EXPECT_TRUE(std::isnan(none.centroid_x));
    EXPECT_TRUE(std::isnan(none.centroid_y));
    EXPECT_EQ(none.area, 0.0);
    EXPECT_EQ(none.inertia_x, 0.0);
    EXPECT_EQ(none.inertia_y, 0.0);

    // Two unit squares side by side: a 2 × 1 rectangle (A 2, centroid (1, 0.5), I_x 2/12, I_y 8/12).
    const SectionPiece squares[] = {{1.0, 0.5, 0.5, 1.0 / 12, 1.0 / 12}, {1.0, 1.5, 0.5, 1.0 / 12, 1.0 / 12}};
    const PieceSums two = piece_sums(squares);
    EXPECT_DOUBLE_EQ(two.area, 2.0);
    EXPECT_DOUBLE_EQ(two.centroid_x, 1.0);
    EXPECT_DOUBLE_EQ(two.centroid_y, 0.5);
    EXPECT_DOUBLE_EQ(two.inertia_x, 2.0 / 12);
    EXPECT_DOUBLE_EQ(two.inertia_y, 8.0 / 12);
}

// ---- accessors ---------------------------------------------------------------------------------------

Section section_of(SectionShape shape, bool rotated) {
    Section s;
    s.id = 1;
    s.name = "S";
    s.shape = std::move(shape);
    s.rotated_90 = rotated;
    return s;
}

TEST(SectionAccessors, RotationTurnsTheRectangleIntoItsWeakAxis) {
    const Section upright = section_of(Rectangular{0.2, 0.4}, false);
    EXPECT_DOUBLE_EQ(*section_height(upright), 0.4);
    EXPECT_DOUBLE_EQ(*section_width(upright), 0.2);
    EXPECT_NEAR(section_inertia(upright), 1.0667e-3, 1e-7);
    EXPECT_NEAR(*section_inertia_out_of_plane(upright), 2.6667e-4, 1e-8);

    const Section turned = section_of(Rectangular{0.2, 0.4}, true);
    EXPECT_DOUBLE_EQ(section_area(turned), 0.08);
    EXPECT_DOUBLE_EQ(*section_height(turned), 0.2);
    EXPECT_DOUBLE_EQ(*section_width(turned), 0.4);
    EXPECT_NEAR(section_inertia(turned), 2.6667e-4, 1e-8);
    EXPECT_NEAR(*section_inertia_out_of_plane(turned), 1.0667e-3, 1e-7);
    EXPECT_NEAR(*section_shear_area(turned), 0.066667, 1e-6);
    EXPECT_DOUBLE_EQ(*section_centroid_distance(turned), 0.1);
}

TEST(SectionAccessors, RotationOfAnAsymmetricShapeFollowsTheQuarterTurn) {
    // T with ȳ = 0.1525 in a 0.15 × 0.2 box: turned by +90°, (x, y) goes to (−y, x), so the lower fibre
    // of the bending plane is the old left edge and the old top edge becomes the new left edge.
    const Section tee = section_of(TSection{0.2, 0.15, 0.01, 0.02}, false);
    expect_rel(*section_centroid_distance(tee), 0.1525, 1e-12);
    expect_rel(*section_lateral_centroid_distance(tee), 0.075, 1e-12);
    expect_rel(*section_shear_area(tee), 0.0019, 1e-12);

    const Section turned = section_of(TSection{0.2, 0.15, 0.01, 0.02}, true);
    expect_rel(*section_centroid_distance(turned), 0.075, 1e-12);
    expect_rel(*section_lateral_centroid_distance(turned), 0.2 - 0.1525, 1e-12);
    expect_rel(*section_shear_area(turned), 0.003, 1e-12);
    expect_rel(section_inertia(turned), 5.64e-6, 1e-12);
}

TEST(SectionAccessors, GenericSectionHasOnlyAreaAndInPlaneInertia) {
    for (const bool rotated : {false, true}) {
        SCOPED_TRACE(rotated ? "rotated" : "upright");
        const Section generic = section_of(Generic{0.01, 2e-4}, rotated);
        EXPECT_EQ(section_area(generic), 0.01);
        EXPECT_FALSE(section_height(generic).has_value());
        EXPECT_FALSE(section_width(generic).has_value());
        EXPECT_FALSE(section_inertia_out_of_plane(generic).has_value());
        EXPECT_FALSE(section_shear_area(generic).has_value());
        EXPECT_FALSE(section_centroid_distance(generic).has_value());
        EXPECT_FALSE(section_lateral_centroid_distance(generic).has_value());
    }
    EXPECT_EQ(section_inertia(section_of(Generic{0.01, 2e-4}, false)), 2e-4);
    EXPECT_TRUE(std::isnan(section_inertia(section_of(Generic{0.01, 2e-4}, true))));
}

// ---- dimensions and equality -------------------------------------------------------------------------

TEST(ShapeDimensions, ListsEveryDimensionInDeclarationOrder) {
    EXPECT_EQ(shape_dimensions(TaperedI{1, 2, 3, 4, 5, 6, 7}), (std::vector<double>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(shape_dimensions(AsymmetricI{1, 2, 3, 4, 5, 6}), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(shape_dimensions(Angle{1, 2, 3, 4}), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(shape_dimensions(HollowCircular{1, 2}), (std::vector<double>{1, 2}));
    EXPECT_TRUE(shape_dimensions(Generic{1, 2}).empty());
    EXPECT_TRUE(shape_dimensions(BuiltUp{}).empty());
}

TEST(ShapesEqual, ComparesDimensionsWithinARelativeTolerance) {
    const IProfile ipe{0.3, 0.15, 0.0071, 0.0107, 0.015};
    IProfile close = ipe;
    close.height = 0.3 * (1 + 1e-10);
    IProfile far = ipe;
    far.height = 0.3 * (1 + 1e-8);
    IProfile unknown = ipe;
    unknown.root_radius = nan;
    const Channel channel{0.3, 0.15, 0.0071, 0.0107, 0.015};

    EXPECT_TRUE(shapes_equal(ipe, ipe));
    EXPECT_TRUE(shapes_equal(ipe, close));
    EXPECT_FALSE(shapes_equal(ipe, far));
    EXPECT_FALSE(shapes_equal(ipe, channel));  // same numbers, other variant
    EXPECT_FALSE(shapes_equal(unknown, unknown));
    EXPECT_FALSE(shapes_equal(Generic{0.01, 2e-4}, Generic{0.01, 2e-4}));
    EXPECT_FALSE(shapes_equal(BuiltUp{}, BuiltUp{}));
    EXPECT_TRUE(shapes_equal(Rectangular{0.0, 0.4}, Rectangular{-0.0, 0.4}));
}

}  // namespace
}  // namespace kx::core
