// Tests of the catalogue searches: exact names, words, Unicode handling and lookup by shape.
#include "core/catalog/search.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::core {
namespace {

// Works for any range of entries with a name member, so both the material and the profile results
// use it.
std::vector<std::string> names(const auto& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.emplace_back(entry.name);
    return out;
}

using Names = std::vector<std::string>;

// Lookups trim leading and trailing space but never inner space, and they need the whole name, so
// "S 355" and "Stainless" both fail.
TEST(CatalogMaterialLookup, MatchesTrimmedNameIgnoringAsciiCase) {
    struct Case {
        const char* query;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"S355", "S355"},
        {"  s355 \t", "S355"},
        {"\u00A0s355\u3000", "S355"},  // no-break and ideographic spaces are trimmed too
        {"S 355", std::nullopt},
        {"Stainless", std::nullopt},
        {"stainless 1.4301 (aisi 304)", "Stainless 1.4301 (AISI 304)"},
        {"gl24H", "GL24h"},
        {"c30", "C30"},
        {"", std::nullopt},
        {"S355x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::optional<CatalogMaterial> found = catalog_material(c.query);
        EXPECT_EQ(found ? std::optional<std::string>(found->name) : std::nullopt, c.expected);
    }
}

TEST(CatalogMaterialLookup, OnlyAsciiLettersAreFolded) {
    // U+212A KELVIN SIGN lower-cases to k under Unicode rules, but the exact lookup folds A to Z only.
    EXPECT_FALSE(catalog_material("\u212A").has_value());
    // The escaped digits are plain 355 followed by a combining acute accent; the name is not
    // normalized, so the trailing mark prevents a match.
    EXPECT_FALSE(catalog_material("S\u0033\u0035\u0035\u0301").has_value());
}

// Every word of the query must occur somewhere in the lower-cased name, in any order, and results
// keep catalogue order.
TEST(CatalogMaterialSearch, WordsMustAllOccurInTheLowerCasedName) {
    struct Case {
        const char* name;
        std::optional<MaterialFamily> family;
        const char* query;
        Names expected;
    };
    // "c30" lists C30/37 before C30 because concrete comes before timber in the table; with the
    // timber filter, "c3" keeps only C30.
    const Case cases[] = {
        {"stainless", std::nullopt, "stainless", {"Stainless 1.4301 (AISI 304)"}},
        {"c30 concrete before timber", std::nullopt, "c30", {"C30/37", "C30"}},
        {"c2", std::nullopt, "c2", {"C20/25", "C25/30", "C24"}},
        {"s4", std::nullopt, "s4", {"S420", "S460"}},
        {"two words", std::nullopt, "gl h", {"GL24h", "GL28h", "GL32h"}},
        {"words in any order", std::nullopt, "  H\u3000GL ", {"GL24h", "GL28h", "GL32h"}},
        {"aluminium family", MaterialFamily::aluminium, "", {"EN AW-6060 T6", "EN AW-6082 T6"}},
        {"family filters", MaterialFamily::timber, "c3", {"C30"}},
        {"descriptions are not searched", std::nullopt, "steel", {}},
        {"family names are not searched", std::nullopt, "masonry", {"Clay brick masonry"}},
        {"overlapping words", std::nullopt, "en en", {"EN AW-6060 T6", "EN AW-6082 T6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(search_catalog_materials(c.family, c.query)), c.expected);
    }
    // A query of only white space has no words, so every one of the 23 grades matches.
    EXPECT_EQ(search_catalog_materials(std::nullopt, " \t ").size(), 23u);
    EXPECT_EQ(search_catalog_materials(MaterialFamily::steel, "").size(), 6u);
}

// White space, including no-break, em and ideographic spaces, is removed everywhere and not only
// at the ends, and both x and X become the multiplication sign.
TEST(NormalizeProfileName, DropsWhiteSpaceReadsXAsTimesAndLowerCases) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"IPE 300", "ipe300"},
        {"ipe300", "ipe300"},
        {"CHS 48.3 X 3.2", "chs48.3\u00D73.2"},
        {"RHS 60x40\u00D74", "rhs60\u00D740\u00D74"},
        {"\u00A0L\u2003100\u3000", "l100"},
        {"", ""},
        // Each character is lower-cased on its own: capital sigma always becomes σ, never final ς.
        {"\u03A3\u0391\u03A3", "\u03C3\u03B1\u03C3"},
        // A one-to-many mapping: İ becomes i followed by a combining dot above.
        {"\u0130", "i\u0307"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalize_profile_name(c.text), c.expected);
    }
}

// The query goes through the same normalization as the names, so spacing and case are irrelevant,
// but the rest must match exactly.
TEST(CatalogProfileLookup, FindsTheProfileByItsNormalizedName) {
    struct Case {
        const char* query;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"IPE 300", "IPE 300"},
        {"ipe300", "IPE 300"},
        {"Ipe 3 0 0", "IPE 300"},
        {"CHS 48.3x3.2", "CHS 48.3\u00D73.2"},
        {"RHS 60 x 40 x 4", "RHS 60\u00D740\u00D74"},
        {"l 200 X 100 X 10", "L 200\u00D7100\u00D710"},
        {"HE 300 A", std::nullopt},
        {"IPE 30", std::nullopt},
        {"", std::nullopt},
        {" \t\u00A0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::optional<CatalogProfile> found = catalog_profile(c.query);
        EXPECT_EQ(found ? std::optional<std::string>(found->name) : std::nullopt, c.expected);
    }
    const std::optional<CatalogProfile> ipe = catalog_profile("ipe300");
    ASSERT_TRUE(ipe.has_value());
    EXPECT_EQ(ipe->shape, SectionShape(IProfile{.height = 0.3,
                                               .flange_width = 0.15,
                                               .web_thickness = 0.0071,
                                               .flange_thickness = 0.0107,
                                               .root_radius = 0.015}));
    const std::optional<CatalogProfile> chs = catalog_profile("CHS 48.3x3.2");
    ASSERT_TRUE(chs.has_value());
    EXPECT_EQ(chs->shape, SectionShape(HollowCircular{.diameter = 0.0483, .thickness = 0.0032}));
}

