// The analyze runner on two random plane frames of 18 and 26 members (1 to 8 m; loads of every kind,
// releases, springs, inclined supports, support displacements and self weight) set to second order at 100
// subdivisions, the finest a project allows. There the solves round at some 1e-7 of the displacements and
// the stiffness products behind the reactions are some 10⁹ times the loads: the iteration must end at its
// rounding floor and the equilibrium check must allow that rounding. The results must agree with those at
// 50 subdivisions within 1e-5 of the largest displacement (20 and 50 agree within 1e-7).
#include "cli/analyze.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/first_order.hpp"
#include "cli/project_reading.hpp"
#include "io/load.hpp"

namespace kx::cli {
namespace analyze_test {
namespace {

const std::string data_dir = KX_TEST_DATA_DIR "/";

/// Every node displacement of the document's results and combination results against the same of `other`.
void expect_displacements_agree(const nlohmann::json& document, const analysis::StaticResults& other,
                                double relative) {
    double largest = 0.0;
    double difference = 0.0;
    std::size_t compared = 0;
    const auto compare = [&](const nlohmann::json& block, const analysis::CaseResult& result) {
        for (const nlohmann::json& entry : block["displacements"]) {
            const auto& theirs = result.displacements.at(entry["node"].get<core::EntityId>());
            const std::pair<const char*, std::optional<double>> components[] = {
                {"ux", theirs.ux}, {"uy", theirs.uy}, {"rz", theirs.rz}};
            for (const auto& [key, value] : components) {
                if (entry[key].is_null() || !value) continue;
                const double ours = entry[key].get<double>();
                largest = std::max(largest, std::abs(ours));
                difference = std::max(difference, std::abs(ours - *value));
                ++compared;
            }
        }
    };
    for (const nlohmann::json& block : document["results"])
        compare(block, other.case_results.at(block["load_case_id"].get<core::EntityId>()));
    for (const nlohmann::json& block : document["combination_results"])
        compare(block, other.combination_results.at(block["load_combination_id"].get<core::EntityId>()));
    EXPECT_GT(compared, 0u);
    EXPECT_GT(largest, 0.0);
    EXPECT_LE(difference, relative * largest) << difference / largest;
}

// Of each frame the load case that failed before: frame A's iteration ends at its rounding floor after a
// dozen passes (FEM011 before); frame B's third case needs the rounding floor of the equilibrium check
// (FEM008 before).
TEST(AnalyzeCommandSlow, SecondOrderAtOneHundredSubdivisions) {
    const std::pair<const char*, CaseSelection> runs[] = {
        {"frame_a_100.json", CaseSelection{"1", std::nullopt, std::nullopt}},
        {"frame_b_100.json", CaseSelection{"3", std::nullopt, std::nullopt}},
    };
    for (const auto& [name, selection] : runs) {
        SCOPED_TRACE(name);
        const CommandOutput output = run_analyze(data_dir + name, selection, false, command_line_reading());
        ASSERT_EQ(output.exit_status, 0) << (output.messages.empty() ? "" : output.messages.front());
        const nlohmann::json d = nlohmann::json::parse(command_document_text(output));
        EXPECT_EQ(d["status"], "success");
        std::vector<core::EntityId> cases;
        std::vector<core::EntityId> combinations;
        for (const nlohmann::json& block : d["results"]) cases.push_back(block["load_case_id"].get<core::EntityId>());
        for (const nlohmann::json& block : d["combination_results"])
            combinations.push_back(block["load_combination_id"].get<core::EntityId>());
        EXPECT_EQ(cases.size(), 1u);
        for (const char* kind : {"results", "combination_results"}) {
            for (const nlohmann::json& block : d[kind]) {
                const nlohmann::json& iteration = block["second_order"];
                EXPECT_EQ(iteration["member_subdivisions"], 100u);
                EXPECT_LE(iteration["displacement_change"].get<double>(), 1e-5);
                EXPECT_LE(iteration["residual"].get<double>(), 1e-8);
            }
        }

        auto project = io::load_project(data_dir + name, command_line_reading());
        ASSERT_TRUE(project.has_value());
        project->model.analysis.second_order.member_subdivisions = 50;
        const auto coarser = analysis::analyze_static(project->model, cases, combinations, true);
        ASSERT_TRUE(coarser.has_value()) << analysis::format_analysis_error(coarser.error());
        expect_displacements_agree(d, *coarser, 1e-5);
    }
}

}  // namespace
}  // namespace analyze_test
}  // namespace kx::cli
