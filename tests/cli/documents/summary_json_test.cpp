// Tests of the summary block: governing values and the tie rules, on results built by hand.
#include "cli/documents/summary_json.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "cli/documents/json_text.hpp"
#include "result_fixtures.hpp"

namespace kx::cli {
namespace {

using fem::PiecewisePolynomial;

// The block's keys come back in byte order, the order nlohmann::json's default object keeps them
// in, and each governing entry gives a member, a position x along it and a signed value.
TEST(ResultSummaryJson, CantileverGoverningValues) {
    const nlohmann::json block = result_summary_json(testing::cantilever_result());
    std::vector<std::string> keys;
    for (const auto& item : block.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"equilibrium", "governing", "max_displacement", "max_member_deflection",
                                              "max_reactions", "max_rotation", "second_order"}));
    // All three governing entries fall at x = 0 of member 1, and n is reported as an entry with
    // value 0.0, not as null.
    EXPECT_EQ(json_compact(block["governing"]["m"]), R"({"member":1,"value":-2.0,"x":0.0})");
    EXPECT_EQ(json_compact(block["governing"]["v"]), R"({"member":1,"value":1.0,"x":0.0})");
    EXPECT_EQ(json_compact(block["governing"]["n"]), R"({"member":1,"value":0.0,"x":0.0})");
    EXPECT_EQ(block["max_displacement"]["node"], 2u);
    // The magnitude is compared within a few units in the last place, since 1/3 is not an exact
    // binary fraction.
    EXPECT_DOUBLE_EQ(block["max_displacement"]["magnitude"].get<double>(), 1.0 / 3.0);
    // The rotation keeps its sign, −0.25, and names the node where it occurs.
    EXPECT_EQ(json_compact(block["max_rotation"]), R"({"node":2,"value":-0.25})");
    // Each reaction component gets its own node and signed value. rx is 0.0 at node 1 yet is still
    // an entry. Null is kept for a component that no reaction has, as the empty-result case shows.
    EXPECT_EQ(json_compact(block["max_reactions"]),
              R"({"mz":{"node":1,"value":2.0},"rx":{"node":1,"value":0.0},"ry":{"node":1,"value":1.0}})");
    // 2 − √(4/3) ≈ 0.8453 is where member 1 deflects furthest from its chord. The deflection value
    // is known only to about seven digits, hence the 5e-8 tolerance.
    const double x_chord = 2.0 - std::sqrt(4.0 / 3.0);
    EXPECT_EQ(block["max_member_deflection"]["member"], 1u);
    EXPECT_NEAR(block["max_member_deflection"]["x"].get<double>(), x_chord, 1e-9);
    EXPECT_NEAR(block["max_member_deflection"]["value"].get<double>(), 0.0641500, 5e-8);
    // Zero relative residuals pass, and the tolerance of the check, 1e-8, is reported with them.
    EXPECT_EQ(json_compact(block["equilibrium"]),
              R"({"passed":true,"relative_force":0.0,"relative_moment":0.0,"tolerance":1e-8})");
    // With no second-order information in the result, the key is present and holds null.
    EXPECT_EQ(json_compact(block["second_order"]), "null");
}

