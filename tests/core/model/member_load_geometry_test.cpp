// Member-load geometry: components, the position test, the transform into global axes and the cutting
// of loads over the parts of a subdivided member.
#include "core/model/member_load_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kx::core {
namespace member_load_geometry_test {
namespace {

// Quiet NaN is used to check that every comparison on a position fails closed.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Joins the component names, each followed by a space, so the order can be checked with one string
// comparison.
std::string names(const std::vector<MemberLoadComponent>& components) {
    std::string text;
    for (const auto& c : components) text += std::string(c.name) + " ";
    return text;
}

TEST(MemberLoadComponents, NamesAndValuesInDeclarationOrder) {
    // Values 1 to 6 come back in the same order as the initializer, so the components follow the
    // field order start, end, qx_start, qy_start, qx_end, qy_end.
    const auto linear = member_load_components(LinearlyVarying{1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
    ASSERT_EQ(linear.size(), 6u);
    EXPECT_EQ(names(linear), "start end qx_start qy_start qx_end qy_end ");
    for (std::size_t i = 0; i < linear.size(); ++i) EXPECT_EQ(linear[i].value, static_cast<double>(i + 1));

    EXPECT_EQ(names(member_load_components(Uniform{1.0, 2.0})), "qx qy ");
    EXPECT_EQ(names(member_load_components(PartialUniform{1.0, 2.0, 3.0, 4.0})), "start end qx qy ");
    EXPECT_EQ(names(member_load_components(ConcentratedForce{1.0, 2.0, 3.0})), "position fx fy ");
    EXPECT_EQ(names(member_load_components(ConcentratedMoment{1.0, 2.0})), "position mz ");
    const auto thermal = member_load_components(Thermal{20.0, -5.0});
    // The thermal case compares whole components, names and values together.
    EXPECT_EQ(thermal, (std::vector<MemberLoadComponent>{{"delta_t_uniform", 20.0}, {"delta_t_gradient", -5.0}}));
}

// All cases use a member length of 4 m; positions may lie up to 1e-9 outside the member, and loads
// without a position are always within.
TEST(MemberLoadWithinMember, PositionsWithTolerance) {
    struct Case {
        const char* what;
        MemberLoadKind load;
        bool within;
    };
    const Case cases[] = {
        {"uniform", Uniform{0.0, -1.0}, true},
        {"thermal", Thermal{10.0, 0.0}, true},
        {"force at L + 5e-10", ConcentratedForce{4.0000000005, 0.0, 1.0}, true},
        {"force at L + 2e-9", ConcentratedForce{4.000000002, 0.0, 1.0}, false},
        {"force at -1e-10", ConcentratedForce{-1e-10, 0.0, 1.0}, true},
        {"force at -2e-9", ConcentratedForce{-2e-9, 0.0, 1.0}, false},
        {"force at NaN", ConcentratedForce{nan, 0.0, 1.0}, false},
        {"moment at mid-span", ConcentratedMoment{2.0, 1.0}, true},
        {"moment beyond the end", ConcentratedMoment{4.1, 1.0}, false},
        {"partial 1 to 1.0000000005", PartialUniform{1.0, 1.0000000005, 0.0, 1.0}, false},
        {"partial 3.9 to 5", PartialUniform{3.9, 5.0, 0.0, 1.0}, false},
        {"partial 5 to 3", PartialUniform{5.0, 3.0, 0.0, 1.0}, false},
        {"partial 3 to 1, reversed", PartialUniform{3.0, 1.0, 0.0, 1.0}, false},
        {"partial whole member with slack", PartialUniform{-1e-10, 4.0000000005, 0.0, 1.0}, true},
        {"partial start NaN", PartialUniform{nan, 2.0, 0.0, 1.0}, false},
        {"partial from L to L + 5e-10 (clamped to nothing)", PartialUniform{4.0, 4.0000000005, 0.0, 1.0}, false},
        {"linear 0 to 4", LinearlyVarying{0.0, 4.0, 0.0, 0.0, 0.0, -8.0}, true},
        {"linear end NaN", LinearlyVarying{0.0, nan, 0.0, 0.0, 0.0, -8.0}, false},
        {"linear start below -1e-9", LinearlyVarying{-1e-8, 2.0, 0.0, 0.0, 0.0, 0.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(member_load_within_member(c.load, 4.0), c.within);
    }
}

// Builds a load with every id fixed at 1, so only the coordinate system and the load kind vary
// between cases.
MemberLoad load_in(LoadCoordSystem system, MemberLoadKind kind) {
    MemberLoad load;
    load.id = 1;
    load.load_case_id = 1;
    load.member_id = 1;
    load.coordinate_system = system;
    load.load = kind;
    return load;
}

// On the wrong alternative it records a failure and returns a default Distributed, so the
// remaining checks still run.
RelativeMemberLoad::Distributed distributed(const RelativeMemberLoad& load) {
    const auto* d = std::get_if<RelativeMemberLoad::Distributed>(&load.kind);
    EXPECT_NE(d, nullptr);
    return d != nullptr ? *d : RelativeMemberLoad::Distributed{};
}

TEST(MemberLoadInGlobalAxes, DistributedBySystem) {
    // Member pointing straight up: local x is global Y, local y is global -X.
    const auto up_local = distributed(member_load_in_global_axes(load_in(LoadCoordSystem::local, Uniform{0.0, -10.0}), 3.0, 0.0, 1.0));
    EXPECT_EQ(up_local.start, 0.0);
    EXPECT_EQ(up_local.end, 1.0);
    EXPECT_EQ(up_local.qx_start, 10.0);
    EXPECT_EQ(up_local.qy_start, 0.0);
    EXPECT_EQ(up_local.qx_end, 10.0);
    EXPECT_EQ(up_local.qy_end, 0.0);

    // Global loads keep their components, and a uniform load becomes a distributed one over
    // relative positions 0 to 1.
    const auto up_global = distributed(member_load_in_global_axes(load_in(LoadCoordSystem::global, Uniform{0.0, -10.0}), 3.0, 0.0, 1.0));
    EXPECT_EQ(up_global, (RelativeMemberLoad::Distributed{0.0, 1.0, 0.0, -10.0, 0.0, -10.0}));

    const double c45 = std::sqrt(0.5);
    const auto projected = distributed(
        member_load_in_global_axes(load_in(LoadCoordSystem::global_projected, Uniform{4.0, -10.0}), 2.0, c45, c45));
    // Projected loads scale qy by |cos| and qx by |sin|; at 45° both factors equal √0.5, so −10
    // becomes −7.071.
    EXPECT_DOUBLE_EQ(projected.qy_start, -7.0710678118654755);
    EXPECT_DOUBLE_EQ(projected.qy_end, -7.0710678118654755);
    EXPECT_DOUBLE_EQ(projected.qx_start, 4.0 * c45);

    // Projection uses |sin| and |cos|: a member pointing down-left keeps the load's sense.
    const auto down_left = distributed(member_load_in_global_axes(
        load_in(LoadCoordSystem::global_projected, Uniform{2.0, -10.0}), 5.0, -0.6, -0.8));
    EXPECT_DOUBLE_EQ(down_left.qx_start, 2.0 * 0.8);
    EXPECT_DOUBLE_EQ(down_left.qy_start, -10.0 * 0.6);

    // A linearly varying local load on a member at 3-4-5: ends transformed separately, positions over L.
    const auto linear = distributed(member_load_in_global_axes(
        load_in(LoadCoordSystem::local, LinearlyVarying{1.0, 4.0, 0.0, -5.0, 10.0, 0.0}), 5.0, 0.6, 0.8));
    // Positions are divided by the length: 1 / 5 = 0.2 and 4 / 5 = 0.8.
    EXPECT_DOUBLE_EQ(linear.start, 0.2);
    EXPECT_DOUBLE_EQ(linear.end, 0.8);
    EXPECT_DOUBLE_EQ(linear.qx_start, 0.8 * 5.0);   // cos·0 − sin·(−5)
    EXPECT_DOUBLE_EQ(linear.qy_start, 0.6 * -5.0);  // sin·0 + cos·(−5)
    // The end intensities (10, 0) become 0.6·10 − 0.8·0 = 6 and 0.8·10 + 0.6·0 = 8.
    EXPECT_DOUBLE_EQ(linear.qx_end, 6.0);
    EXPECT_DOUBLE_EQ(linear.qy_end, 8.0);

    const auto partial = distributed(member_load_in_global_axes(
        load_in(LoadCoordSystem::global, PartialUniform{1.0, 3.0, 1.0, 2.0}), 4.0, 1.0, 0.0));
    EXPECT_EQ(partial, (RelativeMemberLoad::Distributed{0.25, 0.75, 1.0, 2.0, 1.0, 2.0}));
}

TEST(MemberLoadInGlobalAxes, PointLoadsAndThermal) {
    const double c45 = std::sqrt(0.5);
    using R = RelativeMemberLoad;
    // Projection does not scale point forces: only the position changes, 1 / 4 = 0.25.
    EXPECT_EQ(member_load_in_global_axes(load_in(LoadCoordSystem::global_projected, ConcentratedForce{1.0, 3.0, -7.0}),
                                         4.0, c45, c45),
              (R{R::Force{0.25, 3.0, -7.0}}));
    EXPECT_EQ(member_load_in_global_axes(load_in(LoadCoordSystem::global, ConcentratedForce{2.0, 3.0, -7.0}), 4.0,
                                         0.0, 1.0),
              (R{R::Force{0.5, 3.0, -7.0}}));
    const auto local_force =
        member_load_in_global_axes(load_in(LoadCoordSystem::local, ConcentratedForce{3.0, 0.0, -10.0}), 4.0, 0.0, 1.0);
    const auto* f = std::get_if<R::Force>(&local_force.kind);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->position, 0.75);
    EXPECT_EQ(f->fx, 10.0);
    EXPECT_EQ(f->fy, 0.0);
    // Thermal loads carry no position and pass through unchanged; a moment keeps mz and only its
    // position becomes relative.
    EXPECT_EQ(member_load_in_global_axes(load_in(LoadCoordSystem::local, Thermal{30.0, -12.0}), 4.0, 0.0, 1.0),
              (R{R::Thermal{30.0, -12.0}}));
    EXPECT_EQ(member_load_in_global_axes(load_in(LoadCoordSystem::local, ConcentratedMoment{1.0, 5.0}), 4.0, 0.0, 1.0),
              (R{R::Moment{0.25, 5.0}}));
}

using Pieces = std::vector<MemberLoadPiece>;

// The part is the position divided by the part length, rounded down once 1e-9 of slack is allowed
// and capped at the last part; the new position is the remainder, clamped to the range from zero
// to the part length, for example 2.5 gives part 2 at 0.5.
TEST(DistributeMemberLoad, PointLoadsAtPartBoundaries) {
    struct Case {
        double position;
        std::uint64_t part;
        double new_position;
    };
    // Member of length 4 in 4 parts of 1.
    const Case cases[] = {
        {2.0, 2, 0.0},           // exactly at a boundary: the following part
        {1.9999999995, 2, 0.0},  // up to 1e-9 before it: also the following part, clamped from -5e-10
        {1.99999999, 1, 0.99999999},
        {4.0, 3, 1.0},           // member end: last part at its end
        {4.5, 3, 1.0},           // beyond the end: last part, clamped
        {0.0, 0, 0.0},
        {-3.0, 0, 0.0},          // negative k counts as 0
        {1e30, 3, 1.0},          // k beyond 2^64 counts as the largest integer
        {2.5, 2, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const auto force = distribute_member_load(ConcentratedForce{c.position, 1.0, -2.0}, 1.0, 4);
        ASSERT_EQ(force.size(), 1u);
        EXPECT_EQ(force[0].part, c.part);
        const auto* moved = std::get_if<ConcentratedForce>(&force[0].load);
        ASSERT_NE(moved, nullptr);
        EXPECT_DOUBLE_EQ(moved->position, c.new_position);
        EXPECT_EQ(moved->fx, 1.0);
        EXPECT_EQ(moved->fy, -2.0);

        const auto moment = distribute_member_load(ConcentratedMoment{c.position, 7.0}, 1.0, 4);
        ASSERT_EQ(moment.size(), 1u);
        EXPECT_EQ(moment[0].part, c.part);
        EXPECT_DOUBLE_EQ(std::get<ConcentratedMoment>(moment[0].load).position, c.new_position);
        EXPECT_EQ(std::get<ConcentratedMoment>(moment[0].load).mz, 7.0);
    }
    // NaN and infinite positions never convert out of range.
    const auto not_a_number = distribute_member_load(ConcentratedForce{nan, 1.0, 0.0}, 1.0, 4);
    ASSERT_EQ(not_a_number.size(), 1u);
    EXPECT_EQ(not_a_number[0].part, 0u);
    const auto infinite =
        distribute_member_load(ConcentratedMoment{std::numeric_limits<double>::infinity(), 1.0}, 1.0, 4);
    ASSERT_EQ(infinite.size(), 1u);
    EXPECT_EQ(infinite[0].part, 3u);
    // 1e300 / 1e-300 overflows, but with a single part the index can only be 0.
    const auto huge_parts = distribute_member_load(ConcentratedForce{1e300, 1.0, 0.0}, 1e-300, 1);
    ASSERT_EQ(huge_parts.size(), 1u);
    EXPECT_EQ(huge_parts[0].part, 0u);
}

TEST(DistributeMemberLoad, PartialUniformOverParts) {
    // Parts that the span covers fully become Uniform, and the cut ends stay PartialUniform with
    // positions local to their part; part 3 gets nothing.
    EXPECT_EQ(distribute_member_load(PartialUniform{0.5, 2.5, 1.0, -3.0}, 1.0, 4),
              (Pieces{{0, PartialUniform{0.5, 1.0, 1.0, -3.0}},
                      {1, Uniform{1.0, -3.0}},
                      {2, PartialUniform{0.0, 0.5, 1.0, -3.0}}}));

    // Overlaps of 1e-9 m or less give nothing; a piece within 1e-9 of both part ends covers the part.
    EXPECT_EQ(distribute_member_load(PartialUniform{0.9999999995, 3.0000000005, 0.0, -1.0}, 1.0, 4),
              (Pieces{{1, Uniform{0.0, -1.0}}, {2, Uniform{0.0, -1.0}}}));
    // With two parts of 1 m, the start lies 5e-10 into part 1, so part 0 gets nothing and part 1
    // counts as fully covered.
    const auto near_whole = distribute_member_load(PartialUniform{1.0000000005, 2.0, 0.0, -1.0}, 1.0, 2);
    EXPECT_EQ(near_whole, (Pieces{{1, Uniform{0.0, -1.0}}}));
    // A start 2e-9 into the part exceeds the 1e-9 slack, so the piece stays partial.
    const auto short_of_whole = distribute_member_load(PartialUniform{1.000000002, 2.0, 0.0, -1.0}, 1.0, 2);
    ASSERT_EQ(short_of_whole.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<PartialUniform>(short_of_whole[0].load));

    EXPECT_TRUE(distribute_member_load(PartialUniform{3.0, 1.0, 0.0, -1.0}, 1.0, 4).empty());
    EXPECT_TRUE(distribute_member_load(PartialUniform{nan, 1.0, 0.0, -1.0}, 1.0, 4).empty());
    // Reversed spans, NaN ends and spans that start at the member end give no pieces.
    EXPECT_TRUE(distribute_member_load(PartialUniform{4.0, 9.0, 0.0, -1.0}, 1.0, 4).empty());
}

TEST(DistributeMemberLoad, LinearlyVaryingInterpolates) {
    // The intensity is read off the line at each cut: qy falls by 2 per metre, so the parts run 0,
    // −2, −4, −6, −8; pieces that cover a whole part stay LinearlyVarying and do not become
    // Uniform.
    EXPECT_EQ(distribute_member_load(LinearlyVarying{0.0, 4.0, 0.0, 0.0, 0.0, -8.0}, 1.0, 4),
              (Pieces{{0, LinearlyVarying{0.0, 1.0, 0.0, 0.0, 0.0, -2.0}},
                      {1, LinearlyVarying{0.0, 1.0, 0.0, -2.0, 0.0, -4.0}},
                      {2, LinearlyVarying{0.0, 1.0, 0.0, -4.0, 0.0, -6.0}},
                      {3, LinearlyVarying{0.0, 1.0, 0.0, -6.0, 0.0, -8.0}}}));

    // From 1.5 to 3.5 with qy 0 → -4 (slope -2 per m) and qx 2 → 6 (slope 2 per m).
    EXPECT_EQ(distribute_member_load(LinearlyVarying{1.5, 3.5, 2.0, 0.0, 6.0, -4.0}, 1.0, 4),
              (Pieces{{1, LinearlyVarying{0.5, 1.0, 2.0, 0.0, 3.0, -1.0}},
                      {2, LinearlyVarying{0.0, 1.0, 3.0, -1.0, 5.0, -3.0}},
                      {3, LinearlyVarying{0.0, 0.5, 5.0, -3.0, 6.0, -4.0}}}));
}

TEST(DistributeMemberLoad, UniformAndThermalOnEveryPart) {
    const MemberLoadKind uniform = Uniform{0.5, -2.0};
    const MemberLoadKind thermal = Thermal{25.0, 10.0};
    // The part length does not matter for uniform and thermal loads; each part gets an unchanged
    // copy.
    EXPECT_EQ(distribute_member_load(uniform, 0.75, 3), (Pieces{{0, uniform}, {1, uniform}, {2, uniform}}));
    EXPECT_EQ(distribute_member_load(thermal, 2.0, 2), (Pieces{{0, thermal}, {1, thermal}}));
    EXPECT_EQ(distribute_member_load(thermal, 2.0, 1), (Pieces{{0, thermal}}));
}

TEST(DistributeMemberLoad, NoPartsOrBadPartLengthGiveNothing) {
    EXPECT_TRUE(distribute_member_load(Uniform{0.0, -1.0}, 1.0, 0).empty());
    EXPECT_TRUE(distribute_member_load(ConcentratedForce{0.0, 0.0, -1.0}, 1.0, 0).empty());
    // A zero or NaN part length gives nothing even for point loads, since no part index can be
    // found.
    EXPECT_TRUE(distribute_member_load(ConcentratedForce{0.0, 0.0, -1.0}, 0.0, 4).empty());
    EXPECT_TRUE(distribute_member_load(Uniform{0.0, -1.0}, nan, 4).empty());
}

}  // namespace
}  // namespace member_load_geometry_test
}  // namespace kx::core
