// report/docx/format.cpp: report numbers and column headers on the unit tables of core/units.
#include "report/docx/format.hpp"

#include "base/number_text.hpp"

namespace kx::report {
namespace {

// `shown` is already in the display unit: from_si divides, so 4.5 N shows in kN as 0.0045's nearest
// double (just below 0.0045) and rounds to 0.004, where a multiplication by 1e-3 would give 0.005.
std::string number_text(double shown, std::uint16_t decimals) {
    // Negative-zero stripping runs after rounding, so a small negative value such as -0.0004 at 3
    // decimals, which formats as "-0.000", comes out as "0.000"; a value that rounds to a nonzero
    // digit keeps its sign.
    return base::strip_negative_zero(base::format_fixed(shown, decimals));
}

// One template serves every unit enum: core::from_si is reached through the unit's type, so each
// optional formatter below differs only in the from_si overload it picks.
template <typename Unit>
std::string optional_number(std::optional<double> value, Unit unit, std::uint16_t decimals) {
    // An empty optional never reaches from_si and the cell gets the em dash of missing_value_text,
    // while a present value takes exactly the path of the non-optional formatters.
    return value ? number_text(core::from_si(unit, *value), decimals) : std::string(missing_value_text);
}

// Builds the text by appending, with no checks: an empty label still yields the bracket, so ("",
// mm) gives " [mm]".
template <typename Unit>
std::string header(std::string_view label, Unit unit) {
    std::string text(label);
    text += " [";
    text += core::symbol(unit);
    text += ']';
    return text;
}

}  // namespace

// The name is appended untouched, so an empty name leaves a trailing space: (7, "") gives "7 ".
std::string format_id_and_name(core::EntityId id, std::string_view name) {
    std::string text = base::format_unsigned(id);
    text += ' ';
    text += name;
    return text;
}

// Each formatter converts with the from_si overload of its unit type; the moment and
// distributed-load forms share the name format_force_number and are told apart only by that unit
// argument.
std::string format_length_number(double value, core::LengthUnit unit, std::uint16_t decimals) {
    return number_text(core::from_si(unit, value), decimals);
}
std::string format_force_number(double value, core::ForceUnit unit, std::uint16_t decimals) {
    return number_text(core::from_si(unit, value), decimals);
}
std::string format_force_number(double value, core::MomentUnit unit, std::uint16_t decimals) {
    return number_text(core::from_si(unit, value), decimals);
}
std::string format_force_number(double value, core::DistributedLoadUnit unit, std::uint16_t decimals) {
    return number_text(core::from_si(unit, value), decimals);
}
std::string format_stress_number(double value, core::StressUnit unit, std::uint16_t decimals) {
    return number_text(core::from_si(unit, value), decimals);
}
std::string format_rotation_number(double value, core::RotationUnit unit, std::uint16_t decimals) {
    return number_text(core::from_si(unit, value), decimals);
}

std::string format_optional_length_number(std::optional<double> value, core::LengthUnit unit,
                                          std::uint16_t decimals) {
    return optional_number(value, unit, decimals);
}
std::string format_optional_force_number(std::optional<double> value, core::ForceUnit unit, std::uint16_t decimals) {
    return optional_number(value, unit, decimals);
}
std::string format_optional_force_number(std::optional<double> value, core::MomentUnit unit, std::uint16_t decimals) {
    return optional_number(value, unit, decimals);
}
std::string format_optional_force_number(std::optional<double> value, core::DistributedLoadUnit unit,
                                         std::uint16_t decimals) {
    return optional_number(value, unit, decimals);
}
std::string format_optional_rotation_number(std::optional<double> value, core::RotationUnit unit,
                                            std::uint16_t decimals) {
    return optional_number(value, unit, decimals);
}

// Each header forwards to the shared template, so the symbol text comes from core::symbol for the
// given unit type.
std::string length_column_header(std::string_view label, core::LengthUnit unit) { return header(label, unit); }
std::string force_column_header(std::string_view label, core::ForceUnit unit) { return header(label, unit); }
std::string moment_column_header(std::string_view label, core::MomentUnit unit) { return header(label, unit); }
std::string stress_column_header(std::string_view label, core::StressUnit unit) { return header(label, unit); }
std::string rotation_column_header(std::string_view label, core::RotationUnit unit) { return header(label, unit); }
std::string area_column_header(std::string_view label, core::AreaUnit unit) { return header(label, unit); }
std::string second_moment_column_header(std::string_view label, core::InertiaUnit unit) {
    return header(label, unit);
}

}  // namespace kx::report
