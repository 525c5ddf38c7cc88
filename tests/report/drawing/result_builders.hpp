// Static results built in code with exact polynomials, for the result layers of the drawing tests.
#pragma once

#include <vector>

#include "analysis/results.hpp"
#include "core/model/entities.hpp"

namespace kx::report::testing {

using fem::PiecewisePolynomial;

/// One-segment polynomial on [0, length], coefficients constant first.
inline PiecewisePolynomial polynomial(std::vector<double> coefficients, double length) {
    return PiecewisePolynomial::single_segment(std::move(coefficients), length);
}

/// A current first-order result of the model's revision, without members or reactions.
inline analysis::CaseResult empty_result(const core::Model& model) {
    analysis::CaseResult result;
    result.model_revision = model.revision;
    result.status = analysis::ResultStatus::current;
    return result;
}

/// Places member `id` from `start` along (c, s) over `length`, with its diagrams and transverse shape.
inline void add_member_result(analysis::CaseResult& result, core::EntityId id, core::Point start, double length,
                              core::MemberDirection direction, PiecewisePolynomial n, PiecewisePolynomial v,
                              PiecewisePolynomial m, PiecewisePolynomial transverse = {}) {
    result.member_diagrams[id] = analysis::MemberDiagrams{std::move(n), std::move(v), std::move(m), length};
    analysis::MemberShape shape;
    shape.axial = polynomial({0.0}, length);
    shape.transverse = transverse.segments.empty() ? polynomial({0.0}, length) : std::move(transverse);
    shape.start = start;
    shape.length = length;
    shape.direction = direction;
    result.member_shapes[id] = std::move(shape);
}

/// The 6 m beam of `six_metre_beam` simply supported under q = 10 kN/m: N = 0, V = 30000 − 10000x,
/// M = 30000x − 5000x², reactions ry = 30000 at both ends (rx present and 0 at node 1).
inline analysis::CaseResult simply_supported_result(const core::Model& model) {
    analysis::CaseResult result = empty_result(model);
    add_member_result(result, 1, {0.0, 0.0}, 6.0, {1.0, 0.0}, polynomial({0.0}, 6.0),
                      polynomial({30000.0, -10000.0}, 6.0), polynomial({0.0, 30000.0, -5000.0}, 6.0));
    result.reactions[1] = analysis::NodeReaction{0.0, 30000.0, std::nullopt};
    result.reactions[2] = analysis::NodeReaction{std::nullopt, 30000.0, std::nullopt};
    return result;
}

}  // namespace kx::report::testing
