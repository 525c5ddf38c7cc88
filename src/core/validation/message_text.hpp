// core/validation/message_text.hpp: how validation writes values into its messages.
// Internal to validation: the number forms below are the ones its message templates ask for.
#pragma once

#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/entities.hpp"
#include "core/validation/diagnostic.hpp"

namespace kx::core::detail {

/// The template with each "{}" replaced by the next argument, in order.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> arguments);

/// Shortest text that reads back as the same double, never with an exponent: 0.000000001, 300, -0, NaN, inf.
std::string decimal(double value);

/// Rounded to no fraction digits, a tie going to the even neighbour: 350.6 → 351, 300.5 → 300.
std::string whole_number(double value);

/// Like `decimal` but always with a fraction (0.0, -0.0, 1.5), and in exponent form when the magnitude is
/// at least 1e16 or below 1e-4 without being zero (1e-5, 2.5e16).
std::string debug_form(double value);

/// The decimal text of an ID or a count.
std::string id_text(EntityId id);

/// Appends one finding.
inline void add(std::vector<Diagnostic>& diagnostics, std::optional<EntityRef> subject, Severity severity,
                DiagnosticCode code, std::string message) {
    diagnostics.push_back(Diagnostic{subject, std::move(message), severity, code});
}

/// 0 < value < ∞; NaN fails.
inline bool positive_finite(double value) { return value > 0.0 && std::isfinite(value); }

/// Zero of either sign, or positive and finite; NaN fails.
inline bool not_negative_finite(double value) { return value >= 0.0 && std::isfinite(value); }

}  // namespace kx::core::detail
