// cli/export_docx.hpp: the export-docx command: the project analysed as its settings say, optionally its
// elastic buckling, and the report written atomically to the output file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/result_source.hpp"
#include "cli/command_output.hpp"
#include "core/model/entities.hpp"
#include "io/load.hpp"

namespace kx::cli {

/// One report request, filled by the command line and by the tool server.
struct ExportDocxOptions {
    std::uint64_t buckling_modes = 0;  // per load case and combination; 0: no buckling analysis
    bool figures = true;
    bool print_theme = false;
    friend bool operator==(const ExportDocxOptions&, const ExportDocxOptions&) = default;
};

/// The report's bytes: the project read by `reading`, every active load case and every combination analysed with
/// the project's own settings, then the report built. Writes and prints nothing. Fails with "error: {}" and the
/// load error (status 2), the analysis failure's lines (status 1), or "error: {}" and the report error (status 2).
std::expected<std::vector<std::uint8_t>, CommandFailure> render_report(const std::filesystem::path& project_path,
                                                                       const ExportDocxOptions& options,
                                                                       const io::ReadRules& reading);

/// `render_report` with the command line's rules (`command_line_reading`), then the bytes written atomically to
/// `output_path`, which may name only a descriptor among `inherited`. Prints only failure lines on standard error
/// ("error: cannot write {path}: {reason}" when the file cannot be written, status 2), none when standard error is
/// the project (`streams_on_project`, then the file the read reaches), and returns the exit status; on any failure
/// the output file is left as it was. An output that is the project file itself is refused first
/// (`refuse_output_over_project`, status 2), before the project is read.
std::uint8_t run_export_docx(const std::filesystem::path& project_path, const ExportDocxOptions& options,
                             const std::filesystem::path& output_path, const base::InheritedDescriptors& inherited);

/// One line per diagnostic of the error, or the one line "error: analysis failed: {}"; status 1.
CommandFailure report_analysis_failure(const analysis::AnalysisError& error);

/// The buckling analyses of a report, in the order they run: every active load case in ascending ID, then
/// every combination in ascending ID.
std::vector<analysis::ResultSource> report_buckling_sources(const core::Model& model);

}  // namespace kx::cli
