// report/chapters/model.hpp: the Model chapter: counts, extent, the geometry drawing and one table per
// entity kind (nodes, materials, sections, member profiles, members, supports).
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "core/model/entities.hpp"
#include "io/project.hpp"
#include "report/context.hpp"
#include "report/docx/body.hpp"
#include "report/docx/figures.hpp"
#include "report/report_error.hpp"

namespace kx::report {

/// Appends the chapter. Reads only the model and the units; missing sections, materials or nodes show
/// their ID or "—". Fails only with the geometry figure's `Drawing` error, returned at once.
std::expected<void, ReportError> write_model_chapter(DocxBody& body, FigureStore& store, const ReportContext& context);

/// The released forces of one member end, "N", "V", "M" in this order without separators ("NV", "VM",
/// "NVM"); "—" when nothing is released.
std::string format_member_releases(bool axial, bool shear, bool moment);

/// One restraint of a support; direction 0 is ux, 1 uy, 2 rz. "fixed" when the flag is set (it wins over
/// a spring); "spring {k} {unit}" when the stiffness is > 0, k in force/length (k × length factor ÷ force
/// factor) or moment/rad (k ÷ moment factor) with 4 significant digits; otherwise (0, negative, NaN) "free".
std::string format_support_restraint(const core::Support& support, std::uint8_t direction, const io::UnitSystem& units);

}  // namespace kx::report
