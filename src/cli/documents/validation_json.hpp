// cli/documents/validation_json.hpp: the JSON form of diagnostics, and the validation report built from them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/validation/diagnostic.hpp"

namespace kx::cli {

/// {"code", "entity": {"id", "kind"} or null, "message", "severity": "error" | "warning"}.
nlohmann::json diagnostics_json(const core::Diagnostic& diagnostic);

/// The diagnostics as a JSON array, in list order.
nlohmann::json diagnostics_json(std::span<const core::Diagnostic> diagnostics);

/// The report of a project file that was loaded and validated: {"diagnostics", "errors", "file", "valid",
/// "warnings"}, valid when there is no error.
nlohmann::json validation_document(std::string_view file, std::span<const core::Diagnostic> diagnostics,
                                   std::uint64_t errors, std::uint64_t warnings);

/// The report of a project file that could not be loaded: {"file", "load_error", "valid": false}.
nlohmann::json validation_load_failure_document(std::string_view file, std::string_view load_error);

}  // namespace kx::cli
