// core/validation/validate_loads.cpp: nodal and member loads, load cases, prescribed support
// displacements, load combinations, second-order settings and imperfections.
#include "core/validation/validate_loads.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "core/model/member_load_geometry.hpp"
#include "core/model/model_error.hpp"
#include "core/model/queries.hpp"
#include "core/sections/properties.hpp"
#include "core/sections/stiffness.hpp"
#include "core/validation/message_text.hpp"

namespace kx::core {

namespace {

using detail::add;
using detail::decimal;
using detail::fill;
using detail::id_text;

// The largest number of parts second-order analysis may divide a member into.
constexpr std::uint32_t max_member_subdivisions = 100;
// Spelled out beside the limit so the message shows it exactly; it must change together with
// max_member_subdivisions.
constexpr std::string_view max_member_subdivisions_text = "100";
// A bow of more than this fraction of the member length (L/50) is unusually large.
constexpr double bow_warning_ratio = 0.02;
// Sway imperfections must stay below this magnitude, rad.
constexpr double sway_limit_rad = 0.5;
// Same pairing for the sway limit: this text appears in the message and must match sway_limit_rad.
constexpr std::string_view sway_limit_text = "0.5";

// Returns a pointer to the mapped value, or nullptr when the ID is absent. The pointer is only
// valid while the map is not modified.
template <typename Map>
const typename Map::mapped_type* find_in(const Map& map, EntityId id) {
    const auto found = map.find(id);
    return found == map.end() ? nullptr : &found->second;
}

// ---- Step 7a: nodal loads. ----

void check_nodal_loads(const Model& model, std::vector<Diagnostic>& out) {
    // The three checks are independent, so one load with a missing node, a missing load case and a
    // non-finite component yields three findings.
    for (const auto& [id, load] : model.nodal_loads) {
        const EntityRef subject{EntityKind::nodal_load, id};
        if (!model.nodes.contains(load.node_id))
            add(out, subject, Severity::error, DiagnosticCode::FEM003,
                fill("Nodal load {} acts on node {}, which does not exist.", {id_text(id), id_text(load.node_id)}));
        if (!model.load_cases.contains(load.load_case_id))
            add(out, subject, Severity::error, DiagnosticCode::FEM003,
                fill("Nodal load {} belongs to load case {}, which does not exist.",
                     {id_text(id), id_text(load.load_case_id)}));
        // One finding lists all three components, the finite ones too, so the reader sees which
        // one is bad.
        if (!std::isfinite(load.fx) || !std::isfinite(load.fy) || !std::isfinite(load.mz))
            add(out, subject, Severity::error, DiagnosticCode::FEM005,
                fill("Nodal load {} has a non-finite value (Fx = {} N, Fy = {} N, Mz = {} N·m).",
                     {id_text(id), decimal(load.fx), decimal(load.fy), decimal(load.mz)}));
    }
}

// ---- Step 7b: member loads. ----

// Why a load with finite components does not lie on a member of length L.
std::string position_message(const MemberLoad& load, const MemberLoadKind& kind, double length) {
    const std::string id = id_text(load.id);
    const std::string member = id_text(load.member_id);
    const auto point = [&](double position) {
        return fill("Member load {} acts at {} m, outside member {} (length {} m).",
                    {id, decimal(position), member, decimal(length)});
    };
    const auto span = [&](double start, double end) {
        const double tol = position_tolerance_m;
        // Being outside the member, with the tolerance, is tested first, so a span that is both
        // reversed and outside is reported as outside: on L = 4 m, 5 m to 1 m gives the outside
        // message.
        if (start < -tol || end > length + tol || end < -tol || start > length + tol)
            return fill("Member load {} covers {} m to {} m, outside member {} (length {} m).",
                        {id, decimal(start), decimal(end), member, decimal(length)});
        if (start >= end)
            return fill("Member load {} covers {} m to {} m: the end must lie beyond the start.",
                        {id, decimal(start), decimal(end)});
        // Reached when the span is inside and ordered, the only case left: a loaded length too
        // short to count, such as 2 m to just over 2 m.
        return fill("Member load {} covers {} m to {} m: the loaded length on member {} is too short (must "
                    "exceed {} m).",
                    {id, decimal(start), decimal(end), member, decimal(position_tolerance_m)});
    };
    // The message is chosen by the load's kind: point loads report their position, and spans go
    // through the three span cases above.
    if (const auto* force = std::get_if<ConcentratedForce>(&kind)) return point(force->position);
    if (const auto* moment = std::get_if<ConcentratedMoment>(&kind)) return point(moment->position);
    if (const auto* partial = std::get_if<PartialUniform>(&kind)) return span(partial->start, partial->end);
    if (const auto* varying = std::get_if<LinearlyVarying>(&kind)) return span(varying->start, varying->end);
    return {};  // uniform and thermal loads always lie within the member
}

// The imposed axial strain ε and curvature κ of a thermal load, when the section's response defines them.
struct ThermalStrain {
    double strain = 0.0;     // ε, –
    double curvature = 0.0;  // κ, 1/m
};

// For a homogeneous section ε = α·ΔT and κ = −α·ΔT_g/h: α = 1.2e-5 1/K, ΔT = 20, ΔT_g = 10 and h =
// 0.3 m give ε = 2.4e-4 and κ = −4e-4 1/m. There is no value when α is zero or when a gradient has
// no depth.
std::optional<ThermalStrain> thermal_strain(const SectionThermal& response, const Thermal& load) {
    const double uniform = load.delta_t_uniform;
    const double gradient = load.delta_t_gradient;
    if (const auto* homogeneous = std::get_if<SectionThermal::Homogeneous>(&response.kind)) {
        const double alpha = homogeneous->thermal_expansion;
        if (alpha == 0.0) return std::nullopt;
        if (gradient != 0.0 && !homogeneous->depth) return std::nullopt;
        // A zero gradient never touches the depth, so a section without one still gets a uniform
        // strain.
        const double curvature = gradient == 0.0 ? 0.0 : -alpha * gradient / *homogeneous->depth;
        return ThermalStrain{alpha * uniform, curvature};
    }
    const auto& composite = std::get<SectionThermal::Composite>(response.kind);
    // When the composite response has has_zero_expansion set, no value is returned, as for α = 0
    // above; otherwise both temperatures combine linearly through the four coefficients.
    if (composite.has_zero_expansion) return std::nullopt;
    return ThermalStrain{composite.strain_per_uniform * uniform + composite.strain_per_gradient * gradient,
                         composite.curvature_per_uniform * uniform + composite.curvature_per_gradient * gradient};
}

// The first thermal rule the load breaks on its member; a rule that needs a missing entity is passed over.
std::optional<std::string> thermal_problem(const Model& model, EntityId load_id, const Member& member,
                                           const Thermal& load) {
    const std::string id = id_text(load_id);
    const std::string member_id = id_text(member.id);
    const Material* material = find_in(model.materials, member.material_id);
    const Section* section = find_in(model.sections, member.section_id);
    // Null when the section is missing or is not built-up. Each later rule that needs the
    // material, the section or the built-up shape checks for null and is passed over.
    const BuiltUp* built_up = section != nullptr ? std::get_if<BuiltUp>(&section->shape) : nullptr;

    // A built-up section whose every part names its own material never uses the member's material.
    const bool parts_own_materials =
        built_up != nullptr && !built_up->parts.empty() &&
        std::ranges::all_of(built_up->parts, [](const SectionPart& part) { return part.material_id.has_value(); });
    if (material != nullptr && material->thermal_expansion == 0.0 && !parts_own_materials)
        return fill("Thermal load {}: material {} of member {} has no thermal expansion coefficient α.",
                    {id, id_text(material->id), member_id});
    if (built_up != nullptr) {
        // Only parts that name their own material are checked. Parts are numbered from 1 in the
        // message, so index 0 is reported as part 1.
        for (std::size_t i = 0; i < built_up->parts.size(); ++i) {
            const std::optional<EntityId>& part_material = built_up->parts[i].material_id;
            if (!part_material) continue;
            const Material* own = find_in(model.materials, *part_material);
            if (own != nullptr && own->thermal_expansion == 0.0)
                return fill("Thermal load {}: material {} of part {} of section {} (member {}) has no thermal "
                            "expansion coefficient α.",
                            {id, id_text(*part_material), id_text(i + 1), id_text(section->id), member_id});
        }
    }
    // Rules are tried in this order and only the first broken one is returned, so a zero-α
    // material hides a gradient on an axial bar.
    if (load.delta_t_gradient != 0.0 && is_axial_bar(model, member))
        return fill("Thermal load {}: a temperature gradient cannot act on axial bar {}, which has no bending "
                    "stiffness.",
                    {id, member_id});
    // A section whose properties have no geometry has no depth for ΔT_g/h.
    if (load.delta_t_gradient != 0.0 && section != nullptr && !section_properties(section->shape).geometry)
        return fill("Thermal load {}: a temperature gradient needs the depth of section {}, which a generic "
                    "section does not have.",
                    {id, id_text(section->id)});
    if (material == nullptr || section == nullptr) return std::nullopt;
    // The overflow rules need the section's stiffness and thermal response, and so need both the
    // material and the section.
    const auto stiffness = section_stiffness(*section, *material, model);
    // No stiffness, or an axial stiffness that is zero, negative, infinite or NaN, ends the checks
    // with no problem.
    if (!stiffness || !detail::positive_finite(stiffness->axial_stiffness)) return std::nullopt;
    const std::optional<ThermalStrain> imposed = thermal_strain(stiffness->thermal, load);
    if (!imposed) return std::nullopt;
    // Called only after check_member_loads has set aside loads with a non-finite component, so a
    // non-finite strain here is reported as an overflow.
    if (!std::isfinite(imposed->strain))
        return fill("Thermal load {}: imposed axial strain α·ΔT on member {} overflows.", {id, member_id});
    // A non-finite curvature is reported only where the member has a positive, finite bending
    // stiffness.
    if (!std::isfinite(imposed->curvature) && detail::positive_finite(stiffness->bending_stiffness))
        return fill("Thermal load {}: imposed thermal curvature α·ΔT_g/h on member {} overflows.", {id, member_id});
    return std::nullopt;
}

// ---- Step 7c: load cases. ----

void check_load_cases(const Model& model, std::vector<Diagnostic>& out) {
    // Load cases that some nodal or member load names, valid or not.
    std::set<EntityId> loaded;
    // A load counts for its case even when the load itself has errors, such as a missing member.
    for (const auto& entry : model.nodal_loads) loaded.insert(entry.second.load_case_id);
    for (const auto& entry : model.member_loads) loaded.insert(entry.second.load_case_id);

    for (const auto& [id, load_case] : model.load_cases) {
        const EntityRef subject{EntityKind::load_case, id};
        const std::string ids = id_text(id);
        const Gravity& g = load_case.gravity;
        // Gravity is checked only when self-weight is on; a non-finite gravity in a case without
        // self-weight is not reported.
        if (load_case.include_self_weight && (!std::isfinite(g.gx) || !std::isfinite(g.gy)))
            add(out, subject, Severity::error, DiagnosticCode::FEM005,
                fill("Load case {} ({}) includes self-weight with a non-finite gravity (gx = {} m/s², gy = {} m/s²).",
                     {ids, load_case.name, decimal(g.gx), decimal(g.gy)}));
        const bool has_load = load_case.include_self_weight || loaded.contains(id);
        // Inactive is tested first and replaces the no-loads warning, so each case gets at most
        // one FEM103. A case that carries only prescribed displacements counts as loaded.
        if (!load_case.active)
            add(out, subject, Severity::warning, DiagnosticCode::FEM103,
                fill("Load case {} ({}) {}.", {ids, load_case.name, "is inactive"}));
        else if (!has_load && load_case.support_displacements.empty())
            add(out, subject, Severity::warning, DiagnosticCode::FEM103,
                fill("Load case {} ({}) {}.", {ids, load_case.name, "has no loads"}));
    }
}

// ---- Step 8: which degrees of freedom the members provide at a node. ----

struct ProvidedFreedoms {
    std::vector<EntityId> translation;  // nodes reached by any member, sorted
    std::vector<EntityId> rotation;     // nodes where a frame member transmits its end moment, sorted
};

// Node IDs are pushed once per member end and may repeat. The lists are sorted so binary_search
// can answer membership, which the duplicates do not affect.
ProvidedFreedoms provided_freedoms(const Model& model) {
    ProvidedFreedoms provided;
    for (const auto& [id, member] : model.members) {
        provided.translation.push_back(member.start_node);
        provided.translation.push_back(member.end_node);
        // Only frame2d members supply rotation, and only at an end whose moment is not released;
        // any other member kind supplies translation alone.
        if (member.type != ElementKind::frame2d) continue;
        if (!member.releases.start_moment) provided.rotation.push_back(member.start_node);
        if (!member.releases.end_moment) provided.rotation.push_back(member.end_node);
    }
    std::ranges::sort(provided.translation);
    std::ranges::sort(provided.rotation);
    return provided;
}

}  // namespace

// For each load the order is references, then non-finite components, then position on the member,
// then thermal rules. A non-finite load, or one off its member, stops before the later steps.
void check_member_loads(const Model& model, std::vector<Diagnostic>& out) {
    for (const auto& [id, load] : model.member_loads) {
        const EntityRef subject{EntityKind::member_load, id};
        const Member* member = find_in(model.members, load.member_id);
        if (member == nullptr)
            add(out, subject, Severity::error, DiagnosticCode::FEM003,
                fill("Member load {} acts on member {}, which does not exist.",
                     {id_text(id), id_text(load.member_id)}));
        if (!model.load_cases.contains(load.load_case_id))
            add(out, subject, Severity::error, DiagnosticCode::FEM003,
                fill("Member load {} belongs to load case {}, which does not exist.",
                     {id_text(id), id_text(load.load_case_id)}));

        // Every non-finite component is collected into one FEM005 message, joined by ", ", rather
        // than one finding each.
        std::string non_finite;
        for (const MemberLoadComponent& component : member_load_components(load.load)) {
            if (std::isfinite(component.value)) continue;
            if (!non_finite.empty()) non_finite += ", ";
            non_finite += fill("{} = {}", {component.name, decimal(component.value)});
        }
        if (!non_finite.empty()) {
            add(out, subject, Severity::error, DiagnosticCode::FEM005,
                fill("Member load {} has a non-finite value ({}).", {id_text(id), non_finite}));
            continue;
        }
        // A missing member has already been reported; without it, neither the length nor the
        // thermal rules can be checked.
        if (member == nullptr) continue;

        // A length that cannot be computed is reported with the member; the position is then not tried.
        if (const auto length = member_length(model, member->id)) {
            if (!member_load_within_member(load.load, *length)) {
                add(out, subject, Severity::error, DiagnosticCode::FEM010,
                    position_message(load, load.load, *length));
                // At most one FEM010 per load: a load off its member is not checked further for
                // thermal problems.
                continue;
            }
        }
        if (const Thermal* thermal = std::get_if<Thermal>(&load.load))
            if (auto problem = thermal_problem(model, id, *member, *thermal))
                add(out, subject, Severity::error, DiagnosticCode::FEM010, std::move(*problem));
    }
}

// Findings are appended in this order: nodal loads, then member loads, then load cases.
void check_loads(const Model& model, std::vector<Diagnostic>& diagnostics) {
    check_nodal_loads(model, diagnostics);
    check_member_loads(model, diagnostics);
    check_load_cases(model, diagnostics);
}

void check_support_displacements(const Model& model, std::vector<Diagnostic>& out) {
    const bool any = std::ranges::any_of(
        model.load_cases, [](const auto& entry) { return !entry.second.support_displacements.empty(); });
    // The freedom lists are built only when some case prescribes a displacement.
    if (!any) return;
    const ProvidedFreedoms provided = provided_freedoms(model);

    for (const auto& [id, load_case] : model.load_cases) {
        const EntityRef subject{EntityKind::load_case, id};
        for (const auto& [node_id, displacement] : load_case.support_displacements) {
            // A missing node ends this entry's checks, so its values are tested neither for
            // finiteness nor against supports.
            if (!model.nodes.contains(node_id)) {
                add(out, subject, Severity::error, DiagnosticCode::FEM003,
                    fill("Load case {} prescribes a displacement of node {}, which does not exist.",
                         {id_text(id), id_text(node_id)}));
                continue;
            }
            const double ux = displacement.ux;
            const double uy = displacement.uy;
            const double rz = displacement.rz;
            if (!std::isfinite(ux) || !std::isfinite(uy) || !std::isfinite(rz)) {
                // Values use debug_form, so ux = 0, uy = inf and rz = 0.002 read "[0.0, inf,
                // 0.002]".
                const std::string values = fill("[{}, {}, {}]", {detail::debug_form(ux), detail::debug_form(uy),
                                                                 detail::debug_form(rz)});
                add(out, subject, Severity::error, DiagnosticCode::FEM005,
                    fill("Load case {} prescribes a non-finite displacement of node {} ({}).",
                         {id_text(id), id_text(node_id), values}));
                continue;
            }
            const Support* support = find_in(model.supports, node_id);
            const bool translated = std::ranges::binary_search(provided.translation, node_id);
            const bool rotated = std::ranges::binary_search(provided.rotation, node_id);
            struct Component {
                std::string_view name;
                double value;
                bool restrained;
                bool provided;
            };
            // Δx and Δy need any member at the node; Δθ needs a frame2d member whose end moment
            // there is not released.
            const std::array<Component, 3> components = {{
                {"Δx", ux, support != nullptr && support->ux, translated},
                {"Δy", uy, support != nullptr && support->uy, translated},
                {"Δθ", rz, support != nullptr && support->rz, rotated},
            }};
            for (const Component& c : components) {
                // Zero components need neither a restraint nor a member, so prescribing 0 on a
                // free direction is accepted.
                if (c.value == 0.0) continue;
                // Restraint is tested before provision and the two tests exclude each other, so
                // each component gets at most one error. At a node with only ux restrained,
                // reached by a member, Δx = 0.01 passes and Δy = 0.02 fails on restraint.
                if (!c.restrained)
                    add(out, subject, Severity::error, DiagnosticCode::FEM010,
                        fill("Load case {} prescribes {} = {} at node {}, but that degree of freedom is not rigidly "
                             "restrained there.",
                             {id_text(id), c.name, decimal(c.value), id_text(node_id)}));
                else if (!c.provided)
                    add(out, subject, Severity::error, DiagnosticCode::FEM010,
                        fill("Load case {} prescribes {} = {} at node {}, but no connected member provides that "
                             "degree of freedom there.",
                             {id_text(id), c.name, decimal(c.value), id_text(node_id)}));
            }
        }
    }
}

void check_load_combinations(const Model& model, std::vector<Diagnostic>& out) {
    for (const auto& [id, combination] : model.load_combinations) {
        const EntityRef subject{EntityKind::load_combination, id};
        const std::string label = fill("Load combination {} ({})", {id_text(id), combination.name});
        // An empty combination only warns; the loop below then has nothing to check.
        if (combination.factors.empty())
            add(out, subject, Severity::warning, DiagnosticCode::FEM103, fill("{} has no load cases.", {label}));
        std::set<EntityId> seen;
        for (const CombinationFactor& term : combination.factors) {
            const std::string case_id = id_text(term.load_case_id);
            if (!model.load_cases.contains(term.load_case_id))
                add(out, subject, Severity::error, DiagnosticCode::FEM003,
                    fill("{} uses load case {}, which does not exist.", {label, case_id}));
            if (!std::isfinite(term.factor))
                add(out, subject, Severity::error, DiagnosticCode::FEM005,
                    fill("{} has a non-finite factor {} for load case {}.", {label, decimal(term.factor), case_id}));
            // Each repeat after the first is an error, so a case listed three times gives two
            // FEM006. A missing case is also reported once per listing.
            if (!seen.insert(term.load_case_id).second)
                add(out, subject, Severity::error, DiagnosticCode::FEM006,
                    fill("{} lists load case {} more than once.", {label, case_id}));
        }
    }
}

void check_second_order_settings(const Model& model, std::vector<Diagnostic>& out) {
    const SecondOrderSettings& settings = model.analysis.second_order;
    // Non-finite is tested first, so NaN and ±inf get FEM005 only. Finite values must lie strictly
    // inside (0, 1), so 0 or 1.0 gives FEM004.
    const auto tolerance = [&](std::string_view name, double value) {
        if (!std::isfinite(value))
            add(out, std::nullopt, Severity::error, DiagnosticCode::FEM005,
                fill("The second-order {} is {}; it must be a finite number.", {name, decimal(value)}));
        else if (!(value > 0.0 && value < 1.0))
            add(out, std::nullopt, Severity::error, DiagnosticCode::FEM004,
                fill("The second-order {} is {}; it must lie between 0 and 1 (exclusive).", {name, decimal(value)}));
    };
    tolerance("displacement tolerance", settings.displacement_tolerance);
    tolerance("residual tolerance", settings.residual_tolerance);
    if (settings.max_iterations == 0)
        add(out, std::nullopt, Severity::error, DiagnosticCode::FEM004,
            "The second-order iteration limit is 0; at least 1 iteration is needed.");
    // Accepted values are 1 to 100; 0 and 101 both report FEM004 with the number that was set.
    if (settings.member_subdivisions == 0 || settings.member_subdivisions > max_member_subdivisions)
        add(out, std::nullopt, Severity::error, DiagnosticCode::FEM004,
            fill("Second-order analysis is set to divide every member into {} parts; use 1 to {}.",
                 {id_text(settings.member_subdivisions), max_member_subdivisions_text}));
}

void check_imperfections(const Model& model, std::vector<Diagnostic>& out) {
    for (const auto& [id, member] : model.members) {
        const EntityRef subject{EntityKind::member, id};
        const double bow = member.bow_imperfection;
        if (!std::isfinite(bow)) {
            add(out, subject, Severity::error, DiagnosticCode::FEM005,
                fill("Member {} has a non-finite bow imperfection ({}).", {id_text(id), decimal(bow)}));
            // A non-finite bow is not checked further, so it never gets a FEM106 as well.
            continue;
        }
        // A zero bow, of either sign, is no imperfection and raises nothing.
        if (bow == 0.0) continue;
        // An axial bar's bow is ignored whatever its size, so the L/50 check is skipped.
        if (is_axial_bar(model, member)) {
            add(out, subject, Severity::warning, DiagnosticCode::FEM106,
                fill("Member {} is an axial bar; its bow imperfection of {} m is ignored.", {id_text(id), decimal(bow)}));
            continue;
        }
        const auto length = member_length(model, id);
        // Warns only above L/50, comparing |bow| / L with 0.02. On a 5 m member a 0.12 m bow
        // (0.024) warns and a 0.05 m bow (0.01) does not; a missing or zero length skips the
        // check.
        if (length && *length > 0.0 && std::fabs(bow) / *length > bow_warning_ratio)
            add(out, subject, Severity::warning, DiagnosticCode::FEM106,
                fill("Member {} has a bow imperfection of {} m, more than L/50 of its {} m.",
                     {id_text(id), decimal(bow), decimal(*length)}));
    }
    // The sway limit is exclusive, so |value| = 0.5 rad already fails with FEM004; NaN and ±inf
    // get FEM005 instead.
    const auto sway = [&](const EntityRef& subject, double value) {
        if (!std::isfinite(value))
            add(out, subject, Severity::error, DiagnosticCode::FEM005,
                fill("{} has a non-finite sway imperfection ({}).", {format_entity_ref(subject), decimal(value)}));
        else if (std::fabs(value) >= sway_limit_rad)
            add(out, subject, Severity::error, DiagnosticCode::FEM004,
                fill("{} has a sway imperfection of {} rad; it must be smaller than {} rad in magnitude.",
                     {format_entity_ref(subject), decimal(value), sway_limit_text}));
    };
    // Load cases are checked before combinations, and inactive cases are checked too.
    for (const auto& [id, load_case] : model.load_cases)
        sway(EntityRef{EntityKind::load_case, id}, load_case.sway_imperfection);
    for (const auto& [id, combination] : model.load_combinations)
        sway(EntityRef{EntityKind::load_combination, id}, combination.sway_imperfection);
}

}  // namespace kx::core
