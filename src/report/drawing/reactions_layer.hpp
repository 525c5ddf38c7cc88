// report/drawing/reactions_layer.hpp: the group "reactions": the support reactions of a static result as
// arrows towards their nodes and curved moment arrows, each with its magnitude.
#pragma once

#include "analysis/results.hpp"
#include "core/model/entities.hpp"
#include "io/project.hpp"
#include "report/drawing/force_diagram.hpp"
#include "report/drawing/palette.hpp"
#include "report/drawing/svg_writer.hpp"
#include "report/drawing/view.hpp"

namespace kx::report {

/// Writes the group, possibly empty: per node with reactions, in ascending ID, an arrow for rx and for ry
/// pointing the way the force acts and a moment arc for mz, each only when present, finite and above
/// 1e-9 times its scale. The arrow carries the sign; the text shows the magnitude. Nodes missing from the
/// model are left out.
void draw_reactions_layer(SvgWriter& writer, const analysis::CaseResult& result, const core::Model& model,
                          const ViewTransform& view, const io::UnitSystem& units, const Palette& palette,
                          DiagramMagnitudes scales);

}  // namespace kx::report
