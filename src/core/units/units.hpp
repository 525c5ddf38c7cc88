// core/units/units.hpp: the display units of a project (symbols and sizes in SI), conversion of SI
// values into them, and the text formatters for values shown to people.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/number_text.hpp"

namespace kx::core {

// Each enumeration has three units; the enumerator's value (0, 1, 2) is how a unit system stores the
// choice in one byte, so the order is fixed.
enum class LengthUnit : std::uint8_t { m, cm, mm };
enum class ForceUnit : std::uint8_t { N, kN, MN };
enum class MomentUnit : std::uint8_t { N_m, kN_m, MN_m };
enum class DistributedLoadUnit : std::uint8_t { N_per_m, kN_per_m, MN_per_m };
enum class StressUnit : std::uint8_t { Pa, MPa, GPa };
enum class RotationUnit : std::uint8_t { rad, mrad, deg };
enum class AreaUnit : std::uint8_t { m2, cm2, mm2 };
enum class InertiaUnit : std::uint8_t { m4, cm4, mm4 };

/// The unit's symbol as written after a value and stored in the project file (UTF-8): "m", "cm", "mm";
/// "N", "kN", "MN"; "N·m" (U+00B7), "kN·m", "MN·m"; "N/m", "kN/m", "MN/m"; "Pa", "MPa", "GPa";
/// "rad", "mrad", "deg"; "m²" (U+00B2), "cm²", "mm²"; "m⁴" (U+2074), "cm⁴", "mm⁴".
std::string_view symbol(LengthUnit unit);
std::string_view symbol(ForceUnit unit);
std::string_view symbol(MomentUnit unit);
std::string_view symbol(DistributedLoadUnit unit);
std::string_view symbol(StressUnit unit);
std::string_view symbol(RotationUnit unit);
std::string_view symbol(AreaUnit unit);
std::string_view symbol(InertiaUnit unit);

/// The size of one unit in SI units (m, N, N·m, N/m, Pa, rad, m², m⁴): the binary64 nearest the decimal
/// size; the degree is π/180 = 0.017453292519943295.
double factor(LengthUnit unit);
double factor(ForceUnit unit);
double factor(MomentUnit unit);
double factor(DistributedLoadUnit unit);
double factor(StressUnit unit);
double factor(RotationUnit unit);
double factor(AreaUnit unit);
double factor(InertiaUnit unit);

/// An SI value in the unit: value / factor(unit), a division (0.07 m in cm is 0.07 / 0.01, not 0.07 × 100).
double from_si(LengthUnit unit, double value);
double from_si(ForceUnit unit, double value);
double from_si(MomentUnit unit, double value);
double from_si(DistributedLoadUnit unit, double value);
double from_si(StressUnit unit, double value);
double from_si(RotationUnit unit, double value);
double from_si(AreaUnit unit, double value);
double from_si(InertiaUnit unit, double value);

/// The SI value in the unit with exactly `decimals` decimals (correctly rounded, ties to even), a
/// negative zero's sign dropped, a space and the symbol: (12500, kN_m, 2) → "12.50 kN·m",
/// (-0.001, kN, 2) → "0.00 kN", a NaN length in m → "NaN m".
std::string format_length(double value, LengthUnit unit, std::uint16_t decimals);
std::string format_force(double value, ForceUnit unit, std::uint16_t decimals);
std::string format_moment(double value, MomentUnit unit, std::uint16_t decimals);
std::string format_distributed_load(double value, DistributedLoadUnit unit, std::uint16_t decimals);
std::string format_rotation(double value, RotationUnit unit, std::uint16_t decimals);

/// `digits` significant digits without trailing fraction zeros; the integer part is never shortened:
/// (345.678, 4) → "345.7", (1200, 3) → "1200", (-1e-20, 4) → "0". See base/number_text.hpp.
using base::format_significant;

/// "-0.00" → "0.00", "-0" → "0"; "-0.01" and "-inf" unchanged. See base/number_text.hpp.
using base::strip_negative_zero;

/// "yes" for true, "no" for false.
std::string yes_no(bool flag);

}  // namespace kx::core
