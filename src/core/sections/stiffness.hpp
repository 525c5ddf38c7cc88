// core/sections/stiffness.hpp: the stiffness of a section made of a material, as a member carries it:
// EA, EI and GA_s in the bending plane, mass per length, centroid and the response to temperature.
// A single-shape section takes one material; a built-up section sums its parts, each weighted by the
// modulus of its own material. Units: N, N·m², N, kg/m, m, 1/K.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <variant>

#include "core/model/entities.hpp"

namespace kx::core {

/// The thermal response of a single-shape section: strain α·ΔT_u, curvature −α·ΔT_g / depth.
struct HomogeneousThermal {
    double thermal_expansion = 0.0;  // 1/K, α of the material
    std::optional<double> depth;     // m, depth in the bending plane; absent without geometry
};

/// The thermal response of a built-up section whose parts may differ in material:
/// strain = strain_per_uniform·ΔT_u + strain_per_gradient·ΔT_g,
/// curvature = curvature_per_uniform·ΔT_u + curvature_per_gradient·ΔT_g.
/// For one material these are α, 0, 0 and −α/depth.
struct CompositeThermal {
    bool has_zero_expansion = false;      // some part's material has α exactly 0
    double strain_per_uniform = 0.0;      // 1/K
    double strain_per_gradient = 0.0;     // 1/K
    double curvature_per_uniform = 0.0;   // 1/(m·K)
    double curvature_per_gradient = 0.0;  // 1/(m·K)
};

/// How a section strains and curves under a uniform temperature change ΔT_u and a difference ΔT_g
/// between its +y and −y faces (the temperature of the +y face minus that of the −y face).
struct SectionThermal {
    using Homogeneous = HomogeneousThermal;
    using Composite = CompositeThermal;
    std::variant<Homogeneous, Composite> kind;
};

/// The stiffness of a section in the bending plane (about the axis given by the section's `rotated_90`).
struct SectionStiffness {
    double axial_stiffness = 0.0;              // N, EA
    double bending_stiffness = 0.0;            // N·m², EI
    std::optional<double> shear_stiffness;     // N, G·A_s; absent when the section has no shear area
    double mass_per_length = 0.0;              // kg/m, ρA
    std::optional<double> centroid_distance;   // m, lower fibre to the (modulus-weighted) centroid
    SectionThermal thermal;
};

/// One part as `composite_stiffness` takes it; E, ν, ρ and α are read from `material`.
struct PartStiffnessTerm {
    Material material;
    double area = 0.0;        // m², A
    double centroid = 0.0;    // m, z of the part's centroid along the bending plane, in the section's axes
    double inertia = 0.0;     // m⁴, I about the part's own centroid, in-plane
    double shear_area = 0.0;  // m², A_s in-plane; NaN when the part has none
};

/// Stiffness of a section of one material: EA = E·A, EI = E·I, GA_s = E/(2(1 + ν))·A_s (absent without A_s),
/// ρA, the centroid distance and a `Homogeneous` thermal response, read through the accessors (which
/// apply `rotated_90`). Meant for shapes other than `BuiltUp`.
SectionStiffness plain_section_stiffness(const Section& section, const Material& material);

/// Modulus-weighted sums over parts: EA = Σ EᵢAᵢ, z̄ = Σ EᵢAᵢzᵢ / EA, EI = Σ Eᵢ(Aᵢ(zᵢ − z̄)² + Iᵢ),
/// GA_s = Σ Gᵢ·A_s,ᵢ (always present), ρA = Σ ρᵢAᵢ, centroid distance z̄ − z₀, and a `Composite` thermal
/// response over the depth d. The sums start from −0, so no terms give EA = EI = −0 and z̄ NaN.
SectionStiffness composite_stiffness(std::span<const PartStiffnessTerm> terms, double lower_edge, double depth);

/// Stiffness of the section with the given material: `plain_section_stiffness`, or for a `BuiltUp` shape
/// the parts, each with the model's material it names or else the given one, through `composite_stiffness`.
/// Fails with the material ID that a part names and the model lacks.
std::expected<SectionStiffness, EntityId> section_stiffness(const Section& section, const Material& material,
                                                           const Model& model);

/// A truss member; or a frame member released exactly at both end moments whose section exists and has
/// an in-plane second moment of exactly 0 (`inertia_y` for a rotated section): it carries axial force only.
bool is_axial_bar(const Model& model, const Member& member);

/// Stiffness of a member: its material, then its section, then `section_stiffness`.
/// Fails with the reference of the first missing entity: the member's material, its section, or the
/// material a built-up part names.
std::expected<SectionStiffness, EntityRef> member_stiffness(const Model& model, const Member& member);

}  // namespace kx::core
