// The body writer on a table of 100,000 rows × 9 numeric cells (about 170 MB of markup), against the
// floor of appending the same number of bytes of one fixed row to a fresh string; and the table of
// contents spliced into that body, which must not copy it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "report/docx/body.hpp"

namespace {

constexpr std::size_t row_count = 100'000;
constexpr std::size_t column_count = 9;

// Numbers as the report prints them: signed, three decimals, varying lengths.
const kx::report::TableSpec& big_table() {
    static const kx::report::TableSpec spec = [] {
        char text[32];
        std::vector<std::string> headers{"Member"};
        for (std::size_t c = 1; c < column_count; ++c) {
            std::snprintf(text, sizeof text, "Q%zu [kN]", c);
            headers.emplace_back(text);
        }
        kx::report::TableSpec table = kx::report::make_numeric_table(std::move(headers));
        table.rows.reserve(row_count);
        for (std::size_t r = 0; r < row_count; ++r) {
            std::vector<std::string> row;
            row.reserve(column_count);
            std::snprintf(text, sizeof text, "M%zu", r + 1);
            row.emplace_back(text);
            for (std::size_t c = 1; c < column_count; ++c) {
                const double value = (static_cast<double>((r * 7919 + c * 104729) % 2000003) - 1000000.0) / 977.0;
                std::snprintf(text, sizeof text, "%.3f", value);
                row.emplace_back(text);
            }
            table.rows.push_back(std::move(row));
        }
        return table;
    }();
    return spec;
}

std::size_t table_bytes() {
    static const std::size_t bytes = [] {
        kx::report::DocxBody body;
        kx::report::add_table(body, big_table());
        return body.xml.size();
    }();
    return bytes;
}

// One body row of the table as written, appended to a fresh string until it is as long as the table.
void BM_AppendFixedRowFloor(benchmark::State& state) {
    kx::report::TableSpec one = kx::report::make_numeric_table(big_table().headers);
    one.rows.assign(20, big_table().rows[12345]);
    kx::report::DocxBody sample;
    kx::report::add_table(sample, one);
    const std::size_t start = sample.xml.find("<w:tr><w:trPr><w:cantSplit/></w:trPr>");
    const std::size_t end = sample.xml.find("<w:tr>", start + 1);
    const std::string row = sample.xml.substr(start, end - start);
    const std::size_t total = table_bytes();
    for (auto _ : state) {
        std::string out;
        while (out.size() < total) out += row;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(BM_AppendFixedRowFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AddTable(benchmark::State& state) {
    const kx::report::TableSpec& spec = big_table();
    for (auto _ : state) {
        kx::report::DocxBody body;
        kx::report::add_table(body, spec);
        benchmark::DoNotOptimize(body.xml.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * table_bytes()));
}
BENCHMARK(BM_AddTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// Only the splice is timed; the body (ten chapter headings around the big table) is built untimed.
void BM_BuildTableOfContents(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        kx::report::DocxBody body;
        kx::report::add_heading(body, 0, "Report");
        kx::report::add_contents_heading(body);
        for (int chapter = 1; chapter <= 10; ++chapter) {
            kx::report::add_heading(body, 1, "Chapter " + std::to_string(chapter));
            if (chapter == 5) kx::report::add_table(body, big_table());
        }
        state.ResumeTiming();
        std::string xml = kx::report::build_table_of_contents(std::move(body));
        benchmark::DoNotOptimize(xml.data());
        state.PauseTiming();
        xml = std::string();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildTableOfContents)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
