// report/drawing/labels.cpp: value labels on the core unit formatters, which already drop the sign of a
// value that rounds to zero ("-0.00 kN" is never written).
#include "report/drawing/labels.hpp"

namespace kx::report {

// The five label formatters forward value, unit and decimals to the core formatters unchanged.
std::string format_length_label(double value, core::LengthUnit unit, std::uint16_t decimals) {
    return core::format_length(value, unit, decimals);
}

std::string format_force_label(double value, core::ForceUnit unit, std::uint16_t decimals) {
    return core::format_force(value, unit, decimals);
}

std::string format_moment_label(double value, core::MomentUnit unit, std::uint16_t decimals) {
    return core::format_moment(value, unit, decimals);
}

std::string format_distributed_load_label(double value, core::DistributedLoadUnit unit, std::uint16_t decimals) {
    return core::format_distributed_load(value, unit, decimals);
}

std::string format_rotation_label(double value, core::RotationUnit unit, std::uint16_t decimals) {
    return core::format_rotation(value, unit, decimals);
}

std::string format_quantity_heading(const Quantity& quantity, const io::UnitSystem& units) {
    std::string_view unit_symbol;
    // A unit value outside the six enumerators leaves the symbol empty, giving "name []".
    switch (quantity.unit) {
        case QuantityUnit::length: unit_symbol = core::symbol(units.length); break;
        case QuantityUnit::force: unit_symbol = core::symbol(units.force); break;
        case QuantityUnit::moment: unit_symbol = core::symbol(units.moment); break;
        case QuantityUnit::distributed_load: unit_symbol = core::symbol(units.distributed_load); break;
        case QuantityUnit::displacement: unit_symbol = core::symbol(units.displacement); break;
        case QuantityUnit::rotation: unit_symbol = core::symbol(units.rotation); break;
    }
    std::string text(quantity.name);
    text += " [";
    text += unit_symbol;
    text += ']';
    return text;
}

// Example: a zero with references 0 and 0 is shown, but a zero beside a reference of 5 is not.
bool keep_load_component(const core::MemberLoadComponent& component, double reference_a, double reference_b) {
    // `!=` is true for NaN, so a NaN value is shown.
    if (component.value != 0.0) return true;
    // A NaN reference compares unequal to 0, so beside it a zero component is hidden.
    return reference_a == 0.0 && reference_b == 0.0;
}

}  // namespace kx::report
