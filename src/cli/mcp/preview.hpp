// cli/mcp/preview.hpp: the preview tool: the drawing export_svg would write, rasterised in memory at one
// pixel per px and returned inline as a base64 PNG with a one-line description. Nothing is written.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/enums.hpp"
#include "cli/export_svg.hpp"
#include "io/load.hpp"
#include "report/render/png_renderer.hpp"

namespace kx::mcp {

/// The largest page side a preview draws, in px; larger drawings go through export_svg.
inline constexpr double max_preview_side_px = 3000.0;

/// The drawing step: the SVG text of the project at `path` drawn as requested, or the runner's message
/// lines, each already beginning with its own "error: ".
using DrawSvg =
    std::function<std::expected<std::string, std::vector<std::string>>(const std::string& path,
                                                                       const cli::ExportSvgOptions& options)>;

/// The whole tool: checks path and the ten drawing arguments, refuses a page side above 3000 px before
/// any file is read, draws (the project read by `reading`), rasterises and returns the result object with the
/// image first. Every failure is a result with `isError` true.
nlohmann::json run_render_preview(const nlohmann::json& arguments, const io::ReadRules& reading);

/// "geometry and loads", "deformed shape", "axial force N", "shear force V", "bending moment M" or
/// "buckling mode {mode}".
std::string preview_layer_name(cli::ResultLayer layer, std::uint32_t mode);

/// "cannot render the drawing: {}" with the renderer's own message.
std::string render_error_message(report::RenderError error);

namespace detail {

/// `run_render_preview` with the drawing step given, so that the steps after it can be exercised alone.
nlohmann::json run_render_preview(const nlohmann::json& arguments, const DrawSvg& draw);

}  // namespace detail

}  // namespace kx::mcp
