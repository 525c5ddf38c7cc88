// Element sections from end points and stiffnesses, and the equation numbering.
#include "fem/elements/element.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace kx::fem {
namespace {

TEST(ElementSection, RefusesBadGeometryAndProperties) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Point2 end;
        double ea, ei;
        ElementError expected;
    };
    const Case cases[] = {
        {"coincident", {0, 0}, 1, 1, ElementError{ElementError::TooShort{0.0}}},
        {"1e-9 m", {1e-9, 0}, 1, 1, ElementError{ElementError::TooShort{1e-9}}},
        {"NaN coordinate", {nan, 0}, 1, 1, ElementError{ElementError::NonFiniteCoordinate{}}},
        {"overflowing length", {1.7e308, 1.7e308}, 1, 1, ElementError{ElementError::NonFiniteCoordinate{}}},
        {"EA zero", {1, 0}, 0, 1, ElementError{ElementError::InvalidProperty{"EA", 0.0}}},
        {"EA infinite", {1, 0}, inf, 1, ElementError{ElementError::InvalidProperty{"EA", inf}}},
        {"EI negative", {1, 0}, 1, -2, ElementError{ElementError::InvalidProperty{"EI", -2.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = frame_section_new({0, 0}, c.end, c.ea, c.ei);
        ASSERT_FALSE(frame.has_value());
        EXPECT_EQ(frame.error(), c.expected);
    }
    EXPECT_TRUE(frame_section_new({0, 0}, {1.1e-9, 0}, 1, 1).has_value());
    EXPECT_TRUE(frame_section_new({0, 0}, {1, 0}, 1, std::numeric_limits<double>::denorm_min()).has_value());
    // A truss does not test EI.
    EXPECT_TRUE(truss_section_new({0, 0}, {1, 0}, 1).has_value());
}

TEST(ElementSection, DirectionCosines) {
    const auto section = frame_section_new({1, 1}, {4, 5}, 2, 3).value();
    EXPECT_EQ(section.length, 5.0);
    EXPECT_EQ(section.cos, 0.6);
    EXPECT_EQ(section.sin, 0.8);
    EXPECT_EQ(section.axial_force, 0.0);
}

Element frame(std::uint64_t member, std::uint64_t start, std::uint64_t end, bool start_released = false,
              bool end_released = false) {
    FrameSection section;
    section.length = 1.0;
    section.releases[start_rotation] = start_released;
    section.releases[end_rotation] = end_released;
    return Element{Element::Frame{frame_dofs(start, end), member, section}};
}

Element truss(std::uint64_t member, std::uint64_t start, std::uint64_t end) {
    return Element{Element::Truss{truss_dofs(start, end), member, TrussSection{1.0, 1.0, 0.0, 1.0, 0.0}}};
}

TEST(DofMap, NumbersDofsByNodeAndLeavesOutReleasedRotations) {
    // Node 7: truss only, no Rz. Node 9: reached only by a frame end with its moment released, no Rz.
    // Node 3: released in one frame, held in the other, so it has an Rz.
    const Element elements[] = {frame(1, 3, 5, true), frame(2, 5, 3), truss(3, 5, 7), frame(4, 3, 9, false, true),
                                frame(5, 5, 3)};
    const DofMap map = build_dof_map(elements);
    const std::vector<Dof> expected = {{3, DofKind::Ux}, {3, DofKind::Uy}, {3, DofKind::Rz}, {5, DofKind::Ux},
                                       {5, DofKind::Uy}, {5, DofKind::Rz}, {7, DofKind::Ux}, {7, DofKind::Uy},
                                       {9, DofKind::Ux}, {9, DofKind::Uy}};
    EXPECT_EQ(map.dofs, expected);
    EXPECT_EQ(map.index(Dof{5, DofKind::Rz}), 5u);
    EXPECT_FALSE(map.index(Dof{7, DofKind::Rz}).has_value());
    EXPECT_FALSE(map.index(Dof{100, DofKind::Ux}).has_value());
    EXPECT_TRUE(build_dof_map({}).dofs.empty());

    // A guess is only tried: a wrong or out-of-range one falls back to the bisection.
    struct Guess {
        Dof dof;
        std::size_t guess;
        std::optional<std::size_t> equation;
    };
    const Guess guesses[] = {{{5, DofKind::Uy}, 4, 4},  {{5, DofKind::Uy}, 5, 4},   {{9, DofKind::Uy}, 10, 9},
                             {{3, DofKind::Ux}, 99, 0}, {{7, DofKind::Rz}, 8, {}}, {{7, DofKind::Rz}, 0, {}}};
    for (const Guess& g : guesses) EXPECT_EQ(map.index(g.dof, g.guess), g.equation) << format_dof(g.dof) << " " << g.guess;
}

TEST(Element, InitialDisplacementLoadNeedsForceAndDisplacement) {
    Element e = frame(1, 1, 2);
    auto& section = std::get<Element::Frame>(e.kind).section;
    EXPECT_FALSE(has_initial_displacement_load(e));
    section.initial_displacements[4] = 0.01;
    EXPECT_FALSE(has_initial_displacement_load(e));
    section.axial_force = std::nan("");
    EXPECT_TRUE(has_initial_displacement_load(e));
    section.axial_force = -3.0;
    section.initial_displacements[4] = 0.0;
    section.initial_displacements[1] = std::nan("");
    EXPECT_TRUE(has_initial_displacement_load(e));
    EXPECT_FALSE(has_initial_displacement_load(truss(2, 1, 2)));
}

}  // namespace
}  // namespace kx::fem
