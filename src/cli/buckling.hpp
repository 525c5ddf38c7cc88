// cli/buckling.hpp: the buckling command: load, pick the one load case or combination, run the elastic
// buckling analysis and turn the outcome into one JSON document (cli/documents/buckling_json.hpp), messages and
// an exit status.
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
#include "cli/documents/buckling_json.hpp"
#include "cli/memory_budget.hpp"
#include "cli/selection.hpp"
#include "core/model/entities.hpp"
#include "core/validation/diagnostic.hpp"
#include "io/load.hpp"

namespace kx::cli {

/// Runs the buckling analysis of a project file read by `reading`, its eigensolver within `memory_budget_bytes`.
/// Never prints: the success document with status 0; the failure document with status 2 when the file cannot be
/// loaded, the selection fails or memory runs out ("Cannot allocate memory (os error 12)", no revision), and with
/// status 1 (one message line per diagnostic) when the analysis fails.
CommandOutput run_buckling(const std::filesystem::path& project_path, const CaseSelection& selection,
                           std::uint64_t mode_count, const io::ReadRules& reading,
                           std::size_t memory_budget_bytes = buckling_memory_budget_bytes());

/// `run_buckling` with the command line's rules (`command_line_reading`), then `write_command_output`; returns the
/// exit status. An output that is the project file itself is refused first (`refuse_output_over_project`, status
/// 2): nothing is analysed or written. An output may name only a descriptor among `inherited`. A standard stream
/// that is the project (`streams_on_project`, then the file the read reaches) gets nothing.
std::uint8_t run_buckling_command(const std::filesystem::path& project_path, const CaseSelection& selection,
                                  std::uint64_t mode_count, const std::optional<std::filesystem::path>& output_path,
                                  const base::InheritedDescriptors& inherited);

/// The header with status "failed" and "error"; the messages of `diagnostic_error_lines`; the status.
CommandOutput buckling_failure_document(std::optional<std::uint64_t> model_revision,
                                        std::span<const core::Diagnostic> diagnostics, std::string_view message,
                                        std::uint8_t exit_status);

}  // namespace kx::cli
