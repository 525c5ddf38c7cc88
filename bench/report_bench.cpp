// The whole report of a large frame: 50 storeys of 50 bays (2,601 nodes, 5,050 members, 51 fixed supports)
// with 20 load cases, each a uniform load on every beam. The analysis runs once, outside the timings; then
// build_report is timed with figures off and on.
//
// Floor F, measured in the same run: appending as many bytes as the report's document.xml, one fixed
// table row at a time, to a fresh string, then zlib level 6 on them. Figures off, the report should stay
// within 1.5 F and its peak memory within 2.5× document.xml above the analysed model. Figures on, the
// time outside drawing and rendering (the report's time less the time of drawing and rendering every one
// of its figures again, as the report does) should stay within 10 % of the figures-off time; packing those
// figures' media, which grows with the figures, is measured apart, and so is zlib alone on their SVG, which
// the package must deflate.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <ctime>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/first_order.hpp"
#include "report/docx/figures.hpp"
#include "report/docx/package.hpp"
#include "report/report.hpp"
#include "process_memory.hpp"
#include "regular_frame.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t bays = 50;
constexpr std::uint64_t storeys = 50;
constexpr kx::core::EntityId load_case_count = 20;

struct Analysed {
    kx::core::Model model;
    kx::io::UnitSystem units;
    kx::analysis::StaticResults results;
};

// The regular frame without its combination, with load cases 2..20 beside its case 1, each a uniform load
// on every beam, all active.
const Analysed& analysed() {
    static const Analysed value = [] {
        Analysed a;
        a.model = kx::bench::regular_frame(bays, storeys);
        a.model.load_combinations.clear();
        std::vector<kx::core::EntityId> beams;
        for (const auto& [id, load] : a.model.member_loads) beams.push_back(load.member_id);
        kx::core::EntityId load_id = a.model.member_loads.rbegin()->first + 1;
        for (kx::core::EntityId case_id = 2; case_id <= load_case_count; ++case_id) {
            kx::core::LoadCase load_case;
            load_case.id = case_id;
            load_case.name = "Case " + std::to_string(case_id);
            kx::bench::require(kx::core::add_load_case(a.model, load_case).has_value());
            for (const kx::core::EntityId beam : beams)
                kx::bench::require(kx::core::add_member_load(a.model,
                                                             kx::core::MemberLoad{load_id++, case_id, beam,
                                                                                  kx::core::LoadCoordSystem::global,
                                                                                  kx::core::Uniform{0.0, -1e3 * case_id}})
                                       .has_value());
        }
        std::vector<kx::core::EntityId> cases;
        for (kx::core::EntityId id = 1; id <= load_case_count; ++id) cases.push_back(id);
        auto results = kx::analysis::analyze_static(a.model, cases, {}, false);
        kx::bench::require(results.has_value());
        a.results = std::move(*results);
        return a;
    }();
    return value;
}

using kx::bench::reset_peak_memory;
using kx::bench::status_bytes;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU time of the calling thread: on a shared machine it leaves out the time the thread waits for a core,
// so that two runs minutes apart can be subtracted.
double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Wall and CPU seconds of one stretch of work.
struct Stopwatch {
    Clock::time_point wall = Clock::now();
    double cpu = thread_cpu_seconds();
    double wall_s() const { return seconds_since(wall); }
    double cpu_s() const { return thread_cpu_seconds() - cpu; }
};

std::uint32_t read_le(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// Uncompressed sizes of the archive's entries, from its central directory.
struct EntrySizes {
    std::size_t document_xml = 0;
    std::size_t media = 0;
    std::size_t figures = 0;  // PNG media entries
};

EntrySizes entry_sizes(const std::vector<std::uint8_t>& zip) {
    EntrySizes sizes;
    std::size_t end = zip.size() - 22;  // the end record without a comment
    while (end > 0 && read_le(zip, end, 4) != 0x06054b50) --end;
    std::size_t at = read_le(zip, end + 16, 4);
    const std::size_t count = read_le(zip, end + 10, 2);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t size = read_le(zip, at + 24, 4);
        const std::size_t name_length = read_le(zip, at + 28, 2);
        const std::string_view name(reinterpret_cast<const char*>(zip.data() + at + 46), name_length);
        if (name == "word/document.xml") sizes.document_xml = size;
        if (name.starts_with("word/media/")) {
            sizes.media += size;
            if (name.ends_with(".png")) ++sizes.figures;
        }
        at += 46 + name_length + read_le(zip, at + 30, 2) + read_le(zip, at + 32, 2);
    }
    return sizes;
}

