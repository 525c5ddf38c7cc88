// io/project.hpp: a loaded project: the model with the presentation data it does not carry (name,
// description, author, display units, section colours, joint-through marks, pinned result kinds).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/model/entities.hpp"
#include "core/units/units.hpp"
#include "io/schema_v1/records.hpp"

namespace kx::io {

/// A display colour: red, green, blue.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

/// The ten display units of a project, in the order of the file's `units` keys. They govern how values
/// are shown only: the model holds SI values whatever these are. The defaults are those of a new
/// project: m, mm, kN, kN·m, kN/m, MPa, mm, mrad, cm², cm⁴.
struct UnitSystem {
    core::LengthUnit length = core::LengthUnit::m;
    core::LengthUnit section_dimension = core::LengthUnit::mm;
    core::ForceUnit force = core::ForceUnit::kN;
    core::MomentUnit moment = core::MomentUnit::kN_m;
    core::DistributedLoadUnit distributed_load = core::DistributedLoadUnit::kN_per_m;
    core::StressUnit stress = core::StressUnit::MPa;
    core::LengthUnit displacement = core::LengthUnit::mm;
    core::RotationUnit rotation = core::RotationUnit::mrad;
    core::AreaUnit area = core::AreaUnit::cm2;
    core::InertiaUnit inertia = core::InertiaUnit::cm4;
    friend bool operator==(const UnitSystem&, const UnitSystem&) = default;
};

/// Everything one project file holds. The two maps do not follow changes of the model: an entry may
/// name a section or node that no longer exists, and saving then leaves it out.
struct Project {
    std::string name;
    std::optional<std::string> description;  // absent and "" differ
    std::optional<std::string> author;
    core::Model model;
    std::map<core::EntityId, Rgb> display_colors;          // section ID → colour
    std::map<core::EntityId, core::EntityId> joint_through;  // node ID → member running through it
    std::set<ResultPin> pinned_results;
    UnitSystem units;
};

/// A new, empty project: the name, no description or author, an empty model with the default analysis
/// settings, and the units of a new project.
Project new_project(std::string name);

}  // namespace kx::io
