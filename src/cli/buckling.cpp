// cli/buckling.cpp: the buckling runner and its failure.
#include "cli/buckling.hpp"

#include <new>
#include <string>
#include <utility>

#include "base/io_error.hpp"
#include "cli/documents/buckling_json.hpp"
#include "cli/project_reading.hpp"
#include "cli/validate.hpp"
#include "io/load.hpp"

namespace kx::cli {

// Starts from the header with status "failed", the revision and the diagnostics, then adds the
// message under "error". The message lines come from diagnostic_error_lines.
CommandOutput buckling_failure_document(std::optional<std::uint64_t> model_revision,
                                        std::span<const core::Diagnostic> diagnostics, std::string_view message,
                                        std::uint8_t exit_status) {
    CommandOutput output;
    output.document = buckling_document_header("failed", model_revision, diagnostics);
    output.document["error"] = std::string(message);
    output.messages = diagnostic_error_lines(diagnostics, message);
    output.exit_status = exit_status;
    return output;
}

namespace {

/// `run_buckling` but for a memory allocation that fails.
CommandOutput buckle_project(const std::filesystem::path& project_path, const CaseSelection& selection,
                             std::uint64_t mode_count, const io::ReadRules& reading, std::size_t memory_budget_bytes) {
    // A project that cannot be loaded has no revision, so the failure carries none, with status 2.
    const auto project = io::load_project(project_path, reading);
    if (!project) return buckling_failure_document(std::nullopt, {}, io::display_project_io_error(project.error()), 2);
    const core::Model& model = project->model;
    // A selection that resolves to no source fails with status 2; the revision is known by now.
    const auto source = resolve_result_source(model, selection);
    if (!source) return buckling_failure_document(model.revision, {}, source.error(), 2);
    const auto result = analysis::analyze_buckling(model, *source, mode_count, memory_budget_bytes);
    // Only a failure of the analysis itself gives status 1, with its diagnostics in both the
    // document and the messages.
    if (!result) {
        const std::vector<core::Diagnostic> diagnostics = analysis::analysis_error_diagnostics(result.error());
        return buckling_failure_document(model.revision, diagnostics, analysis::format_analysis_error(result.error()),
                                         1);
    }
    CommandOutput output;
    // Success sets no message lines, only the document and status 0.
    output.document = buckling_success_document(model, *result);
    output.exit_status = 0;
    return output;
}

}  // namespace

CommandOutput run_buckling(const std::filesystem::path& project_path, const CaseSelection& selection,
                           std::uint64_t mode_count, const io::ReadRules& reading, std::size_t memory_budget_bytes) {
    // Only std::bad_alloc is caught here; any other exception leaves run_buckling.
    try {
        return buckle_project(project_path, selection, mode_count, reading, memory_budget_bytes);
    } catch (const std::bad_alloc&) {
        // Everything the analysis held is freed by now; the document says what an unreadable project's says.
        return buckling_failure_document(std::nullopt, {}, base::format_io_error(base::current_exception_error()), 2);
    }
}

std::uint8_t run_buckling_command(const std::filesystem::path& project_path, const CaseSelection& selection,
                                  std::uint64_t mode_count, const std::optional<std::filesystem::path>& output_path,
                                  const base::InheritedDescriptors& inherited) {
    // The standard streams are checked once, before the refusal, and the same result is used for
    // the refusal, the reading rules and the writing.
    StreamsOnProject streams = streams_on_project(project_path);
    // A refused output returns its status before the project is read or anything is written.
    if (output_path)
        if (const auto refused = refuse_output_over_project(project_path, *output_path, inherited, streams))
            return *refused;
    CommandOutput output = run_buckling(project_path, selection, mode_count, command_line_reading(streams));
    return write_command_output(std::move(output), output_path, inherited, streams);
}

}  // namespace kx::cli
