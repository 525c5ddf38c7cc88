// report/drawing/title_block.cpp: title block geometry, px.
#include "report/drawing/title_block.hpp"

#include <algorithm>

namespace kx::report {
namespace {

// The frame's top lies 122 px above the bottom edge: 82 px of frame and 40 px of margin. The band that
// the view reserves (94 px) is a separate constant: the frame fills its lower part.
constexpr double frame_top_from_bottom_px = 122.0;
constexpr double frame_height_px = 82.0;
constexpr double frame_left_px = 40.0;
constexpr double text_left_px = 50.0;

}  // namespace

void draw_title_block(SvgWriter& writer, const ViewTransform& view, const Palette& palette, const TitleBlock& texts) {
    const double top = view.page_height - frame_top_from_bottom_px;
    const double width = std::max(view.page_width - 2.0 * frame_left_px, 1.0);
    const std::string_view colour = palette[PaletteSlot::title];

    writer.text += "<g id=\"title-block\">\n";
    write_svg_rect(writer, {frame_left_px, top}, {width, frame_height_px}, stroke_style(colour, 1.0));
    write_svg_text(writer, {text_left_px, top + 20.0}, 15.0, colour, TextAnchor::start, texts.title);
    write_svg_text(writer, {text_left_px, top + 38.0}, 12.0, colour, TextAnchor::start, texts.subtitle);
    write_svg_text(writer, {text_left_px, top + 54.0}, 10.0, colour, TextAnchor::start, texts.units_line);
    write_svg_text(writer, {text_left_px, top + 70.0}, 10.0, colour, TextAnchor::start, texts.notes);
    // w + 30 = the frame's right edge less 10 px.
    write_svg_text(writer, {width + 30.0, top + 20.0}, 10.0, colour, TextAnchor::end, texts.revision_line);
    write_svg_text(writer, {width + 30.0, top + 38.0}, 10.0, colour, TextAnchor::end, texts.analysis_line);
    writer.text += "</g>\n";
}

}  // namespace kx::report
