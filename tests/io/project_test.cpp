// Tests of a new, empty project.
#include "io/project.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace kx::io {
namespace {

// Each unit is cast to std::uint8_t, so this compares the enumerators' underlying values;
// renumbering an enumerator fails here even if the unit it names stays the same.
TEST(Project, NewProjectIsEmptyWithTheUnitsOfANewProject) {
    const Project project = new_project("Bridge");
    EXPECT_EQ(project.name, "Bridge");
    EXPECT_EQ(project.description, std::nullopt);
    EXPECT_EQ(project.author, std::nullopt);
    EXPECT_EQ(project.model.revision, 0u);
    EXPECT_TRUE(project.model.nodes.empty());
    EXPECT_EQ(project.model.analysis, core::AnalysisSettings{});
    EXPECT_TRUE(project.display_colors.empty());
    EXPECT_TRUE(project.joint_through.empty());
    EXPECT_TRUE(project.pinned_results.empty());

    // m, mm, kN, kN·m, kN/m, MPa, mm, mrad, cm², cm⁴: the index bytes 0, 2, 1, 1, 1, 1, 2, 1, 1, 1.
    const UnitSystem& u = project.units;
    const std::uint8_t indices[] = {
        static_cast<std::uint8_t>(u.length),     static_cast<std::uint8_t>(u.section_dimension),
        static_cast<std::uint8_t>(u.force),      static_cast<std::uint8_t>(u.moment),
        static_cast<std::uint8_t>(u.distributed_load), static_cast<std::uint8_t>(u.stress),
        static_cast<std::uint8_t>(u.displacement), static_cast<std::uint8_t>(u.rotation),
        static_cast<std::uint8_t>(u.area),       static_cast<std::uint8_t>(u.inertia)};
    const std::uint8_t expected[] = {0, 2, 1, 1, 1, 1, 2, 1, 1, 1};
    // SCOPED_TRACE prints i with any failure, so a mismatch names which of the ten units differs.
    for (std::size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(indices[i], expected[i]);
    }
    // The symbols check the text side too, including the non-ASCII middle dot and superscript
    // four, compared byte for byte.
    EXPECT_EQ(core::symbol(u.moment), "kN·m");
    EXPECT_EQ(core::symbol(u.inertia), "cm⁴");
}

}  // namespace
}  // namespace kx::io
