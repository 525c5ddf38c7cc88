// core/catalog/search.hpp: finding grades and profiles by exact name, by words of the name, and by shape.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalog/materials.hpp"
#include "core/catalog/profiles.hpp"
#include "core/model/shape.hpp"

namespace kx::core {

/// The first grade whose name equals the query trimmed of Unicode white space, ASCII letters compared
/// without case (the byte lengths must agree); nothing when none does.
std::optional<CatalogMaterial> catalog_material(std::string_view query);

/// The grades, of the family when one is given, whose lower-cased name contains every lower-cased word
/// of the query, in catalogue order. A query without words matches every grade.
std::vector<CatalogMaterial> search_catalog_materials(std::optional<MaterialFamily> family, std::string_view query);

/// Unicode white space dropped, x and X read as ×, every other character lower-cased by its own
/// mapping: "CHS 48.3 X 3.2" → "chs48.3×3.2".
std::string normalize_profile_name(std::string_view text);

/// The first profile whose normalized name equals the normalized query; nothing for a blank query.
std::optional<CatalogProfile> catalog_profile(std::string_view query);

/// The profiles, of the family when one is given, whose normalized name contains every normalized word
/// of the query, in catalogue order. A query without words gives them all.
std::vector<CatalogProfile> search_catalog_profiles(std::optional<ProfileFamily> family, std::string_view query);

/// The first profile whose shape equals the given one within a relative 1e-9 per dimension.
std::optional<CatalogProfile> find_profile_by_shape(const SectionShape& shape);

}  // namespace kx::core
