// Results built by hand for the document tests, from closed forms, without running an analysis.
#pragma once

#include "analysis/results.hpp"

namespace kx::cli::testing {

using fem::PiecewisePolynomial;

/// Cantilever along +X from node 1 (fixed) to node 2, L = 2, EI = 8, tip load −1 N in load case 1:
/// uy = −PL³/3EI = −1/3, rz = −PL²/2EI = −1/4; reactions (0, 1, 2); M(x) = −2 + x, V = 1, N = 0;
/// v(x) = (−x² + x³/6)/8.
inline analysis::CaseResult cantilever_result() {
    analysis::CaseResult result;
    result.source = {analysis::ResultSource::Kind::load_case, 1};
    result.model_revision = 12;
    result.displacements[1] = {0.0, 0.0, 0.0};
    result.displacements[2] = {0.0, -1.0 / 3.0, -0.25};
    result.reactions[1] = {0.0, 1.0, 2.0};
    result.member_end_forces[1] = {{0.0, 1.0, 2.0, 0.0, -1.0, 0.0}, {0.0, 1.0, -2.0}, {0.0, 1.0, 0.0}};
    result.member_diagrams[1] = {PiecewisePolynomial::single_segment({0.0}, 2.0),
                                 PiecewisePolynomial::single_segment({1.0}, 2.0),
                                 PiecewisePolynomial::single_segment({-2.0, 1.0}, 2.0), 2.0};
    analysis::MemberShape shape;
    shape.axial = PiecewisePolynomial::single_segment({0.0}, 2.0);
    shape.transverse = PiecewisePolynomial::single_segment({0.0, 0.0, -1.0 / 8.0, 1.0 / 48.0}, 2.0);
    shape.length = 2.0;
    shape.end_displacements = {0.0, 0.0, 0.0, 0.0, -1.0 / 3.0, -0.25};
    result.member_shapes[1] = shape;
    result.equilibrium.moment_reference = {1.0, 0.0};
    result.equilibrium.force_x = 0.0;
    result.equilibrium.force_y = 0.0;
    result.equilibrium.moment_z = 0.0;
    result.equilibrium.moment_scale = 4.0;
    result.equilibrium.relative_force = 0.0;
    result.equilibrium.relative_moment = 0.0;
    result.equilibrium.algebraic_relative = 1e-17;
    return result;
}

}  // namespace kx::cli::testing
