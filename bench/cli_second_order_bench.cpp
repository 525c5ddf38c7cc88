// Second-order analyze on the regular frame of 100 bays × 100 storeys, one element per member, cut into
// 4 sub-elements by the analysis (≈ 211,000 equations). Beam loads are cut to 30 % (the frame reaches its
// critical state at about 0.91 of them), with a sway of 1/200 on the case and a bow of L/300 on every
// member. Reported, each run once: the whole analysis with its full results document and the peak
// resident size after it (the first work of the process); then the steps one by one as the driver runs
// them, the kernel's iteration apart from the rest (validation, refinement, sway and bow, axial forces and
// equilibrium, member results, displacements and the rotation check, document); and one first-order
// analysis of the refined model with its document, the yardstick of the rest.
// With `--write-project=PATH` it writes the frame as a project file instead, for timing the program itself.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/case_result.hpp"
#include "analysis/equilibrium.hpp"
#include "analysis/first_order.hpp"
#include "analysis/imperfections.hpp"
#include "analysis/refine.hpp"
#include "analysis/second_order.hpp"
#include "analysis/second_order_members.hpp"
#include "cli/documents/results_json.hpp"
#include "core/validation/validate_model.hpp"
#include "fem/second_order.hpp"
#include "io/save.hpp"
#include "regular_frame.hpp"

namespace {

using namespace kx;
using bench::require;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t size = 100;  // bays and storeys
constexpr double load_factor = 0.3;
constexpr double sway_rad = 1.0 / 200.0;
constexpr double bow_per_length = 1.0 / 300.0;

/// Seconds since `start`, and `start` moved to now.
double lap(Clock::time_point& start) {
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - start).count();
    start = now;
    return seconds;
}

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

core::Model second_order_frame() {
    core::Model model = bench::regular_frame(size, size);
    for (auto& [id, load] : model.member_loads) std::get<core::Uniform>(load.load).qy *= load_factor;
    model.load_cases.at(1).sway_imperfection = sway_rad;
    for (auto& [id, member] : model.members) {
        const auto length = core::member_length(model, id);
        require(length.has_value());
        member.bow_imperfection = bow_per_length * *length;
    }
    model.analysis.order = core::AnalysisOrder::second_order;
    return model;
}

void second_order_against_first_order(benchmark::State& state) {
    const core::Model model = second_order_frame();
    const std::vector<core::EntityId> cases = {1};
    const std::vector<core::EntityId> no_combinations;
    const analysis::ResultSource source{analysis::ResultSource::Kind::load_case, 1};
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const auto results = analysis::analyze_static(model, cases, no_combinations, true);
        require(results.has_value());
        const double analysis_s = lap(start);
        const std::string document = cli::analysis_results_document_text(model, true, *results, false);
        const double document_s = lap(start);
        const double peak_mib = peak_rss_mib();

        const auto diagnostics = core::validate_for_analysis(model, cases, no_combinations);
        const double validation_s = lap(start);
        auto refined = analysis::refine_model(model, model.analysis.second_order.member_subdivisions);
        require(refined.has_value());
        const double refine_s = lap(start);
        require(analysis::add_sway_loads(refined->model, model, source, 1).has_value());
        const auto shapes = analysis::bow_initial_shapes(model, *refined);
        require(shapes.has_value());
        const double imperfections_s = lap(start);
        const auto outcome = fem::solve_second_order_case(refined->model, 1, model.analysis.second_order, *shapes,
                                                          fem::SparseCholeskySolver{});
        require(outcome.has_value());
        const double kernel_s = lap(start);
        const auto forces = fem::element_axial_forces(outcome->elements, outcome->solution);
        require(forces.has_value());
        const analysis::LoadCaseFactor single{1, 1.0};
        const auto report = analysis::check_equilibrium(refined->model, std::span(&single, 1), outcome->solution);
        const double equilibrium_s = lap(start);
        const auto members =
            analysis::second_order_member_results(model, *refined, outcome->elements, outcome->solution);
        require(members.has_value());
        const double members_s = lap(start);
        const auto displacements = analysis::solution_displacements_by_node(outcome->solution);
        const auto warning =
            analysis::rotation_warning(outcome->elements, outcome->solution, analysis::parent_members(*refined));
        const double rest_s = lap(start);

        const auto first = analysis::analyze_static(refined->model, cases, no_combinations, false);
        require(first.has_value());
        const std::string first_document = cli::analysis_results_document_text(refined->model, false, *first, false);
        const double first_order_s = lap(start);

        const double overhead_s = validation_s + refine_s + imperfections_s + equilibrium_s + members_s + rest_s +
                                  document_s;
        state.counters["equations"] = static_cast<double>(outcome->solution.displacements.size());
        state.counters["iterations"] = static_cast<double>(outcome->iterations);
        state.counters["total_s"] = analysis_s + document_s;
        state.counters["peak_MiB"] = peak_mib;
        state.counters["document_MiB"] = static_cast<double>(document.size()) / 1048576.0;
        state.counters["validation_s"] = validation_s;
        state.counters["refine_s"] = refine_s;
        state.counters["sway_bow_s"] = imperfections_s;
        state.counters["kernel_s"] = kernel_s;
        state.counters["forces_equilibrium_s"] = equilibrium_s;
        state.counters["member_results_s"] = members_s;
        state.counters["nodes_rotation_s"] = rest_s;
        state.counters["document_s"] = document_s;
        state.counters["overhead_s"] = overhead_s;
        state.counters["first_order_refined_s"] = first_order_s;
        state.counters["overhead_ratio"] = overhead_s / first_order_s;
        benchmark::DoNotOptimize(diagnostics.data());
        benchmark::DoNotOptimize(report);
        benchmark::DoNotOptimize(displacements.size());
        benchmark::DoNotOptimize(warning);
        benchmark::DoNotOptimize(first_document.data());
    }
}

BENCHMARK(second_order_against_first_order)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    constexpr std::string_view write_flag = "--write-project=";
    if (argc == 2 && std::string_view(argv[1]).starts_with(write_flag)) {
        io::Project project = io::new_project("Second-order frame");
        project.model = second_order_frame();
        if (!io::save_project(std::string_view(argv[1]).substr(write_flag.size()), project)) {
            std::cerr << "cannot write " << argv[1] + write_flag.size() << "\n";
            return 2;
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
