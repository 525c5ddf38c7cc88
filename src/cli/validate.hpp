// cli/validate.hpp: the validate command, the validation report and the lines of a failed analysis.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/command_output.hpp"
#include "cli/documents/validation_json.hpp"
#include "core/validation/diagnostic.hpp"
#include "io/load.hpp"

namespace kx::cli {

/// The lines a failed analysis prints: one display line per diagnostic, or "error: {message}" when
/// there is none.
std::vector<std::string> diagnostic_error_lines(std::span<const core::Diagnostic> diagnostics,
                                                std::string_view message);

/// The validation report of a project file read by `reading`: {"diagnostics", "errors", "file", "valid",
/// "warnings"}, or {"file", "load_error", "valid": false} with status 2 when the file cannot be loaded, or memory
/// runs out while it is checked ("Cannot allocate memory (os error 12)").
CommandOutput validation_report(const std::filesystem::path& project_path, const io::ReadRules& reading);

/// Runs `validate` with the command line's rules (`command_line_reading`): text lines and a summary, or with `json`
/// the report (document first, then messages); a standard stream that is the project (`streams_on_project`, then the
/// file the read reaches) gets nothing. Returns the exit status: 0 valid, 1 an error was found, 2 the file could not
/// be loaded or the result could not be printed (also when it was withheld, `document_withheld`).
std::uint8_t run_validate(const std::filesystem::path& project_path, bool json);

}  // namespace kx::cli
