// cli/buckling.hpp: the buckling command: load, pick the one load case or combination, run the elastic
// buckling analysis and turn the outcome into one JSON document, messages and an exit status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "analysis/buckling.hpp"
#include "cli/command_output.hpp"
#include "cli/selection.hpp"
#include "core/model/entities.hpp"
#include "core/validation/diagnostic.hpp"

namespace kx::cli {

/// The note every buckling document carries.
inline constexpr std::string_view buckling_note =
    "Mode displacements are normalized (largest nodal translation 1) and dimensionless; the modes belong to the "
    "perfect structure.";

/// The memory the buckling eigensolver's basis may take on this machine: half of its physical memory, or the
/// eigensolver's own default where the system does not tell its size.
std::size_t buckling_memory_budget_bytes();

/// Runs the buckling analysis of a project file, its eigensolver's basis within `memory_budget_bytes`. Never
/// prints: the success document with status 0; the failure document with status 2 when the file cannot be
/// loaded or the selection fails, and with status 1 (one message line per diagnostic) when the analysis fails.
CommandOutput run_buckling(const std::filesystem::path& project_path, const CaseSelection& selection,
                           std::uint64_t mode_count, std::size_t memory_budget_bytes = buckling_memory_budget_bytes());

/// `run_buckling`, then `write_command_output`; returns the exit status. An output that is the project file
/// itself is refused first (`refuse_output_over_project`, status 2): nothing is analysed or written.
std::uint8_t run_buckling_command(const std::filesystem::path& project_path, const CaseSelection& selection,
                                  std::uint64_t mode_count, const std::optional<std::filesystem::path>& output_path);

/// "analysis_type", "diagnostics", "model_revision" (null when absent), an empty "modes", "note",
/// "schema_version" 1, "sign_conventions", "status" and "units".
nlohmann::json buckling_document_header(std::string_view status, std::optional<std::uint64_t> model_revision,
                                        std::span<const core::Diagnostic> diagnostics);

/// The header with status "failed" and "error"; the messages of `diagnostic_error_lines`; the status.
CommandOutput buckling_failure_document(std::optional<std::uint64_t> model_revision,
                                        std::span<const core::Diagnostic> diagnostics, std::string_view message,
                                        std::uint8_t exit_status);

/// {"displacements", "load_factor", "mode", "residual"}; `position` counts from 1.
nlohmann::json buckling_mode_json(const analysis::BucklingMode& mode, std::uint64_t position);

/// {"node", "rz", "ux", "uy"}: null for a component the node lacks or that is not finite.
nlohmann::json mode_displacement_json(core::EntityId node_id, const analysis::NodeDisplacement& displacement);

/// {"member", "n"}: the mean reference axial force, N, tension positive.
nlohmann::json reference_axial_force_json(core::EntityId member_id, double axial_force);

}  // namespace kx::cli