// F: `bytes` of a fixed member row appended to a fresh string, then deflated at level 6.
double floor_seconds(std::size_t bytes) {
    const std::string row =
        "<w:tr><w:trPr><w:cantSplit/></w:trPr><w:tc><w:tcPr><w:tcW w:w=\"1376\" w:type=\"dxa\"/></w:tcPr><w:p>"
        "<w:pPr><w:pStyle w:val=\"TableText\"/><w:jc w:val=\"right\"/></w:pPr><w:r><w:t xml:space=\"preserve\">"
        "-123.45</w:t></w:r></w:p></w:tc></w:tr>";
    const Clock::time_point start = Clock::now();
    std::string text;
    while (text.size() < bytes) text += row;
    std::vector<Bytef> out(compressBound(text.size()));
    uLongf size = out.size();
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 6);
    benchmark::DoNotOptimize(size);
    return seconds_since(start);
}

struct Timed {
    double seconds = 0.0;
    double cpu_seconds = 0.0;
    std::vector<std::uint8_t> bytes;
    std::size_t peak_above_before = 0;  // bytes of peak resident memory above the resident size before
};

Timed time_report(bool figures) {
    const Analysed& a = analysed();
    const kx::report::ReportOptions options{"Fifty storeys", "A regular frame of 50 bays and 50 storeys.", "", figures,
                                            false};
    Timed timed;
    const std::size_t before = status_bytes("VmRSS:");
    reset_peak_memory();
    const Stopwatch watch;
    auto bytes = kx::report::build_report(kx::report::ReportInput{a.model, a.units, a.results, {}}, options);
    timed.seconds = watch.wall_s();
    timed.cpu_seconds = watch.cpu_s();
    timed.peak_above_before = status_bytes("VmHWM:") - before;
    kx::bench::require(bytes.has_value());
    timed.bytes = std::move(*bytes);
    return timed;
}

// Every figure of the report drawn and rendered again as the report does it, in the report's order: the
// title page's, the Model chapter's geometry, one per load case in the Loads chapter, then the four of
// each result. Drawing (the SVG text) and rendering (the PNG bytes) are timed apart; then the media alone
// are packed by the package writer, timed too: the part of the writer's work that grows with the figures.
// Last, the SVG media are deflated by zlib alone at levels 6 and 1: what deflating them costs any writer.
struct FigureWork {
    std::size_t count = 0;
    double draw_s = 0.0;
    double render_s = 0.0;
    double draw_render_cpu_s = 0.0;
    double loads_draw_render_s = 0.0;  // the Loads chapter's figures alone
    std::size_t svg_bytes = 0;
    std::size_t png_bytes = 0;
    double media_package_s = 0.0;
    double svg_deflate_l6_s = 0.0;
    double svg_deflate_l1_s = 0.0;
    std::size_t svg_l6_bytes = 0;
    std::size_t svg_l1_bytes = 0;
};

// zlib alone on every SVG medium at one level: the seconds and the compressed bytes.
std::pair<double, std::size_t> deflate_svg_media(std::span<const kx::report::MediaFile> media, int level) {
    std::vector<Bytef> out;
    std::size_t compressed = 0;
    const Clock::time_point start = Clock::now();
    for (const kx::report::MediaFile& file : media) {
        if (!file.name.ends_with(".svg")) continue;
        const std::string_view svg = kx::report::media_bytes(file);
        out.resize(compressBound(svg.size()));
        uLongf size = out.size();
        kx::bench::require(compress2(out.data(), &size, reinterpret_cast<const Bytef*>(svg.data()), svg.size(),
                                     level) == Z_OK);
        compressed += size;
    }
    return {seconds_since(start), compressed};
}

FigureWork redraw_figures() {
    const Analysed& a = analysed();
    const kx::report::ReportContext context{"Fifty storeys", a.model, a.units, false, true};
    const kx::report::RenderOptions render_options = kx::report::make_render_options();
    FigureWork work;
    std::vector<kx::report::MediaFile> media;
    const auto figure = [&](const kx::analysis::CaseResult* result, const kx::report::DrawingOptions& options) {
        const Stopwatch watch;
        std::string svg = kx::report::draw_model_svg(a.model, result, a.units,
                                                     kx::report::figure_drawing_options(context, options));
        const double draw = watch.wall_s();
        auto png = kx::report::render_svg_to_png(render_options, svg, kx::report::figure_render_scale);
        kx::bench::require(png.has_value());
        const double render = watch.wall_s() - draw;
        work.draw_render_cpu_s += watch.cpu_s();
        work.draw_s += draw;
        work.render_s += render;
        if (options.loads_case) work.loads_draw_render_s += draw + render;
        ++work.count;
        work.svg_bytes += svg.size();
        work.png_bytes += png->png.size();
        const std::string n = std::to_string(work.count);
        media.push_back({"figure" + n + ".png", "rIdPng" + n, std::move(png->png)});
        media.push_back({"figure" + n + ".svg", "rIdSvg" + n, std::move(svg)});
    };
    kx::report::DrawingOptions title_page = kx::report::chapter_figure_template({});
    title_page.title_block = false;
    figure(nullptr, title_page);
    kx::report::DrawingOptions geometry = kx::report::chapter_figure_template("Geometry");
    geometry.labels = true;
    figure(nullptr, geometry);
    for (const auto& [id, load_case] : a.model.load_cases) {
        kx::report::DrawingOptions loads = kx::report::chapter_figure_template("Load case " + std::to_string(id));
        loads.loads_case = id;
        figure(nullptr, loads);
    }
    for (const auto& [id, result] : a.results.case_results)
        for (int layer = 0; layer < 4; ++layer) {
            kx::report::DrawingOptions options = kx::report::chapter_figure_template("Load case " + std::to_string(id));
            options.labels = layer == 0;
            options.deformed = layer == 0;
            options.reactions = layer == 0;
            if (layer > 0) options.diagram = static_cast<kx::report::DiagramComponent>(layer - 1);
            figure(&result, options);
        }
    const Clock::time_point start = Clock::now();
    const auto package = kx::report::write_docx_package("", media, {"Fifty storeys", "", "", ""});
    work.media_package_s = seconds_since(start);
    kx::bench::require(package.has_value());
    std::tie(work.svg_deflate_l6_s, work.svg_l6_bytes) = deflate_svg_media(media, 6);
    std::tie(work.svg_deflate_l1_s, work.svg_l1_bytes) = deflate_svg_media(media, 1);
    return work;
}

