// core/validation/validate_loads.hpp: the load and settings checks of model validation.
// Each check reads the model only and appends its findings, unsorted, to the list being built.
#pragma once

#include <vector>

#include "core/model/entities.hpp"
#include "core/validation/diagnostic.hpp"

namespace kx::core {

/// Nodal loads, then member loads (`check_member_loads`), then load cases.
void check_loads(const Model& model, std::vector<Diagnostic>& diagnostics);

/// Member loads: references, finite values, position on the member, thermal loads.
void check_member_loads(const Model& model, std::vector<Diagnostic>& diagnostics);

/// The prescribed support displacements of every load case.
void check_support_displacements(const Model& model, std::vector<Diagnostic>& diagnostics);

/// Load combinations: empty, missing or repeated load cases, non-finite factors.
void check_load_combinations(const Model& model, std::vector<Diagnostic>& diagnostics);

/// The model's second-order settings, whatever its analysis order.
void check_second_order_settings(const Model& model, std::vector<Diagnostic>& diagnostics);

/// Bow imperfections of members, then sway imperfections of load cases and of combinations.
void check_imperfections(const Model& model, std::vector<Diagnostic>& diagnostics);

}  // namespace kx::core
