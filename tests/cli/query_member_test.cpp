// Tests of the member query: values at stations against the closed forms of a simply supported beam and an
// inclined cantilever, the station rules, and every failure document.
#include "cli/query_member.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/project_reading.hpp"
#include "support/builders.hpp"
#include "core/model/store.hpp"
#include "io/save.hpp"

namespace kx::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Relative to the expected value; expect_close scales it by that value's magnitude.
constexpr double tolerance = 1e-9;  // relative
// The bending stiffness the closed forms divide by; it must match the EI given to one_member.
constexpr double ei = 2e7;          // N·m²

// The 1e-12 floor makes an expected zero demand |actual| below 1e-21, so values that should vanish
// are checked with EXPECT_NEAR and an absolute bound instead. A non-number fails fatally and shows
// the JSON.
void expect_close(const json& actual, double expected) {
    ASSERT_TRUE(actual.is_number()) << actual.dump();
    EXPECT_NEAR(actual.get<double>(), expected, tolerance * std::max(std::abs(expected), 1e-12)) << actual.dump();
}

// One member from node 1 at (0, 0) to node 2 at (x2, y2) with EA 2e9 N and EI 2e7 N·m² (unit modulus,
// generic section), and load case 1 "Dead".
io::Project two_node_project(double x2, double y2) {
    // The model from one_member replaces the new project's model, and load_cases.at(1) throws if
    // that model has no case 1.
    io::Project project = io::new_project("Query");
    project.model = core::testing::one_member(x2, y2, 2e9, ei);
    project.model.load_cases.at(1).name = "Dead";
    return project;
}

// L = 4 m along X, pinned at node 1, roller at node 2, global qy = −5000 N/m over the span.
io::Project simply_supported_beam() {
    io::Project project = two_node_project(4.0, 0.0);
    core::Model& model = project.model;
    core::set_support(model, 1, core::testing::support(true, true, false));
    core::set_support(model, 2, core::testing::support(false, true, false));
    // The returned result is checked, so a rejected load fails the test instead of leaving an
    // unloaded beam.
    EXPECT_TRUE(core::add_member_load(
        model, core::testing::member_load(1, 1, 1, core::LoadCoordSystem::global, core::Uniform{0.0, -5000.0})));
    return project;
}

// From (0, 0) fixed to (3, 4), L = 5 m, tip load (−384, 288) N: 480 N along local +y = (−0.8, 0.6).
io::Project inclined_cantilever() {
    io::Project project = two_node_project(3.0, 4.0);
    core::Model& model = project.model;
    core::set_support(model, 1, core::testing::fixed());
    EXPECT_TRUE(core::add_nodal_load(model, core::testing::nodal_load(1, 1, 2, -384.0, 288.0, 0.0)));
    return project;
}

class QueryMember : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory is named by process ID, so test binaries running at once do not share it;
        // within one process each test recreates it and removes it.
        dir_ = fs::temp_directory_path() / ("kx_query_member_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A failed save is recorded as a test failure, but the path is still returned and the query
    // then reports a missing file.
    fs::path saved(const io::Project& project, const std::string& name = "p.json") {
        const fs::path path = dir_ / name;
        EXPECT_TRUE(io::save_project(path, project));
        return path;
    }

    // Only stations and member are set; case, combination and theory keep their defaults, so the
    // project's active load case is used.
    static MemberQuery query_of(StationRequest stations, core::EntityId id = 1) {
        MemberQuery query;
        query.stations = std::move(stations);
        query.member = id;
        return query;
    }

    fs::path dir_;
};

