// The package writer on a generated 400 MB body and 200 media of 100 KB (100 figures: a PNG, stored,
// and an SVG, deflated), against zlib's compress2 at level 6 on the bytes the writer deflates. The
// writer's peak memory beyond its inputs is reported beside the archive size.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "process_memory.hpp"
#include "report/docx/package.hpp"

namespace {

constexpr std::size_t body_bytes = 400'000'000;
constexpr std::size_t figure_count = 100;
constexpr std::size_t media_bytes = 100'000;

// Table rows like the report's: fixed markup around varying numbers.
const std::string& body() {
    static const std::string text = [] {
        std::string out;
        out.reserve(body_bytes + 4096);  // no doubling copy: the measured peak starts from this size
        char cell[512];
        std::size_t row = 0;
        while (out.size() < body_bytes) {
            out += "<w:tr><w:trPr><w:cantSplit/></w:trPr>";
            for (int c = 0; c < 9; ++c) {
                const double value = (static_cast<double>((row * 7919 + static_cast<std::size_t>(c) * 104729) % 2000003) -
                                      1000000.0) / 977.0;
                const int n = std::snprintf(cell, sizeof cell,
                                            "<w:tc><w:tcPr><w:tcW w:w=\"1070\" w:type=\"dxa\"/></w:tcPr><w:p><w:pPr>"
                                            "<w:pStyle w:val=\"TableText\"/><w:jc w:val=\"right\"/></w:pPr><w:r><w:t "
                                            "xml:space=\"preserve\">%.3f</w:t></w:r></w:p></w:tc>",
                                            value);
                out.append(cell, static_cast<std::size_t>(n));
            }
            out += "</w:tr>";
            ++row;
        }
        return out;
    }();
    return text;
}

const std::vector<kx::report::MediaFile>& media() {
    static const std::vector<kx::report::MediaFile> files = [] {
        std::vector<kx::report::MediaFile> out;
        std::mt19937_64 random(12345);
        for (std::size_t n = 1; n <= figure_count; ++n) {
            // A PNG's data is already compressed: random bytes stand for it.
            std::vector<std::uint8_t> png(media_bytes);
            for (std::uint8_t& byte : png) byte = static_cast<std::uint8_t>(random());
            std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"900.00\" height=\"640.00\">";
            char line[160];
            for (std::size_t i = 0; svg.size() < media_bytes - 200; ++i) {
                const int k = std::snprintf(line, sizeof line, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" "
                                            "stroke=\"#1F3864\" stroke-width=\"1.50\"/>\n",
                                            (i * 37 % 900) * 1.01, (i * 91 % 640) * 0.99, (i * 53 % 900) * 1.02,
                                            (i * 17 % 640) * 0.98);
                svg.append(line, static_cast<std::size_t>(k));
            }
            svg += "</svg>\n";
            out.push_back({"figure" + std::to_string(n) + ".png", "rIdPng" + std::to_string(n), std::move(png)});
            out.push_back({"figure" + std::to_string(n) + ".svg", "rIdSvg" + std::to_string(n), std::move(svg)});
        }
        return out;
    }();
    return files;
}

const kx::report::DocumentProperties properties{"Generated report", "Structural analysis report", "", ""};

using kx::bench::reset_peak_memory;
using kx::bench::status_bytes;

void BM_WriteDocxPackage(benchmark::State& state) {
    const std::string& text = body();
    const std::vector<kx::report::MediaFile>& files = media();
    std::size_t archive_bytes = 0;
    std::size_t peak_extra = 0;
    for (auto _ : state) {
        const std::size_t before = status_bytes("VmRSS:");
        reset_peak_memory();
        auto package = kx::report::write_docx_package(text, files, properties);
        if (!package) {
            state.SkipWithError(kx::report::fmt_report_error(package.error()).c_str());
            return;
        }
        archive_bytes = package->size();
        peak_extra = std::max(peak_extra, status_bytes("VmHWM:") - before);
    }
    // The writer's own memory: what it needs beyond the inputs, the returned archive included.
    state.counters["archive_MB"] = static_cast<double>(archive_bytes) / 1e6;
    state.counters["peak_extra_MB"] = static_cast<double>(peak_extra) / 1e6;
    state.counters["budget_extra_MB"] = (static_cast<double>(archive_bytes) +
                                         0.1 * static_cast<double>(text.size() + archive_bytes)) / 1e6;
}
BENCHMARK(BM_WriteDocxPackage)->Unit(benchmark::kMillisecond)->Iterations(3);

// zlib level 6 over the same deflated bytes: the body and every SVG; the stored PNGs are copied.
void BM_Compress2Level6(benchmark::State& state) {
    const std::string& text = body();
    const std::vector<kx::report::MediaFile>& files = media();
    std::vector<Bytef> out(compressBound(text.size()));
    std::vector<Bytef> copy(media_bytes);
    for (auto _ : state) {
        uLongf size = out.size();
        compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 6);
        benchmark::DoNotOptimize(size);
        for (const kx::report::MediaFile& file : files) {
            if (file.name.ends_with(".png")) {
                const std::string_view bytes = kx::report::media_bytes(file);
                std::copy(bytes.begin(), bytes.end(), copy.begin());
                continue;
            }
            uLongf media_size = out.size();
            const std::string_view bytes = kx::report::media_bytes(file);
            compress2(out.data(), &media_size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 6);
            benchmark::DoNotOptimize(media_size);
        }
    }
}
BENCHMARK(BM_Compress2Level6)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
