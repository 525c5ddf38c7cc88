// Tests of the material grade table and the presets.
#include "core/catalog/materials.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>

namespace kx::core {
namespace {

// Reads the double's storage as a 64-bit integer, so the comparisons that use it catch one-ulp
// differences and tell apart values that == treats as equal, such as 0.0 and -0.0.
std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// Finds the first grade whose name field equals name, using name as the search projection; a
// missing name is reported with the name in the failure message.
const CatalogMaterial& grade_named(const std::vector<CatalogMaterial>& grades, std::string_view name) {
    const auto found = std::ranges::find(grades, name, &CatalogMaterial::name);
    EXPECT_NE(found, grades.end()) << name;
    return *found;
}

// The five family counts below add up to the 23 names (6 + 7 + 7 + 2 + 1), so every grade falls in
// one of these families.
TEST(CatalogMaterials, HoldsTheTwentyThreeGradesInCatalogueOrder) {
    const std::vector<CatalogMaterial> grades = catalog_materials();
    const std::vector<std::string_view> expected = {
        "S235",   "S275",   "S355",   "S420",   "S460",  "Stainless 1.4301 (AISI 304)",
        "C16/20", "C20/25", "C25/30", "C30/37", "C35/45", "C40/50",
        "C50/60", "C18",    "C24",    "C30",    "GL24h", "GL28h",
        "GL32h",  "D30",    "EN AW-6060 T6", "EN AW-6082 T6", "Clay brick masonry"};
    ASSERT_EQ(grades.size(), expected.size());
    for (std::size_t i = 0; i < grades.size(); ++i) EXPECT_EQ(grades[i].name, expected[i]) << i;

    // Counts the grades whose family field equals family, using the same projection style as the
    // name search.
    const auto count = [&](MaterialFamily family) { return std::ranges::count(grades, family, &CatalogMaterial::family); };
    EXPECT_EQ(count(MaterialFamily::steel), 6);
    EXPECT_EQ(count(MaterialFamily::concrete), 7);
    EXPECT_EQ(count(MaterialFamily::timber), 7);
    EXPECT_EQ(count(MaterialFamily::aluminium), 2);
    EXPECT_EQ(count(MaterialFamily::masonry), 1);
}

// SCOPED_TRACE adds the grade name to every failure inside the loop, so a wrong value in one of 23
// rows points to its grade.
TEST(CatalogMaterials, ConvertsToSiAsProductsOfTheTabulatedValues) {
    const std::vector<CatalogMaterial> grades = catalog_materials();
    for (const CatalogMaterial& grade : grades) {
        SCOPED_TRACE(grade.name);
        // 10 × 1e-6 and 5 × 1e-6 are one ulp off the decimal values 1e-5 and 5e-6.
        if (grade.family == MaterialFamily::concrete) {
            EXPECT_EQ(bits(grade.thermal_expansion), bits(9.999999999999999e-6));
            // This inequality pins the stored value to the product rather than the literal, so a
            // table that stored 1e-5 directly would fail here.
            EXPECT_NE(bits(grade.thermal_expansion), bits(1e-5));
        }
        if (grade.family == MaterialFamily::timber) {
            EXPECT_EQ(bits(grade.thermal_expansion), bits(4.9999999999999996e-6));
        }
    }
    // For these two grades the product happens to round to the same double as the decimal literal,
    // so the bit comparison against the literal holds.
    EXPECT_EQ(bits(grade_named(grades, "S355").thermal_expansion), bits(1.2e-5));
    EXPECT_EQ(bits(grade_named(grades, "GL28h").young_modulus), bits(1.26e10));

    // The stainless grade is counted as steel above, yet its values and description differ from
    // the structural steel grades.
    const CatalogMaterial& stainless = grade_named(grades, "Stainless 1.4301 (AISI 304)");
    EXPECT_EQ(stainless.young_modulus, 200e9);
    EXPECT_EQ(stainless.density, 7900.0);
    // The expected value is written as the same product the table uses, so it carries the same
    // rounding.
    EXPECT_EQ(bits(stainless.thermal_expansion), bits(16 * 1e-6));

    const CatalogMaterial& aluminium = grade_named(grades, "EN AW-6082 T6");
    EXPECT_EQ(aluminium.young_modulus, 70e9);
    EXPECT_EQ(aluminium.poisson_ratio, 0.33);
    EXPECT_EQ(aluminium.density, 2700.0);
    EXPECT_EQ(aluminium.family, MaterialFamily::aluminium);

    const CatalogMaterial& d30 = grade_named(grades, "D30");
    EXPECT_EQ(d30.young_modulus, 11e9);
    EXPECT_EQ(d30.density, 640.0);

    const CatalogMaterial& masonry = grade_named(grades, "Clay brick masonry");
    EXPECT_EQ(masonry.young_modulus, 5e9);
    EXPECT_EQ(masonry.poisson_ratio, 0.2);
    EXPECT_EQ(masonry.density, 1800.0);
    // 6 × 1e-6 is compared as a product as well, so any rounding it carries is expected too.
    EXPECT_EQ(bits(masonry.thermal_expansion), bits(6 * 1e-6));
}

// S235 and the stainless grade are both steel but carry different texts, so a description belongs
// to a group of grades rather than strictly to one MaterialFamily.
TEST(CatalogMaterials, DescriptionsAreTheFamilyTexts) {
    const std::vector<CatalogMaterial> grades = catalog_materials();
    EXPECT_EQ(grade_named(grades, "S235").description,
              "Structural steel (EN 10025), E per EN 1993-1-1. Idealized linear elastic. No strength values, no "
              "design checks.");
    EXPECT_EQ(grade_named(grades, "Stainless 1.4301 (AISI 304)").description,
              "Austenitic stainless steel (EN 10088). Idealized linear elastic. No design checks.");
    EXPECT_EQ(grade_named(grades, "C50/60").description,
              "Mean secant modulus E_cm (EN 1992-1-1 Table 3.1), reinforced density. Idealized uncracked linear "
              "elastic: no cracking, creep or design checks.");
    EXPECT_EQ(grade_named(grades, "GL32h").description,
              "Mean modulus parallel to grain E_0,mean and mean density (EN 338 / EN 14080). Idealized isotropic "
              "linear elastic: no orthotropy, creep or design checks.");
    EXPECT_EQ(grade_named(grades, "EN AW-6060 T6").description,
              "Aluminium alloy (EN 1999-1-1). Idealized linear elastic. No design checks.");
    EXPECT_EQ(grade_named(grades, "Clay brick masonry").description,
              "Single idealized value for clay brick masonry. Idealized linear elastic: no cracking, no tension "
              "cut-off, no design checks.");
}

TEST(CatalogMaterials, MaterialFromCatalogCopiesTheGradeUnderTheGivenId) {
    // The id comes from the caller and everything else is copied from the grade, including the
    // product-rounded thermal expansion.
    const Material material = material_from_catalog(grade_named(catalog_materials(), "C25/30"), 7);
    EXPECT_EQ(material.id, 7u);
    EXPECT_EQ(material.name, "C25/30");
    EXPECT_EQ(material.young_modulus, 3.1e10);
    EXPECT_EQ(material.poisson_ratio, 0.2);
    EXPECT_EQ(material.density, 2500.0);
    EXPECT_EQ(bits(material.thermal_expansion), bits(9.999999999999999e-6));
    // The description becomes an optional on Material, so presence is asserted before it is
    // dereferenced.
    ASSERT_TRUE(material.description.has_value());
    EXPECT_EQ(*material.description,
              "Mean secant modulus E_cm (EN 1992-1-1 Table 3.1), reinforced density. Idealized uncracked linear "
              "elastic: no cracking, creep or design checks.");
}

// Unlike the concrete and timber grades, the presets store the decimal literals 1e-5 and 5e-6, so
// the bit comparisons below use the literals and not products.
TEST(CatalogMaterials, PresetsHoldTheirSiValuesUnconverted) {
    struct Case {
        Material material;
        const char* name;
        double e, nu, rho, alpha;
        const char* description;
    };
    const Case cases[] = {
        {structural_steel_material(3), "Structural steel", 2.1e11, 0.3, 7850, 1.2e-5,
         "Idealized linear elastic. No design checks."},
        {timber_material(3), "Timber", 1.1e10, 0.3, 420, 5e-6,
         "Idealized isotropic linear elastic (parallel to grain). No design checks."},
        {concrete_material(3), "Concrete", 3e10, 0.2, 2500, 1e-5,
         "Idealized uncracked linear elastic. No cracking, creep or design checks."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.material.id, 3u);
        EXPECT_EQ(c.material.name, c.name);
        // Young's modulus and thermal expansion are compared bit for bit, while the other fields
        // use plain ==.
        EXPECT_EQ(bits(c.material.young_modulus), bits(c.e));
        EXPECT_EQ(c.material.poisson_ratio, c.nu);
        EXPECT_EQ(c.material.density, c.rho);
        EXPECT_EQ(bits(c.material.thermal_expansion), bits(c.alpha));
        // Comparing against an engaged optional checks presence and text in one step.
        EXPECT_EQ(c.material.description, std::optional<std::string>(c.description));
    }
}

// Each enumerator maps to its lower-case name, including the British spelling aluminium.
TEST(CatalogMaterials, FamilyNames) {
    EXPECT_EQ(material_family_name(MaterialFamily::steel), "steel");
    EXPECT_EQ(material_family_name(MaterialFamily::concrete), "concrete");
    EXPECT_EQ(material_family_name(MaterialFamily::timber), "timber");
    EXPECT_EQ(material_family_name(MaterialFamily::aluminium), "aluminium");
    EXPECT_EQ(material_family_name(MaterialFamily::masonry), "masonry");
}

}  // namespace
}  // namespace kx::core
