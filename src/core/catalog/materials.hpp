// core/catalog/materials.hpp: the built-in material grades and the three material presets.
// Grades are held as tabulated (E in GPa, α in 10⁻⁶/K) and converted to SI each time a list is built.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/model/entities.hpp"

namespace kx::core {

enum class MaterialFamily : std::uint8_t { steel, concrete, timber, aluminium, masonry };

/// "steel", "concrete", "timber", "aluminium" or "masonry".
std::string_view material_family_name(MaterialFamily family);

/// One catalogue grade with SI values.
struct CatalogMaterial {
    std::string_view name;
    std::string_view description;
    double young_modulus = 0.0;      // Pa
    double poisson_ratio = 0.0;      // –
    double density = 0.0;            // kg/m³
    double thermal_expansion = 0.0;  // 1/K
    MaterialFamily family = MaterialFamily::steel;
    friend bool operator==(const CatalogMaterial&, const CatalogMaterial&) = default;
};

/// The 23 grades in catalogue order, E = table value × 1e9 and α = table value × 1e-6 (the products).
std::vector<CatalogMaterial> catalog_materials();

/// A model material with the given ID (not checked) and the grade's name, description and values.
Material material_from_catalog(const CatalogMaterial& grade, EntityId id);

/// "Structural steel": E 2.1e11 Pa, ν 0.3, ρ 7850 kg/m³, α 1.2e-5 1/K.
Material structural_steel_material(EntityId id);
/// "Timber": E 1.1e10 Pa, ν 0.3, ρ 420 kg/m³, α 5e-6 1/K.
Material timber_material(EntityId id);
/// "Concrete": E 3e10 Pa, ν 0.2, ρ 2500 kg/m³, α 1e-5 1/K.
Material concrete_material(EntityId id);

}  // namespace kx::core
