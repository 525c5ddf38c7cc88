// report/chapters/buckling.hpp: the Elastic buckling chapter: per result the critical load factors of its
// modes with their residuals, the refinement used and a drawing of the first mode.
#pragma once

#include <expected>
#include <span>

#include "analysis/buckling.hpp"
#include "report/context.hpp"
#include "report/docx/body.hpp"
#include "report/docx/figures.hpp"
#include "report/report_error.hpp"

namespace kx::report {

/// Appends the chapter for the current buckling results, in the given order, with one figure per result
/// that has modes when figures are on. Fails only with the `ReportError` of a figure that cannot be
/// rendered; the chapter then ends at that figure.
std::expected<void, ReportError> write_buckling_chapter(DocxBody& body, FigureStore& store,
                                                        const ReportContext& context,
                                                        std::span<const analysis::BucklingResult* const> results);

}  // namespace kx::report