TEST_F(QueryMember, SimplySupportedBeamMatchesTheClosedForms) {
    const double q = 5000.0, length = 4.0;
    // Default sampling gives 11 stations, at tenths of the 4 m span.
    const CommandOutput output = run_query_member(saved(simply_supported_beam()),
                                                  query_of({StationRequest::Samples{}}), command_line_reading());
    ASSERT_EQ(output.exit_status, 0) << output.document.dump(2);
    EXPECT_TRUE(output.messages.empty());
    const json& doc = output.document;
    EXPECT_EQ(doc["status"], "success");
    EXPECT_EQ(doc["analysis_type"], "linear_static_2d");
    EXPECT_EQ(doc["load_case_id"], 1);
    EXPECT_EQ(doc["load_case_name"], "Dead");
    EXPECT_EQ(doc["member"], 1);
    EXPECT_EQ(doc["start_node"], 1);
    EXPECT_EQ(doc["end_node"], 2);
    expect_close(doc["length"], length);

    const json& stations = doc["stations"];
    ASSERT_EQ(stations.size(), 11u);
    // Interior stations are checked to 1e-15 because 0.4·i is not exact in binary.
    for (std::size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(stations[i]["x"].get<double>(), 0.4 * static_cast<double>(i), 1e-15);
    }
    // The last station is the length itself, not an accumulated 10 × 0.4.
    EXPECT_EQ(stations[10]["x"].get<double>(), 4.0);  // exactly the length

    // w(x) = −q x (L³ − 2Lx² + x³) / (24 EI), M = q x (L − x)/2, V = q (L/2 − x).
    const auto deflection = [&](double x) {
        return -q * x * (length * length * length - 2 * length * x * x + x * x * x) / (24 * ei);
    };
    const MemberQuery at = query_of({StationRequest::Positions{{1.0, 2.0}, false}});
    const CommandOutput points = run_query_member(saved(simply_supported_beam(), "q.json"), at, command_line_reading());
    ASSERT_EQ(points.exit_status, 0);
    const json& one = points.document["stations"][0];
    expect_close(one["x"], 1.0);
    // At x = 1, M = 5000 · 1 · 3 / 2 = 7500 N·m and V = 5000 · (2 − 1) = 5000 N.
    expect_close(one["m"], 7500.0);
    expect_close(one["v"], 5000.0);
    // There is no axial load, so N is compared absolutely; expect_close would demand an
    // unreachable 1e-21.
    EXPECT_NEAR(one["n"].get<double>(), 0.0, 1e-9);
    // At x = 1, w = −5000 · 1 · (64 − 8 + 1) / (24 · 2e7) = −5.9375e-4 m, checked both as a
    // literal and through the formula.
    expect_close(one["local"]["v"], -5.9375e-4);
    expect_close(one["local"]["v"], deflection(1.0));
    expect_close(one["position"][0], 1.0);
    // The beam lies on the X axis, so the station's y coordinate is exactly 0.
    EXPECT_EQ(one["position"][1].get<double>(), 0.0);
    const json& two = points.document["stations"][1];
    // At midspan, M = 5000 · 16 / 8 = 10000 N·m and w = −5 · 5000 · 256 / (384 · 2e7) ≈ −8.33e-4
    // m. Along +X, the global uy equals the local v.
    expect_close(two["m"], q * length * length / 8);
    // V vanishes at midspan, so it is bounded relative to q rather than by expect_close.
    EXPECT_NEAR(two["v"].get<double>(), 0.0, 1e-9 * q);
    expect_close(two["local"]["v"], -5 * q * std::pow(length, 4) / (384 * ei));
    expect_close(two["global"]["uy"], -5 * q * std::pow(length, 4) / (384 * ei));

    // M is zero only at the supports; V changes sign at midspan.
    const json& crossings = doc["zero_crossings"];
    // Both n and m give empty arrays, so the zeros of M at the two ends are not counted as
    // crossings.
    EXPECT_EQ(crossings["n"], json::array());
    EXPECT_EQ(crossings["m"], json::array());
    ASSERT_EQ(crossings["v"].size(), 1u);
    expect_close(crossings["v"][0], 2.0);
    // The extremum block names the member and places the largest M, 10000 N·m, at midspan.
    expect_close(doc["extrema"]["m"]["max"]["x"], 2.0);
    expect_close(doc["extrema"]["m"]["max"]["value"], 10000.0);
    EXPECT_EQ(doc["extrema"]["member"], 1);
}

TEST_F(QueryMember, SecondOrderAnswersOnTheGivenMember) {
    // Without axial force the geometric stiffness vanishes, so the subdivided second-order beam keeps the
    // closed forms: M = q L²/8 and w = −5 q L⁴ / (384 EI) at midspan, on member 1 of the given model.
    const double q = 5000.0, length = 4.0;
    MemberQuery query = query_of({StationRequest::Positions{{2.0}, false}});
    // The theory set on the query switches the analysis type, even though the saved model keeps
    // its own analysis settings.
    query.theory = Theory::second_order;
    const CommandOutput output = run_query_member(saved(simply_supported_beam()), query, command_line_reading());
    ASSERT_EQ(output.exit_status, 0) << output.document.dump(2);
    const json& doc = output.document;
    EXPECT_EQ(doc["analysis_type"], "second_order_static_2d");
    // Results are reported against the member and nodes of the given model, not against the pieces
    // the analysis subdivides it into.
    EXPECT_EQ(doc["member"], 1);
    EXPECT_EQ(doc["start_node"], 1);
    EXPECT_EQ(doc["end_node"], 2);
    ASSERT_EQ(doc["stations"].size(), 1u);
    const json& mid = doc["stations"][0];
    expect_close(mid["m"], q * length * length / 8);
    expect_close(mid["local"]["v"], -5 * q * std::pow(length, 4) / (384 * ei));
}

