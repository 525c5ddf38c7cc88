// report/docx/format.hpp: the bare numbers of report tables in the project's display units, and the
// column headers that name the unit once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/shape.hpp"
#include "core/units/units.hpp"

namespace kx::report {

/// What a cell shows for a value that does not exist: the em dash U+2014 alone.
inline constexpr std::string_view missing_value_text = "\xE2\x80\x94";

/// "{id} {name}" with the name as stored, untrimmed: (1, "S235") → "1 S235".
std::string format_id_and_name(core::EntityId id, std::string_view name);

/// The SI value divided by the unit's size, with exactly `decimals` decimals (correctly rounded, ties
/// to even), no unit; a negative zero loses its sign ("-0.000" → "0.000"); "NaN", "inf", "-inf".
std::string format_length_number(double value, core::LengthUnit unit, std::uint16_t decimals);
std::string format_force_number(double value, core::ForceUnit unit, std::uint16_t decimals);
std::string format_force_number(double value, core::MomentUnit unit, std::uint16_t decimals);
std::string format_force_number(double value, core::DistributedLoadUnit unit, std::uint16_t decimals);
std::string format_stress_number(double value, core::StressUnit unit, std::uint16_t decimals);
std::string format_rotation_number(double value, core::RotationUnit unit, std::uint16_t decimals);

/// The same for a value that may be missing: the em dash "—" alone when it is.
std::string format_optional_length_number(std::optional<double> value, core::LengthUnit unit,
                                          std::uint16_t decimals);
std::string format_optional_force_number(std::optional<double> value, core::ForceUnit unit, std::uint16_t decimals);
std::string format_optional_force_number(std::optional<double> value, core::MomentUnit unit, std::uint16_t decimals);
std::string format_optional_force_number(std::optional<double> value, core::DistributedLoadUnit unit,
                                         std::uint16_t decimals);
std::string format_optional_rotation_number(std::optional<double> value, core::RotationUnit unit,
                                            std::uint16_t decimals);

/// "{label} [{symbol}]": ("x", mm) → "x [mm]", ("M", kN·m) → "M [kN·m]", ("A", cm²) → "A [cm²]".
std::string length_column_header(std::string_view label, core::LengthUnit unit);
std::string force_column_header(std::string_view label, core::ForceUnit unit);
std::string moment_column_header(std::string_view label, core::MomentUnit unit);
std::string stress_column_header(std::string_view label, core::StressUnit unit);
std::string rotation_column_header(std::string_view label, core::RotationUnit unit);
std::string area_column_header(std::string_view label, core::AreaUnit unit);
std::string second_moment_column_header(std::string_view label, core::InertiaUnit unit);

}  // namespace kx::report
