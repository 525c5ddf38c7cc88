// report/chapters/key_results.hpp: the Key results chapter: the governing value of five quantities over
// every current result, and one line of extremes per result.
#pragma once

#include <span>
#include <string>

#include "analysis/results.hpp"
#include "core/model/entities.hpp"
#include "core/units/units.hpp"
#include "report/context.hpp"
#include "report/docx/body.hpp"

namespace kx::report {

/// "member {label} at x = {x} {unit}", x (m from the start node) with 3 decimals in the length unit.
std::string format_result_location(const core::Model& model, core::LengthUnit length_unit, core::EntityId member_id,
                                   double x);

/// Appends the chapter for the current results, in report order; nothing at all when there are none.
/// Cannot fail: values that are not finite are passed over.
void write_key_results_chapter(DocxBody& body, const ReportContext& context,
                               std::span<const analysis::CaseResult* const> results);

}  // namespace kx::report
