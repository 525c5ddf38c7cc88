// cli/mcp/drawing_arguments.hpp: the ten drawing arguments that export_svg and render_preview share.
#pragma once

#include <nlohmann/json.hpp>

#include "cli/export_svg.hpp"
#include "cli/mcp/arguments.hpp"

namespace kx::mcp {

/// Reads case, combination, diagram, mode (1..=100), theory, reactions, labels, theme, width and height,
/// in this order, into a drawing request with the export-svg defaults; then refuses `case` together with
/// `combination`. The first failure's message. Width and height get no range check here.
ArgumentResult<cli::ExportSvgOptions> parse_drawing_options(const nlohmann::json& arguments);

/// "give either `case` or `combination`, not both" when both are present (an empty text is present).
ArgumentResult<void> check_case_or_combination(bool has_case, bool has_combination);

}  // namespace kx::mcp
