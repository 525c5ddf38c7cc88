// Validation time of regular plane frames of about 10,000 and 40,000 members.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/validation/validate_model.hpp"
#include "regular_frame.hpp"

namespace {

using namespace kx::core;
using kx::bench::regular_frame;

// The frame is built once from the two arguments, bays then storeys, so only validate_model is
// timed.
void validate_regular_frame(benchmark::State& state) {
    const Model model = regular_frame(static_cast<std::uint64_t>(state.range(0)),
                                      static_cast<std::uint64_t>(state.range(1)));
    for (auto _ : state) {
        std::vector<Diagnostic> diagnostics = validate_model(model);
        benchmark::DoNotOptimize(diagnostics);
        // Any diagnostic at all marks the run as an error.
        if (!diagnostics.empty()) state.SkipWithError("the generated frame should validate cleanly");
    }
    // Counts taken from the model after the loop, reported once per run.
    state.counters["members"] = static_cast<double>(model.members.size());
    state.counters["nodes"] = static_cast<double>(model.nodes.size());
}

// 50 bays × 100 storeys: 10,100 members; 100 bays × 200 storeys: 40,200 members.
BENCHMARK(validate_regular_frame)->Args({50, 100})->Args({100, 200})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
