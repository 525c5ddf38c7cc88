// core/units/units.cpp: unit tables and the unit formatters.
#include "core/units/units.hpp"

#include <array>
#include <cstddef>
#include <numbers>

namespace kx::core {
namespace {

// One unit of a quantity: the symbol written after a value and the size of one unit in SI. A
// table's row index is the enumerator's value, so rows must stay in enumerator order.
struct UnitRow {
    std::string_view symbol;
    double factor;
};
using UnitTable = std::array<UnitRow, 3>;

// Symbols are spelled with escapes so that the exact bytes show: U+00B7 is C2 B7, U+00B2 is C2 B2,
// U+2074 is E2 81 B4.
constexpr UnitTable length_units{{{"m", 1.0}, {"cm", 0.01}, {"mm", 0.001}}};
// Factors are literals for each unit's decimal size, so every entry is the double nearest that
// size, as factor() promises; 1000.0 and 1e9 are exact, 0.01 and 0.001 are not.
constexpr UnitTable force_units{{{"N", 1.0}, {"kN", 1000.0}, {"MN", 1000000.0}}};
constexpr UnitTable moment_units{{{"N\xC2\xB7m", 1.0}, {"kN\xC2\xB7m", 1000.0}, {"MN\xC2\xB7m", 1000000.0}}};
constexpr UnitTable distributed_load_units{{{"N/m", 1.0}, {"kN/m", 1000.0}, {"MN/m", 1000000.0}}};
constexpr UnitTable stress_units{{{"Pa", 1.0}, {"MPa", 1000000.0}, {"GPa", 1e9}}};
// π/180 in binary64 is also the binary64 nearest to the real π/180 (0x3F91DF46A2529D39).
constexpr UnitTable rotation_units{{{"rad", 1.0}, {"mrad", 0.001}, {"deg", std::numbers::pi / 180.0}}};
constexpr UnitTable area_units{{{"m\xC2\xB2", 1.0}, {"cm\xC2\xB2", 0.0001}, {"mm\xC2\xB2", 0.000001}}};
constexpr UnitTable inertia_units{{{"m\xE2\x81\xB4", 1.0}, {"cm\xE2\x81\xB4", 1e-8}, {"mm\xE2\x81\xB4", 1e-12}}};

// Unit is any of the eight unit enumerations, and the caller pairs it with the matching table, so
// a LengthUnit must go with length_units.
template <typename Unit>
const UnitRow& row(const UnitTable& table, Unit unit) {
    // Enumerators are 0..2 by construction; an out-of-range value cast from a stored byte is a
    // programming error upstream, but it must not read past the table.
    const auto index = static_cast<std::size_t>(unit);
    // An out-of-range byte falls back to row 0, the SI unit: a stored value of 7 for a LengthUnit
    // reads the "m" row.
    return table[index < table.size() ? index : 0];
}

// Rounds to the requested decimals first, then drops a lone minus, so (-0.001, 2) becomes "0.00"
// before the space and the symbol are appended.
std::string with_unit(double value_in_unit, std::string_view unit_symbol, std::uint16_t decimals) {
    std::string text = base::strip_negative_zero(base::format_fixed(value_in_unit, decimals));
    text += ' ';
    text += unit_symbol;
    return text;
}

}  // namespace

// Each overload picks its table by the enum's type. The string_view points into a namespace-scope
// table of literals, so it stays valid for the program's life.
std::string_view symbol(LengthUnit unit) { return row(length_units, unit).symbol; }
std::string_view symbol(ForceUnit unit) { return row(force_units, unit).symbol; }
std::string_view symbol(MomentUnit unit) { return row(moment_units, unit).symbol; }
std::string_view symbol(DistributedLoadUnit unit) { return row(distributed_load_units, unit).symbol; }
std::string_view symbol(StressUnit unit) { return row(stress_units, unit).symbol; }
std::string_view symbol(RotationUnit unit) { return row(rotation_units, unit).symbol; }
std::string_view symbol(AreaUnit unit) { return row(area_units, unit).symbol; }
std::string_view symbol(InertiaUnit unit) { return row(inertia_units, unit).symbol; }

// Same lookup as symbol: an out-of-range enumerator gets the SI row's factor 1.0, so from_si never
// divides by zero.
double factor(LengthUnit unit) { return row(length_units, unit).factor; }
double factor(ForceUnit unit) { return row(force_units, unit).factor; }
double factor(MomentUnit unit) { return row(moment_units, unit).factor; }
double factor(DistributedLoadUnit unit) { return row(distributed_load_units, unit).factor; }
double factor(StressUnit unit) { return row(stress_units, unit).factor; }
double factor(RotationUnit unit) { return row(rotation_units, unit).factor; }
double factor(AreaUnit unit) { return row(area_units, unit).factor; }
double factor(InertiaUnit unit) { return row(inertia_units, unit).factor; }

// Converting 1.0 rad to deg divides by π/180 and gives about 57.2958; 5000 N·m to kN·m gives 5.
double from_si(LengthUnit unit, double value) { return value / factor(unit); }
double from_si(ForceUnit unit, double value) { return value / factor(unit); }
double from_si(MomentUnit unit, double value) { return value / factor(unit); }
double from_si(DistributedLoadUnit unit, double value) { return value / factor(unit); }
double from_si(StressUnit unit, double value) { return value / factor(unit); }
double from_si(RotationUnit unit, double value) { return value / factor(unit); }
double from_si(AreaUnit unit, double value) { return value / factor(unit); }
double from_si(InertiaUnit unit, double value) { return value / factor(unit); }

// Each formatter converts with from_si and appends the same unit's symbol, so the number and the
// symbol cannot disagree.
std::string format_length(double value, LengthUnit unit, std::uint16_t decimals) {
    return with_unit(from_si(unit, value), symbol(unit), decimals);
}
std::string format_force(double value, ForceUnit unit, std::uint16_t decimals) {
    return with_unit(from_si(unit, value), symbol(unit), decimals);
}
std::string format_moment(double value, MomentUnit unit, std::uint16_t decimals) {
    return with_unit(from_si(unit, value), symbol(unit), decimals);
}
std::string format_distributed_load(double value, DistributedLoadUnit unit, std::uint16_t decimals) {
    return with_unit(from_si(unit, value), symbol(unit), decimals);
}
std::string format_rotation(double value, RotationUnit unit, std::uint16_t decimals) {
    return with_unit(from_si(unit, value), symbol(unit), decimals);
}

std::string yes_no(bool flag) { return flag ? "yes" : "no"; }

}  // namespace kx::core
