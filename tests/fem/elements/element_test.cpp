// Element sections from end points and stiffnesses, and the equation numbering.
#include "fem/elements/element.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace kx::fem {
namespace element_test {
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
    // 1.7e308 on both axes gives a length near 2.4e308, past the largest double, so the length
    // becomes infinite and is reported as a non-finite coordinate.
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
    // Just above the length limit passes, and EI is tested for sign, not size: the smallest
    // subnormal is accepted.
    EXPECT_TRUE(frame_section_new({0, 0}, {1.1e-9, 0}, 1, 1).has_value());
    EXPECT_TRUE(frame_section_new({0, 0}, {1, 0}, 1, std::numeric_limits<double>::denorm_min()).has_value());
    // A truss does not test EI.
    EXPECT_TRUE(truss_section_new({0, 0}, {1, 0}, 1).has_value());
}

TEST(ElementSection, DirectionCosines) {
    // The span (3, 4) gives length 5 and cosines 3/5 and 4/5; EXPECT_EQ holds when each is one
    // division by the length, and a new section carries zero axial force.
    const auto section = frame_section_new({1, 1}, {4, 5}, 2, 3).value();
    EXPECT_EQ(section.length, 5.0);
    EXPECT_EQ(section.cos, 0.6);
    EXPECT_EQ(section.sin, 0.8);
    EXPECT_EQ(section.axial_force, 0.0);
}

// A unit-length frame with only the rotation releases set, which is all the equation numbering
// reads besides connectivity.
Element frame(std::uint64_t member, std::uint64_t start, std::uint64_t end, bool start_released = false,
              bool end_released = false) {
    FrameSection section;
    section.length = 1.0;
    section.releases[start_rotation] = start_released;
    section.releases[end_rotation] = end_released;
    return Element{Element::Frame{frame_dofs(start, end), member, section}};
}

Element truss(std::uint64_t member, std::uint64_t start, std::uint64_t end) {
    // A unit truss along x with EA 1, in the same positional order as truss_section.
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
    // An equation number is the Dof's position in that sorted list: 5 Rz is the sixth entry, index
    // 5.
    EXPECT_EQ(map.index(Dof{5, DofKind::Rz}), 5u);
    EXPECT_FALSE(map.index(Dof{7, DofKind::Rz}).has_value());
    // A kind the node lacks and an unknown node both return an empty optional.
    EXPECT_FALSE(map.index(Dof{100, DofKind::Ux}).has_value());
    EXPECT_TRUE(build_dof_map({}).dofs.empty());

    // A guess is only tried: a wrong or out-of-range one falls back to the bisection.
    struct Guess {
        Dof dof;
        std::size_t guess;
        std::optional<std::size_t> equation;
    };
    // A right guess (4) is used; a wrong in-range guess (5) and guesses past the ten entries (10,
    // 99) still find the true index; an absent Dof stays empty whatever the guess.
    const Guess guesses[] = {{{5, DofKind::Uy}, 4, 4},  {{5, DofKind::Uy}, 5, 4},   {{9, DofKind::Uy}, 10, 9},
                             {{3, DofKind::Ux}, 99, 0}, {{7, DofKind::Rz}, 8, {}}, {{7, DofKind::Rz}, 0, {}}};
    for (const Guess& g : guesses) EXPECT_EQ(map.index(g.dof, g.guess), g.equation) << format_dof(g.dof) << " " << g.guess;
}