void BM_LargeReportFiguresOff(benchmark::State& state) {
    analysed();
    for (auto _ : state) {
        const Timed report = time_report(false);
        const EntrySizes sizes = entry_sizes(report.bytes);
        const double floor = floor_seconds(sizes.document_xml);
        state.SetIterationTime(report.seconds);
        state.counters["report_s"] = report.seconds;
        state.counters["floor_s"] = floor;
        state.counters["report_over_floor"] = report.seconds / floor;
        state.counters["document_xml_MB"] = static_cast<double>(sizes.document_xml) / 1e6;
        state.counters["archive_MB"] = static_cast<double>(report.bytes.size()) / 1e6;
        state.counters["peak_above_model_MB"] = static_cast<double>(report.peak_above_before) / 1e6;
        state.counters["peak_over_document_xml"] =
            static_cast<double>(report.peak_above_before) / static_cast<double>(sizes.document_xml);
    }
}
BENCHMARK(BM_LargeReportFiguresOff)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

void BM_LargeReportFiguresOn(benchmark::State& state) {
    analysed();
    for (auto _ : state) {
        const Timed off_report = time_report(false);
        const double off = off_report.seconds;
        const Timed report = time_report(true);
        const EntrySizes sizes = entry_sizes(report.bytes);
        const FigureWork work = redraw_figures();
        kx::bench::require(work.count == sizes.figures);
        const double draw_render = work.draw_s + work.render_s;
        const double outside = report.seconds - draw_render;
        state.SetIterationTime(report.seconds);
        state.counters["report_s"] = report.seconds;
        state.counters["figures_off_s"] = off;
        state.counters["figures"] = static_cast<double>(sizes.figures);
        state.counters["mean_draw_ms"] = work.draw_s / static_cast<double>(work.count) * 1e3;
        state.counters["mean_render_ms"] = work.render_s / static_cast<double>(work.count) * 1e3;
        state.counters["mean_figure_ms"] = draw_render / static_cast<double>(work.count) * 1e3;
        state.counters["loads_figures_s"] = work.loads_draw_render_s;
        state.counters["svg_MB"] = static_cast<double>(work.svg_bytes) / 1e6;
        state.counters["png_MB"] = static_cast<double>(work.png_bytes) / 1e6;
        state.counters["media_MB"] = static_cast<double>(sizes.media) / 1e6;
        state.counters["archive_MB"] = static_cast<double>(report.bytes.size()) / 1e6;
        state.counters["peak_above_model_MB"] = static_cast<double>(report.peak_above_before) / 1e6;
        state.counters["outside_figures_s"] = outside;
        state.counters["outside_over_off"] = outside / off;
        state.counters["media_package_s"] = work.media_package_s;
        state.counters["outside_less_media_over_off"] = (outside - work.media_package_s) / off;
        // The same split in CPU time, which the other programs on the machine disturb less.
        state.counters["outside_cpu_over_off_cpu"] =
            (report.cpu_seconds - work.draw_render_cpu_s) / off_report.cpu_seconds;
        // Deflating the SVG media is part of any report with figures: zlib alone on them, at the level the
        // package uses and at its fastest level, and both against the allowance of 10 % of figures off.
        state.counters["svg_deflate_l6_s"] = work.svg_deflate_l6_s;
        state.counters["svg_deflate_l1_s"] = work.svg_deflate_l1_s;
        state.counters["svg_l6_MB"] = static_cast<double>(work.svg_l6_bytes) / 1e6;
        state.counters["svg_l1_MB"] = static_cast<double>(work.svg_l1_bytes) / 1e6;
        state.counters["svg_deflate_l1_over_off"] = work.svg_deflate_l1_s / off;
    }
}
BENCHMARK(BM_LargeReportFiguresOn)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
