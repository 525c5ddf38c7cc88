// Time of the analyze command's stages on regular plane frames of about 3,000, 30,000 and 200,000
// equations, load case 1 alone: the kernel's floor (problem set-up, one factorisation and one solve), the
// whole first-order analysis, and the analysis with its results document built and printed, full and
// summary. Then the full document's text alone: written straight from the results, and written from its
// value tree, pretty and compact.
// With `--write-project=PATH --bays=B --storeys=S` it writes the same frame as a project file instead,
// for bench/analyze_frames.sh, which times the program itself.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "analysis/first_order.hpp"
#include "cli/documents/json_text.hpp"
#include "cli/documents/results_json.hpp"
#include "fem/problem.hpp"
#include "io/save.hpp"
#include "regular_frame.hpp"

namespace {

using namespace kx;
using bench::regular_frame;
using bench::require;
using core::EntityId;

// (bays, storeys): 24 × 39 → 2,925 equations; 49 × 203 → 30,450; 99 × 666 → 199,800.
#define FRAME_SIZES Args({24, 39})->Args({49, 203})->Args({99, 666})

// Reads the two benchmark arguments in the order FRAME_SIZES gives them, bays first and storeys
// second. For example, Args({49, 203}) gives a frame 49 bays wide and 203 storeys high.
core::Model frame_of(const benchmark::State& state) {
    return regular_frame(static_cast<std::uint64_t>(state.range(0)), static_cast<std::uint64_t>(state.range(1)));
}

// The model is built once, before the loop. Each iteration then builds the problem again and
// solves load case 1, so set-up is timed together with the solve.
void kernel_factor_and_solve(benchmark::State& state) {
    const core::Model model = frame_of(state);
    std::size_t equations = 0;
    for (auto _ : state) {
        auto problem = fem::build_problem(model);
        require(problem.has_value());
        auto solution = fem::solve_load_case(*problem, model, 1);
        require(solution.has_value());
        // The size of the displacement vector is taken as the equation count. It is overwritten on
        // every iteration, but the model never changes, so every iteration gives the same value.
        equations = solution->displacements.size();
        benchmark::DoNotOptimize(solution);
    }
    // Set after the loop so that it is reported once per run. If no iteration ran, it stays 0.
    state.counters["equations"] = static_cast<double>(equations);
}

void analyze_static_first_order(benchmark::State& state) {
    const core::Model model = frame_of(state);
    // Case 1 is the only case analysed, and the combination list is empty, so no combination is
    // evaluated.
    const std::vector<EntityId> cases = {1};
    const std::vector<EntityId> combinations;
    for (auto _ : state) {
        auto results = analysis::analyze_static(model, cases, combinations, false);
        require(results.has_value());
        benchmark::DoNotOptimize(results);
    }
}

// Times the analysis and the building of the document text together. `summary` chooses between the
// summary document and the full one.
void analyze_and_print(benchmark::State& state, bool summary) {
    const core::Model model = frame_of(state);
    const std::vector<EntityId> cases = {1};
    const std::vector<EntityId> combinations;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto results = analysis::analyze_static(model, cases, combinations, false);
        require(results.has_value());
        const std::string text = cli::analysis_results_document_text(model, false, *results, summary);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // The size of the last iteration's text is reported. Every iteration works on the same model,
    // so it is the same size each time.
    state.counters["document_bytes"] = static_cast<double>(bytes);
}

// These wrappers exist because BENCHMARK registers functions that take only the State, so the flag
// is bound here.
void analyze_full_document(benchmark::State& state) { analyze_and_print(state, false); }
void analyze_summary_document(benchmark::State& state) { analyze_and_print(state, true); }

// Runs the analysis of case 1 once and moves the results out of the returned wrapper. The
// benchmarks below call it before their loops, so this work is never timed.
analysis::StaticResults case_1_results(const core::Model& model) {
    auto results = analysis::analyze_static(model, std::vector<EntityId>{1}, {}, false);
    require(results.has_value());
    return std::move(*results);
}

// The results are computed before the loop, so only the writing of the text is timed.
void full_document_text(benchmark::State& state) {
    const core::Model model = frame_of(state);
    const analysis::StaticResults results = case_1_results(model);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = cli::analysis_results_document_text(model, false, results, false);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // Throughput is the iteration count times the size of the last text. For example, 5 iterations
    // of 2,000,000 bytes report 10,000,000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The value tree is built once, outside the timing, so only `text_of` turning that tree into a
// string is measured.
void full_document_tree_text(benchmark::State& state, std::string (*text_of)(const nlohmann::json&)) {
    const core::Model model = frame_of(state);
    const nlohmann::json document = cli::analysis_results_document(model, false, case_1_results(model), false);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = text_of(document);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void full_document_tree_pretty(benchmark::State& state) { full_document_tree_text(state, cli::json_pretty); }
void full_document_tree_compact(benchmark::State& state) { full_document_tree_text(state, cli::json_compact); }

// Every benchmark is registered for each of the three frame sizes.
BENCHMARK(kernel_factor_and_solve)->FRAME_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(analyze_static_first_order)->FRAME_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(analyze_full_document)->FRAME_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(analyze_summary_document)->FRAME_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(full_document_text)->FRAME_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(full_document_tree_pretty)->FRAME_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(full_document_tree_compact)->FRAME_SIZES->Unit(benchmark::kMillisecond);

/// The value of `--name=value` among the arguments, or nothing.
std::optional<std::string> option(int argc, char** argv, std::string_view name) {
    // For example, the name "bays" gives the prefix "--bays=". The first argument that matches is
    // used, and any later ones are ignored. "--bays=" alone gives an empty string.
    const std::string prefix = "--" + std::string(name) + "=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with(prefix)) return std::string(argument.substr(prefix.size()));
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    // When this option is present, the frame is written and the program returns without running
    // the benchmark library, so the other arguments are never checked by it.
    if (const auto path = option(argc, argv, "write-project")) {
        const auto bays = option(argc, argv, "bays");
        const auto storeys = option(argc, argv, "storeys");
        if (!bays || !storeys) {
            std::cerr << "--write-project needs --bays and --storeys\n";
            return 2;
        }
        io::Project project = io::new_project("Regular frame");
        // std::stoull reads each value as an unsigned number, so "--bays=24" gives 24 bays.
        project.model = regular_frame(std::stoull(*bays), std::stoull(*storeys));
        // Both a missing option and a failed save end with exit status 2, after a message on
        // standard error.
        if (!io::save_project(*path, project)) {
            std::cerr << "cannot write " << *path << "\n";
            return 2;
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
