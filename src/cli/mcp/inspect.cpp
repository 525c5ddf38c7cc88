// cli/mcp/inspect.cpp: the model overview tool.
#include "cli/mcp/inspect.hpp"

#include <algorithm>
#include <filesystem>

#include "base/number_text.hpp"
#include "cli/documents/json_text.hpp"
#include "cli/mcp/section_properties.hpp"
#include "core/model/queries.hpp"
#include "io/load.hpp"
#include "io/project_io_error.hpp"

namespace kx::mcp {
namespace {

// Any value outside the five named categories falls through to the "custom" after the switch.
std::string_view category_text(core::LoadCategory category) {
    switch (category) {
        case core::LoadCategory::dead: return "dead";
        case core::LoadCategory::live: return "live";
        case core::LoadCategory::snow: return "snow";
        case core::LoadCategory::wind: return "wind";
        case core::LoadCategory::custom: return "custom";
    }
    return "custom";
}

// Absent text is written as JSON null, so the key is always present.
nlohmann::json text_or_null(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    return *text;
}

nlohmann::json bounds_json(const core::Model& model) {
    const std::optional<core::NodeBounds> bounds = core::node_bounds(model);
    if (!bounds) return nullptr;
    // The shape is {"min": [min_x, min_y], "max": [max_x, max_y]}; when node_bounds gives nothing,
    // the value is null.
    return nlohmann::json{{"min", {bounds->min_x, bounds->min_y}}, {"max", {bounds->max_x, bounds->max_y}}};
}

nlohmann::json counts_json(const core::Model& model) {
    // The count_if results are cast to std::size_t so that they are stored as unsigned JSON
    // numbers, like the map sizes.
    const auto with_releases = std::ranges::count_if(
        model.members, [](const auto& entry) { return core::has_release(entry.second.releases); });
    const auto active = std::ranges::count_if(model.load_cases, [](const auto& entry) { return entry.second.active; });
    nlohmann::json counts = nlohmann::json::object();
    counts["nodes"] = model.nodes.size();
    counts["members"] = model.members.size();
    counts["supports"] = model.supports.size();
    counts["members_with_releases"] = static_cast<std::size_t>(with_releases);
    counts["materials"] = model.materials.size();
    counts["sections"] = model.sections.size();
    counts["member_profiles"] = model.member_profiles.size();
    counts["load_cases"] = model.load_cases.size();
    counts["active_load_cases"] = static_cast<std::size_t>(active);
    counts["load_combinations"] = model.load_combinations.size();
    counts["nodal_loads"] = model.nodal_loads.size();
    counts["member_loads"] = model.member_loads.size();
    return counts;
}

// Entries follow the map's key order, so each list is sorted by ascending id.
template <class Entity, class Entry>
nlohmann::json entries_json(const std::map<core::EntityId, Entity>& entities, Entry entry) {
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& [id, entity] : entities) entries.push_back(entry(entity));
    return entries;
}

nlohmann::json analysis_settings_json(const core::AnalysisSettings& settings) {
    nlohmann::json second_order = nlohmann::json::object();
    second_order["max_iterations"] = settings.second_order.max_iterations;
    second_order["displacement_tolerance"] = number_or_null(settings.second_order.displacement_tolerance);
    second_order["residual_tolerance"] = number_or_null(settings.second_order.residual_tolerance);
    second_order["member_subdivisions"] = settings.second_order.member_subdivisions;
    nlohmann::json object = nlohmann::json::object();
    // Only second_order gives "second-order"; any other order is reported as "first-order".
    object["order"] = settings.order == core::AnalysisOrder::second_order ? "second-order" : "first-order";
    object["second_order"] = std::move(second_order);
    return object;
}

// Σ ρA·L over the members; null mass and weight once any member lacks a node, section or material.
nlohmann::json self_weight_json(const core::Model& model, std::vector<std::string>& problems) {
    // Mass is summed in kg from each member's mass per length and its length.
    double mass_kg = 0.0;
    bool complete = true;
    for (const auto& [id, member] : model.members) {
        const auto stiffness = core::member_stiffness(model, member);
        const auto length = core::member_length(model, id);
        // A member without stiffness or length adds one problem line and clears `complete`;
        // summing continues, but the total is no longer reported.
        if (stiffness && length) {
            mass_kg += stiffness->mass_per_length * *length;
        } else {
            complete = false;
            problems.push_back("member " + base::format_unsigned(id) +
                               ": its mass cannot be computed (missing node, section or material)");
        }
    }
    nlohmann::json object = nlohmann::json::object();
    // For example, two complete members with rho*A = 42.2 kg/m and lengths 5 m and 3 m give a mass
    // of 337.6 kg and a weight of about 3310.7 N; one incomplete member makes both null.
    object["mass"] = complete ? number_or_null(mass_kg) : nullptr;
    object["weight"] = complete ? number_or_null(core::standard_gravity_m_per_s2 * mass_kg) : nullptr;
    object["note"] =
        "Sum of rho*A*L over all members (kg) and its weight at g0 = 9.80665 m/s^2 (N); load cases may use another "
        "gravity.";
    return object;
}

}  // namespace

std::expected<core::SectionStiffness, core::EntityId> section_properties_with_materials(const core::Section& section,
                                                                                       const core::Material& material,
                                                                                       const core::Model& model) {
    // On failure the error carries an entity id from section_stiffness;
    // member_profile_overview_json only checks for success and does not use the id.
    return core::section_stiffness(section, material, model);
}

