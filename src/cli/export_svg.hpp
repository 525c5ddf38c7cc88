// cli/export_svg.hpp: the drawing request of export-svg, which the tool server's drawing tools fill too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/enums.hpp"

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

}  // namespace kx::cli
