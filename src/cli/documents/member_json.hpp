// cli/documents/member_json.hpp: the member extrema entry of a result: where N, V and M reach their smallest and
// largest values, and the largest deflection, absolute and from the chord between the deflected ends.
#pragma once

#include <utility>

#include <nlohmann/json.hpp>

#include "analysis/member_shape.hpp"
#include "analysis/results.hpp"
#include "cli/documents/json_sink.hpp"
#include "core/model/entities.hpp"
#include "fem/polynomial/piecewise_polynomial.hpp"

namespace kx::cli {

/// {"value", "x"}: a value and its position along the member, m.
void write_extremum(JsonSink& sink, double x, double value);

/// (x, value) of the larger of the function's minimum and maximum by magnitude; on equal magnitudes (or
/// a NaN in the comparison) the maximum.
std::pair<double, double> largest_by_magnitude(const fem::PiecewisePolynomial& function);

/// The transverse displacement measured from the chord between the displaced ends:
/// d(x) = v(x) − (v(0) + (v(L) − v(0))·x/L); without slope correction when L is not positive.
fem::PiecewisePolynomial deflection_from_chord(const analysis::MemberShape& shape);

/// {"deflection" (null without a shape), "length", "m", "member", "n", "v"}.
void write_member_extrema(JsonSink& sink, core::EntityId member_id, const analysis::MemberDiagrams& diagrams,
                          const analysis::MemberShape* shape);
nlohmann::json member_extrema_json(core::EntityId member_id, const analysis::MemberDiagrams& diagrams,
                                   const analysis::MemberShape* shape);

}  // namespace kx::cli
