// report/report.hpp: the engineering report as one DOCX package: the current results chosen, the title
// page, the contents and the chapters in their fixed order, then the package.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/buckling.hpp"
#include "analysis/results.hpp"
#include "core/model/entities.hpp"
#include "io/project.hpp"
#include "report/report_error.hpp"

namespace kx::report {

/// What the report is made from, all borrowed for the call.
struct ReportInput {
    const core::Model& model;
    const io::UnitSystem& units;
    const analysis::StaticResults& static_results;
    std::span<const analysis::BucklingResult> buckling_results;  // possibly empty
};

/// The report's settings.
struct ReportOptions {
    std::string title;        // the project name
    std::string description;  // empty when the project has none
    std::string author;       // empty when the project has none
    bool figures = true;      // false: a report without drawings
    bool print_theme = false;  // black and greys instead of colours in every drawing
};

/// The package bytes of the whole report, or the first figure or package failure. Writes no file and
/// prints nothing; only results of the model's current revision are reported.
std::expected<std::vector<std::uint8_t>, ReportError> build_report(const ReportInput& input,
                                                                   const ReportOptions& options);

/// Every load case result in ascending ID, then every combination result in ascending ID.
std::vector<const analysis::CaseResult*> collect_static_results(const analysis::StaticResults& results);

/// The results computed for the model's revision whose status is current, order kept.
std::vector<const analysis::CaseResult*> current_static_results(std::span<const analysis::CaseResult* const> results,
                                                                const core::Model& model);
std::vector<const analysis::BucklingResult*> current_buckling_results(
    std::span<const analysis::BucklingResult> results, const core::Model& model);

/// "Untitled project" when the name is empty or only white space, else the name without white space at
/// either end.
std::string report_title(std::string_view project_name);

}  // namespace kx::report