TEST(ResultSummaryJson, TiesKeepTheLowestIdAndTheMaximum) {
    analysis::CaseResult result;
    // Node 5 reaches √0.25 = 0.5 with uy absent, so an absent component simply drops out of the
    // magnitude; the tie goes to the lower ID, 3.
    result.displacements[3] = {0.3, -0.4, std::nullopt};  // magnitude 0.5
    result.displacements[5] = {-0.5, std::nullopt, 0.2};  // 0.5 as well, later ID
    result.displacements[7] = {0.0, 0.0, -0.2};           // same rotation magnitude as node 5
    // Two reactions of equal size and opposite sign: the lower ID, node 2, wins and keeps its
    // value −10.
    result.reactions[2] = {std::nullopt, -10.0, std::nullopt};
    result.reactions[4] = {std::nullopt, 10.0, std::nullopt};
    // Member 2: M from −5 to +5, equal magnitudes: the maximum with its position.
    result.member_diagrams[2] = {PiecewisePolynomial::single_segment({0.0}, 1.0),
                                 PiecewisePolynomial::single_segment({0.0}, 1.0),
                                 PiecewisePolynomial::single_segment({-5.0, 10.0}, 1.0), 1.0};
    // Member 6: M from +5 to −6: the minimum wins, and it beats member 2.
    result.member_diagrams[6] = {PiecewisePolynomial::single_segment({0.0}, 1.0),
                                 PiecewisePolynomial::single_segment({0.0}, 1.0),
                                 PiecewisePolynomial::single_segment({5.0, -11.0}, 1.0), 1.0};
    const nlohmann::json block = result_summary_json(result);
    EXPECT_EQ(block["max_displacement"]["node"], 3u);
    // Only the components node 3 has are listed; there is no rotation key, because its rotation is
    // absent.
    EXPECT_EQ(json_compact(block["max_displacement"]),
              R"({"magnitude":0.5,"node":3,"ux":0.3,"uy":-0.4})");
    // Nodes 5 and 7 tie on |0.2|; node 5 wins and keeps its own signed value.
    EXPECT_EQ(json_compact(block["max_rotation"]), R"({"node":5,"value":0.2})");
    // rx and mz are null because no reaction carries them.
    EXPECT_EQ(json_compact(block["max_reactions"]), R"({"mz":null,"rx":null,"ry":{"node":2,"value":-10.0}})");
    // Member 6 has M = 5 − 11x, which is −6 at x = 1. Its magnitude 6 exceeds member 2's 5, so
    // member 6 governs despite its higher ID.
    EXPECT_EQ(json_compact(block["governing"]["m"]), R"({"member":6,"value":-6.0,"x":1.0})");

    // Without member 6, member 2's M = −5 + 10x gives −5 at x = 0 and +5 at x = 1. Of these equal
    // magnitudes the maximum, +5 at x = 1, is kept.
    result.member_diagrams.erase(6);
    EXPECT_EQ(json_compact(result_summary_json(result)["governing"]["m"]), R"({"member":2,"value":5.0,"x":1.0})");
}

TEST(ResultSummaryJson, EmptyResultGivesNullsButKeepsEveryKey) {
    analysis::CaseResult result;
    // A NaN residual fails the check and is written as null, while the other residual stays 0.0.
    result.equilibrium.relative_force = std::nan("");
    // Of the four values, only displacement_change and an iteration count reach the block.
    result.second_order = analysis::SecondOrderInfo{1e-9, 1e-10, 4, 4};
    const nlohmann::json block = result_summary_json(result);
    // Objects with fixed sub-keys (governing and max_reactions) keep each key with null, while the
    // single-entry maxima become null as a whole.
    EXPECT_EQ(json_compact(block),
              R"({"equilibrium":{"passed":false,"relative_force":null,"relative_moment":0.0,"tolerance":1e-8},)"
              R"("governing":{"m":null,"n":null,"v":null},"max_displacement":null,"max_member_deflection":null,)"
              R"("max_reactions":{"mz":null,"rx":null,"ry":null},"max_rotation":null,)"
              R"("second_order":{"displacement_change":1e-9,"iterations":4}})");
}

TEST(ResultSummaryJson, DeflectionFromTheChordAcrossMembers) {
    analysis::CaseResult result;
    analysis::MemberShape straight;  // rigid motion: the chord is the line itself
    straight.length = 2.0;
    straight.transverse = PiecewisePolynomial::single_segment({0.1, 0.05}, 2.0);
    analysis::MemberShape bowed;  // v = 0.01 + 0.004·x·(1 − x) on [0, 1]: 0.001 at midspan from the chord
    bowed.length = 1.0;
    bowed.transverse = PiecewisePolynomial::single_segment({0.01, 0.004, -0.004}, 1.0);
    // Member 1 is linear, v = 0.1 + 0.05x, so its deflection from the chord is zero everywhere.
    // Member 8 therefore governs with its 0.001 midspan value despite its higher ID.
    result.member_shapes[1] = straight;
    result.member_shapes[8] = bowed;
    const nlohmann::json deflection = result_summary_json(result)["max_member_deflection"];
    EXPECT_EQ(deflection["member"], 8u);
    // The midspan position comes out exactly as 0.5.
    EXPECT_DOUBLE_EQ(deflection["x"].get<double>(), 0.5);
    EXPECT_NEAR(deflection["value"].get<double>(), 0.001, 1e-15);
}

}  // namespace
}  // namespace kx::cli
