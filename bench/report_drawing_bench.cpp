// Time to draw regular plane frames (structure and title block) as SVG, with and without ID labels.
// The largest, 199 bays × 100 storeys (39,900 members, 20,200 nodes), has a target of 0.2 s with labels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "io/project.hpp"
#include "regular_frame.hpp"
#include "report/drawing/model_drawing.hpp"

namespace {

using namespace kx::report;

void draw_regular_frame(benchmark::State& state) {
    const kx::core::Model model = kx::bench::regular_frame(static_cast<std::uint64_t>(state.range(0)),
                                                           static_cast<std::uint64_t>(state.range(1)));
    DrawingOptions options;
    options.labels = state.range(2) != 0;
    options.title = "Regular frame";
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string svg = draw_model_svg(model, nullptr, kx::io::UnitSystem{}, options);
        bytes = svg.size();
        benchmark::DoNotOptimize(svg.data());
    }
    state.counters["members"] = static_cast<double>(model.members.size());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// Sizes in steps of about four: the time per member should stay the same.
BENCHMARK(draw_regular_frame)
    ->ArgNames({"bays", "storeys", "labels"})
    ->Args({49, 25, 1})
    ->Args({99, 50, 1})
    ->Args({199, 100, 1})
    ->Args({199, 100, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