// A propped column in second order, cut in two: fixed at (0, 0), held against sway at (0, 4), EA = 2.1e9 N,
// EI = 2.1e7 N·m², P = 1.5e6 N and a local qy = −1e4 N/m. The moment is 0 at the pinned top, does not jump
// at the cut x = 2, and the base moment is within the two-element error of the continuous beam-column's
// 20804.7177 N·m (stability functions; the analysis tests derive it).
TEST_F(QueryMember, SecondOrderColumnMomentMeetsTheTopAndIsContinuousAtTheCut) {
    io::Project project = io::new_project("Column");
    core::Model& model = project.model;
    model = core::testing::one_member(0.0, 4.0, 2.1e9, 2.1e7);
    core::set_support(model, 1, core::testing::fixed());
    core::set_support(model, 2, core::testing::support(true, false, false));
    EXPECT_TRUE(core::add_nodal_load(model, core::testing::nodal_load(1, 1, 2, 0.0, -1.5e6, 0.0)));
    EXPECT_TRUE(core::add_member_load(
        model, core::testing::member_load(1, 1, 1, core::LoadCoordSystem::local, core::Uniform{0.0, -1.0e4})));
    // Here the second order comes from the model rather than from the query, and two subdivisions
    // put the cut at x = 2.
    model.analysis.order = core::AnalysisOrder::second_order;
    model.analysis.second_order.member_subdivisions = 2;

    // 2 − 1e-9 lies just before the cut and 2.0 at it, so these two stations straddle the
    // subdivision.
    const MemberQuery query = query_of({StationRequest::Positions{{0.0, 2.0 - 1e-9, 2.0, 4.0}, false}});
    const CommandOutput output = run_query_member(saved(project), query, command_line_reading());
    ASSERT_EQ(output.exit_status, 0) << output.document.dump(2);
    EXPECT_EQ(output.document["analysis_type"], "second_order_static_2d");
    const json& stations = output.document["stations"];
    ASSERT_EQ(stations.size(), 4u);
    const double base = 20804.7177;
    // The base moment is negative and must lie within 0.2% of the continuous value, about ±41.6
    // N·m.
    EXPECT_NEAR(stations[0]["m"].get<double>(), -base, 2e-3 * base);
    // Across the cut the moment changes by V·1e-9 only (|V| < 3e4 N).
    EXPECT_NEAR(stations[1]["m"].get<double>(), stations[2]["m"].get<double>(), 1e-4);
    // At the top, the moment must vanish to within about 2e-6 N·m.
    EXPECT_NEAR(stations[3]["m"].get<double>(), 0.0, 1e-10 * base);
}

TEST_F(QueryMember, InclinedCantileverTurnsTheLocalDeflectionIntoGlobalAxes) {
    const double load = 480.0, length = 5.0;
    const MemberQuery query = query_of({StationRequest::Positions{{0.0, 5.0}, false}});
    const CommandOutput output = run_query_member(saved(inclined_cantilever()), query, command_line_reading());
    ASSERT_EQ(output.exit_status, 0) << output.document.dump(2);
    const json& root = output.document["stations"][0];
    const json& tip = output.document["stations"][1];
    const double tip_v = load * length * length * length / (3 * ei);  // PL³/3EI = 1e-3 m
    expect_close(tip["local"]["v"], tip_v);
    EXPECT_NEAR(tip["local"]["u"].get<double>(), 0.0, 1e-15);
    // Local +y is (−0.8, 0.6), so the global tip displacement is (−8e-4, 6e-4) m.
    expect_close(tip["global"]["ux"], -0.8 * tip_v);
    expect_close(tip["global"]["uy"], 0.6 * tip_v);
    expect_close(tip["position"][0], 3.0);
    expect_close(tip["position"][1], 4.0);
    expect_close(root["m"], load * length);  // +2400 N·m: the load bends the member towards local +y
    // The root shear is reported as −480 N, the negative of the load's local y component.
    expect_close(root["v"], -load);
    // The fixed root's deflection is exactly zero, so the comparison is exact.
    EXPECT_EQ(root["local"]["v"].get<double>(), 0.0);
}

