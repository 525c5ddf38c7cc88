// analysis/second_order_members.hpp: the member results of a second-order solution on the refined model,
// mapped back to the members of the given Model: diagrams whose moment includes the axial force acting
// on the deformed sub-elements, joined over each member, with its end forces and displacement functions.
#pragma once

#include <expected>
#include <span>

#include "analysis/case_result.hpp"
#include "analysis/refine.hpp"
#include "fem/elements/element.hpp"
#include "fem/errors.hpp"
#include "fem/recovery.hpp"

namespace kx::analysis {

/// Per sub-element e (length ℓ, axial force N_e it was assembled with, chord drift
/// Δ = (v_e − v_s) + (v0_e − v0_s), initial shape w0): Mc = P_M − Mz1 + (Fy1 + N_e·Δ/ℓ)·x,
/// M = Mc + N_e·δ with δ(x) = y(x) − y(0) − (y(ℓ) − y(0))·x/ℓ, y = w1 + w0, the deflection from its chord
/// (w1 from Mc), zero at both ends so that M(0) = −Mz1 and M(ℓ) = Mz2; V = dM/dx, N = −Fx1 − P_N; u and w
/// from N, V, M. Per member of `given`, its sub-elements' functions joined over L = the distance of its end
/// nodes, `local` from the first and last sub-element, `start` and `end` from the joined diagrams. The
/// shape leaves out w0. `MissingEntity` of a sub-element without an end-force record, or of a member of
/// `given` whose pieces, end points or entry are missing.
std::expected<MemberResults, fem::FemError> second_order_member_results(const core::Model& given,
                                                                        const RefinedModel& refined,
                                                                        std::span<const fem::Element> elements,
                                                                        const fem::Solution& solution);

}  // namespace kx::analysis
