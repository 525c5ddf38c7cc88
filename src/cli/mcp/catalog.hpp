// cli/mcp/catalog.hpp: the catalogue search tool: material grades and section profiles found by kind,
// family and the words of their names, each match with its SI values.
// `run_list_catalog` reads the tool's four arguments with the tool argument readers, in the order
// kind, query, limit, family; `catalog_kind_from_text` checks the kind's value between reading it and
// reading the query, and `list_catalog` does the rest of the work.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/catalog/materials.hpp"
#include "core/catalog/profiles.hpp"

namespace kx::mcp {

/// Which catalogues a search may look in.
enum class CatalogKind : std::uint8_t { materials, sections, all };

/// The range and default of `limit`, for the bounded-integer reader.
inline constexpr std::uint32_t catalog_limit_min = 1;
inline constexpr std::uint32_t catalog_limit_max = 500;
inline constexpr std::uint32_t catalog_limit_default = 50;

/// One family name with the family it stands for.
struct CatalogFamily {
    std::string_view name;
    std::variant<core::MaterialFamily, core::ProfileFamily> family;
};

/// The fifteen families: steel, concrete, timber, aluminium, masonry, then IPE to L-unequal.
std::span<const CatalogFamily> catalog_families();

/// The fifteen family names in the order of `catalog_families`.
std::vector<std::string_view> family_names();

/// The first entry whose name equals `name` with the ASCII letters folded (no trimming); none otherwise.
std::optional<CatalogFamily> find_catalog_family(std::span<const CatalogFamily> table, std::string_view name);

/// The kind for "materials", "sections" or "all" (case matters), "all" when absent; otherwise
/// "`kind` must be one of: materials, sections, all".
std::expected<CatalogKind, std::string> catalog_kind_from_text(std::optional<std::string_view> kind);

/// "`family` names a material family, which `kind: sections` excludes", or with "a profile" and "materials".
std::string family_kind_mismatch_error(bool material_family, CatalogKind kind);

/// `family`, `name`, `E`, `nu`, `rho`, `alpha`, `description` of one grade.
nlohmann::json catalog_material_json(const core::CatalogMaterial& grade);

/// The section properties of the profile's shape, not rotated, with `family`, `name` and
/// `mass_per_length` = 7850 kg/m³ × A.
nlohmann::json catalog_profile_json(const core::CatalogProfile& profile);

/// `total`, `truncated` (total > limit) and `entries`, the first `limit` matches.
nlohmann::json catalog_material_entries(std::span<const core::CatalogMaterial> matches, std::uint32_t limit);
nlohmann::json catalog_profile_entries(std::span<const core::CatalogProfile> matches, std::uint32_t limit);

/// The whole tool: refuses any argument but kind, family, query and limit, reads them in the order kind,
/// query, limit (1..=500, 50 when absent), family, and searches; the reply text or the first message.
std::expected<std::string, std::string> run_list_catalog(const nlohmann::json& arguments);

/// The reply document, printed indented by two spaces without a final newline, for a kind, a query (passed to the catalogue search as it is), a limit already read
/// within 1..=500 and an optional family (trimmed here): a family of one kind restricts the search to
/// that catalogue. Fails with the message for a family that names no family or one that `kind` excludes.
std::expected<std::string, std::string> list_catalog(CatalogKind kind, std::string_view query, std::uint32_t limit,
                                                     std::optional<std::string_view> family);

}  // namespace kx::mcp