TEST_F(QueryMember, DocumentKeysInByteOrder) {
    // Samples{2} gives two stations, the member's ends.
    const CommandOutput output = run_query_member(saved(inclined_cantilever()), query_of({StationRequest::Samples{2}}),
                                                  command_line_reading());
    ASSERT_EQ(output.exit_status, 0);
    std::vector<std::string> keys;
    for (const auto& [key, value] : output.document.items()) keys.push_back(key);
    // Keys come in byte order, as nlohmann::json's default object keeps them.
    EXPECT_EQ(keys, (std::vector<std::string>{"analysis_type", "diagnostics", "end_node", "extrema",
                                              "internal_force_convention", "length", "load_case_id", "load_case_name",
                                              "member", "model_revision", "schema_version", "sign_conventions",
                                              "start_node", "stations", "status", "units", "zero_crossings"}));
    std::vector<std::string> station_keys;
    for (const auto& [key, value] : output.document["stations"][0].items()) station_keys.push_back(key);
    EXPECT_EQ(station_keys, (std::vector<std::string>{"global", "local", "m", "n", "position", "v", "x",
                             "x_normalized"}));
    // SI units, with the moment spelled N*m.
    EXPECT_EQ(output.document["units"],
              (json{{"length", "m"}, {"force", "N"}, {"moment", "N*m"}, {"angle", "rad"}}));
    EXPECT_EQ(output.document["stations"].size(), 2u);
}

TEST_F(QueryMember, CombinationIsNamedUnderItsOwnKeys) {
    io::Project project = simply_supported_beam();
    EXPECT_TRUE(core::add_load_combination(project.model, core::testing::combination(4, "ULS", {{1, 1.35}})));
    MemberQuery query = query_of({StationRequest::Positions{{0.5}, true}});
    // The name "uls" matches the combination named "ULS", so combination names match regardless of
    // case.
    query.combination = "uls";
    const CommandOutput output = run_query_member(saved(project), query, command_line_reading());
    ASSERT_EQ(output.exit_status, 0) << output.document.dump(2);
    EXPECT_EQ(output.document["load_combination_id"], 4);
    EXPECT_EQ(output.document["load_combination_name"], "ULS");
    EXPECT_FALSE(output.document.contains("load_case_id"));
    // Normalized 0.5 is x = 2 m, and the 1.35 factor scales the midspan 10000 N·m to 13500.
    expect_close(output.document["stations"][0]["m"], 1.35 * 10000.0);
}

TEST(MemberStations, ExplicitPositionsKeepTheirOrderAndAreClamped) {
    // Normalized positions are multiplied by the length (0.5 → 2 m, 0.25 → 1 m), and their order
    // and duplicates are kept.
    const auto normalized = member_stations({StationRequest::Positions{{0.5, 0.25, 0.5}, true}}, 4.0);
    ASSERT_TRUE(normalized);
    EXPECT_EQ(*normalized, (std::vector<double>{2.0, 1.0, 2.0}));
    // Overshoots of 1e-10 and 1e-9 are clamped onto the ends, while 4.000001 is refused.
    const auto near_ends = member_stations({StationRequest::Positions{{-1e-10, 4.0 + 1e-9}, false}}, 4.0);
    ASSERT_TRUE(near_ends);
    EXPECT_EQ(*near_ends, (std::vector<double>{0.0, 4.0}));
    const auto two = member_stations({StationRequest::Samples{1}}, 4.0);  // raised to 2
    EXPECT_EQ(*two, (std::vector<double>{0.0, 4.0}));
    // Sample counts are capped at 1000.
    EXPECT_EQ(member_stations({StationRequest::Samples{5000}}, 4.0)->size(), 1000u);
}

