// cli/validate.cpp: checking a project file without analysing it.
#include "cli/validate.hpp"

#include <algorithm>

#include "base/io_error.hpp"
#include "base/number_text.hpp"
#include "cli/json_text.hpp"
#include "cli/streams.hpp"
#include "core/validation/validate_model.hpp"
#include "io/load.hpp"

namespace kx::cli {
namespace {

struct Counts {
    std::uint64_t errors = 0;
    std::uint64_t warnings = 0;
};

Counts count_severities(std::span<const core::Diagnostic> diagnostics) {
    Counts counts;
    for (const core::Diagnostic& diagnostic : diagnostics) {
        if (diagnostic.severity == core::Severity::error) {
            ++counts.errors;
        } else {
            ++counts.warnings;
        }
    }
    return counts;
}

std::string plural(std::uint64_t count, std::string_view noun) {
    std::string text = base::format_unsigned(count);
    text += ' ';
    text += noun;
    if (count != 1) text += 's';
    return text;
}

}  // namespace

nlohmann::json diagnostics_json(const core::Diagnostic& diagnostic) {
    nlohmann::json object = nlohmann::json::object();
    object["code"] = std::string(core::diagnostic_code_text(diagnostic.code));
    if (diagnostic.subject) {
        object["entity"] = {{"id", diagnostic.subject->id},
                            {"kind", std::string(core::entity_kind_json_name(diagnostic.subject->kind))}};
    } else {
        object["entity"] = nullptr;
    }
    object["message"] = diagnostic.message;
    object["severity"] = diagnostic.severity == core::Severity::error ? "error" : "warning";
    return object;
}

nlohmann::json diagnostics_json(std::span<const core::Diagnostic> diagnostics) {
    nlohmann::json array = nlohmann::json::array();
    for (const core::Diagnostic& diagnostic : diagnostics) array.push_back(diagnostics_json(diagnostic));
    return array;
}

std::vector<std::string> diagnostic_error_lines(std::span<const core::Diagnostic> diagnostics,
                                                std::string_view message) {
    std::vector<std::string> lines;
    if (diagnostics.empty()) {
        lines.push_back("error: " + std::string(message));
        return lines;
    }
    lines.reserve(diagnostics.size());
    for (const core::Diagnostic& diagnostic : diagnostics) lines.push_back(core::format_diagnostic(diagnostic));
    return lines;
}

CommandOutput validation_report(const std::filesystem::path& project_path) {
    const std::string file = base::path_to_text_lossy(project_path);
    auto project = io::load_project(project_path);
    if (!project) {
        const std::string message = io::display_project_io_error(project.error());
        CommandOutput output;
        output.document = {{"file", file}, {"load_error", message}, {"valid", false}};
        output.messages.push_back("error: " + message);
        output.exit_status = 2;
        return output;
    }
    const std::vector<core::Diagnostic> diagnostics = core::validate_model(project->model);
    const Counts counts = count_severities(diagnostics);
    CommandOutput output;
    output.document = {{"diagnostics", diagnostics_json(diagnostics)},
                       {"errors", counts.errors},
                       {"file", file},
                       {"valid", counts.errors == 0},
                       {"warnings", counts.warnings}};
    output.exit_status = counts.errors == 0 ? 0 : 1;
    return output;
}

std::uint8_t run_validate(const std::filesystem::path& project_path, bool json) {
    if (json) {
        CommandOutput output = validation_report(project_path);
        if (auto written = write_stdout(json_pretty(output.document) + "\n"); !written) {
            return report_stdout_failure(written.error());
        }
        std::string messages;
        for (const std::string& message : output.messages) messages += message + "\n";
        if (!messages.empty()) (void)write_stderr(messages);
        return output.exit_status;
    }

    auto project = io::load_project(project_path);
    if (!project) {
        (void)write_stderr("error: " + io::display_project_io_error(project.error()) + "\n");
        return 2;
    }
    const std::vector<core::Diagnostic> diagnostics = core::validate_model(project->model);
    const Counts counts = count_severities(diagnostics);

    std::string text;
    for (const core::Diagnostic& diagnostic : diagnostics) {
        text += core::format_diagnostic(diagnostic);
        text += '\n';
    }
    text += base::path_to_text_lossy(project_path);
    text += counts.errors == 0 ? ": valid (" : ": INVALID (";
    text += plural(counts.errors, "error");
    text += ", ";
    text += plural(counts.warnings, "warning");
    text += ")\n";
    if (auto written = write_stdout(text); !written) return report_stdout_failure(written.error());
    return core::has_errors(diagnostics) ? 1 : 0;
}

}  // namespace kx::cli
