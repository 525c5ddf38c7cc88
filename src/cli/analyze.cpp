// cli/analyze.cpp: the analyze runner.
#include "cli/analyze.hpp"

#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "analysis/first_order.hpp"
#include "base/io_error.hpp"
#include "cli/documents/results_json.hpp"
#include "cli/project_reading.hpp"
#include "cli/validate.hpp"
#include "io/load.hpp"

namespace kx::cli {
namespace {

/// What the results document is written from.
struct Analysed {
    io::Project project;
    analysis::StaticResults results;
};

/// A failure that names no diagnostic: the document, one "error: " line and the status.
CommandOutput plain_failure(bool second_order, std::optional<std::uint64_t> revision, const std::string& message,
                            std::uint8_t status) {
    CommandOutput output;
    output.document = analysis_failure_document(second_order, revision, {}, message);
    output.messages.push_back("error: " + message);
    output.exit_status = status;
    return output;
}

/// `run_analyze` but for a memory allocation that fails.
CommandOutput analyze_project(const std::filesystem::path& project_path, const CaseSelection& selection, bool summary,
                              const io::ReadRules& reading) {
    auto project = io::load_project(project_path, reading);
    if (!project) {
        // The project's own order cannot be read, so only a requested theory decides the analysis type.
        const bool requested_second_order = selection.theory == Theory::second_order;
        return plain_failure(requested_second_order, std::nullopt, io::display_project_io_error(project.error()), 2);
    }
    const core::Model& model = project->model;
    const bool second_order = selection.theory ? *selection.theory == Theory::second_order
                                               : model.analysis.order == core::AnalysisOrder::second_order;

    const auto targets = select_analysis_targets(model, selection);
    if (!targets) return plain_failure(second_order, model.revision, targets.error(), 2);

    auto results = analysis::analyze_static(model, targets->load_case_ids, targets->combination_ids, second_order);
    CommandOutput output;
    if (!results) {
        const std::vector<core::Diagnostic> diagnostics = analysis::analysis_error_diagnostics(results.error());
        const std::string message = analysis::format_analysis_error(results.error());
        output.document = analysis_failure_document(second_order, model.revision, diagnostics, message);
        output.messages = diagnostic_error_lines(diagnostics, message);
        output.exit_status = 1;
        return output;
    }
    // The document is written as it is printed, from the project and results the writer keeps.
    const auto analysed = std::make_shared<const Analysed>(Analysed{std::move(*project), std::move(*results)});
    output.write_document = [analysed, second_order, summary](JsonSink& sink) {
        write_analysis_results_document(sink, analysed->project.model, second_order, analysed->results, summary);
    };
    output.exit_status = 0;
    return output;
}

}  // namespace

CommandOutput run_analyze(const std::filesystem::path& project_path, const CaseSelection& selection, bool summary,
                          const io::ReadRules& reading) {
    try {
        return analyze_project(project_path, selection, summary, reading);
    } catch (const std::bad_alloc&) {
        // Out of memory at any step: the project and what was computed from it are freed by now, and the failure
        // document says what an unreadable project's says.
        return plain_failure(selection.theory == Theory::second_order, std::nullopt,
                             base::format_io_error(base::current_exception_error()), 2);
    }
}

std::uint8_t run_analyze_command(const std::filesystem::path& project_path, const CaseSelection& selection,
                                 bool summary, const std::optional<std::filesystem::path>& output_path,
                                 const base::InheritedDescriptors& inherited) {
    StreamsOnProject streams = streams_on_project(project_path);
    if (output_path)
        if (const auto refused = refuse_output_over_project(project_path, *output_path, inherited, streams))
            return *refused;
    CommandOutput output = run_analyze(project_path, selection, summary, command_line_reading(streams));
    // The project and the results the writer holds are a web of small blocks that the end of the process
    // returns at once; freeing them one by one would only cost time. They stay reachable, and a later
    // call replaces them.
    static auto* const kept_until_exit = new std::function<void(JsonSink&)>();
    *kept_until_exit = output.write_document;
    return write_command_output(std::move(output), output_path, inherited, streams);
}

}  // namespace kx::cli
