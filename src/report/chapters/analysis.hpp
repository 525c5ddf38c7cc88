// report/chapters/analysis.hpp: the Analysis chapter: the theory and its parameters, the equilibrium check,
// the results left out, and every distinct validation warning once.
#pragma once

#include <cstddef>
#include <span>

#include "analysis/results.hpp"
#include "report/context.hpp"
#include "report/docx/body.hpp"

namespace kx::report {

/// Appends the chapter. `results` are every static result handed to the report (current or not), load
/// cases then combinations; of them only the diagnostics are read. Cannot fail.
void write_analysis_chapter(DocxBody& body, const ReportContext& context,
                            std::span<const analysis::CaseResult* const> results, std::size_t current_count,
                            std::size_t stale_static_count, std::size_t stale_buckling_count);

}  // namespace kx::report
