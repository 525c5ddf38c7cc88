// cli/export_docx.cpp: the export-docx runner.
#include "cli/export_docx.hpp"

#include <string>
#include <utility>

#include "analysis/buckling.hpp"
#include "analysis/first_order.hpp"
#include "cli/buckling.hpp"
#include "cli/project_reading.hpp"
#include "cli/validate.hpp"
#include "io/load.hpp"
#include "report/report.hpp"

namespace kx::cli {
namespace {

// The IDs the report analyses: every active load case and every combination, ascending. A combination
// that uses an inactive load case still gets its result.
struct ReportTargets {
    std::vector<core::EntityId> load_case_ids;
    std::vector<core::EntityId> combination_ids;
};

// Targets follow the iteration order of the model's maps. Inactive load cases are left out, while
// every combination is kept.
ReportTargets report_targets(const core::Model& model) {
    ReportTargets targets;
    for (const auto& [id, load_case] : model.load_cases)
        if (load_case.active) targets.load_case_ids.push_back(id);
    for (const auto& [id, combination] : model.load_combinations) targets.combination_ids.push_back(id);
    return targets;
}

}  // namespace

CommandFailure report_analysis_failure(const analysis::AnalysisError& error) {
    // The error's diagnostics become the lines, and the formatted message is passed as the
    // one-line form. The status is always 1.
    const std::vector<core::Diagnostic> diagnostics = analysis::analysis_error_diagnostics(error);
    return CommandFailure{diagnostic_error_lines(diagnostics, "analysis failed: " + analysis::format_analysis_error(error)),
                          1};
}

std::vector<analysis::ResultSource> report_buckling_sources(const core::Model& model) {
    const ReportTargets targets = report_targets(model);
    std::vector<analysis::ResultSource> sources;
    sources.reserve(targets.load_case_ids.size() + targets.combination_ids.size());
    // Cases come before combinations, which fixes the order of `buckling_results` handed to the
    // report.
    for (core::EntityId id : targets.load_case_ids)
        sources.push_back({analysis::ResultSource::Kind::load_case, id});
    for (core::EntityId id : targets.combination_ids)
        sources.push_back({analysis::ResultSource::Kind::load_combination, id});
    return sources;
}

std::expected<std::vector<std::uint8_t>, CommandFailure> render_report(const std::filesystem::path& project_path,
                                                                       const ExportDocxOptions& options,
                                                                       const io::ReadRules& reading) {
    const auto project = io::load_project(project_path, reading);
    // A project that cannot be loaded fails with status 2 before any analysis.
    if (!project) return std::unexpected(command_failure(io::display_project_io_error(project.error()), 2));
    const core::Model& model = project->model;

    const ReportTargets targets = report_targets(model);
    // With no targets, no analysis runs at all, and the report is built from empty static and
    // buckling results.
    const bool nothing_to_analyse = targets.load_case_ids.empty() && targets.combination_ids.empty();
    analysis::StaticResults static_results;
    std::vector<analysis::BucklingResult> buckling_results;
    if (!nothing_to_analyse) {
        // The `_as_configured` entry takes the analysis settings from the model itself.
        auto analysed =
            analysis::analyze_static_as_configured(model, targets.load_case_ids, targets.combination_ids);
        if (!analysed) return std::unexpected(report_analysis_failure(analysed.error()));
        static_results = std::move(*analysed);

        // The first failure ends the run: no report is built from the results before it.
        if (options.buckling_modes > 0) {
            const std::vector<analysis::ResultSource> sources = report_buckling_sources(model);
            buckling_results.reserve(sources.size());
            for (const analysis::ResultSource source : sources) {
                // Each source is analysed separately for the requested number of modes under the
                // shared memory budget.
                auto buckled = analysis::analyze_buckling(model, source, options.buckling_modes,
                                                         buckling_memory_budget_bytes());
                if (!buckled) return std::unexpected(report_analysis_failure(buckled.error()));
                buckling_results.push_back(std::move(*buckled));
            }
        }
    }

    const report::ReportInput input{model, project->units, static_results, buckling_results};
    // An absent description or author reaches the report as an empty string.
    const report::ReportOptions report_options{project->name, project->description.value_or(""),
                                               project->author.value_or(""), options.figures, options.print_theme};
    auto bytes = report::build_report(input, report_options);
    if (!bytes) return std::unexpected(command_failure(report::fmt_report_error(bytes.error()), 2));
    return std::move(*bytes);
}

std::uint8_t run_export_docx(const std::filesystem::path& project_path, const ExportDocxOptions& options,
                             const std::filesystem::path& output_path, const base::InheritedDescriptors& inherited) {
    StreamsOnProject streams = streams_on_project(project_path);
    // The overwrite check runs before the project is read, so a refused run never loads or
    // analyses anything.
    if (const auto refused = refuse_output_over_project(project_path, output_path, inherited, streams))
        return *refused;
    // The read rules are built from `streams`, which `finish_file_command` also receives
    // afterwards.
    const auto bytes = render_report(project_path, options, command_line_reading(streams));
    if (!bytes) return finish_file_command(std::unexpected(bytes.error()), output_path, inherited, streams);
    // The bytes are viewed as characters without copying to hand them to the file writer.
    return finish_file_command(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                               output_path, inherited, streams);
}

}  // namespace kx::cli
