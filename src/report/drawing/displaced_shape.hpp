// report/drawing/displaced_shape.hpp: a displaced shape of the structure (the deformed shape of a static
// result, or a buckling mode) as dashed lines over the members, and the measure that scales it.
#pragma once

#include <map>
#include <string_view>

#include "analysis/results.hpp"
#include "report/drawing/palette.hpp"
#include "report/drawing/svg_writer.hpp"
#include "report/drawing/view.hpp"

namespace kx::report {

/// Members' shapes by member ID.
using MemberShapes = std::map<core::EntityId, analysis::MemberShape>;

/// Writes the group `group_id`: per member, in ascending ID, one dashed polyline through its 25 sampled
/// stations, each moved by `factor` times its displacement (model metres per unit of displacement).
void draw_displaced_shape(SvgWriter& writer, std::string_view group_id, const MemberShapes& shapes,
                          const ViewTransform& view, double factor, const Palette& palette);

/// The group "deformed" of a static result's member shapes.
void draw_deformed_shape(SvgWriter& writer, const analysis::CaseResult& result, const ViewTransform& view,
                         double factor, const Palette& palette);

/// max(start, largest finite hypot(ux, uy) over the 25 sampled stations of every member).
double largest_sampled_translation(const MemberShapes& shapes, double start);

}  // namespace kx::report
