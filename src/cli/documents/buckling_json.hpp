// cli/documents/buckling_json.hpp: the buckling command's documents: the header both share, the success
// document and its entries.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "analysis/buckling.hpp"
#include "core/model/entities.hpp"
#include "core/validation/diagnostic.hpp"

namespace kx::cli {

/// The note every buckling document carries.
inline constexpr std::string_view buckling_note =
    "Mode displacements are normalized (largest nodal translation 1) and dimensionless; the modes belong to the "
    "perfect structure.";

/// "analysis_type", "diagnostics", "model_revision" (null when absent), an empty "modes", "note",
/// "schema_version" 1, "sign_conventions", "status" and "units".
nlohmann::json buckling_document_header(std::string_view status, std::optional<std::uint64_t> model_revision,
                                        std::span<const core::Diagnostic> diagnostics);

/// The header with status "success", the load case or combination analysed ("source"), the member
/// subdivisions, the reference axial forces and the modes.
nlohmann::json buckling_success_document(const core::Model& model, const analysis::BucklingResult& result);

/// {"displacements", "load_factor", "mode", "residual"}; `position` counts from 1.
nlohmann::json buckling_mode_json(const analysis::BucklingMode& mode, std::uint64_t position);

/// {"node", "rz", "ux", "uy"}: null for a component the node lacks or that is not finite.
nlohmann::json mode_displacement_json(core::EntityId node_id, const analysis::NodeDisplacement& displacement);

/// {"member", "n"}: the mean reference axial force, N, tension positive.
nlohmann::json reference_axial_force_json(core::EntityId member_id, double axial_force);

}  // namespace kx::cli
