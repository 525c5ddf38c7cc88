// cli/export_svg.hpp: the export-svg command: the drawing request, the runner that analyses what the
// requested layer needs and draws it, and the command that writes the drawing atomically.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "analysis/analysis_error.hpp"
#include "cli/command_output.hpp"
#include "cli/enums.hpp"
#include "io/load.hpp"

namespace kx::cli {

/// One drawing request: what to draw, on which page, in which palette. The case and combination texts
/// are IDs or names as the user wrote them; the runner resolves them.
struct ExportSvgOptions {
    std::optional<std::string> case_ = std::nullopt;  // `--case`
    std::optional<std::string> combination = std::nullopt;
    double width = 1200.0;   // px
    double height = 850.0;   // px
    std::uint32_t mode = 1;  // buckling mode drawn with the buckling layer, 1 = lowest
    ResultLayer diagram = ResultLayer::none;
    std::optional<Theory> theory = std::nullopt;  // absent: the project's analysis order
    bool reactions = false;
    bool labels = true;
    Theme theme = Theme::color;
    friend bool operator==(const ExportSvgOptions&, const ExportSvgOptions&) = default;
};

/// The smallest and largest page a drawing request may ask for, px.
inline constexpr double min_request_width_px = 240.0;
inline constexpr double max_request_width_px = 10000.0;
inline constexpr double min_request_height_px = 200.0;
inline constexpr double max_request_height_px = 10000.0;

/// One line per diagnostic of the error, or the one line "error: analysis failed: {}"; status 1.
CommandFailure svg_analysis_failure(const analysis::AnalysisError& error);

/// The SVG text of the project drawn as asked. In this order it refuses a page outside 240..=10000 ×
/// 200..=10000 px (before the file is read), reads the project by `reading`, resolves the named case and combination
/// (each on its own), runs the analysis the layer needs (the buckling modes up to `mode`, or a static
/// analysis of the named case and combination to the requested theory, else the project's order) and
/// draws the combination's result when one was named, else the case's. No name draws the first active
/// load case. Writes and prints nothing. Fails with status 2 for the request and the file, 1 for the
/// analysis and a mode that was not found.
std::expected<std::string, CommandFailure> render_drawing(const std::filesystem::path& project_path,
                                                          const ExportSvgOptions& options,
                                                          const io::ReadRules& reading);

/// `render_drawing` with the command line's rules (`command_line_reading`), then the text written atomically to
/// `output_path`, which may name only a descriptor among `inherited`. Prints only failure lines on standard error
/// ("error: cannot write {path}: {reason}" when the file cannot be written, status 2), none when standard error is
/// the project (`streams_on_project`, then the file the read reaches), and returns the exit status; on any failure
/// the output file is left as it was. An output that is the project file itself is refused first
/// (`refuse_output_over_project`, status 2), before the project is read.
std::uint8_t run_export_svg(const std::filesystem::path& project_path, const ExportSvgOptions& options,
                            const std::filesystem::path& output_path, const base::InheritedDescriptors& inherited);

}  // namespace kx::cli
