// report/drawing/buckling_mode.hpp: one elastic buckling mode drawn over the structure, with the title
// block naming the mode and its critical load factor.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/buckling.hpp"
#include "core/model/entities.hpp"
#include "io/project.hpp"
#include "report/drawing/model_drawing.hpp"

namespace kx::report {

/// A critical load factor as the report shows it wherever it appears (the mode figure and the buckling
/// chapter): four significant digits.
std::string load_factor_text(double load_factor);

/// The SVG document of the structure with mode `mode_index` (0-based) of the result, magnified so that its
/// largest sampled translation is drawn 0.08 × the model size long, never rounded. Of the options only
/// the page size, theme, labels, title and subtitle count; the title block and its band are always
/// there. A result that is not current, an empty mode list or an index past the list draw the structure
/// alone with a note saying why. Never fails.
std::string draw_buckling_mode_svg(const core::Model& model, const analysis::BucklingResult& result,
                                   std::uint64_t mode_index, const io::UnitSystem& units,
                                   const DrawingOptions& options);

}  // namespace kx::report
