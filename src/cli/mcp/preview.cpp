// cli/mcp/preview.cpp: the preview tool's steps, its description and its result object.
#include "cli/mcp/preview.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "base/base64.hpp"
#include "base/number_text.hpp"
#include "cli/mcp/arguments.hpp"
#include "cli/mcp/drawing_arguments.hpp"
#include "cli/mcp/tool_result.hpp"

namespace kx::mcp {
namespace {

using nlohmann::json;

// One PNG pixel per px of the page.
constexpr float preview_scale = 1.0f;

// Which result the drawing shows, as the request named it.
std::string source_text(const cli::ExportSvgOptions& options) {
    // When both a case and a combination are set, the case is the one named; with neither, the
    // text says the drawing shows the first active load case.
    if (options.case_) return "load case `" + *options.case_ + "`";
    if (options.combination) return "load combination `" + *options.combination + "`";
    return "the first active load case";
}

// The drawing export_svg writes, with the runner's own failure lines.
DrawSvg draw_as_export_svg(const io::ReadRules& reading) {
    // The lambda holds `reading` by reference, so the ReadRules must outlive the returned DrawSvg;
    // run_render_preview below uses it only within its own call.
    return [&reading](const std::string& path,
                      const cli::ExportSvgOptions& options) -> std::expected<std::string, std::vector<std::string>> {
        auto svg = cli::render_drawing(path, options, reading);
        // The runner's message lines pass through unchanged and become the result through
        // failure_lines_result.
        if (!svg) return std::unexpected(std::move(svg.error().messages));
        return std::move(*svg);
    };
}

}  // namespace

// Only the buckling layer shows `mode`: buckling with mode 2 reads "buckling mode 2".
std::string preview_layer_name(cli::ResultLayer layer, std::uint32_t mode) {
    switch (layer) {
        case cli::ResultLayer::none: return "geometry and loads";
        case cli::ResultLayer::deformed: return "deformed shape";
        case cli::ResultLayer::n: return "axial force N";
        case cli::ResultLayer::v: return "shear force V";
        case cli::ResultLayer::m: return "bending moment M";
        case cli::ResultLayer::buckling: return "buckling mode " + std::to_string(mode);
    }
    // Reached only by a value outside the listed enumerators; it reads as the plain drawing.
    return "geometry and loads";
}

std::string render_error_message(report::RenderError error) {
    return "cannot render the drawing: " + report::fmt_render_error(error);
}

namespace detail {

// The order matters: the argument names, the path and the drawing options are all checked, and the
// size limit applied, before `draw` reads any file. Only then is the drawing rendered to PNG and
// the result built.
json run_render_preview(const json& arguments, const DrawSvg& draw) {
    constexpr std::array<std::string_view, 11> allowed{"path", "case",      "combination", "diagram",
                                                       "mode", "theory",    "reactions",   "labels",
                                                       "theme", "width",    "height"};
    if (auto checked = check_arguments(arguments, allowed); !checked) return error_result(checked.error());
    const auto path = required_path_argument(arguments, "path");
    if (!path) return error_result(path.error());
    const auto options = parse_drawing_options(arguments);
    if (!options) return error_result(options.error());
    // Before any file is read: a large picture inline is of no use to an agent.
    if (options->width > max_preview_side_px || options->height > max_preview_side_px)
        return error_result("a preview is at most " + base::format_plain(max_preview_side_px) +
                            " px a side; use export_svg for larger drawings");

    const auto svg = draw(*path, *options);
    // The runner's lines carry their own "error: ".
    if (!svg) return failure_lines_result(svg.error());
    // At scale 1 the PNG's pixel size follows the page size in px that the size limit above has
    // bounded.
    auto png = report::render_svg_to_png(report::make_render_options(), *svg, preview_scale);
    if (!png) return error_result(render_error_message(std::move(png.error())));

    // Worked example: a.json with no case or combination, diagram none, and an 800×600 PNG of
    // 12345 bytes gives "Drawing of a.json, the first active load case, layer: geometry and loads,
    // 800×600 px PNG (12345 bytes)."
    const std::string description = "Drawing of " + *path + ", " + source_text(*options) +
                                    ", layer: " + preview_layer_name(options->diagram, options->mode) + ", " +
                                    std::to_string(png->pixel_width) + "×" + std::to_string(png->pixel_height) +
                                    " px PNG (" + std::to_string(png->png.size()) + " bytes).";
    json image = json::object();
    image["data"] = base::base64_encode(png->png);
    image["mimeType"] = "image/png";
    image["type"] = "image";
    json text = json::object();
    text["text"] = description;
    text["type"] = "text";
    json result = json::object();
    // The image comes first in `content` and the text describing it second.
    result["content"] = json::array({std::move(image), std::move(text)});
    result["isError"] = false;
    return result;
}

}  // namespace detail

// Binds the detail version to render_drawing with `reading`; the detail version takes any DrawSvg,
// so another drawing function can be passed in its place.
json run_render_preview(const json& arguments, const io::ReadRules& reading) {
    return detail::run_render_preview(arguments, draw_as_export_svg(reading));
}

}  // namespace kx::mcp
