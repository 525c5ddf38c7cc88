// cli/member_json.cpp: the member extrema entry.
#include "cli/member_json.hpp"

#include <cmath>

#include "cli/results_json.hpp"

namespace kx::cli {

// These are the signed extremes as maximum() and minimum() give them, each with its position. They
// are not magnitudes: a moment running from -8 to 2 reports max 2 and min -8.
nlohmann::json extremum_range_json(const fem::PiecewisePolynomial& function) {
    const auto [x_max, max] = function.maximum();
    const auto [x_min, min] = function.minimum();
    return {{"max", extremum_json(x_max, max)}, {"min", extremum_json(x_min, min)}};
}

// Picks whichever signed extreme lies farther from zero. The comparison is strict, so on a tie the
// maximum wins. Example: min (2, -5) and max (4, 3) gives (2, -5).
std::pair<double, double> largest_by_magnitude(const fem::PiecewisePolynomial& function) {
    const std::pair<double, double> low = function.minimum();
    const std::pair<double, double> high = function.maximum();
    return std::fabs(low.second) > std::fabs(high.second) ? low : high;
}

// Takes off the straight line through the end values, so the result is zero at both ends. With w0
// = 1, w1 = 3 and length 2, the offset is -1 and the slope -1, and at the end 3 - 1 - 2 = 0. A
// member of zero length gets no slope rather than a division by zero.
fem::PiecewisePolynomial deflection_from_chord(const analysis::MemberShape& shape) {
    const fem::PiecewisePolynomial& w = shape.transverse;
    const double w0 = w.value_at_start();
    const double w1 = w.value_at_end();
    const double length = shape.length;
    const double slope = length > 0.0 ? -(w1 - w0) / length : -0.0;
    return w.add_linear(-w0, slope);
}

// Without a shape, deflection is written as null while the force diagrams are still reported.
// Deflection keeps only the extreme of largest magnitude, both absolute and from the chord; n, v
// and m keep both signed ends.
nlohmann::json member_extrema_json(core::EntityId member_id, const analysis::MemberDiagrams& diagrams,
                                   const analysis::MemberShape* shape) {
    nlohmann::json entry = nlohmann::json::object();
    if (shape != nullptr) {
        const auto [x_max, max] = largest_by_magnitude(shape->transverse);
        const auto [x_chord, chord] = largest_by_magnitude(deflection_from_chord(*shape));
        entry["deflection"] = {{"max", extremum_json(x_max, max)}, {"max_from_chord", extremum_json(x_chord, chord)}};
    } else {
        entry["deflection"] = nullptr;
    }
    entry["member"] = member_id;
    entry["length"] = diagrams.length;
    entry["n"] = extremum_range_json(diagrams.n);
    entry["v"] = extremum_range_json(diagrams.v);
    entry["m"] = extremum_range_json(diagrams.m);
    return entry;
}

}  // namespace kx::cli
