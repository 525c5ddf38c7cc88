// report/drawing/symbols.hpp: the arrows that the loads and reactions layers share: a straight arrow,
// an arrow that points at a node with its value text, and a curved moment arrow.
#pragma once

#include <string_view>

#include "report/drawing/svg_writer.hpp"

namespace kx::report {

/// The page direction of a model vector: (x/L, −y/L) with L = hypot(x, y); (0, 0) unless every one of
/// x, y, L is finite and L > 0.
PagePoint page_direction(double x, double y);

/// A 1.5 px shaft from tail to tip and, when tip ≠ tail, a filled head 7 px long and 7 px wide at the tip.
void draw_arrow(SvgWriter& writer, PagePoint tail, PagePoint tip, std::string_view colour);

/// A 42 px arrow along the unit page direction `u` that stops 4 px short of `point`, and the text (font
/// size 11) beyond its tail: anchored at its end or start and centred on the shaft for a mostly
/// horizontal arrow, centred above or below the tail for a mostly vertical one.
void draw_labelled_arrow(SvgWriter& writer, PagePoint point, PagePoint u, std::string_view colour,
                         std::string_view text);

/// A 270° arc of radius 16 px around `centre`, from −45° in the moment's sense as seen in model axes,
/// with a head at its end, and the text (font size 11) starting at centre + (20, −16).
void draw_moment_arc(SvgWriter& writer, PagePoint centre, bool counterclockwise, std::string_view colour,
                     std::string_view text);

}  // namespace kx::report
