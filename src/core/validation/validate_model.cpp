// core/validation/validate_model.cpp: the order of all checks, the structural checks (members, materials,
// sections, member settings, member profiles) and the analysis entry points.
#include "core/validation/validate_model.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "base/number_text.hpp"
#include "core/model/model_error.hpp"
#include "core/model/queries.hpp"
#include "core/sections/stiffness.hpp"
#include "core/sections/properties.hpp"
#include "core/validation/message_text.hpp"
#include "core/validation/validate_loads.hpp"

namespace kx::core {

namespace {

using detail::decimal;
using detail::fill;
using detail::id_text;

// A member at or below this length has no usable stiffness.
constexpr double zero_length_tolerance_m = 1e-9;
// Slenderness L/r above which a member is reported as unusually slender.
constexpr double slenderness_limit = 300.0;

using detail::add;
using detail::not_negative_finite;
using detail::positive_finite;

// ---- Step 1: references, length, slenderness, duplicate node pairs. ----

void check_slenderness(const Model& model, const Member& member, double length, std::vector<Diagnostic>& out) {
    // A missing section is already reported as FEM003 by the first pass, so the slenderness check
    // simply returns here.
    const auto section = model.sections.find(member.section_id);
    if (section == model.sections.end()) return;
    const SectionProperties properties = section_properties(section->second.shape);
    const double area = properties.area;
    const double inertia = section_inertia(section->second, properties);
    // A section with non-positive or non-finite area or inertia is left to the section checks.
    // This guard also keeps the division and square root below from producing an infinite or
    // undefined radius.
    if (!positive_finite(area) || !positive_finite(inertia)) return;
    // Divides the length by the radius of gyration r = √(I/A). Example: I = 8e-6 m⁴ and A = 2e-3
    // m² give r ≈ 0.0632 m, so a 20 m member has L/r ≈ 316 and gets the warning.
    const double slenderness = length / std::sqrt(inertia / area);
    // The comparison is strict, so a member at exactly L/r = 300 passes.
    if (slenderness > slenderness_limit)
        add(out, EntityRef{EntityKind::member, member.id}, Severity::warning, DiagnosticCode::FEM102,
            fill("Member {} has slenderness L/r = {}, above {}.",
                 {id_text(member.id), detail::whole_number(slenderness), base::format_plain(slenderness_limit)}));
}

void check_member_length(const Model& model, const Member& member, std::vector<Diagnostic>& out) {
    // A missing end node was already reported as FEM003 by the first pass, so the length is not
    // computed for such a member.
    const auto start = model.nodes.find(member.start_node);
    const auto end = model.nodes.find(member.end_node);
    if (start == model.nodes.end() || end == model.nodes.end()) return;
    const Node& a = start->second;
    const Node& b = end->second;
    // Non-finite coordinates are reported with the nodes; the length is not computed from them.
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
    const EntityRef subject{EntityKind::member, member.id};
    // std::hypot avoids overflow from squaring, but the differences can still overflow. Example: x
    // = 1e308 at one end and -1e308 at the other gives an infinite difference, which is caught
    // just below.
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (!std::isfinite(length)) {
        add(out, subject, Severity::error, DiagnosticCode::FEM005,
            fill("Member {} has non-finite length (end-node coordinates are too far apart).", {id_text(member.id)}));
    } else if (length <= zero_length_tolerance_m) {
        add(out, subject, Severity::error, DiagnosticCode::FEM001,
            fill("Member {} has length {} m, at or below the zero-length tolerance of {} m.",
                 {id_text(member.id), decimal(length), base::format_exponent(zero_length_tolerance_m)}));
    } else {
        check_slenderness(model, member, length, out);
    }
}

// Each member is checked in this order: missing references, same start and end node, length, then
// a repeated node pair. A member with missing nodes still takes part in the pair check.
void check_members_first_pass(const Model& model, std::vector<Diagnostic>& out) {
    // The first member to join each unordered node pair, keyed by (smaller ID, larger ID).
    std::map<std::pair<EntityId, EntityId>, EntityId> first_member_of_pair;
    for (const auto& [id, member] : model.members) {
        const EntityRef subject{EntityKind::member, id};
        const auto missing = [&](std::string_view kind, EntityId target) {
            add(out, subject, Severity::error, DiagnosticCode::FEM003,
                fill("Member {} references {}, which does not exist.",
                     {id_text(id), fill(kind, {id_text(target)})}));
        };
        if (!model.nodes.contains(member.start_node)) missing("node {}", member.start_node);
        // When both ends name the same node, the missing node is reported only once.
        if (member.end_node != member.start_node && !model.nodes.contains(member.end_node))
            missing("node {}", member.end_node);
        if (!model.materials.contains(member.material_id)) missing("material {}", member.material_id);
        if (!model.sections.contains(member.section_id)) missing("section {}", member.section_id);

        if (member.start_node == member.end_node) {
            add(out, subject, Severity::error, DiagnosticCode::FEM006,
                fill("Member {} starts and ends at the same node {}.", {id_text(id), id_text(member.start_node)}));
            // Skipping here stops a self-joined member from also getting a zero-length FEM001 from
            // the length check. It also keeps the member out of the pair map.
            continue;
        }
        check_member_length(model, member, out);

        // Ordering the pair makes 5→2 and 2→5 the same key. try_emplace keeps the first member's
        // ID, so every later member on those nodes is warned and names that first member. Example:
        // members 3 (5→2) and 7 (2→5) both key (2, 5), and member 7 is reported against member 3.
        const auto pair = std::minmax(member.start_node, member.end_node);
        const auto [entry, inserted] = first_member_of_pair.try_emplace({pair.first, pair.second}, id);
        if (!inserted)
            add(out, subject, Severity::warning, DiagnosticCode::FEM104,
                fill("Member {} connects the same nodes ({}, {}) as member {}.",
                     {id_text(id), id_text(pair.first), id_text(pair.second), id_text(entry->second)}));
    }
}

// ---- Step 2: materials. ----

void check_materials(const Model& model, std::vector<Diagnostic>& out) {
    // Every problem text becomes its own FEM004 error, so one material can get several
    // diagnostics.
    for (const auto& [id, material] : model.materials)
        for (const std::string& text : material_problem(material))
            add(out, EntityRef{EntityKind::material, id}, Severity::error, DiagnosticCode::FEM004,
                fill("Material {} has {}.", {id_text(id), text}));
}

// ---- Step 3: sections, and sections without bending stiffness that a frame member needs. ----

void check_sections(const Model& model, std::vector<Diagnostic>& out) {
    // Sections without a problem whose in-plane second moment is zero (either sign).
    std::map<EntityId, std::optional<EntityId>> zero_inertia;  // section → first frame member that bends
    // Sections with a problem are set aside here and excluded from the zero-inertia search. A
    // broken section therefore gets only its problem message.
    std::map<EntityId, std::string> problems;
    for (const auto& [id, section] : model.sections) {
        if (auto problem = section_problem(section)) {
            problems.emplace(id, std::move(*problem));
            continue;
        }
        const SectionProperties properties = section_properties(section.shape);
        if (section_inertia(section, properties) == 0.0) zero_inertia.emplace(id, std::nullopt);
    }
    // One pass over the members in ascending ID finds the first one per section, however many sections.
    if (!zero_inertia.empty()) {
        for (const auto& [id, member] : model.members) {
            const auto entry = zero_inertia.find(member.section_id);
            // An entry that already holds a member is skipped, so only the first bending frame
            // member per section is kept.
            if (entry == zero_inertia.end() || entry->second) continue;
            // Only frame2d members that is_axial_bar does not accept count as needing bending
            // stiffness. Truss members never fill an entry.
            if (member.type == ElementKind::frame2d && !is_axial_bar(model, member)) entry->second = id;
        }
    }
    // Diagnostics are appended in section order. A section with a problem gets only that message.
    // A zero-inertia section that no qualifying frame member uses gets nothing.
    for (const auto& [id, section] : model.sections) {
        const EntityRef subject{EntityKind::section, id};
        if (const auto problem = problems.find(id); problem != problems.end()) {
            add(out, subject, Severity::error, DiagnosticCode::FEM004,
                fill("Section {} has {}.", {id_text(id), problem->second}));
            continue;
        }
        const auto entry = zero_inertia.find(id);
        if (entry != zero_inertia.end() && entry->second)
            add(out, subject, Severity::error, DiagnosticCode::FEM004,
                fill("Section {} has zero inertia but frame member {} needs bending stiffness (only a member "
                     "pinned at both ends can do without).",
                     {id_text(id), id_text(*entry->second)}));
    }
}

// ---- Step 4: Timoshenko members need a shear area. ----

void check_members_second_pass(const Model& model, std::vector<Diagnostic>& out) {
    for (const auto& [id, member] : model.members) {
        // The shear-area check covers only frame members using Timoshenko theory.
        if (member.type != ElementKind::frame2d || member.theory != BeamTheory::timoshenko) continue;
        const auto section = model.sections.find(member.section_id);
        // A missing section is reported by the first pass. Axial bars are skipped here because the
        // third pass warns that their Timoshenko setting is ignored.
        if (section == model.sections.end() || is_axial_bar(model, member)) continue;
        const std::optional<double> shear_area = section_shear_area(section->second);
        // Both an absent shear area and a zero, negative or non-finite one are reported as the
        // same error.
        if (!shear_area || !positive_finite(*shear_area))
            add(out, EntityRef{EntityKind::member, id}, Severity::error, DiagnosticCode::FEM004,
                fill("Member {} uses Timoshenko beam theory, but section {} has no shear area; use a section "
                     "with geometry or Euler–Bernoulli.",
                     {id_text(id), id_text(member.section_id)}));
    }
}

// ---- Step 5: settings that axial bars ignore, members that are mechanisms by themselves. ----

void check_members_third_pass(const Model& model, std::vector<Diagnostic>& out) {
    for (const auto& [id, member] : model.members) {
        const EntityRef subject{EntityKind::member, id};
        const auto ignored = [&](std::string_view setting) {
            add(out, subject, Severity::warning, DiagnosticCode::FEM107,
                fill("Member {} is a pinned–pinned axial bar; its {} is ignored.", {id_text(id), setting}));
        };
        const auto mechanism = [&](std::string_view reason) {
            add(out, subject, Severity::error, DiagnosticCode::FEM004,
                fill("Member {} is a mechanism by itself: {}.", {id_text(id), reason}));
        };
        const EndReleases& r = member.releases;
        // This warning does not depend on the element type; it fires for any member that
        // is_axial_bar accepts.
        if (member.theory == BeamTheory::timoshenko && is_axial_bar(model, member))
            ignored("Timoshenko beam theory");
        if (member.type == ElementKind::truss2d && has_release(r))
            ignored("end releases setting (a truss member is always pinned at both ends)");
        // Only frame members are tested for mechanisms.
        if (member.type != ElementKind::frame2d) continue;
        // The chain is if/else-if, so a member gets at most one mechanism error. Example: all four
        // axial and shear releases set reports only the axial case.
        if (r.start_axial && r.end_axial)
            mechanism("the axial force is released at both ends");
        else if (r.start_shear && r.end_shear)
            mechanism("the shear force is released at both ends");
        else if (r.start_moment && r.end_moment && (r.start_shear || r.end_shear))
            mechanism("both moments and one shear force are released");
    }
}

}  // namespace

// ---- Material and section rules. ----

std::vector<std::string> material_problem(const Material& material) {
    // Unlike section_problem, this gathers every failing rule rather than stopping at the first.
    std::vector<std::string> texts;
    const double e = material.young_modulus;
    const double nu = material.poisson_ratio;
    if (!positive_finite(e))
        texts.push_back(fill("Young's modulus E = {} Pa; it must be finite and positive", {decimal(e)}));
    // The test is negated so that NaN fails it. The interval is open, so ν = 0.5 and ν = -1 are
    // both reported.
    if (!(nu > -1.0 && nu < 0.5))
        texts.push_back(fill("Poisson's ratio ν = {}; it must lie in (-1, 0.5)", {decimal(nu)}));
    if (!not_negative_finite(material.density))
        texts.push_back(fill("density ρ = {} kg/m³; it must be finite and not negative", {decimal(material.density)}));
    if (!not_negative_finite(material.thermal_expansion))
        texts.push_back(fill("thermal expansion α = {} 1/K; it must be finite and not negative",
                             {decimal(material.thermal_expansion)}));
    return texts;
}

// Returns only the first failing rule. Shape-specific rules come before those on computed
// properties.
std::optional<std::string> section_problem(const Section& section) {
    // For a generic shape, area is checked before inertia, and inertia may be exactly zero.
    if (const Generic* g = std::get_if<Generic>(&section.shape)) {
        if (!positive_finite(g->area))
            return fill("area A = {} m²; it must be finite and positive", {decimal(g->area)});
        if (!not_negative_finite(g->inertia))
            return fill("inertia I = {} m⁴; it must be finite and not negative", {decimal(g->inertia)});
        if (section.rotated_90) return std::string("a generic section has no geometry to rotate");
    }
    // Every shape, generic included, goes through shape_problem before its properties are
    // computed.
    if (auto problem = shape_problem(section.shape)) return problem;
    const SectionProperties properties = section_properties(section.shape);
    // The computed area guards shapes whose own values pass but whose derived area is not
    // positive.
    if (!positive_finite(properties.area))
        return fill("computed area A = {} m²; it must be finite and positive", {decimal(properties.area)});
    // A rotated generic shape was refused above, so the rule of the turned axes gives its one inertia.
    const double inertia = section_inertia(section, properties);
    if (!not_negative_finite(inertia))
        return fill("computed inertia I = {} m⁴; it must be finite and not negative", {decimal(inertia)});
    return std::nullopt;
}

// ---- Step 12: member profiles and built-up parts. ----

void check_member_profiles(const Model& model, std::vector<Diagnostic>& out) {
    // A profile with both references missing gets two separate errors.
    for (const auto& [id, profile] : model.member_profiles) {
        const EntityRef subject{EntityKind::member_profile, id};
        if (!model.sections.contains(profile.section_id))
            add(out, subject, Severity::error, DiagnosticCode::FEM003,
                fill("Member profile {} refers to section {}, which does not exist.",
                     {id_text(id), id_text(profile.section_id)}));
        if (!model.materials.contains(profile.material_id))
            add(out, subject, Severity::error, DiagnosticCode::FEM003,
                fill("Member profile {} refers to material {}, which does not exist.",
                     {id_text(id), id_text(profile.material_id)}));
    }
    for (const auto& [id, member] : model.members) {
        // Members without a profile are not checked here.
        if (!member.profile_id) continue;
        const EntityRef subject{EntityKind::member, id};
        const auto profile = model.member_profiles.find(*member.profile_id);
        if (profile == model.member_profiles.end()) {
            add(out, subject, Severity::error, DiagnosticCode::FEM003,
                fill("Member {} refers to member profile {}, which does not exist.",
                     {id_text(id), id_text(*member.profile_id)}));
            continue;
        }
        const MemberProfile& p = profile->second;
        // A member must repeat its profile's section and material exactly. Either mismatch gives
        // one error listing all four IDs.
        if (p.section_id != member.section_id || p.material_id != member.material_id)
            add(out, subject, Severity::error, DiagnosticCode::FEM006,
                fill("Member {} uses section {} and material {}, but its member profile {} gives section {} "
                     "and material {}.",
                     {id_text(id), id_text(member.section_id), id_text(member.material_id), id_text(p.id),
                      id_text(p.section_id), id_text(p.material_id)}));
    }
    for (const auto& [id, section] : model.sections) {
        const BuiltUp* built_up = std::get_if<BuiltUp>(&section.shape);
        if (built_up == nullptr) continue;
        // Parts are numbered from 1 in the message, so index 0 appears as "Part 1".
        for (std::size_t i = 0; i < built_up->parts.size(); ++i) {
            const std::optional<EntityId>& material_id = built_up->parts[i].material_id;
            // A part with no material of its own is not checked.
            if (material_id && !model.materials.contains(*material_id))
                add(out, EntityRef{EntityKind::section, id}, Severity::error, DiagnosticCode::FEM003,
                    fill("Part {} of section {} refers to material {}, which does not exist.",
                         {id_text(i + 1), id_text(id), id_text(*material_id)}));
        }
    }
}

// ---- Entry points. ----

std::vector<Diagnostic> validate_model(const Model& model) {
    // Checks append in this order, but the list is passed to sort_diagnostics before return, so
    // the returned order is not the append order.
    std::vector<Diagnostic> diagnostics;
    check_members_first_pass(model, diagnostics);
    check_materials(model, diagnostics);
    check_sections(model, diagnostics);
    check_members_second_pass(model, diagnostics);
    check_members_third_pass(model, diagnostics);
    check_nodes_and_supports(model, diagnostics);
    check_loads(model, diagnostics);
    check_support_displacements(model, diagnostics);
    check_load_combinations(model, diagnostics);
    check_second_order_settings(model, diagnostics);
    check_imperfections(model, diagnostics);
    check_member_profiles(model, diagnostics);
    sort_diagnostics(diagnostics);
    return diagnostics;
}

std::vector<Diagnostic> validate_for_analysis(const Model& model, std::span<const EntityId> load_case_ids,
                                              std::span<const EntityId> load_combination_ids) {
    // The requested IDs are checked only after the whole model has been validated.
    std::vector<Diagnostic> diagnostics = validate_model(model);
    // Each occurrence of a missing ID is reported, so a missing ID listed twice yields two errors.
    for (const EntityId id : load_case_ids)
        if (!model.load_cases.contains(id))
            add(diagnostics, EntityRef{EntityKind::load_case, id}, Severity::error, DiagnosticCode::FEM006,
                fill("Load case {} was requested for analysis but does not exist.", {id_text(id)}));
    for (const EntityId id : load_combination_ids)
        if (!model.load_combinations.contains(id))
            add(diagnostics, EntityRef{EntityKind::load_combination, id}, Severity::error, DiagnosticCode::FEM006,
                fill("Load combination {} was requested for analysis but does not exist.", {id_text(id)}));
    // Sorting is needed again because the errors above were appended after validate_model had
    // already sorted.
    sort_diagnostics(diagnostics);
    return diagnostics;
}

std::vector<Diagnostic> validate_for_load_case(const Model& model, EntityId load_case_id) {
    // A one-element array converts to the span that validate_for_analysis takes.
    const EntityId ids[] = {load_case_id};
    // No load combinations are requested on this path.
    return validate_for_analysis(model, ids, {});
}

std::vector<Diagnostic> validate_for_load_cases(const Model& model, std::span<const EntityId> load_case_ids) {
    // Same as validate_for_analysis with an empty combination list.
    return validate_for_analysis(model, load_case_ids, {});
}

}  // namespace kx::core
