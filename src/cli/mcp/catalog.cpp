// cli/mcp/catalog.cpp: the catalogue search tool.
#include "cli/mcp/catalog.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "base/unicode.hpp"
#include "cli/documents/json_text.hpp"
#include "cli/mcp/arguments.hpp"
#include "cli/mcp/section_properties.hpp"
#include "core/catalog/search.hpp"
#include "core/sections/properties.hpp"

namespace kx::mcp {
namespace {

using core::MaterialFamily;
using core::ProfileFamily;

// Mass per length of a profile is quoted for steel, whatever material a project later gives it.
constexpr double profile_density_kg_per_m3 = 7850.0;

// The case-insensitive lookup takes the first match, and family_names lists the names in this
// order, materials before profiles. That is the order shown in the unknown-family message.
constexpr std::array<CatalogFamily, 15> families{{
    {"steel", MaterialFamily::steel},
    {"concrete", MaterialFamily::concrete},
    {"timber", MaterialFamily::timber},
    {"aluminium", MaterialFamily::aluminium},
    {"masonry", MaterialFamily::masonry},
    {"IPE", ProfileFamily::IPE},
    {"HEA", ProfileFamily::HEA},
    {"HEB", ProfileFamily::HEB},
    {"IPN", ProfileFamily::IPN},
    {"UPE", ProfileFamily::UPE},
    {"CHS", ProfileFamily::CHS},
    {"SHS", ProfileFamily::SHS},
    {"RHS", ProfileFamily::RHS},
    {"L-equal", ProfileFamily::L_equal},
    {"L-unequal", ProfileFamily::L_unequal},
}};

// Used for the side that a kind or family excludes, so the "materials" and "sections" members are
// always present with the same shape.
nlohmann::json empty_result() {
    return nlohmann::json{{"total", 0}, {"truncated", false}, {"entries", nlohmann::json::array()}};
}

// Keeps the order of the matches. With 30 matches and limit 10, it gives 10 entries, total 30 and
// truncated true; with exactly 10 matches, truncated is false.
template <class Match, class Entry>
nlohmann::json result_object(std::span<const Match> matches, std::uint32_t limit, Entry entry) {
    nlohmann::json entries = nlohmann::json::array();
    const std::size_t shown = std::min<std::size_t>(matches.size(), limit);
    for (std::size_t i = 0; i < shown; ++i) entries.push_back(entry(matches[i]));
    return nlohmann::json{{"total", matches.size()}, {"truncated", matches.size() > limit}, {"entries", std::move(entries)}};
}

std::string_view kind_text(CatalogKind kind) {
    switch (kind) {
        case CatalogKind::materials: return "materials";
        case CatalogKind::sections: return "sections";
        case CatalogKind::all: return "all";
    }
    // Reached only for a value outside the three enumerators.
    return "all";
}

std::string joined_names(std::span<const std::string_view> names) {
    std::string text;
    for (std::string_view name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

}  // namespace

// A view of the static table, valid for the whole program.
std::span<const CatalogFamily> catalog_families() { return families; }

std::vector<std::string_view> family_names() {
    std::vector<std::string_view> names;
    for (const CatalogFamily& entry : families) names.push_back(entry.name);
    return names;
}

// Matching ignores ASCII case, so "ipe" and "Ipe" both find IPE. No trimming happens here;
// list_catalog trims before calling.
std::optional<CatalogFamily> find_catalog_family(std::span<const CatalogFamily> table, std::string_view name) {
    const auto found = std::ranges::find_if(
        table, [&](const CatalogFamily& entry) { return base::equal_ignoring_ascii_case(entry.name, name); });
    if (found == table.end()) return std::nullopt;
    return *found;
}

// Unlike `family`, the kind is matched exactly: case counts and no trimming is done. An absent
// kind means all.
std::expected<CatalogKind, std::string> catalog_kind_from_text(std::optional<std::string_view> kind) {
    if (!kind || *kind == "all") return CatalogKind::all;
    if (*kind == "materials") return CatalogKind::materials;
    if (*kind == "sections") return CatalogKind::sections;
    return std::unexpected(std::string("`kind` must be one of: materials, sections, all"));
}

// For example, (true, sections) gives "`family` names a material family, which `kind: sections`
// excludes". It is only called with sections or materials.
std::string family_kind_mismatch_error(bool material_family, CatalogKind kind) {
    return std::string("`family` names ") + (material_family ? "a material" : "a profile") + " family, which `kind: " +
           std::string(kind_text(kind)) + "` excludes";
}

// Values are in SI units, as the document's "units" member states: E in Pa, rho in kg/m^3, alpha
// in 1/K.
nlohmann::json catalog_material_json(const core::CatalogMaterial& grade) {
    nlohmann::json entry = nlohmann::json::object();
    entry["family"] = core::material_family_name(grade.family);
    entry["name"] = grade.name;
    entry["E"] = number_or_null(grade.young_modulus);
    entry["nu"] = number_or_null(grade.poisson_ratio);
    entry["rho"] = number_or_null(grade.density);
    entry["alpha"] = number_or_null(grade.thermal_expansion);
    entry["description"] = grade.description;
    return entry;
}

nlohmann::json catalog_profile_json(const core::CatalogProfile& profile) {
    // A temporary section with ID 0 is built only to compute the profile's properties. The family,
    // name and mass set afterwards replace any keys of the same names.
    const core::Section section = core::new_section(0, profile.name, profile.shape);
    nlohmann::json entry = section_properties_json(section);
    entry["family"] = core::profile_family_name(profile.family);
    entry["name"] = profile.name;
    // For example, an area of 0.00285 m^2 gives 0.00285 × 7850 = 22.3725 kg/m.
    entry["mass_per_length"] = number_or_null(core::section_area(section) * profile_density_kg_per_m3);
    return entry;
}

nlohmann::json catalog_material_entries(std::span<const core::CatalogMaterial> matches, std::uint32_t limit) {
    return result_object(matches, limit, catalog_material_json);
}

nlohmann::json catalog_profile_entries(std::span<const core::CatalogProfile> matches, std::uint32_t limit) {
    return result_object(matches, limit, catalog_profile_json);
}

std::expected<std::string, std::string> list_catalog(CatalogKind kind, std::string_view query, std::uint32_t limit,
                                                     std::optional<std::string_view> family) {
    // For kind all both flags start true; a family below turns one of them off.
    bool search_materials = kind != CatalogKind::sections;
    bool search_profiles = kind != CatalogKind::materials;
    std::optional<MaterialFamily> material_family;
    std::optional<ProfileFamily> profile_family;
    if (family) {
        // The lookup uses the trimmed text, but the error message echoes the family exactly as
        // sent.
        const auto found = find_catalog_family(families, base::trim_unicode_whitespace(*family));
        if (!found)
            return std::unexpected("unknown `family` `" + std::string(*family) +
                                   "`; expected one of: " + joined_names(family_names()));
        // A material family under kind all leaves only materials searched, and a profile family
        // leaves only sections. A family that contradicts an explicit kind is refused before any
        // search.
        if (const auto* material = std::get_if<MaterialFamily>(&found->family)) {
            if (kind == CatalogKind::sections) return std::unexpected(family_kind_mismatch_error(true, kind));
            material_family = *material;
            search_profiles = false;
        } else {
            if (kind == CatalogKind::materials) return std::unexpected(family_kind_mismatch_error(false, kind));
            profile_family = std::get<ProfileFamily>(found->family);
            search_materials = false;
        }
    }

    nlohmann::json document = nlohmann::json::object();
    document["units"] = {{"length", "m"},       {"area", "m^2"},           {"inertia", "m^4"},
                         {"modulus", "Pa"},     {"density", "kg/m^3"},     {"thermal_expansion", "1/K"},
                         {"mass_per_length", "kg/m"}};
    // Each side searches the whole catalogue, and result_object then caps the entries at `limit`
    // while still reporting the full total.
    document["materials"] = search_materials
                                ? catalog_material_entries(core::search_catalog_materials(material_family, query), limit)
                                : empty_result();
    document["sections"] = search_profiles
                               ? catalog_profile_entries(core::search_catalog_profiles(profile_family, query), limit)
                               : empty_result();
    document["section_note"] =
        "Major-axis properties; I bends about the horizontal axis, A_s is the shear area for a load parallel to the "
        "web (EN 1993-1-1 6.2.6(3)). mass_per_length = 7850 kg/m^3 x A.";
    // Pretty text from cli::json_pretty, with the members in the value tree's key order.
    return cli::json_pretty(document);
}

std::expected<std::string, std::string> run_list_catalog(const nlohmann::json& arguments) {
    // This order is the one the unknown-argument message lists.
    constexpr std::array<std::string_view, 4> allowed{"kind", "family", "query", "limit"};
    // Checks run in a fixed order — keys, kind, query, limit, family — and only the first failure
    // is reported.
    if (auto checked = check_arguments(arguments, allowed); !checked) return std::unexpected(checked.error());
    const auto kind_text = optional_string_argument(arguments, "kind");
    if (!kind_text) return std::unexpected(kind_text.error());
    const auto kind = catalog_kind_from_text(*kind_text);
    if (!kind) return std::unexpected(kind.error());
    const auto query = optional_string_argument(arguments, "query");
    if (!query) return std::unexpected(query.error());
    const auto limit = optional_bounded_integer_argument(arguments, "limit", catalog_limit_min, catalog_limit_max);
    if (!limit) return std::unexpected(limit.error());
    const auto family = optional_string_argument(arguments, "family");
    if (!family) return std::unexpected(family.error());
    // An absent limit takes catalog_limit_default, and an absent family leaves both sides to
    // `kind`.
    return list_catalog(*kind, query->value_or(""), limit->value_or(catalog_limit_default), *family);
}

}  // namespace kx::mcp
