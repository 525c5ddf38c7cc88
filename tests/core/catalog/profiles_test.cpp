// Tests of the profile tables: counts, names, conversion to metres, validity and well-known properties.
#include "core/catalog/profiles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/sections/properties.hpp"

namespace kx::core {
namespace {

// The multiplication sign U+00D7 that profile names use between dimensions in place of the letter
// x.
constexpr std::string_view times = "\u00D7";

// Finds a profile by exact name; a missing name is reported with the name in the failure message.
const CatalogProfile& profile_named(const std::vector<CatalogProfile>& profiles, std::string_view name) {
    const auto found = std::ranges::find(profiles, name, &CatalogProfile::name);
    EXPECT_NE(found, profiles.end()) << name;
    return *found;
}

// The row counts add up to 167 (18 + 19 + 19 + 21 + 14 + 26 + 19 + 14 + 10 + 7), matching the size
// asserted for the full table.
TEST(CatalogProfiles, FamiliesHaveTheirRowCountsInDeclarationOrder) {
    struct Case {
        ProfileFamily family;
        const char* name;
        std::size_t rows;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {ProfileFamily::IPE, "IPE", 18, "IPE 80", "IPE 600"},
        {ProfileFamily::HEA, "HEA", 19, "HEA 100", "HEA 600"},
        {ProfileFamily::HEB, "HEB", 19, "HEB 100", "HEB 600"},
        {ProfileFamily::IPN, "IPN", 21, "IPN 80", "IPN 600"},
        {ProfileFamily::UPE, "UPE", 14, "UPE 80", "UPE 400"},
        {ProfileFamily::CHS, "CHS", 26, "CHS 48.3\u00D73.2", "CHS 406.4\u00D716"},
        {ProfileFamily::SHS, "SHS", 19, "SHS 40\u00D74", "SHS 300\u00D712.5"},
        {ProfileFamily::RHS, "RHS", 14, "RHS 60\u00D740\u00D74", "RHS 400\u00D7200\u00D712.5"},
        {ProfileFamily::L_equal, "L-equal", 10, "L 40\u00D740\u00D74", "L 200\u00D7200\u00D720"},
        {ProfileFamily::L_unequal, "L-unequal", 7, "L 60\u00D740\u00D76", "L 200\u00D7100\u00D710"},
    };
    const std::vector<CatalogProfile> all = catalog_profiles();
    ASSERT_EQ(all.size(), 167u);
    // offset tracks where each family starts in the full table, which holds only if
    // catalog_profiles lists the families back to back in the order of the cases.
    std::size_t offset = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(profile_family_name(c.family), c.name);
        const std::vector<CatalogProfile> family = catalog_family_profiles(c.family);
        ASSERT_EQ(family.size(), c.rows);
        EXPECT_EQ(family.front().name, c.first);
        EXPECT_EQ(family.back().name, c.last);
        for (std::size_t i = 0; i < family.size(); ++i) {
            EXPECT_EQ(family[i].family, c.family);
            // Each row of a family must equal the row at the same offset in the full table, so
            // both functions return the same data in the same order.
            EXPECT_EQ(all[offset + i], family[i]);
        }
        offset += c.rows;
    }
}

TEST(CatalogProfiles, NamesAreUniqueAndUseTheMultiplicationSign) {
    const std::vector<CatalogProfile> all = catalog_profiles();
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        // No name may contain an ASCII x; dimensions are separated only by the multiplication
        // sign.
        EXPECT_EQ(all[i].name.find('x'), std::string_view::npos);
        EXPECT_EQ(all[i].name.find("  "), std::string_view::npos);
        // This depends on enum order: CHS and every family declared after it use the sign, and the
        // families declared before it do not, so reordering the enum or adding a family changes
        // the expectation.
        const bool hollow_or_angle = all[i].family >= ProfileFamily::CHS;
        EXPECT_EQ(all[i].name.find(times) != std::string_view::npos, hollow_or_angle);
        // Pairwise check of all names: 167 rows give 167 × 166 / 2 = 13861 comparisons.
        for (std::size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i].name, all[j].name);
    }
}

