// report/drawing/labels.hpp: values with their unit symbols as drawings and the report show them, the
// heading of a quantity column, and the rule that picks the components a load text shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/member_load_geometry.hpp"
#include "core/units/units.hpp"
#include "io/project.hpp"

namespace kx::report {

/// The SI value in the unit with `decimals` decimals, a blank and the symbol: (-10000, kN, 2) →
/// "-10.00 kN". A value that rounds to zero shows no minus sign: (-0.001 kN, 2 decimals) → "0.00 kN".
std::string format_length_label(double value, core::LengthUnit unit, std::uint16_t decimals);
std::string format_force_label(double value, core::ForceUnit unit, std::uint16_t decimals);
std::string format_moment_label(double value, core::MomentUnit unit, std::uint16_t decimals);
std::string format_distributed_load_label(double value, core::DistributedLoadUnit unit, std::uint16_t decimals);
std::string format_rotation_label(double value, core::RotationUnit unit, std::uint16_t decimals);

/// Which of the project's units a quantity is shown in.
enum class QuantityUnit : std::uint8_t { length, force, moment, distributed_load, displacement, rotation };

/// A named quantity of a table heading ("u max", "|M| max", ...) and the unit it is shown in.
struct Quantity {
    std::string_view name;
    QuantityUnit unit = QuantityUnit::force;
};

/// "{name} [{symbol}]": ("u max", displacement in mm) → "u max [mm]".
std::string format_quantity_heading(const Quantity& quantity, const io::UnitSystem& units);

/// Whether a load text shows the component: always when its value is not 0 (NaN included); a zero only
/// when both reference values are 0 too, so that an all-zero load still says something.
bool keep_load_component(const core::MemberLoadComponent& component, double reference_a, double reference_b);

}  // namespace kx::report
