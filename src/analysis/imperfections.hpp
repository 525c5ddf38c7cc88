// analysis/imperfections.hpp: the sway and bow imperfections of second-order analysis: equivalent
// horizontal loads for the sway of a load case or combination, initial shapes for the bow of a member.
#pragma once

#include <array>
#include <expected>
#include <map>

#include "analysis/refine.hpp"
#include "analysis/result_source.hpp"
#include "core/model/entities.hpp"
#include "core/model/model_error.hpp"
#include "fem/second_order.hpp"

namespace kx::analysis {

/// Sub-element member ID → its initial shape as local end displacements (u_s, v_s, θ_s, u_e, v_e, θ_e),
/// m and rad: the map the kernel's second-order iteration takes.
using fem::InitialShapes;

/// Adds the sway loads of one analysis to the refined model. φ is the `sway_imperfection` of `source`
/// (a load case or a load combination) in `given`; φ = 0 adds nothing. Otherwise, for the case
/// `analysed_case` of `refined`: every nodal load with fy ≠ 0 gets a companion (−φ·fy, 0, 0); every
/// member load except thermal loads and moments gets a global companion of its kind whose x component is
/// −φ·V (V its vertical component, per end for a linearly varying load) and y component 0; the case's
/// gravity becomes (gx − φ·gy, gy). A missing source or case, a member without end points or a failed
/// store call gives its `ModelError`; the caller discards `refined` then.
std::expected<void, core::ModelError> add_sway_loads(core::Model& refined, const core::Model& given,
                                                     ResultSource source, core::EntityId analysed_case);

/// The initial shapes of the bow imperfections: for every member of `given` that is not an axial bar and
/// has e0 ≠ 0, each of its n sub-elements gets w0 = e0·sin(πx/L) and its slope w0' = e0·(π/L)·cos(πx/L)
/// at its ends x_i = i·L/n and x_(i+1) (the last exactly L), with zero axial parts. Fails with the error of
/// `member_length`, or `NotFound` of a member that has no entry in `refined.pieces`.
std::expected<InitialShapes, core::ModelError> bow_initial_shapes(const core::Model& given,
                                                                  const RefinedModel& refined);

}  // namespace kx::analysis