TEST(CatalogProfiles, EveryProfileIsAValidShape) {
    for (const CatalogProfile& profile : catalog_profiles()) {
        SCOPED_TRACE(profile.name);
        // shape_problem returns nullopt for a shape it accepts, so every row must pass its
        // validity checks.
        EXPECT_EQ(shape_problem(profile.shape), std::nullopt);
    }
}

TEST(CatalogProfiles, MillimetresBecomeTheNearestDoublesOfTheMetreValues) {
    const std::vector<CatalogProfile> all = catalog_profiles();
    const auto& ipe80 = std::get<IProfile>(profile_named(all, "IPE 80").shape);
    // Exact equality with the decimal literal means a millimetre-to-metre conversion that lands
    // even one ulp away fails.
    EXPECT_EQ(ipe80.flange_thickness, 0.0052);
    EXPECT_EQ(ipe80.web_thickness, 0.0038);
    const auto& ipe300 = std::get<IProfile>(profile_named(all, "IPE 300").shape);
    EXPECT_EQ(ipe300.height, 0.3);
    EXPECT_EQ(ipe300.flange_width, 0.15);
    EXPECT_EQ(ipe300.web_thickness, 0.0071);
    EXPECT_EQ(ipe300.flange_thickness, 0.0107);
    EXPECT_EQ(ipe300.root_radius, 0.015);
    const auto& chs = std::get<HollowCircular>(profile_named(all, "CHS 48.3\u00D73.2").shape);
    EXPECT_EQ(chs.diameter, 0.0483);
    EXPECT_EQ(chs.thickness, 0.0032);
    const auto& ipn600 = std::get<TaperedI>(profile_named(all, "IPN 600").shape);
    EXPECT_EQ(ipn600.web_thickness, 0.0216);
    EXPECT_EQ(ipn600.flange_thickness, 0.0324);
}

TEST(CatalogProfiles, ColumnsFillTheShapeOfTheirFamily) {
    const std::vector<CatalogProfile> all = catalog_profiles();
    // SHS rows fill HollowRectangular with equal width and height taken from the single side
    // dimension.
    EXPECT_EQ(profile_named(all, "SHS 100\u00D78").shape,
              SectionShape(HollowRectangular{.width = 0.1, .height = 0.1, .thickness = 0.008}));
    // RHS and L names give the height first.
    EXPECT_EQ(profile_named(all, "RHS 60\u00D740\u00D74").shape,
              SectionShape(HollowRectangular{.width = 0.04, .height = 0.06, .thickness = 0.004}));
    // IPN rows fill TaperedI, so all seven fields, including toe_radius and flange_slope, take
    // part in the equality.
    EXPECT_EQ(profile_named(all, "IPN 80").shape,
              SectionShape(TaperedI{.height = 0.08,
                                    .flange_width = 0.042,
                                    .web_thickness = 0.0039,
                                    .flange_thickness = 0.0059,
                                    .root_radius = 0.0039,
                                    .toe_radius = 0.0023,
                                    .flange_slope = 0.14}));
    // For this angle the root radius equals the thickness, 6 mm in both fields.
    EXPECT_EQ(profile_named(all, "L 60\u00D740\u00D76").shape,
              SectionShape(Angle{.height = 0.06, .width = 0.04, .thickness = 0.006, .root_radius = 0.006}));
    EXPECT_EQ(profile_named(all, "UPE 400").shape,
              SectionShape(Channel{.height = 0.4,
                                   .flange_width = 0.115,
                                   .web_thickness = 0.0135,
                                   .flange_thickness = 0.018,
                                   .root_radius = 0.018}));
    // The height is 96 mm although the name says 100, so a profile's name number is not its
    // height.
    EXPECT_EQ(profile_named(all, "HEA 100").shape,
              SectionShape(IProfile{.height = 0.096,
                                    .flange_width = 0.1,
                                    .web_thickness = 0.005,
                                    .flange_thickness = 0.008,
                                    .root_radius = 0.012}));
}

