// Model queries: labels with Unicode trimming, profile names, member geometry, bounds and predicates.
#include "core/model/queries.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/model/store.hpp"
#include "support/builders.hpp"

namespace kx::core {
namespace queries_test {
namespace {

// Quiet NaN and infinity feed non-finite coordinates and spring stiffnesses into the queries.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

using testing::frame;

// Wraps testing::node and then sets the optional label; the default nullopt means no label, which
// exercises the "N<id>" fallback.
Node node(EntityId id, double x, double y, std::optional<std::string> label = std::nullopt) {
    Node n = testing::node(id, x, y);
    n.label = std::move(label);
    return n;
}

// Releases only the moment at both ends; the tests treat this pattern as the one is_pinned_pinned
// accepts.
EndReleases moment_releases() {
    EndReleases r;
    r.start_moment = true;
    r.end_moment = true;
    return r;
}

// Each case pairs a raw label with the text shown for node 7, and a label that trims to nothing
// falls back to "N7". Trimming covers Unicode white space (no-break space, ideographic space,
// paragraph separator, NEL) but not the zero-width space, and it never touches runs of blanks
// inside the text.
TEST(Labels, TrimmedOrDefault) {
    struct Case {
        std::optional<std::string> label;
        std::string shown;
    };
    const Case cases[] = {
        {"  Top chord  ", "Top chord"},
        {"   ", "N7"},
        {std::nullopt, "N7"},
        {"", "N7"},
        {"\t\u00A0\t\u00A0", "N7"},                   // tabs and no-break spaces only: blank
        {"\u3000Ridge\u2029\u0085", "Ridge"},         // ideographic space, paragraph separator, NEL
        {"\u200BX\u200B", "\u200BX\u200B"},           // zero-width space is not white space
        {"A  B", "A  B"},                             // inner blanks stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const Node n = node(7, 0.0, 0.0, c.label);
        EXPECT_EQ(node_display_label(n), c.shown);
        // A shown value of "N7" marks a blank label, in which case node_label_text must be empty;
        // otherwise it must hold exactly the trimmed text. No real label among the cases equals
        // "N7", so the test can tell the two apart.
        const bool blank = c.shown == "N7";
        EXPECT_EQ(node_label_text(n).has_value(), !blank);
        if (!blank) {
            EXPECT_EQ(*node_label_text(n), c.shown);
        }
    }

    // Members follow the same rule with an "M" prefix, and em spaces (U+2003) are trimmed as white
    // space.
    Member m = frame(4, 1, 2);
    EXPECT_EQ(member_display_label(m), "M4");
    EXPECT_FALSE(member_label_text(m).has_value());
    m.label = " \u2003Rafter\u2003 ";
    EXPECT_EQ(member_display_label(m), "Rafter");
    EXPECT_EQ(member_label_text(m), std::optional<std::string_view>("Rafter"));
}

// Lookups by ID fall back to the prefixed ID both for an entity without a label (node 12) and for
// one that does not exist (node 9, member 8), so they return text instead of an error.
TEST(Labels, ByIdFallBackWhenMissing) {
    Model model;
    ASSERT_TRUE(add_node(model, node(1, 0.0, 0.0, "  Support A ")).has_value());
    ASSERT_TRUE(add_node(model, node(12, 0.0, 0.0)).has_value());
    Member labelled = frame(3, 1, 12);
    labelled.label = "Beam";
    ASSERT_TRUE(add_member(model, labelled).has_value());
    EXPECT_EQ(node_label(model, 1), "Support A");
    EXPECT_EQ(node_label(model, 12), "N12");
    EXPECT_EQ(node_label(model, 9), "N9");
    EXPECT_EQ(member_label(model, 3), "Beam");
    EXPECT_EQ(member_label(model, 8), "M8");
    // format_id prints the full unsigned 64-bit range in decimal; this is the largest value.
    EXPECT_EQ(format_id(18446744073709551615ULL), "18446744073709551615");
}

// profile_name trims both parts and joins two non-empty ones with " · " (U+00B7 between spaces). A
// single non-empty part is used alone, and "Profile" is returned when both are blank; a lone
// no-break space counts as blank.
TEST(ProfileName, JoinsTrimmedNames) {
    EXPECT_EQ(profile_name("  IPE 300 ", ""), "IPE 300");
    EXPECT_EQ(profile_name("", " S355\t"), "S355");
    EXPECT_EQ(profile_name("A", "B"), "A \u00B7 B");
    EXPECT_EQ(profile_name(" HEB 200", "S235 "), "HEB 200 \u00B7 S235");
    EXPECT_EQ(profile_name("  ", "\u00A0"), "Profile");
}

// Node 1 at (1,2) and node 2 at (4,6) give a 3-4-5 member, node 3 sits on node 1, and node 4 has a
// NaN x. Nodes 20 and 21 are never added, so members 4 and 5 dangle, which add_member accepts.
class MemberGeometry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(add_node(model, node(1, 1.0, 2.0)).has_value());
        ASSERT_TRUE(add_node(model, node(2, 4.0, 6.0)).has_value());
        ASSERT_TRUE(add_node(model, node(3, 1.0, 2.0)).has_value());
        ASSERT_TRUE(add_node(model, node(4, nan, 0.0)).has_value());
        ASSERT_TRUE(add_member(model, frame(1, 1, 2)).has_value());   // 3-4-5 triangle
        ASSERT_TRUE(add_member(model, frame(2, 1, 3)).has_value());   // coincident nodes
        ASSERT_TRUE(add_member(model, frame(3, 1, 4)).has_value());   // end node x = NaN
        ASSERT_TRUE(add_member(model, frame(4, 20, 21)).has_value()); // both nodes missing
        ASSERT_TRUE(add_member(model, frame(5, 1, 21)).has_value());  // end node missing
    }
    Model model;
};

TEST_F(MemberGeometry, LengthDirectionEndPoints) {
    // dx = 3 and dy = 4, so the length is exactly 5 and the direction cosine and sine are 3/5 and
    // 4/5.
    EXPECT_EQ(member_length(model, 1), 5.0);
    const auto direction = member_direction(model, 1);
    ASSERT_TRUE(direction.has_value());
    EXPECT_DOUBLE_EQ(direction->cos, 0.6);
    EXPECT_DOUBLE_EQ(direction->sin, 0.8);
    const auto ends = member_end_points(model, 1);
    ASSERT_TRUE(ends.has_value());
    EXPECT_EQ(ends->start, (Point{1.0, 2.0}));
    EXPECT_EQ(ends->end, (Point{4.0, 6.0}));
}

// member_length returns a zero length as a value but rejects the NaN length of member 3.
// member_direction rejects both with the same ZeroLength error. End points are returned in both
// cases because they are plain node coordinates.
TEST_F(MemberGeometry, ZeroAndNonFiniteLength) {
    const ModelError zero_length_2{ModelError::ZeroLength{2}};
    EXPECT_EQ(member_length(model, 2), 0.0);
    EXPECT_EQ(member_direction(model, 2).error(), zero_length_2);
    EXPECT_EQ(format_model_error(zero_length_2), "member 2 has zero or non-finite length");
    const auto coincident = member_end_points(model, 2);
    ASSERT_TRUE(coincident.has_value());
    EXPECT_EQ(coincident->start, coincident->end);

    const ModelError zero_length_3{ModelError::ZeroLength{3}};
    EXPECT_EQ(member_length(model, 3).error(), zero_length_3);
    EXPECT_EQ(member_direction(model, 3).error(), zero_length_3);
    EXPECT_TRUE(member_end_points(model, 3).has_value());
}

// A missing member is reported as such by all three queries, before any node is looked up.
TEST_F(MemberGeometry, MissingMemberOrNodes) {
    const ModelError missing_member{ModelError::NotFound{{EntityKind::member, 9}}};
    EXPECT_EQ(member_length(model, 9).error(), missing_member);
    EXPECT_EQ(member_direction(model, 9).error(), missing_member);
    EXPECT_EQ(member_end_points(model, 9).error(), missing_member);

    // Member 4 lacks both of its nodes, and the error names start node 20. Member 5 lacks only its
    // end node 21, which is the node its error names.
    const ModelError start_node{ModelError::NotFound{{EntityKind::node, 20}}};  // start tried first
    EXPECT_EQ(member_length(model, 4).error(), start_node);
    EXPECT_EQ(member_direction(model, 4).error(), start_node);
    EXPECT_EQ(member_end_points(model, 4).error(), start_node);
    EXPECT_EQ(format_model_error(member_length(model, 5).error()), "node 21 does not exist");
}

// Squaring 3e200 exceeds the double range, so a plain sqrt(dx² + dy²) would give infinity. The
// expected 5e200 requires a length computed without overflowing the square.
TEST(MemberGeometryRange, LengthDoesNotOverflowInTheSquare) {
    Model model;
    ASSERT_TRUE(add_node(model, node(1, 0.0, 0.0)).has_value());
    ASSERT_TRUE(add_node(model, node(2, 3e200, 4e200)).has_value());
    ASSERT_TRUE(add_member(model, frame(1, 1, 2)).has_value());
    const auto length = member_length(model, 1);
    ASSERT_TRUE(length.has_value());
    EXPECT_DOUBLE_EQ(*length, 5e200);
    // The result 5 holds only when the arguments are read as x1, y1, x2, y2: (1,1) to (4,5) gives
    // dx 3 and dy 4.
    EXPECT_DOUBLE_EQ(point_distance(1.0, 1.0, 4.0, 5.0), 5.0);
}

// An empty model has no bounds, and one node gives a degenerate box. The fields run min x, min y,
// max x, max y: nodes (2,3), (-1,7) and (5,-4) give {-1, -4, 5, 7}. A single infinite or NaN
// coordinate empties the whole result rather than the node being skipped.
TEST(NodeBoundsQuery, EmptyNonFiniteAndBox) {
    Model model;
    EXPECT_FALSE(node_bounds(model).has_value());
    ASSERT_TRUE(add_node(model, node(1, 2.0, 3.0)).has_value());
    EXPECT_EQ(node_bounds(model), (NodeBounds{2.0, 3.0, 2.0, 3.0}));
    ASSERT_TRUE(add_node(model, node(2, -1.0, 7.0)).has_value());
    ASSERT_TRUE(add_node(model, node(3, 5.0, -4.0)).has_value());
    EXPECT_EQ(node_bounds(model), (NodeBounds{-1.0, -4.0, 5.0, 7.0}));
    ASSERT_TRUE(add_node(model, node(4, 0.0, inf)).has_value());
    EXPECT_FALSE(node_bounds(model).has_value());
    // Swapping node 4 for one with a NaN x tests NaN separately from infinity.
    ASSERT_TRUE(replace_node(model, node(4, nan, 0.0)).has_value());
    EXPECT_FALSE(node_bounds(model).has_value());
}

// The model holds no nodes, and members are added out of ID order. Member 5 starts and ends at
// node 1 but is listed once. Member 7 does not touch node 1, so the result is 2, 5, 9 in ascending
// order. Node 4 has no members and gets an empty list.
TEST(MembersAtNode, AscendingAndOnce) {
    Model model;
    ASSERT_TRUE(add_member(model, frame(9, 1, 2)).has_value());
    ASSERT_TRUE(add_member(model, frame(2, 3, 1)).has_value());
    ASSERT_TRUE(add_member(model, frame(5, 1, 1)).has_value());
    ASSERT_TRUE(add_member(model, frame(7, 2, 3)).has_value());
    EXPECT_EQ(members_at_node(model, 1), (std::vector<EntityId>{2, 5, 9}));
    EXPECT_TRUE(members_at_node(model, 4).empty());
}

// has_release is true when any of the six flags is set. is_pinned_pinned needs both moment
// releases and rejects default releases.
TEST(ReleasePredicates, AnyAndPinnedPinned) {
    EXPECT_FALSE(has_release(EndReleases{}));
    EXPECT_FALSE(is_pinned_pinned(EndReleases{}));
    EXPECT_TRUE(is_pinned_pinned(moment_releases()));
    for (int flag = 0; flag < 6; ++flag) {
        SCOPED_TRACE(flag);
        EndReleases r;
        bool* flags[] = {&r.start_axial, &r.start_shear, &r.start_moment, &r.end_axial, &r.end_shear, &r.end_moment};
        *flags[flag] = true;
        EXPECT_TRUE(has_release(r));
        EXPECT_FALSE(is_pinned_pinned(r));
        EndReleases pinned_plus = moment_releases();
        bool* more[] = {&pinned_plus.start_axial, &pinned_plus.start_shear, &pinned_plus.start_moment,
                        &pinned_plus.end_axial,   &pinned_plus.end_shear,   &pinned_plus.end_moment};
        *more[flag] = true;
        // Setting a flag on the moment-only pattern keeps it pinned-pinned only when that flag is
        // already set (indices 2 and 5). Any axial or shear release spoils it.
        EXPECT_EQ(is_pinned_pinned(pinned_plus), flag == 2 || flag == 5);
    }
}

TEST(SupportPredicates, RestraintsAndSprings) {
    Support s;
    s.ux = true;
    s.rz = true;
    // Restrained DOFs are counted over ux, uy and rz: here two.
    EXPECT_EQ(restrained_dof_count(s), 2);
    EXPECT_TRUE(support_is_effective(s));
    EXPECT_FALSE(support_has_spring(s));

    // Zero, negative and NaN stiffnesses do not count as springs, and a support with only these
    // restrains nothing. An infinite stiffness also leaves it ineffective, while even 1e-300
    // counts as a spring and makes it effective.
    Support springs_only;
    springs_only.kx = 0.0;
    springs_only.ky = -5.0;
    springs_only.krz = nan;
    EXPECT_EQ(restrained_dof_count(springs_only), 0);
    EXPECT_FALSE(support_has_spring(springs_only));
    EXPECT_FALSE(support_is_effective(springs_only));
    springs_only.ky = inf;
    EXPECT_FALSE(support_is_effective(springs_only));
    springs_only.krz = 1e-300;
    EXPECT_TRUE(support_has_spring(springs_only));
    EXPECT_TRUE(support_is_effective(springs_only));

    Support fixed;
    // The chained assignment sets all three restraints, so the count reaches 3.
    fixed.ux = fixed.uy = fixed.rz = true;
    EXPECT_EQ(restrained_dof_count(fixed), 3);
}

}  // namespace
}  // namespace queries_test
}  // namespace kx::core
