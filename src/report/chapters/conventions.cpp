// report/chapters/conventions.cpp: the last chapter of the report.
#include "report/chapters/conventions.hpp"

#include <string>

#include "core/units/units.hpp"

namespace kx::report {

// Writes the heading, two fixed paragraphs on axes and signs, then one line naming the project's
// display unit for ten quantities.
void write_conventions_chapter(DocxBody& body, const io::UnitSystem& units) {
    add_heading(body, 1, "Conventions");
    add_normal_paragraph(body,
                         "Global axes: X to the right, Y up; rotations and moments are positive counterclockwise. "
                         "Member local x runs from the start node to the end node, local y is x rotated 90° "
                         "counterclockwise.");
    add_normal_paragraph(body,
                         "Internal forces: N is positive in tension; M is positive when it compresses the local +y "
                         "side; V = dM/dx. Support reactions are the forces the supports exert on the structure, in "
                         "global axes.");
    // Each label is followed by core::symbol of the matching unit, in a fixed order, and the line
    // ends with a period.
    std::string line = "Units: length ";
    line += core::symbol(units.length);
    line += ", section dimensions ";
    line += core::symbol(units.section_dimension);
    line += ", force ";
    line += core::symbol(units.force);
    line += ", moment ";
    line += core::symbol(units.moment);
    line += ", distributed load ";
    line += core::symbol(units.distributed_load);
    line += ", stress ";
    line += core::symbol(units.stress);
    line += ", displacement ";
    line += core::symbol(units.displacement);
    line += ", rotation ";
    line += core::symbol(units.rotation);
    line += ", area ";
    line += core::symbol(units.area);
    line += ", second moment of area ";
    line += core::symbol(units.inertia);
    line += ".";
    add_normal_paragraph(body, line);
}

}  // namespace kx::report
