// report/chapters/results.hpp: the Results chapter of one load case or combination: the analysis line,
// the equilibrium check, four drawings and the tables of displacements, reactions and member forces.
#pragma once

#include <expected>
#include <string>

#include "analysis/result_source.hpp"
#include "analysis/results.hpp"
#include "core/model/entities.hpp"
#include "report/context.hpp"
#include "report/docx/body.hpp"
#include "report/docx/figures.hpp"
#include "report/report_error.hpp"

namespace kx::report {

/// `Load case {id} "{name}"` or `Load combination {id} "{name}"` with the name trimmed of Unicode white
/// space; the ID alone when the entity is missing or its name is blank.
std::string case_or_combination_title(const core::Model& model, analysis::ResultSource source);

/// Appends the chapter of one result and its figures. Fails only with the `ReportError` of a figure that
/// cannot be rendered; the chapter then ends at that figure.
std::expected<void, ReportError> write_results_chapter(DocxBody& body, FigureStore& store,
                                                       const ReportContext& context,
                                                       const analysis::CaseResult& result);

}  // namespace kx::report
