// The member query against the analyze command on the same load case of a 100 × 100 regular frame, both
// from the project file: the query analyses only that case and documents one member, so it should take
// no more than 1.2 times what `analyze --case 1` takes to load, analyse and print its document.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli/analyze.hpp"
#include "cli/documents/json_text.hpp"
#include "cli/project_reading.hpp"
#include "cli/query_member.hpp"
#include "io/save.hpp"
#include "regular_frame.hpp"

namespace {

using namespace kx;

constexpr std::uint64_t bays = 100;
constexpr std::uint64_t storeys = 100;

// The frame written once for all benchmarks of this program; removed at exit.
const std::filesystem::path& frame_file() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("kx_query_bench_" + std::to_string(::getpid()) + ".json");
        io::Project project = io::new_project("Regular frame");
        project.model = bench::regular_frame(bays, storeys);
        bench::require(io::save_project(file, project).has_value());
        std::atexit([] { std::filesystem::remove(frame_file()); });
        return file;
    }();
    return path;
}

void analyze_case(benchmark::State& state) {
    const cli::CaseSelection selection{"1", std::nullopt, std::nullopt};
    for (auto _ : state) {
        const cli::CommandOutput output = cli::run_analyze(frame_file(), selection, false, cli::command_line_reading());
        bench::require(output.exit_status == 0);
        const std::string text = cli::json_pretty(output.document);
        benchmark::DoNotOptimize(text.data());
    }
}

void query_member(benchmark::State& state) {
    cli::MemberQuery query;
    query.case_ = "1";
    query.member = static_cast<core::EntityId>(state.range(0));
    for (auto _ : state) {
        const cli::CommandOutput output = cli::run_query_member(frame_file(), query, cli::command_line_reading());
        bench::require(output.exit_status == 0);
        const std::string text = cli::json_pretty(output.document);
        benchmark::DoNotOptimize(text.data());
    }
}

BENCHMARK(analyze_case)->Unit(benchmark::kMillisecond);
BENCHMARK(query_member)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
