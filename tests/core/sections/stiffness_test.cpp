// Section stiffness: one material by hand, built-up parts weighted by their moduli, the thermal response
// checked by equilibrium of the locked-in stresses, and the references a member may lack.
#include "core/sections/stiffness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/sections/built_up.hpp"
#include "core/sections/properties.hpp"

namespace kx::core {
namespace stiffness_test {
namespace {

// The tolerance scales with the expected magnitude. For an expected value of 0 the tolerance is 0
// and equality would have to be exact, so zero expectations below use EXPECT_NEAR with an absolute
// bound instead.
void expect_rel(double actual, double expected, double tolerance = 1e-12) {
    EXPECT_NEAR(actual, expected, std::fabs(expected) * tolerance) << "expected " << expected;
}

// The name is "M" followed by the id. Every other Material field keeps its default.
Material material(EntityId id, double e, double nu, double rho, double alpha) {
    Material m;
    m.id = id;
    m.name = "M" + std::to_string(id);
    m.young_modulus = e;
    m.poisson_ratio = nu;
    m.density = rho;
    m.thermal_expansion = alpha;
    return m;
}

// E = 210e9 with ν = 0.3, so G = E/(2·(1 + ν)) = E/2.6 in the shear checks below.
const Material steel = material(1, 210e9, 0.3, 7850.0, 1.2e-5);

// Always id 1 and name "S". Tests that put a section into a model overwrite id to match its map
// key.
Section section(SectionShape shape, bool rotated = false) {
    Section s;
    s.id = 1;
    s.name = "S";
    s.shape = std::move(shape);
    s.rotated_90 = rotated;
    return s;
}

// A part without material_id takes the material passed to section_stiffness; the fixture comment
// below calls it the member's material. With one given, the material is looked up in the model.
SectionPart part(SectionShape shape, double x, double y, std::optional<EntityId> material_id = std::nullopt) {
    SectionPart p;
    p.shape = std::move(shape);
    p.offset_x = x;
    p.offset_y = y;
    p.material_id = material_id;
    return p;
}

TEST(PlainSectionStiffness, RectangleOfSteelByHand) {
    // 0.2 × 0.4: EA = 210e9·0.08, EI = 210e9·1.0667e-3 = 2.24e8, G = 210e9/2.6, A_s = 0.08·5/6,
    // ρA = 7850·0.08 = 628.
    const SectionStiffness s = plain_section_stiffness(section(Rectangular{0.2, 0.4}), steel);
    expect_rel(s.axial_stiffness, 1.68e10);
    expect_rel(s.bending_stiffness, 2.24e8);
    ASSERT_TRUE(s.shear_stiffness.has_value());
    expect_rel(*s.shear_stiffness, 210e9 / 2.6 * 0.08 * 5.0 / 6.0);
    expect_rel(s.mass_per_length, 628.0);
    // Measured from the lower edge: half of 0.4.
    expect_rel(*s.centroid_distance, 0.2);
    // get_if yields null if the thermal kind is not Homogeneous. ASSERT_NE stops the test before
    // that null is dereferenced.
    const auto* thermal = std::get_if<SectionThermal::Homogeneous>(&s.thermal.kind);
    ASSERT_NE(thermal, nullptr);
    EXPECT_EQ(thermal->thermal_expansion, 1.2e-5);
    expect_rel(*thermal->depth, 0.4);

    // Turned: bending about the weak axis, EI = 210e9·2.6667e-4 = 5.6e7, depth 0.2.
    const SectionStiffness t = plain_section_stiffness(section(Rectangular{0.2, 0.4}, true), steel);
    expect_rel(t.bending_stiffness, 5.6e7);
    expect_rel(*t.centroid_distance, 0.1);
    expect_rel(*std::get<SectionThermal::Homogeneous>(t.thermal.kind).depth, 0.2);
}

TEST(PlainSectionStiffness, GenericSectionHasNoShearStiffnessDepthOrCentroid) {
    // Generic{area, inertia}: EA = 210e9·0.01 = 2.1e9 and EI = 210e9·2e-4 = 4.2e7. With no outline
    // there is no shear area, depth or centroid, so those optionals stay empty.
    const SectionStiffness s = plain_section_stiffness(section(Generic{0.01, 2e-4}), steel);
    expect_rel(s.axial_stiffness, 2.1e9);
    expect_rel(s.bending_stiffness, 4.2e7);
    EXPECT_FALSE(s.shear_stiffness.has_value());
    EXPECT_FALSE(s.centroid_distance.has_value());
    EXPECT_FALSE(std::get<SectionThermal::Homogeneous>(s.thermal.kind).depth.has_value());
}

// A tee of two steel plates: web 0.01 × 0.18 at y 0.09, flange 0.15 × 0.02 at y 0.19
// (A 0.0048, ȳ 0.1525, I_x 1.621e-5, I_y 5.64e-6 by hand).
Section steel_tee(bool rotated) {
    // ȳ = (0.0018·0.09 + 0.003·0.19)/0.0048 = 0.000732/0.0048 = 0.1525, measured from the web's
    // lower edge at y 0. The total depth is 0.2.
    return section(BuiltUp{{part(Rectangular{0.01, 0.18}, 0.0, 0.09), part(Rectangular{0.15, 0.02}, 0.0, 0.19)}},
                   rotated);
}

TEST(SectionStiffness, BuiltUpOfOneMaterialMatchesTheWholeSection) {
    const Model model;
    // The result is dereferenced unchecked: neither part names a material, so the empty model is
    // never consulted.
    const SectionStiffness s = *section_stiffness(steel_tee(false), steel, model);
    expect_rel(s.axial_stiffness, 210e9 * 0.0048);
    expect_rel(s.bending_stiffness, 210e9 * 1.621e-5, 1e-10);
    expect_rel(*s.centroid_distance, 0.1525, 1e-10);
    expect_rel(s.mass_per_length, 7850.0 * 0.0048);
    // G·(5/6)·A per plate.
    expect_rel(*s.shear_stiffness, 210e9 / 2.6 * 5.0 / 6.0 * 0.0048);
    const auto& thermal = std::get<SectionThermal::Composite>(s.thermal.kind);
    // For one material, uniform heating gives the free strain α and no curvature. A gradient gives
    // the curvature -α/depth, with depth 0.2, and no axial strain.
    EXPECT_FALSE(thermal.has_zero_expansion);
    expect_rel(thermal.strain_per_uniform, 1.2e-5);
    // An absolute bound, because the expected value is zero and expect_rel would demand exact
    // equality.
    EXPECT_NEAR(thermal.strain_per_gradient, 0.0, 1e-16);
    EXPECT_NEAR(thermal.curvature_per_uniform, 0.0, 1e-15);
    expect_rel(thermal.curvature_per_gradient, -1.2e-5 / 0.2, 1e-10);

    // Turned, it bends about its vertical axis, measured from the left edge, over the width 0.15.
    const SectionStiffness r = *section_stiffness(steel_tee(true), steel, model);
    expect_rel(r.bending_stiffness, 210e9 * 5.64e-6, 1e-10);
    expect_rel(*r.centroid_distance, 0.075, 1e-10);
    expect_rel(std::get<SectionThermal::Composite>(r.thermal.kind).curvature_per_gradient, -1.2e-5 / 0.15, 1e-10);
}

TEST(SectionStiffness, PlainShapeIgnoresTheModel) {
    const Model model;
    // A plain shape never reaches the model, so an empty model still gives a value. The thermal
    // kind stays Homogeneous rather than Composite.
    const auto s = section_stiffness(section(Rectangular{0.2, 0.4}), steel, model);
    ASSERT_TRUE(s.has_value());
    expect_rel(s->axial_stiffness, 1.68e10);
    EXPECT_TRUE(std::holds_alternative<SectionThermal::Homogeneous>(s->thermal.kind));
}

// Steel below (the member's material), aluminium above (material 2), two 0.1 × 0.2 plates meeting at y 0.
struct SteelAndAluminium {
    // Both materials are registered, so the top part's EntityId 2 resolves. The bottom part has no
    // id and uses the material passed in. Each 0.2-high part is centred at ∓0.1, so together they
    // span -0.2 to 0.2.
    Model model;
    Material bottom = material(1, 200e9, 0.3, 7850.0, 12e-6);
    Material top = material(2, 70e9, 0.33, 2700.0, 23e-6);
    Section composite = section(BuiltUp{{part(Rectangular{0.1, 0.2}, 0.0, -0.1),
                                         part(Rectangular{0.1, 0.2}, 0.0, 0.1, EntityId{2})}});
    SteelAndAluminium() {
        model.materials[1] = bottom;
        model.materials[2] = top;
    }
};

TEST(SectionStiffness, TwoMaterialsWeightedByTheirModuli) {
    const SteelAndAluminium f;
    const SectionStiffness s = *section_stiffness(f.composite, f.bottom, f.model);
    // EA = 200e9·0.02 + 70e9·0.02 = 5.4e9; z̄ = (4e9·(−0.1) + 1.4e9·0.1)/5.4e9 = −13/270;
    // from the lower edge −0.2: 41/270. Offsets from z̄: −7/135 and 4/27; own I = 0.1·0.008/12 = 1/15000.
    expect_rel(s.axial_stiffness, 5.4e9);
    expect_rel(*s.centroid_distance, 41.0 / 270.0);
    const double own = 1.0 / 15000.0;
    expect_rel(s.bending_stiffness, 200e9 * (0.02 * (7.0 / 135) * (7.0 / 135) + own) +
                                        70e9 * (0.02 * (4.0 / 27) * (4.0 / 27) + own));
    // A coarse absolute check of the summed formula: 2.4088e7 from the steel plus 3.5394e7 from
    // the aluminium.
    EXPECT_NEAR(s.bending_stiffness, 5.9481e7, 1e3);
    // Masses per length: 7850·0.02 = 157 and 2700·0.02 = 54.
    expect_rel(s.mass_per_length, 157.0 + 54.0);
    // Each part uses its own G = E/(2·(1 + ν)), that is 200e9/2.6 and 70e9/2.66, times its shear
    // area of 5/6 of 0.02.
    expect_rel(*s.shear_stiffness, (200e9 / 2.6 + 70e9 / 2.66) * 0.02 * 5.0 / 6.0);
}

// Free thermal strain locks in no force and no moment: ∫ E·(ε₀ + κ·(z − z̄) − α·T(z)) dA = 0 and the same
// times (z − z̄), with T(z) = ΔT_u + ΔT_g·(z − z̄)/d over the depth d and κ the geometric curvature
// (the stored curvature has the opposite sign: −α·ΔT_g/d for one material). Integrated over thin strips.
TEST(SectionStiffness, CompositeThermalResponseLocksInNoForceOrMoment) {
    const SteelAndAluminium f;
    const SectionStiffness s = *section_stiffness(f.composite, f.bottom, f.model);
    const auto& thermal = std::get<SectionThermal::Composite>(s.thermal.kind);
    EXPECT_FALSE(thermal.has_zero_expansion);
    // The hand-worked centroid in the part frame, where the two plates meet at 0. The depth is the
    // whole height, 0.4.
    const double z_bar = -13.0 / 270.0;
    const double depth = 0.4;

    struct Load {
        const char* name;
        double uniform;
        double gradient;
    };
    for (const Load load : {Load{"uniform", 1.0, 0.0}, Load{"gradient", 0.0, 1.0}, Load{"both", 20.0, -35.0}}) {
        SCOPED_TRACE(load.name);
        // The stored response is linear in the two loads, so any load combines the per-unit
        // coefficients.
        const double strain = thermal.strain_per_uniform * load.uniform + thermal.strain_per_gradient * load.gradient;
        // Negated to turn the stored curvature into the geometric curvature used in the integrals,
        // per the comment above the test.
        const double curvature =
            -(thermal.curvature_per_uniform * load.uniform + thermal.curvature_per_gradient * load.gradient);
        double force = 0.0;
        double moment = 0.0;
        double force_scale = 0.0;
        // Midpoint rule with strips of 0.4/20000 = 2e-5 m. The join at z = 0 falls on strip
        // boundary 10000, so no strip straddles two materials and z < 0 picks the material
        // cleanly. Stress is linear in z within each material, so the force sum is exact up to
        // rounding. The moment integrand is quadratic, which is why its tolerance is looser.
        const int strips = 20000;
        for (int i = 0; i < strips; ++i) {
            const double z = -0.2 + 0.4 * (i + 0.5) / strips;
            const Material& m = z < 0.0 ? f.bottom : f.top;
            const double da = 0.1 * 0.4 / strips;
            const double temperature = load.uniform + load.gradient * (z - z_bar) / depth;
            const double stress = m.young_modulus * (strain + curvature * (z - z_bar) - m.thermal_expansion * temperature);
            force += stress * da;
            moment += stress * (z - z_bar) * da;
            // Sums the magnitudes of the free thermal stresses, so both tolerances grow with the
            // load: the "both" case uses temperatures 20 and -35.
            force_scale += std::fabs(m.young_modulus * m.thermal_expansion * temperature) * da;
        }
        EXPECT_NEAR(force, 0.0, 1e-9 * force_scale);
        EXPECT_NEAR(moment, 0.0, 1e-7 * force_scale * depth);
    }
    // Hand values of the uniform case: N = 200e9·12e-6·0.02 + 70e9·23e-6·0.02 = 80200 N/K over EA 5.4e9.
    expect_rel(thermal.strain_per_uniform, 80200.0 / 5.4e9);
    // The hotter-expanding aluminium on top bends the section: uniform heating curves it like a hot top.
    EXPECT_LT(thermal.curvature_per_uniform, 0.0);
}

TEST(SectionStiffness, AnyPartWithoutExpansionIsFlagged) {
    // Non-const, so the registered aluminium can be edited. One part with zero expansion sets the
    // flag even though the steel part still expands.
    SteelAndAluminium f;
    f.model.materials[2].thermal_expansion = 0.0;
    const SectionStiffness s = *section_stiffness(f.composite, f.bottom, f.model);
    EXPECT_TRUE(std::get<SectionThermal::Composite>(s.thermal.kind).has_zero_expansion);
}

TEST(CompositeStiffness, NoTermsGiveZeroStiffnessAndNoCentroid) {
    // No terms: the sums give zero stiffness and mass, but the centroid is still present and NaN.
    // A caller cannot rely on has_value() alone to know the centroid is usable.
    const SectionStiffness s = composite_stiffness({}, 0.0, 0.4);
    EXPECT_EQ(s.axial_stiffness, 0.0);
    EXPECT_EQ(s.bending_stiffness, 0.0);
    EXPECT_EQ(s.mass_per_length, 0.0);
    // The sums start from −0, as an empty floating-point sum does.
    EXPECT_TRUE(std::signbit(s.axial_stiffness));
    EXPECT_TRUE(std::signbit(s.bending_stiffness));
    ASSERT_TRUE(s.centroid_distance.has_value());
    EXPECT_TRUE(std::isnan(*s.centroid_distance));
    EXPECT_FALSE(std::get<SectionThermal::Composite>(s.thermal.kind).has_zero_expansion);
}

TEST(CompositeStiffness, MissingShearAreaMakesTheShearStiffnessUndefined) {
    // A NaN shear area is carried through: the shear stiffness stays present but becomes NaN
    // instead of being dropped.
    PartStiffnessTerm term;
    term.material = steel;
    term.area = 0.01;
    term.shear_area = std::numeric_limits<double>::quiet_NaN();
    // {&term, 1} forms a one-element span from a pointer and a count.
    const SectionStiffness s = composite_stiffness({&term, 1}, 0.0, 0.1);
    ASSERT_TRUE(s.shear_stiffness.has_value());
    EXPECT_TRUE(std::isnan(*s.shear_stiffness));
}

// ---- member stiffness ----------------------------------------------------------------------------------

Member member_using(EntityId material_id, EntityId section_id) {
    // Nodes 1 and 2 are fixed. Only the material and section ids vary between tests.
    Member m;
    m.id = 5;
    m.start_node = 1;
    m.end_node = 2;
    m.material_id = material_id;
    m.section_id = section_id;
    return m;
}

TEST(MemberStiffness, ResolvesMaterialAndSection) {
    Model model;
    model.materials[1] = steel;
    model.sections[3] = section(Rectangular{0.2, 0.4});
    // The id is set to match the map key, since section() always gives id 1.
    model.sections[3].id = 3;
    const auto s = member_stiffness(model, member_using(1, 3));
    ASSERT_TRUE(s.has_value());
    expect_rel(s->axial_stiffness, 1.68e10);
    expect_rel(s->bending_stiffness, 2.24e8);
}

TEST(MemberStiffness, NamesTheFirstMissingEntity) {
    Model model;
    model.materials[1] = steel;
    model.sections[3] = section(Rectangular{0.2, 0.4});
    Section built_up = section(BuiltUp{{part(Rectangular{0.1, 0.2}, 0.0, 0.0),
                                        part(Rectangular{0.1, 0.2}, 0.0, 0.2, EntityId{42})}});
    built_up.id = 4;
    model.sections[4] = built_up;

    struct Case {
        const char* name;
        Member member;
        EntityRef missing;
    };
    // Material 7 and section 9 are both absent in the second case, and the material is reported,
    // so the material is looked up first. A part's unresolved material is reported as a material
    // reference with the part's id, 42.
    for (const Case& c : {Case{"material", member_using(7, 3), {EntityKind::material, 7}},
                          Case{"material before section", member_using(7, 9), {EntityKind::material, 7}},
                          Case{"section", member_using(1, 9), {EntityKind::section, 9}},
                          Case{"part material", member_using(1, 4), {EntityKind::material, 42}}}) {
        SCOPED_TRACE(c.name);
        const auto s = member_stiffness(model, c.member);
        ASSERT_FALSE(s.has_value());
        EXPECT_EQ(s.error(), c.missing);
    }
    const auto part_failure = section_stiffness(built_up, steel, model);
    ASSERT_FALSE(part_failure.has_value());
    // section_stiffness reports a bare EntityId; member_stiffness wraps it with its kind.
    EXPECT_EQ(part_failure.error(), EntityId{42});
}

// A frame2d counts as an axial bar only when both moment releases are set, the axial release is
// not, and the bending inertia in use is exactly 0. 1e-12 is enough to fail, and so are the NaN
// inertia of a rotated Generic and a missing section. A truss2d counts whatever its section, even
// a missing one.
TEST(AxialBar, ReleasesSectionAndRotation) {
    Model model;
    const auto add = [&](EntityId id, SectionShape shape, bool rotated = false) {
        Section s = section(std::move(shape), rotated);
        s.id = id;
        model.sections[id] = s;
    };
    add(1, Generic{0.01, 0.0});
    add(2, Generic{0.01, 1e-12});
    add(3, Generic{0.01, 0.0}, true);
    add(4, Rectangular{0.0, 0.2});  // I_x = 0
    // Turned, the inertia is h·b³/12 with b = 0, so it is 0 as well.
    add(5, Rectangular{0.0, 0.2}, true);
    EndReleases pinned;
    pinned.start_moment = true;
    pinned.end_moment = true;

    struct Case {
        const char* what;
        ElementKind type;
        EndReleases releases;
        EntityId section;
        bool axial;
    };
    // A copy of pinned with an axial release added at the end.
    EndReleases with_axial = pinned;
    with_axial.end_axial = true;
    EndReleases start_only;
    start_only.start_moment = true;
    const Case cases[] = {
        {"pinned generic I = 0", ElementKind::frame2d, pinned, 1, true},
        {"pinned generic I = 1e-12", ElementKind::frame2d, pinned, 2, false},
        {"pinned with an axial release", ElementKind::frame2d, with_axial, 1, false},
        {"one moment release", ElementKind::frame2d, start_only, 1, false},
        {"no releases", ElementKind::frame2d, EndReleases{}, 1, false},
        {"rotated generic: inertia_y is NaN", ElementKind::frame2d, pinned, 3, false},
        {"zero-width rectangle", ElementKind::frame2d, pinned, 4, true},
        {"zero-width rectangle rotated: I_y = 0 too", ElementKind::frame2d, pinned, 5, true},
        {"missing section", ElementKind::frame2d, pinned, 99, false},
        {"truss, any section", ElementKind::truss2d, EndReleases{}, 99, true},
        {"truss with I > 0", ElementKind::truss2d, EndReleases{}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Member m = member_using(1, c.section);
        m.type = c.type;
        m.releases = c.releases;
        EXPECT_EQ(is_axial_bar(model, m), c.axial);
    }
}

}  // namespace
}  // namespace stiffness_test
}  // namespace kx::core
