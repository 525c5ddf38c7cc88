// core/catalog/materials.cpp: the grade table and the presets.
#include "core/catalog/materials.hpp"

#include <array>

namespace kx::core {
namespace {

// These descriptions are shared by every grade of a family. Stainless steel has its own text,
// although its family is still steel.
constexpr std::string_view steel_description =
    "Structural steel (EN 10025), E per EN 1993-1-1. Idealized linear elastic. No strength values, no design checks.";
constexpr std::string_view stainless_description =
    "Austenitic stainless steel (EN 10088). Idealized linear elastic. No design checks.";
constexpr std::string_view concrete_description =
    "Mean secant modulus E_cm (EN 1992-1-1 Table 3.1), reinforced density. Idealized uncracked linear elastic: "
    "no cracking, creep or design checks.";
constexpr std::string_view timber_description =
    "Mean modulus parallel to grain E_0,mean and mean density (EN 338 / EN 14080). Idealized isotropic linear "
    "elastic: no orthotropy, creep or design checks.";
constexpr std::string_view aluminium_description =
    "Aluminium alloy (EN 1999-1-1). Idealized linear elastic. No design checks.";
constexpr std::string_view masonry_description =
    "Single idealized value for clay brick masonry. Idealized linear elastic: no cracking, no tension cut-off, no "
    "design checks.";

// One row as tabulated: E in GPa, α in 10⁻⁶/K.
struct GradeRow {
    std::string_view name;
    MaterialFamily family;
    // Stored in GPa as tabulated. `catalog_materials` multiplies by 1e9 to give Pa.
    double young_modulus_gpa;
    double poisson_ratio;
    double density_kg_per_m3;
    // Stored in units of 10⁻⁶/K. `catalog_materials` multiplies by 1e-6 to give 1/K.
    double thermal_expansion_per_mega_kelvin;
    std::string_view description;
};

using enum MaterialFamily;

// The array length fixes the grade count at 23, and a 24th initializer would not compile. Row
// order is the order `catalog_materials` returns.
constexpr std::array<GradeRow, 23> grade_rows = {{
    {"S235", steel, 210, 0.3, 7850, 12, steel_description},
    {"S275", steel, 210, 0.3, 7850, 12, steel_description},
    {"S355", steel, 210, 0.3, 7850, 12, steel_description},
    {"S420", steel, 210, 0.3, 7850, 12, steel_description},
    {"S460", steel, 210, 0.3, 7850, 12, steel_description},
    {"Stainless 1.4301 (AISI 304)", steel, 200, 0.3, 7900, 16, stainless_description},
    {"C16/20", concrete, 29, 0.2, 2500, 10, concrete_description},
    {"C20/25", concrete, 30, 0.2, 2500, 10, concrete_description},
    {"C25/30", concrete, 31, 0.2, 2500, 10, concrete_description},
    {"C30/37", concrete, 33, 0.2, 2500, 10, concrete_description},
    {"C35/45", concrete, 34, 0.2, 2500, 10, concrete_description},
    {"C40/50", concrete, 35, 0.2, 2500, 10, concrete_description},
    {"C50/60", concrete, 37, 0.2, 2500, 10, concrete_description},
    {"C18", timber, 9, 0.3, 380, 5, timber_description},
    {"C24", timber, 11, 0.3, 420, 5, timber_description},
    {"C30", timber, 12, 0.3, 460, 5, timber_description},
    {"GL24h", timber, 11.5, 0.3, 420, 5, timber_description},
    {"GL28h", timber, 12.6, 0.3, 460, 5, timber_description},
    {"GL32h", timber, 14.2, 0.3, 490, 5, timber_description},
    {"D30", timber, 11, 0.3, 640, 5, timber_description},
    {"EN AW-6060 T6", aluminium, 70, 0.33, 2700, 23, aluminium_description},
    {"EN AW-6082 T6", aluminium, 70, 0.33, 2700, 23, aluminium_description},
    {"Clay brick masonry", masonry, 5, 0.2, 1800, 6, masonry_description},
}};

// Copies the name and description into owned strings, so the Material does not refer to the
// caller's views. The ID is taken as given.
Material preset(EntityId id, std::string_view name, double young_modulus, double poisson_ratio, double density,
                double thermal_expansion, std::string_view description) {
    return Material{.id = id,
                    .name = std::string(name),
                    .young_modulus = young_modulus,
                    .poisson_ratio = poisson_ratio,
                    .density = density,
                    .thermal_expansion = thermal_expansion,
                    .description = std::string(description)};
}

}  // namespace

// Each enumerator has a case that returns its lowercase name.
std::string_view material_family_name(MaterialFamily family) {
    switch (family) {
        case steel: return "steel";
        case concrete: return "concrete";
        case timber: return "timber";
        case aluminium: return "aluminium";
        case masonry: return "masonry";
    }
    // Reached only for a value outside the five enumerators.
    return "";
}

// Builds a new vector on each call, converting each row to SI. For example, S235 gives E = 210 ×
// 1e9 = 2.1e11 Pa, and C24 gives α = 5 × 1e-6.
std::vector<CatalogMaterial> catalog_materials() {
    std::vector<CatalogMaterial> grades;
    grades.reserve(grade_rows.size());
    for (const GradeRow& row : grade_rows) {
        // The products themselves, not the nearest doubles to the decimal values:
        // 10 × 1e-6 is 9.999999999999999e-6, which is what the catalogue hands out.
        grades.push_back(CatalogMaterial{.name = row.name,
                                         .description = row.description,
                                         .young_modulus = row.young_modulus_gpa * 1e9,
                                         .poisson_ratio = row.poisson_ratio,
                                         .density = row.density_kg_per_m3,
                                         .thermal_expansion = row.thermal_expansion_per_mega_kelvin * 1e-6,
                                         .family = row.family});
    }
    return grades;
}

// Copies the grade into a model Material under the given ID. The family is not carried over.
Material material_from_catalog(const CatalogMaterial& grade, EntityId id) {
    return preset(id, grade.name, grade.young_modulus, grade.poisson_ratio, grade.density, grade.thermal_expansion,
                  grade.description);
}

// The E, ν and ρ values match the S-grade rows, but the name and description differ, so this never
// equals a preset built from a catalogue grade.
Material structural_steel_material(EntityId id) {
    return preset(id, "Structural steel", 2.1e11, 0.3, 7850.0, 1.2e-5, "Idealized linear elastic. No design checks.");
}

// The values match the C24 row, but the name and description are its own.
Material timber_material(EntityId id) {
    return preset(id, "Timber", 1.1e10, 0.3, 420.0, 5e-6,
                  "Idealized isotropic linear elastic (parallel to grain). No design checks.");
}

// The modulus and density are round values and match none of the concrete rows exactly.
Material concrete_material(EntityId id) {
    return preset(id, "Concrete", 3e10, 0.2, 2500.0, 1e-5,
                  "Idealized uncracked linear elastic. No cracking, creep or design checks.");
}

}  // namespace kx::core
