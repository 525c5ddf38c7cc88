// report/drawing/structure_layer.hpp: the group "structure": members with their release symbols,
// supports with springs and restraint symbols, nodes, and the ID labels.
#pragma once

#include "core/model/entities.hpp"
#include "report/drawing/palette.hpp"
#include "report/drawing/svg_writer.hpp"
#include "report/drawing/view.hpp"

namespace kx::report {

/// Writes the group: all members, then all supports, then all nodes, each in ascending ID. Members and
/// supports whose nodes are missing leave no trace; elements at non-finite page points are counted.
void draw_structure_layer(SvgWriter& writer, const core::Model& model, const ViewTransform& view,
                          const Palette& palette, bool labels);

/// Five strokes from the ground line a–b (at its ends and quarter points), each to Q + 6m − 5g: 6 px away
/// from the structure along the down normal m and 5 px back along the ground direction g.
void draw_ground_hatch(SvgWriter& writer, const Style& style, PagePoint a, PagePoint b, PagePoint g, PagePoint m);

}  // namespace kx::report
