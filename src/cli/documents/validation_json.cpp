// cli/documents/validation_json.cpp: diagnostics and the validation report as JSON.
#include "cli/documents/validation_json.hpp"

#include <string>

namespace kx::cli {

nlohmann::json diagnostics_json(const core::Diagnostic& diagnostic) {
    nlohmann::json object = nlohmann::json::object();
    // The code is written in its text form, not as a number.
    object["code"] = std::string(core::diagnostic_code_text(diagnostic.code));
    if (diagnostic.subject) {
        object["entity"] = {{"id", diagnostic.subject->id},
                            {"kind", std::string(core::entity_kind_json_name(diagnostic.subject->kind))}};
    } else {
        object["entity"] = nullptr;
    }
    object["message"] = diagnostic.message;
    // Any severity other than `error` is written as "warning".
    object["severity"] = diagnostic.severity == core::Severity::error ? "error" : "warning";
    return object;
}

nlohmann::json diagnostics_json(std::span<const core::Diagnostic> diagnostics) {
    nlohmann::json array = nlohmann::json::array();
    for (const core::Diagnostic& diagnostic : diagnostics) array.push_back(diagnostics_json(diagnostic));
    return array;
}

nlohmann::json validation_document(std::string_view file, std::span<const core::Diagnostic> diagnostics,
                                   std::uint64_t errors, std::uint64_t warnings) {
    // "valid" depends only on the error count: warnings never make a report invalid.
    return {{"diagnostics", diagnostics_json(diagnostics)},
            {"errors", errors},
            {"file", std::string(file)},
            {"valid", errors == 0},
            {"warnings", warnings}};
}

nlohmann::json validation_load_failure_document(std::string_view file, std::string_view load_error) {
    // A load failure carries no diagnostics or counts, only the error text and "valid": false.
    return {{"file", std::string(file)}, {"load_error", std::string(load_error)}, {"valid", false}};
}

}  // namespace kx::cli
