// report/drawing/title_block.hpp: the six texts of a drawing's title block and the block itself.
#pragma once

#include <string>

#include "report/drawing/palette.hpp"
#include "report/drawing/svg_writer.hpp"
#include "report/drawing/view.hpp"

namespace kx::report {

struct TitleBlock {
    std::string title;
    std::string subtitle;
    std::string units_line;
    std::string notes;
    std::string revision_line;
    std::string analysis_line;
};

/// The group "title-block": an 82 px frame 40 px above the bottom edge, the title, subtitle, units line
/// and notes on its left, the revision and analysis lines right-aligned on its right.
void draw_title_block(SvgWriter& writer, const ViewTransform& view, const Palette& palette, const TitleBlock& texts);

}  // namespace kx::report
