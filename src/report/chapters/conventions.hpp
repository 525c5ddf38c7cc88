// report/chapters/conventions.hpp: the Conventions chapter: axes, signs and the project's display units.
#pragma once

#include "io/project.hpp"
#include "report/docx/body.hpp"

namespace kx::report {

/// Appends the chapter's heading and its three paragraphs. Cannot fail.
void write_conventions_chapter(DocxBody& body, const io::UnitSystem& units);

}  // namespace kx::report
