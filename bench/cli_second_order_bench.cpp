// Second-order analyze on the regular frame of 100 bays × 100 storeys, one element per member, cut into
// 4 sub-elements by the analysis (≈ 211,000 equations): the time of refinement, sway and bow steps,
// member results and the results document beside the kernel's iteration, against one first-order
// analysis of the refined model with its document. Beam loads are cut to 30 % (the frame reaches its
// critical state at about 0.91 of them), with a sway of 1/200 on the case and a bow of L/300 on every
// member. Each stage runs once. Peak memory is the process's peak resident size after the second-order
// analysis and its document, the first runs of the process.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

#include "analysis/first_order.hpp"
#include "analysis/imperfections.hpp"
#include "analysis/refine.hpp"
#include "analysis/second_order.hpp"
#include "cli/json_text.hpp"
#include "cli/results_json.hpp"
#include "fem/second_order.hpp"
#include "regular_frame.hpp"

namespace {

using namespace kx;
using bench::require;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t size = 100;  // bays and storeys
constexpr double load_factor = 0.3;
constexpr double sway_rad = 1.0 / 200.0;
constexpr double bow_per_length = 1.0 / 300.0;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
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
    for (auto _ : state) {
        // The whole analysis and its document.
        auto start = Clock::now();
        const auto results = analysis::analyze_static(model, cases, no_combinations, true);
        require(results.has_value());
        const double analysis_s = seconds_since(start);
        start = Clock::now();
        const std::string document = cli::json_pretty(cli::analysis_results_document(model, true, *results, false));
        const double document_s = seconds_since(start);
        const double second_order_peak_mib = peak_rss_mib();

        // The steps before the kernel, as the driver runs them.
        start = Clock::now();
        auto refined = analysis::refine_model(model, model.analysis.second_order.member_subdivisions);
        require(refined.has_value());
        const double refine_s = seconds_since(start);
        start = Clock::now();
        require(analysis::add_sway_loads(refined->model, model, {analysis::ResultSource::Kind::load_case, 1}, 1)
                    .has_value());
        const auto shapes = analysis::bow_initial_shapes(model, *refined);
        require(shapes.has_value());
        const double imperfections_s = seconds_since(start);

        // The kernel's iteration alone.
        start = Clock::now();
        const auto outcome = fem::solve_second_order_case(refined->model, 1, model.analysis.second_order, *shapes,
                                                          fem::SparseCholeskySolver{});
        require(outcome.has_value());
        const double kernel_s = seconds_since(start);

        // One first-order analysis of the refined model, with its document.
        start = Clock::now();
        const auto first = analysis::analyze_static(refined->model, cases, no_combinations, false);
        require(first.has_value());
        const std::string first_document =
            cli::json_pretty(cli::analysis_results_document(refined->model, false, *first, false));
        const double first_order_s = seconds_since(start);

        const double overhead_s = analysis_s - kernel_s + document_s;
        state.counters["equations"] = static_cast<double>(outcome->solution.displacements.size());
        state.counters["iterations"] = static_cast<double>(outcome->iterations);
        state.counters["refine_s"] = refine_s;
        state.counters["imperfections_s"] = imperfections_s;
        state.counters["kernel_s"] = kernel_s;
        state.counters["analysis_s"] = analysis_s;
        state.counters["document_s"] = document_s;
        state.counters["second_order_total_s"] = analysis_s + document_s;
        state.counters["overhead_s"] = overhead_s;
        state.counters["first_order_refined_s"] = first_order_s;
        state.counters["overhead_ratio"] = overhead_s / first_order_s;
        state.counters["document_MiB"] = static_cast<double>(document.size()) / 1048576.0;
        state.counters["second_order_peak_MiB"] = second_order_peak_mib;
        benchmark::DoNotOptimize(first_document.data());
    }
}

BENCHMARK(second_order_against_first_order)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
