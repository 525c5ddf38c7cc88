// analysis/combined_case.hpp: a load combination turned into one load case with its factored loads, for
// analyses whose results do not superpose.
#pragma once

#include <expected>

#include "core/model/entities.hpp"
#include "core/model/model_error.hpp"

namespace kx::analysis {

/// Adds to `model` one load case "{combination name} (combined)" under `next_load_case_id`: active, sway 0,
/// self weight when a component has it, gravity Σ factor·g over those components, support displacements
/// Σ factor·(ux, uy, rz) per node; then a copy of every nodal load and then of every member load of every
/// term, in term order and ascending load ID, forces and intensities times the term's factor, positions
/// kept, each under the next free ID. A case named in two terms contributes twice; `active` is not read.
/// Returns the new case's ID. A missing combination or component case is `NotFound` before anything is
/// added; a failed add is returned as it is, with the entities added before it left in `model`.
std::expected<core::EntityId, core::ModelError> make_combined_load_case(core::Model& model,
                                                                        core::EntityId combination_id);

}  // namespace kx::analysis
