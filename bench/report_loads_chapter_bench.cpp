// The Loads chapter without figures on 100,000 member loads spread over 5 or 500 load cases. The loads are
// grouped by case in one pass, so both take about as long; picking each case's loads by scanning every load
// would visit 500 × 100,000 loads in the second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "report/chapters/loads.hpp"

namespace {

constexpr std::uint64_t load_count = 100'000;

kx::core::Model model_with_loads(std::uint64_t case_count) {
    kx::core::Model model;
    model.nodes[1] = kx::core::Node{1, 0.0, 0.0, {}, {}};
    model.nodes[2] = kx::core::Node{2, 6.0, 0.0, {}, {}};
    kx::core::Member member;
    member.id = 1;
    member.start_node = 1;
    member.end_node = 2;
    model.members[1] = member;
    for (std::uint64_t id = 1; id <= case_count; ++id) {
        kx::core::LoadCase load_case;
        load_case.id = id;
        load_case.name = "Case";
        model.load_cases[id] = load_case;
    }
    // Load i belongs to case (i mod n) + 1: every case's loads are spread over the whole map.
    for (std::uint64_t id = 1; id <= load_count; ++id)
        model.member_loads[id] = kx::core::MemberLoad{id, id % case_count + 1, 1, kx::core::LoadCoordSystem::local,
                                                      kx::core::Uniform{0.0, -1000.0 * static_cast<double>(id)}};
    return model;
}

void BM_LoadsChapter(benchmark::State& state) {
    const kx::core::Model model = model_with_loads(static_cast<std::uint64_t>(state.range(0)));
    const kx::io::UnitSystem units;
    const kx::report::ReportContext context{"Frame", model, units, false, false};
    kx::report::FigureStore store{{}, kx::report::make_render_options(), 0};  // figures off: stays empty
    for (auto _ : state) {
        kx::report::DocxBody body;
        const auto written = kx::report::write_loads_chapter(body, store, context);
        benchmark::DoNotOptimize(written);
        benchmark::DoNotOptimize(body.xml.data());
    }
}
BENCHMARK(BM_LoadsChapter)->Arg(5)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
