// core/sections/stiffness.cpp: section stiffness of one material, and modulus-weighted over built-up parts.
#include "core/sections/stiffness.hpp"

#include <limits>
#include <vector>

#include "base/nan.hpp"
#include "core/model/queries.hpp"
#include "core/sections/properties.hpp"

namespace kx::core {
namespace {

using base::nan;

double shear_modulus(const Material& material) {
    // G = E / (2(1 + ν)); with E = 210e9 and ν = 0.3 this gives 210e9 / 2.6 ≈ 80.8e9.
    return material.young_modulus / (2.0 * (1.0 + material.poisson_ratio));
}

}  // namespace

// Each accessor recomputes the shape's properties, and every one of them applies `rotated_90`, so
// EA, EI, GA_s and the centroid all refer to the same bending plane.
SectionStiffness plain_section_stiffness(const Section& section, const Material& material) {
    const double e = material.young_modulus;
    const double area = section_area(section);
    SectionStiffness stiffness;
    stiffness.axial_stiffness = e * area;
    stiffness.bending_stiffness = e * section_inertia(section);
    // Without a shear area the shear stiffness stays absent instead of becoming 0.
    if (const std::optional<double> shear_area = section_shear_area(section))
        stiffness.shear_stiffness = shear_modulus(material) * *shear_area;
    stiffness.mass_per_length = material.density * area;
    stiffness.centroid_distance = section_centroid_distance(section);
    // The depth is passed through as an optional, absent for a shape without geometry.
    stiffness.thermal.kind = SectionThermal::Homogeneous{material.thermal_expansion, section_height(section)};
    return stiffness;
}

// Two passes are needed because the offsets z − z̄ in the second loop depend on the
// modulus-weighted centroid that the first loop completes.
SectionStiffness composite_stiffness(std::span<const PartStiffnessTerm> terms, double lower_edge, double depth) {
    // The sums start from −0 so that a sum over no parts is −0 and a sum of −0 terms stays −0.
    double ea = -0.0;
    double ea_z = -0.0;
    double ga = -0.0;
    double mass = -0.0;
    bool has_zero_expansion = false;
    for (const PartStiffnessTerm& term : terms) {
        const double e = term.material.young_modulus;
        ea += e * term.area;
        ea_z += e * term.area * term.centroid;
        ga += shear_modulus(term.material) * term.shear_area;
        mass += term.material.density * term.area;
        // The flag is set when any part's α is exactly 0, whichever other parts have.
        if (term.material.thermal_expansion == 0.0) has_zero_expansion = true;
    }
    const double z_bar = ea_z / ea;  // the modulus-weighted centroid; 0/0 without parts

    double ei = -0.0;
    double n = -0.0;  // Σ Eα·A: axial force per kelvin of restrained uniform change
    double s = -0.0;  // Σ Eα·A·(z − z̄)
    double k = -0.0;  // Σ Eα·(A·(z − z̄)² + I)
    for (const PartStiffnessTerm& term : terms) {
        const double e = term.material.young_modulus;
        const double e_alpha = e * term.material.thermal_expansion;
        const double dz = term.centroid - z_bar;
        const double own_and_shifted = term.area * dz * dz + term.inertia;
        ei += e * own_and_shifted;
        n += e_alpha * term.area;
        s += e_alpha * term.area * dz;
        k += e_alpha * own_and_shifted;
    }

    SectionStiffness stiffness;
    stiffness.axial_stiffness = ea;
    stiffness.bending_stiffness = ei;
    stiffness.shear_stiffness = ga;
    stiffness.mass_per_length = mass;
    // A NaN lower edge, as with no parts, makes the centroid distance NaN, yet it is still
    // present.
    stiffness.centroid_distance = z_bar - lower_edge;
    // A temperature T(z) = ΔT_u + ΔT_g·(z − z̄)/d, free to expand, gives ε = (N·ΔT_u + S·ΔT_g/d)/EA and
    // κ = −(S·ΔT_u + K·ΔT_g/d)/EI.
    SectionThermal::Composite thermal;
    thermal.has_zero_expansion = has_zero_expansion;
    thermal.strain_per_uniform = n / ea;
    // A NaN or zero depth carries into both gradient terms as NaN or infinity; no check is made
    // here.
    thermal.strain_per_gradient = s / (depth * ea);
    thermal.curvature_per_uniform = -s / ei;
    thermal.curvature_per_gradient = -k / (depth * ei);
    stiffness.thermal.kind = thermal;
    return stiffness;
}

std::expected<SectionStiffness, EntityId> section_stiffness(const Section& section, const Material& material,
                                                           const Model& model) {
    const auto* built_up = std::get_if<BuiltUp>(&section.shape);
    // Every shape other than `BuiltUp` takes the single given material.
    if (built_up == nullptr) return plain_section_stiffness(section, material);

    std::vector<PartStiffnessTerm> terms;
    terms.reserve(built_up->parts.size());
    for (const SectionPart& part : built_up->parts) {
        PartStiffnessTerm term;
        // A part without its own material ID uses the section's material. A named ID missing from
        // the model aborts the whole result with that ID.
        if (part.material_id) {
            const auto found = model.materials.find(*part.material_id);
            if (found == model.materials.end()) return std::unexpected(*part.material_id);
            term.material = found->second;
        } else {
            term.material = material;
        }
        const SectionProperties p = part_properties(part);
        const SectionPoint centroid = part_centroid(part);
        term.area = p.area;
        // The bending plane runs along y, or along x for a section turned by 90°.
        if (section.rotated_90) {
            term.centroid = centroid.x;
            term.inertia = p.inertia_y;
            // A part without a shear area contributes NaN, which turns the summed GA_s into NaN.
            term.shear_area = p.shear_area_x.value_or(nan);
        } else {
            term.centroid = centroid.y;
            term.inertia = p.inertia_x;
            term.shear_area = p.shear_area_y.value_or(nan);
        }
        terms.push_back(std::move(term));
    }
    const std::optional<SectionBox> bounds = parts_bounds(built_up->parts);
    // The lower edge is the union box's lower-left coordinate along the bending direction: x when
    // rotated, y otherwise.
    const double lower_edge =
        bounds ? (section.rotated_90 ? bounds->lower_left.x : bounds->lower_left.y) : nan;
    // The depth comes from the section's own geometry with the turn applied; NaN when it is
    // absent.
    const double depth = section_height(section).value_or(nan);
    return composite_stiffness(terms, lower_edge, depth);
}

bool is_axial_bar(const Model& model, const Member& member) {
    // A truss member is axial whatever its section or releases.
    if (member.type == ElementKind::truss2d) return true;
    if (!is_pinned_pinned(member.releases)) return false;
    const auto section = model.sections.find(member.section_id);
    if (section == model.sections.end()) return false;
    // A missing section gives false. Otherwise only an exactly zero in-plane second moment counts,
    // and a NaN one does not.
    return section_inertia(section->second) == 0.0;
}

std::expected<SectionStiffness, EntityRef> member_stiffness(const Model& model, const Member& member) {
    // The material is looked up before the section, so a member missing both reports its material.
    const auto material = model.materials.find(member.material_id);
    if (material == model.materials.end())
        return std::unexpected(EntityRef{EntityKind::material, member.material_id});
    const auto section = model.sections.find(member.section_id);
    if (section == model.sections.end())
        return std::unexpected(EntityRef{EntityKind::section, member.section_id});
    auto stiffness = section_stiffness(section->second, material->second, model);
    // The material ID from a built-up part becomes a material reference.
    if (!stiffness) return std::unexpected(EntityRef{EntityKind::material, stiffness.error()});
    return *std::move(stiffness);
}

}  // namespace kx::core
