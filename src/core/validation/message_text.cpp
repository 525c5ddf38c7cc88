// core/validation/message_text.cpp: template filling and the number forms of validation messages.
#include "core/validation/message_text.hpp"

#include <cmath>

#include "base/number_text.hpp"

namespace kx::core::detail {

namespace {

// Magnitudes outside [1e-4, 1e16) switch the debug form to exponent notation.
constexpr double debug_exponent_below = 1e-4;
constexpr double debug_exponent_from = 1e16;

}  // namespace

// Each "{}" takes the next argument. Once the arguments run out, the rest of the pattern is copied
// unchanged, so fill("{} of {}", {"3"}) gives "3 of {}"; extra arguments are ignored. Inserted
// text is never scanned again.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
    std::string text;
    text.reserve(pattern.size() + 16 * arguments.size());
    auto next = arguments.begin();
    std::size_t position = 0;
    while (position < pattern.size()) {
        const std::size_t slot = pattern.find("{}", position);
        if (slot == std::string_view::npos || next == arguments.end()) {
            text.append(pattern.substr(position));
            break;
        }
        text.append(pattern.substr(position, slot - position));
        text.append(*next++);
        position = slot + 2;
    }
    return text;
}

std::string decimal(double value) { return base::format_plain(value); }

std::string whole_number(double value) { return base::format_fixed(value, 0); }

std::string debug_form(double value) {
    // Non-finite values return before the ".0" step, so NaN stays "NaN" rather than "NaN.0".
    if (!std::isfinite(value)) return base::format_plain(value);
    const double magnitude = std::fabs(value);
    // Zero is kept out of the exponent range and reaches the plain branch, which appends ".0" to
    // give "0.0".
    if (magnitude != 0.0 && (magnitude >= debug_exponent_from || magnitude < debug_exponent_below))
        return base::format_exponent(value);
    std::string text = base::format_plain(value);
    // Whole values print without a point, so 300 becomes "300.0".
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string id_text(EntityId id) { return base::format_unsigned(id); }

}  // namespace kx::core::detail