// The lookup starts where the node's ID puts a Dof between the first and the last: it must find what a
// bisection of the whole map finds, for consecutive, gapped and extreme IDs, and for Dofs absent between,
// before and after the map's.
TEST(DofMap, LookupFindsWhatABisectionFinds) {
    // Builds a sorted Dof list from (node, count) pairs, taking the first count enumerators of
    // DofKind for each node.
    const auto dofs_of = [](std::initializer_list<std::pair<std::uint64_t, int>> nodes) {
        std::vector<Dof> dofs;
        for (const auto& [node, kinds] : nodes)
            for (int k = 0; k < kinds; ++k) dofs.push_back(Dof{node, static_cast<DofKind>(k)});
        return dofs;
    };
    std::vector<std::pair<std::uint64_t, int>> consecutive;
    // Nodes 1 to 200 with every seventh node one kind short, so positions drift away from a fixed
    // three per node.
    for (std::uint64_t node = 1; node <= 200; ++node) consecutive.emplace_back(node, node % 7 == 0 ? 2 : 3);
    std::vector<Dof> dense;
    for (const auto& [node, kinds] : consecutive)
        for (int k = 0; k < kinds; ++k) dense.push_back(Dof{node, static_cast<DofKind>(k)});
    // Ids up to the uint64 maximum exercise the starting estimate at the very end of the range.
    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    // Maps cover empty, one node with one or three kinds, dense, clustered with wide gaps, extreme
    // ids, and a tight run followed by one far outlier.
    const std::vector<std::vector<Dof>> maps = {
        {},
        dofs_of({{4, 1}}),
        dofs_of({{4, 3}}),
        dense,
        dofs_of({{1, 3}, {2, 3}, {3, 2}, {1000, 3}, {1001, 3}, {5000, 2}}),
        dofs_of({{0, 3}, {1, 2}, {std::uint64_t{1} << 40, 3}, {top - 1, 3}, {top, 3}}),
        dofs_of({{10, 3}, {11, 3}, {12, 3}, {13, 3}, {14, 3}, {15, 3}, {16, 3}, {900000, 3}}),
    };
    for (const std::vector<Dof>& dofs : maps) {
        const DofMap map{dofs};
        std::vector<Dof> queries = dofs;
        // Absent nodes before, between and after each map's ids are queried in every kind.
        for (const std::uint64_t node : {std::uint64_t{0}, std::uint64_t{3}, std::uint64_t{7}, std::uint64_t{500},
                                         std::uint64_t{999}, std::uint64_t{5001}, std::uint64_t{1} << 41, top})
            for (const DofKind kind : {DofKind::Ux, DofKind::Uy, DofKind::Rz}) queries.push_back(Dof{node, kind});
        // The Rz of every node in the map is also queried, whether or not that node has one.
        for (const Dof& d : dofs) queries.push_back(Dof{d.node, DofKind::Rz});
        for (const Dof& query : queries) {
            // The reference answer is std::lower_bound over the sorted list; it counts as found
            // only when the element there equals the query.
            const auto found = std::lower_bound(dofs.begin(), dofs.end(), query);
            const std::optional<std::size_t> expected =
                found != dofs.end() && *found == query ? std::optional<std::size_t>(found - dofs.begin())
                                                       : std::nullopt;
            EXPECT_EQ(map.index(query), expected) << format_dof(query) << " in a map of " << dofs.size();
        }
    }
}

TEST(Element, InitialDisplacementLoadNeedsForceAndDisplacement) {
    Element e = frame(1, 1, 2);
    auto& section = std::get<Element::Frame>(e.kind).section;
    // A fresh frame has no such load, and a displacement with the default axial force is still
    // none.
    EXPECT_FALSE(has_initial_displacement_load(e));
    section.initial_displacements[4] = 0.01;
    EXPECT_FALSE(has_initial_displacement_load(e));
    // A NaN axial force counts as a force here.
    section.axial_force = std::nan("");
    EXPECT_TRUE(has_initial_displacement_load(e));
    section.axial_force = -3.0;
    section.initial_displacements[4] = 0.0;
    // Likewise a NaN displacement counts, even with every other entry zero.
    section.initial_displacements[1] = std::nan("");
    EXPECT_TRUE(has_initial_displacement_load(e));
    // A truss reports no initial displacement load.
    EXPECT_FALSE(has_initial_displacement_load(truss(2, 1, 2)));
}

}  // namespace
}  // namespace element_test
}  // namespace kx::fem