// Published section tables (EN 10365 rolled sections): A, I_y, I_z and the shear area A_vz.
TEST(CatalogProfiles, PropertiesAgreeWithPublishedTables) {
    // The major-axis inertia is compared with inertia_x, the minor with inertia_y, and A_vz with
    // shear_area_y.
    struct Case {
        const char* name;
        double area_cm2, inertia_major_cm4, inertia_minor_cm4, shear_area_cm2;
    };
    const Case cases[] = {
        {"IPE 300", 53.81, 8356, 603.8, 25.68},
        {"HEB 300", 149.1, 25170, 8563, 47.43},
        {"HEA 200", 53.83, 3692, 1336, 18.08},
        {"IPE 200", 28.48, 1943, 142.4, 14.00},
    };
    const std::vector<CatalogProfile> all = catalog_profiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SectionProperties p = section_properties(profile_named(all, c.name).shape);
        // Converting m² to cm² multiplies by 1e4 and m⁴ to cm⁴ by 1e8; the tolerance is 0.2 %, for
        // example 0.1076 cm² on the 53.81 cm² of IPE 300.
        EXPECT_NEAR(p.area * 1e4, c.area_cm2, 2e-3 * c.area_cm2);
        EXPECT_NEAR(p.inertia_x * 1e8, c.inertia_major_cm4, 2e-3 * c.inertia_major_cm4);
        EXPECT_NEAR(p.inertia_y * 1e8, c.inertia_minor_cm4, 2e-3 * c.inertia_minor_cm4);
        // shear_area_y is optional, so it is asserted present before it is dereferenced; its
        // tolerance is looser at 0.3 %.
        ASSERT_TRUE(p.shear_area_y.has_value());
        EXPECT_NEAR(*p.shear_area_y * 1e4, c.shear_area_cm2, 3e-3 * c.shear_area_cm2);
    }
}

TEST(CatalogProfiles, HollowSectionsMatchTheirClosedForms) {
    const std::vector<CatalogProfile> all = catalog_profiles();
    // CHS 48.3×3.2: A = π(D² − (D − 2t)²)/4 = π(48.3² − 41.9²)/4 mm² = 4.534 cm².
    const SectionProperties chs = section_properties(profile_named(all, "CHS 48.3\u00D73.2").shape);
    // Dividing by 100 turns mm² into cm², about 4.534 cm², checked to 1e-9 cm².
    EXPECT_NEAR(chs.area * 1e4, 3.14159265358979 * (48.3 * 48.3 - 41.9 * 41.9) / 4 / 100, 1e-9);
    // SHS 100×8: A = 100² − 84² mm² = 29.44 cm², I = (100⁴ − 84⁴)/12 mm⁴ = 418.4 cm⁴ (sharp corners).
    const SectionProperties shs = section_properties(profile_named(all, "SHS 100\u00D78").shape);
    EXPECT_NEAR(shs.area * 1e4, 29.44, 1e-9);
    // 1e8 is 100⁴ mm⁴ and 84⁴ is 49787136 mm⁴, so the value is 50212864 / 12 = 4184405.3 mm⁴,
    // which dividing by 1e4 turns into 418.44 cm⁴.
    EXPECT_NEAR(shs.inertia_x * 1e8, (1e8 - 84.0 * 84 * 84 * 84) / 12 / 1e4, 1e-6);
}

TEST(CatalogProfiles, NewSectionIsNotRotated) {
    // Only the height is set; the shape's other fields keep their defaults, and the same shape is
    // built again for the comparison.
    const Section section = new_section(4, "IPE 300", IProfile{.height = 0.3});
    EXPECT_EQ(section.id, 4u);
    EXPECT_EQ(section.name, "IPE 300");
    EXPECT_EQ(section.shape, SectionShape(IProfile{.height = 0.3}));
    EXPECT_FALSE(section.rotated_90);
}

}  // namespace
}  // namespace kx::core
