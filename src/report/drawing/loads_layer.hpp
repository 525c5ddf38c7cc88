// report/drawing/loads_layer.hpp: the group "loads": the nodal loads, support displacements and member
// loads of one load case, each with its value in the project's units.
#pragma once

#include "core/model/entities.hpp"
#include "io/project.hpp"
#include "report/drawing/palette.hpp"
#include "report/drawing/svg_writer.hpp"
#include "report/drawing/view.hpp"

namespace kx::report {

/// Writes the group, possibly empty: the case's nodal loads (ascending ID), its support displacements
/// (ascending node), then its member loads (ascending ID). Loads whose node or member is missing, whose
/// member has no direction, or with a non-finite value are left out without a note. Several distributed
/// or thermal loads on one member are stacked away from it.
void draw_loads_layer(SvgWriter& writer, const core::Model& model, core::EntityId load_case_id,
                      const ViewTransform& view, const io::UnitSystem& units, const Palette& palette);

}  // namespace kx::report