nlohmann::json material_overview_json(const core::Material& material) {
    nlohmann::json entry = nlohmann::json::object();
    entry["id"] = material.id;
    entry["name"] = material.name;
    entry["E"] = number_or_null(material.young_modulus);
    entry["nu"] = number_or_null(material.poisson_ratio);
    entry["rho"] = number_or_null(material.density);
    entry["alpha"] = number_or_null(material.thermal_expansion);
    return entry;
}

nlohmann::json section_overview_json(const core::Section& section) {
    // The computed section properties come first; id, name and rotated_90 are set afterwards and
    // overwrite any keys with the same names.
    nlohmann::json entry = section_properties_json(section);
    entry["id"] = section.id;
    entry["name"] = section.name;
    entry["rotated_90"] = section.rotated_90;
    return entry;
}

nlohmann::json member_profile_overview_json(const core::MemberProfile& profile, const core::Model& model,
                                            std::vector<std::string>& problems) {
    nlohmann::json entry = nlohmann::json::object();
    entry["id"] = profile.id;
    entry["name"] = profile.name;
    entry["section_id"] = profile.section_id;
    entry["material_id"] = profile.material_id;

    // Stiffness is computed only when both the section and the material exist in the model and
    // section_stiffness succeeds; any other case gives four null values and one problem line.
    std::optional<core::SectionStiffness> stiffness;
    const auto section = model.sections.find(profile.section_id);
    const auto material = model.materials.find(profile.material_id);
    if (section != model.sections.end() && material != model.materials.end()) {
        if (auto computed = section_properties_with_materials(section->second, material->second, model))
            stiffness = std::move(*computed);
    }
    if (!stiffness) {
        problems.push_back("member profile " + base::format_unsigned(profile.id) + " `" + profile.name +
                           "`: its section or a material is missing");
        entry["EA"] = nullptr;
        entry["EI"] = nullptr;
        entry["GA_s"] = nullptr;
        entry["rho_A"] = nullptr;
        return entry;
    }
    entry["EA"] = number_or_null(stiffness->axial_stiffness);
    entry["EI"] = number_or_null(stiffness->bending_stiffness);
    entry["GA_s"] = number_or_null(stiffness->shear_stiffness);
    entry["rho_A"] = number_or_null(stiffness->mass_per_length);
    return entry;
}

nlohmann::json load_case_overview_json(const core::LoadCase& load_case) {
    nlohmann::json entry = nlohmann::json::object();
    entry["id"] = load_case.id;
    entry["name"] = load_case.name;
    // An absent category is written as null, not as "custom".
    entry["category"] = load_case.category ? nlohmann::json(category_text(*load_case.category)) : nlohmann::json();
    entry["active"] = load_case.active;
    entry["self_weight"] = load_case.include_self_weight;
    return entry;
}

nlohmann::json combination_factor_json(const core::CombinationFactor& term) {
    return nlohmann::json{{"load_case_id", term.load_case_id}, {"factor", number_or_null(term.factor)}};
}

nlohmann::json load_combination_overview_json(const core::LoadCombination& combination) {
    nlohmann::json factors = nlohmann::json::array();
    for (const core::CombinationFactor& term : combination.factors) factors.push_back(combination_factor_json(term));
    nlohmann::json entry = nlohmann::json::object();
    entry["id"] = combination.id;
    entry["name"] = combination.name;
    entry["factors"] = std::move(factors);
    return entry;
}

nlohmann::json model_overview_json(const io::Project& project, std::string_view path) {
    const core::Model& model = project.model;
    // Problems are collected first from the member profiles and then from the self weight, and
    // appear in that order.
    std::vector<std::string> problems;
    nlohmann::json document = nlohmann::json::object();
    document["file"] = path;
    document["project"] = {{"name", project.name},
                           {"description", text_or_null(project.description)},
                           {"author", text_or_null(project.author)}};
    document["model_revision"] = model.revision;
    document["units"] = {{"length", "m"},
                         {"force", "N"},
                         {"modulus", "Pa"},
                         {"density", "kg/m^3"},
                         {"rigidity", "EA, GA_s in N; EI in N*m^2"},
                         {"mass_per_length", "kg/m"}};
    document["bounds"] = bounds_json(model);
    document["counts"] = counts_json(model);
    document["materials"] = entries_json(model.materials, material_overview_json);
    document["sections"] = entries_json(model.sections, section_overview_json);
    // The lambda captures `problems` by reference, so the entries from profiles reach the
    // document's list.
    document["member_profiles"] = entries_json(model.member_profiles, [&](const core::MemberProfile& profile) {
        return member_profile_overview_json(profile, model, problems);
    });
    document["load_cases"] = entries_json(model.load_cases, load_case_overview_json);
    document["load_combinations"] = entries_json(model.load_combinations, load_combination_overview_json);
    document["analysis_settings"] = analysis_settings_json(model.analysis);
    document["self_weight"] = self_weight_json(model, problems);
    // The problem list is written last, after every part that adds to it has run; writing it
    // earlier would leave entries out.
    document["problems"] = problems;
    return document;
}

std::expected<std::string, std::string> run_inspect_model(std::string_view path, const io::ReadRules& reading) {
    // The path is used as given both for loading and for the "file" field; load errors are
    // returned as display text instead of a document.
    auto project = io::load_project(std::filesystem::path(std::string(path)), reading);
    if (!project) return std::unexpected(io::display_project_io_error(project.error()));
    return cli::json_pretty(model_overview_json(*project, path));
}

}  // namespace kx::mcp
