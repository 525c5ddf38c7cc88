// The Conventions chapter read back as paragraphs.
#include "report/chapters/conventions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/docx_reading.hpp"

namespace kx::report {
namespace {

using testing::Paragraph;

// Writes the chapter into an empty body, wraps the body XML so it parses as a document, and
// returns the paragraphs outside tables; it also expects the chapter to add exactly one contents
// entry.
std::vector<Paragraph> chapter_paragraphs(const io::UnitSystem& units) {
    DocxBody body;
    write_conventions_chapter(body, units);
    const testing::XmlDoc doc(testing::wrap_body(body.xml));
    EXPECT_NE(doc.doc, nullptr);
    EXPECT_EQ(body.toc.size(), 1u);
    return testing::top_paragraphs(doc);
}

TEST(ConventionsChapter, AxesSignsAndTheUnitsOfTheProject) {
    // Every quantity is set to its SI base unit, so the units line can be checked in full against
    // the fixed order: length, section dimensions, force, moment, distributed load, stress,
    // displacement, rotation, area, second moment of area.
    io::UnitSystem si;
    si.length = core::LengthUnit::m;
    si.section_dimension = core::LengthUnit::m;
    si.force = core::ForceUnit::N;
    si.moment = core::MomentUnit::N_m;
    si.distributed_load = core::DistributedLoadUnit::N_per_m;
    si.stress = core::StressUnit::Pa;
    si.displacement = core::LengthUnit::m;
    si.rotation = core::RotationUnit::rad;
    si.area = core::AreaUnit::m2;
    si.inertia = core::InertiaUnit::m4;
    // The chapter has exactly four top-level paragraphs: the heading, the axes paragraph, the
    // internal forces paragraph, and the units line last.
    const std::vector<Paragraph> expected{
        {"Heading1", "Conventions"},
        {"Normal",
         "Global axes: X to the right, Y up; rotations and moments are positive counterclockwise. Member local x "
         "runs from the start node to the end node, local y is x rotated 90° counterclockwise."},
        {"Normal",
         "Internal forces: N is positive in tension; M is positive when it compresses the local +y side; V = dM/dx. "
         "Support reactions are the forces the supports exert on the structure, in global axes."},
        {"Normal",
         "Units: length m, section dimensions m, force N, moment N·m, distributed load N/m, stress Pa, displacement "
         "m, rotation rad, area m², second moment of area m⁴."},
    };
    EXPECT_EQ(chapter_paragraphs(si), expected);
}

TEST(ConventionsChapter, UnitsLineFollowsEachQuantity) {
    // Only some fields are set; the rest keep their default-constructed values, which the expected
    // line shows as mm for section dimensions and displacement, kN/m for distributed load and MPa
    // for stress.
    io::UnitSystem units;
    units.length = core::LengthUnit::mm;
    units.force = core::ForceUnit::kN;
    units.moment = core::MomentUnit::MN_m;
    units.rotation = core::RotationUnit::deg;
    units.area = core::AreaUnit::mm2;
    units.inertia = core::InertiaUnit::mm4;
    const std::vector<Paragraph> paragraphs = chapter_paragraphs(units);
    // The units line is the fourth paragraph, after the heading and the two fixed convention
    // paragraphs, so the size check guards the index.
    ASSERT_EQ(paragraphs.size(), 4u);
    EXPECT_EQ(paragraphs[3].text,
              "Units: length mm, section dimensions mm, force kN, moment MN·m, distributed load kN/m, stress MPa, "
              "displacement mm, rotation deg, area mm², second moment of area mm⁴.");
}

}  // namespace
}  // namespace kx::report
