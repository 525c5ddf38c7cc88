// The Analysis chapter's warning list on 20 results that each carry the same 5,000 validation warnings
// (one analysis of a large model): 100,000 texts reduced to 5,000. A search of the texts kept so far for
// every text would be 20 × 5,000 × 5,000 / 2 comparisons; the sort keeps it at n log n.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "report/chapters/analysis.hpp"

namespace {

constexpr std::size_t result_count = 20;
constexpr std::size_t warning_count = 5'000;

const std::vector<kx::analysis::CaseResult>& results() {
    static const std::vector<kx::analysis::CaseResult> list = [] {
        std::vector<kx::core::Diagnostic> warnings;
        warnings.reserve(warning_count);
        for (std::size_t i = 0; i < warning_count; ++i)
            warnings.push_back({kx::core::EntityRef{kx::core::EntityKind::node, i + 1},
                                "Node " + std::to_string(i + 1) + " is not connected to any member.",
                                kx::core::Severity::warning, kx::core::DiagnosticCode::FEM101});
        std::vector<kx::analysis::CaseResult> out(result_count);
        for (kx::analysis::CaseResult& result : out) result.diagnostics = warnings;
        return out;
    }();
    return list;
}

void BM_AnalysisChapterWarnings(benchmark::State& state) {
    std::vector<const kx::analysis::CaseResult*> pointers;
    for (const kx::analysis::CaseResult& result : results()) pointers.push_back(&result);
    const kx::core::Model model;
    const kx::io::UnitSystem units;
    const kx::report::ReportContext context{"Frame", model, units, false, false};
    for (auto _ : state) {
        kx::report::DocxBody body;
        kx::report::write_analysis_chapter(body, context, pointers, pointers.size(), 0, 0);
        benchmark::DoNotOptimize(body.xml.data());
    }
}
BENCHMARK(BM_AnalysisChapterWarnings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
