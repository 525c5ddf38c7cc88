// Time to write a polyline of 10^6 points (2·10^6 coordinates) with the SVG writer; the target is at most
// 50 ns per coordinate on one thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "report/drawing/svg_writer.hpp"

namespace {

using namespace kx::report;

void write_polyline_of_a_million_points(benchmark::State& state) {
    constexpr int count = 1'000'000;
    std::vector<PagePoint> points;
    points.reserve(count);
    // Page coordinates of a wavy line across a 1200 × 850 page, with every kind of fraction.
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / count;
        points.push_back({40.0 + 1120.0 * t, 425.0 - 300.0 * std::sin(40.0 * t)});
    }
    const Style style = stroke_style("#222c38", 1.5);
    for (auto _ : state) {
        SvgWriter writer;
        writer.text.reserve(16 * static_cast<std::size_t>(count) + 256);
        write_svg_polyline(writer, points, style);
        benchmark::DoNotOptimize(writer.text.data());
    }
    state.counters["per_coordinate"] =
        benchmark::Counter(2.0 * count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(write_polyline_of_a_million_points)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