// Counts outside 1 to 1000 and positions outside the member are refused. The message quotes the
// value and the range: metres for plain positions, 0 to 1 for normalized ones.
TEST(MemberStations, RefusedPositions) {
    struct Case {
        const char* name;
        std::vector<double> values;
        bool normalized;
        std::string message;
    };
    const Case cases[] = {
        {"none", {}, false, "give 1 to 1000 positions"},
        {"too many", std::vector<double>(1001, 1.0), false, "give 1 to 1000 positions"},
        {"past the end", {1.0, 4.000001}, false, "position 4.000001 is outside the member (0 to 4 m)"},
        {"normalized past 1", {1.5}, true, "position 1.5 is outside the member (0 to 1)"},
        {"negative", {-0.25}, false, "position -0.25 is outside the member (0 to 4 m)"},
        {"infinite", {INFINITY}, false, "position inf is outside the member (0 to 4 m)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stations = member_stations({StationRequest::Positions{c.values, c.normalized}}, 4.0);
        ASSERT_FALSE(stations);
        EXPECT_EQ(stations.error(), c.message);
    }
}

TEST_F(QueryMember, FailureDocuments) {
    // Two more projects that load but fail: one with its only load case inactive, and one with
    // every support removed.
    io::Project inactive = simply_supported_beam();
    inactive.model.load_cases.at(1).active = false;
    io::Project unsupported = simply_supported_beam();
    unsupported.model.supports.clear();

    struct Case {
        const char* name;
        fs::path path;
        MemberQuery query;
        std::string error;
        std::uint8_t status;
        // Whether the project was read, which decides whether analysis_type and model_revision are
        // filled.
        bool loaded;
    };
    const fs::path beam = saved(simply_supported_beam(), "beam.json");
    // The missing file fails with a second-order query too, before any analysis.
    MemberQuery second_order = query_of({StationRequest::Samples{}});
    second_order.theory = Theory::second_order;
    MemberQuery unknown_case = query_of({StationRequest::Samples{}});
    unknown_case.case_ = "Wind";
    // Every failure here exits with 2, and the document's error also comes out as a single "error:
    // " message line.
    const Case cases[] = {
        {"unreadable", dir_ / "missing.json", second_order,
         "cannot read " + (dir_ / "missing.json").string() + ": No such file or directory (os error 2)", 2, false},
        {"no member", beam, query_of({StationRequest::Samples{}}, 99), "no member has ID 99", 2, true},
        {"no active case", saved(inactive, "inactive.json"), query_of({StationRequest::Samples{}}),
         "the project has no active load case", 2, true},
        {"unknown case", beam, unknown_case, "no load case matches `Wind`", 2, true},
        {"position out", beam, query_of({StationRequest::Positions{{4.000001}, false}}),
         "position 4.000001 is outside the member (0 to 4 m)", 2, true},
        {"no positions", beam, query_of({StationRequest::Positions{{}, false}}), "give 1 to 1000 positions", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandOutput output = run_query_member(c.path, c.query, command_line_reading());
        EXPECT_EQ(output.exit_status, c.status);
        const json& doc = output.document;
        EXPECT_EQ(doc["status"], "failed");
        EXPECT_EQ(doc["error"], c.error);
        // A failure keeps stations and diagnostics as empty arrays rather than dropping the keys.
        EXPECT_EQ(doc["stations"], json::array());
        EXPECT_EQ(doc["diagnostics"], json::array());
        EXPECT_EQ(output.messages, std::vector<std::string>{"error: " + c.error});
        EXPECT_EQ(doc["analysis_type"].is_null(), !c.loaded);
        EXPECT_EQ(doc["model_revision"].is_null(), !c.loaded);
    }

    // With no supports, the analysis itself fails: status 1, the loaded project's analysis type,
    // and one message per diagnostic.
    const CommandOutput failed = run_query_member(saved(unsupported, "unsupported.json"),
                                                  query_of({StationRequest::Samples{}}), command_line_reading());
    EXPECT_EQ(failed.exit_status, 1);
    EXPECT_EQ(failed.document["stations"], json::array());
    EXPECT_EQ(failed.document["analysis_type"], "linear_static_2d");
    ASSERT_FALSE(failed.document["diagnostics"].empty()) << failed.document.dump(2);
    EXPECT_EQ(failed.messages.size(), failed.document["diagnostics"].size());
    std::vector<std::string> keys;
    for (const auto& [key, value] : failed.document.items()) keys.push_back(key);
    // The failed document carries an error key and has no member, extrema or zero_crossings keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"analysis_type", "diagnostics", "error", "internal_force_convention",
                                              "model_revision", "schema_version", "sign_conventions", "stations",
                                              "status", "units"}));
}

}  // namespace
}  // namespace kx::cli