// Both lookups must lead back to the row itself, so adding a row whose shape matches an existing
// one within the shape tolerance would fail here.
TEST(CatalogProfileLookup, EveryProfileIsFoundByItsOwnNameAndShape) {
    for (const CatalogProfile& profile : catalog_profiles()) {
        SCOPED_TRACE(profile.name);
        const std::optional<CatalogProfile> by_name = catalog_profile(profile.name);
        ASSERT_TRUE(by_name.has_value());
        EXPECT_EQ(*by_name, profile);
        const std::optional<CatalogProfile> by_shape = find_profile_by_shape(profile.shape);
        ASSERT_TRUE(by_shape.has_value());
        EXPECT_EQ(by_shape->name, profile.name);
    }
}

// The query is split into words, each normalized and looked for in the normalized name, so "L 100"
// matches "L 150×100×10" through "l" and "100" separately.
TEST(CatalogProfileSearch, WordsMustAllOccurInTheNormalizedName) {
    struct Case {
        const char* name;
        std::optional<ProfileFamily> family;
        const char* query;
        Names expected;
    };
    const Case cases[] = {
        {"hea 3", std::nullopt, "hea 3", {"HEA 300", "HEA 320", "HEA 340", "HEA 360"}},
        {"300",
         std::nullopt,
         "300",
         {"IPE 300", "HEA 300", "HEB 300", "IPN 300", "UPE 300", "SHS 300\u00D712.5", "RHS 300\u00D7200\u00D710"}},
        {"L 100",
         std::nullopt,
         "L 100",
         {"L 100\u00D7100\u00D710", "L 100\u00D750\u00D78", "L 100\u00D765\u00D77", "L 150\u00D7100\u00D710",
          "L 200\u00D7100\u00D710"}},
        {"L-unequal 100",
         ProfileFamily::L_unequal,
         "100",
         {"L 100\u00D750\u00D78", "L 100\u00D765\u00D77", "L 150\u00D7100\u00D710", "L 200\u00D7100\u00D710"}},
        {"x is read as the times sign", std::nullopt, "48.3x4", {"CHS 48.3\u00D74"}},
        {"equal finds nothing", std::nullopt, "equal", {}},
        {"family names are not searched", ProfileFamily::L_equal, "L-equal", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(search_catalog_profiles(c.family, c.query)), c.expected);
    }
    // An empty or blank query returns the whole table, or the whole family when one is given.
    EXPECT_EQ(search_catalog_profiles(std::nullopt, "").size(), 167u);
    EXPECT_EQ(search_catalog_profiles(ProfileFamily::UPE, "  ").size(), 14u);
}

// Each dimension is compared with a relative tolerance of 1e-9, and the shape kind must match as
// well.
TEST(FindProfileByShape, ComparesShapesWithinARelativeTolerance) {
    const SectionShape heb300 = IProfile{.height = 0.3,
                                         .flange_width = 0.3,
                                         .web_thickness = 0.011,
                                         .flange_thickness = 0.019,
                                         .root_radius = 0.027};
    std::optional<CatalogProfile> found = find_profile_by_shape(heb300);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, "HEB 300");

    found = find_profile_by_shape(HollowRectangular{.width = 0.06, .height = 0.06, .thickness = 0.005});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, "SHS 60\u00D75");
    // 0.060001 is about 1.7e-5 relative to 0.06, far beyond 1e-9, so no row matches.
    EXPECT_FALSE(find_profile_by_shape(HollowRectangular{.width = 0.06, .height = 0.060001, .thickness = 0.005}));

    // Within 1e-9 relative still matches; the root radius is part of the comparison.
    found = find_profile_by_shape(IProfile{.height = 0.3 * (1 + 1e-10),
                                           .flange_width = 0.3,
                                           .web_thickness = 0.011,
                                           .flange_thickness = 0.019,
                                           .root_radius = 0.027});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, "HEB 300");
    EXPECT_FALSE(find_profile_by_shape(IProfile{.height = 0.3,
                                                .flange_width = 0.3,
                                                .web_thickness = 0.011,
                                                .flange_thickness = 0.019,
                                                .root_radius = 0.026}));
    // Same dimensions, other kind of shape.
    EXPECT_FALSE(find_profile_by_shape(Channel{.height = 0.3,
                                               .flange_width = 0.3,
                                               .web_thickness = 0.011,
                                               .flange_thickness = 0.019,
                                               .root_radius = 0.027}));
    // A Generic shape, given only by area and inertia, finds no row.
    EXPECT_FALSE(find_profile_by_shape(Generic{.area = 0.01, .inertia = 1e-4}));
}

}  // namespace
}  // namespace kx::core
