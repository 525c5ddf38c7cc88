// cli/analyze.hpp: the analyze command: load, choose the theory and targets, run the static analysis and
// turn the outcome into one JSON document, messages and an exit status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "cli/command_output.hpp"
#include "cli/selection.hpp"
#include "io/load.hpp"

namespace kx::cli {

/// Runs the analysis of a project file, read by `reading`. Never prints: the results document with status 0; the
/// failure document with status 2 when the file cannot be loaded, a reference matches nothing or nothing is
/// selected, or memory runs out ("Cannot allocate memory (os error 12)", no revision, as for an unreadable file), and
/// with status 1 (one message line per diagnostic) when the analysis fails.
CommandOutput run_analyze(const std::filesystem::path& project_path, const CaseSelection& selection, bool summary,
                          const io::ReadRules& reading);

/// `run_analyze` with the command line's rules (`command_line_reading`), then `write_command_output`; returns the
/// exit status. An output that is the project file itself is refused first (`refuse_output_over_project`, status
/// 2): nothing is analysed or written. An output may name only a descriptor among `inherited`. A standard stream
/// that is the project (`streams_on_project`, then the file the read reaches) gets nothing.
std::uint8_t run_analyze_command(const std::filesystem::path& project_path, const CaseSelection& selection,
                                 bool summary, const std::optional<std::filesystem::path>& output_path,
                                 const base::InheritedDescriptors& inherited);

}  // namespace kx::cli
