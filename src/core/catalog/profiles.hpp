// core/catalog/profiles.hpp: the built-in steel section profiles, ten families, 167 rows.
// Rows are held in millimetres as tabulated; every list converts them to metres afresh.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/entities.hpp"
#include "core/model/shape.hpp"

namespace kx::core {

enum class ProfileFamily : std::uint8_t { IPE, HEA, HEB, IPN, UPE, CHS, SHS, RHS, L_equal, L_unequal };

/// "IPE", "HEA", "HEB", "IPN", "UPE", "CHS", "SHS", "RHS", "L-equal" or "L-unequal".
std::string_view profile_family_name(ProfileFamily family);

/// One catalogue profile; its shape is in metres.
struct CatalogProfile {
    SectionShape shape;
    std::string_view name;
    ProfileFamily family = ProfileFamily::IPE;
    friend bool operator==(const CatalogProfile&, const CatalogProfile&) = default;
};

/// The family's profiles in table order. A millimetre value v becomes round(10·v) / 10000 m, so the
/// tenth of a millimetre is the resolution and 5.2 mm is exactly the double nearest 0.0052.
std::vector<CatalogProfile> catalog_family_profiles(ProfileFamily family);

/// All 167 profiles: the families in declaration order (IPE first), each in table order.
std::vector<CatalogProfile> catalog_profiles();

/// A section with that ID, a copy of the name and the shape, not rotated.
Section new_section(EntityId id, std::string_view name, SectionShape shape);

}  // namespace kx::core
