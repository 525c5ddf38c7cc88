// report/chapters/loads.hpp: the Loads chapter: every load case with its loads, settlements and drawing,
// then the load combinations.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/model/entities.hpp"
#include "io/project.hpp"
#include "report/context.hpp"
#include "report/docx/body.hpp"
#include "report/docx/figures.hpp"
#include "report/report_error.hpp"

namespace kx::report {

/// Appends the chapter, inactive load cases included. Reads only the model and the units; missing nodes,
/// members and load cases are no failure. A failing loads figure ends the chapter at once with its
/// `Drawing` error: the later load cases and the combinations are not written.
std::expected<void, ReportError> write_loads_chapter(DocxBody& body, FigureStore& store, const ReportContext& context);

/// A value in SI with its unit: "{number} {symbol}", 3 decimals in the project's unit.
using LoadCellWriter = std::string (*)(double value, const io::UnitSystem& units);

/// "-5.000 kN/m": the distributed load in the project's distributed-load unit.
std::string format_distributed_load_cell(double value, const io::UnitSystem& units);
/// "-10.000 kN": the force in the project's force unit.
std::string format_force_cell(double value, const io::UnitSystem& units);

/// "{name} = {cell}" for each component that is not zero (a NaN is written), joined with ", "; both
/// components when both are zero (−0.0 counts as zero).
std::string format_load_components(std::string_view first_name, std::string_view second_name, double first,
                                   double second, LoadCellWriter write, const io::UnitSystem& units);

/// "{factor} × LC{id}", followed by a blank and the load case's name as stored when the case exists;
/// the factor with 4 significant digits.
std::string format_combination_term(const core::Model& model, const core::CombinationFactor& term);

}  // namespace kx::report
