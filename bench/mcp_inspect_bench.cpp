// Model overview of a regular frame of 200 bays × 200 storeys (80,200 members), file load included:
// the target is under 0.5 s on one thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "cli/mcp/dispatch.hpp"
#include "cli/mcp/inspect.hpp"
#include "io/save.hpp"
#include "regular_frame.hpp"

namespace {

// Builds the frame from the two benchmark arguments and saves it once, before the loop, so each
// timed iteration covers only reading the file and building the overview, as a client call would.
void inspect_regular_frame(benchmark::State& state) {
    kx::io::Project project;
    project.name = "Generated frame";
    project.model = kx::bench::regular_frame(static_cast<std::uint64_t>(state.range(0)),
                                             static_cast<std::uint64_t>(state.range(1)));
    // The process id in the file name keeps concurrent runs from writing over each other's file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kx_inspect_bench_" + std::to_string(::getpid()) + ".json");
    if (!kx::io::save_project(path, project)) {
        state.SkipWithError("cannot write the generated project");
        return;
    }
    for (auto _ : state) {
        auto overview = kx::mcp::run_inspect_model(path.string(), kx::mcp::tool_server_reading());
        benchmark::DoNotOptimize(overview);
        if (!overview) state.SkipWithError("the generated project should load");
    }
    // Both counters are set after the loop. The file is removed last, so that file_size can still
    // read it.
    state.counters["members"] = static_cast<double>(project.model.members.size());
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
}

// The document alone, from the model in memory, to tell the overview's share from the load's.
void overview_of_regular_frame(benchmark::State& state) {
    kx::io::Project project;
    project.model = kx::bench::regular_frame(static_cast<std::uint64_t>(state.range(0)),
                                             static_cast<std::uint64_t>(state.range(1)));
    for (auto _ : state) {
        // The project here has no name set, and the file name is only a label; nothing is read
        // from disk.
        nlohmann::json overview = kx::mcp::model_overview_json(project, "frame.json");
        benchmark::DoNotOptimize(overview);
    }
}

// Arguments {200, 200} are bays and storeys: (2·200 + 1)·200 = 80,200 members and 201·201 = 40,401
// nodes.
BENCHMARK(inspect_regular_frame)->Args({200, 200})->Unit(benchmark::kMillisecond);
BENCHMARK(overview_of_regular_frame)->Args({200, 200})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
