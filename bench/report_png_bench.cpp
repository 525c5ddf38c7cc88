// Rendering drawings to PNG: making the render options, and a 10 × 10-bay frame drawing at scales 1 and 2.
#include <benchmark/benchmark.h>

#include <string>

#include "base/number_text.hpp"
#include "report/render/png_renderer.hpp"

namespace {

using kx::base::format_fixed;

// A page shaped like the program's drawings of a frame with 10 bays and 10 storeys: 121 node dots with
// labels, 110 columns and 100 beams with labels, fixed supports, a line load on every beam with its value,
// and a title block.
std::string frame_drawing() {
    constexpr int bays = 10;
    constexpr int storeys = 10;
    constexpr double left = 120.0, right = 1080.0, bottom = 660.0, top = 60.0;
    // Each bay is (1080 − 120) / 10 = 96 page units wide and each storey (660 − 60) / 10 = 60
    // high.
    const double dx = (right - left) / bays;
    const double dy = (bottom - top) / storeys;
    // Page y grows downward, so storey level j is measured up from `bottom`: y(0) is "660.00" at
    // the base and y(10) is "60.00" at the top.
    auto x = [&](int i) { return format_fixed(left + dx * i, 2); };
    auto y = [&](int j) { return format_fixed(bottom - dy * j, 2); };

    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1200.00" height="850.00" )"
                      R"(viewBox="0 0 1200 850" font-family="sans-serif">)"
                      "\n<rect x=\"0\" y=\"0\" width=\"1200\" height=\"850\" fill=\"#fafaf8\"/>\n";
    svg += R"(<g id="structure" stroke="#222c38" stroke-width="2.5" stroke-linecap="round">)" "\n";
    // One counter runs through both loops, so columns get 1..110 and beams 111..210; it ends at
    // 211, one past the last member, which the label loop below uses as its bound.
    int member = 1;
    // Columns first: for each of the 11 column lines, one segment per storey from level j to j +
    // 1.
    for (int i = 0; i <= bays; ++i)
        for (int j = 0; j < storeys; ++j, ++member)
            svg += "<line x1=\"" + x(i) + "\" y1=\"" + y(j) + "\" x2=\"" + x(i) + "\" y2=\"" + y(j + 1) + "\"/>\n";
    // Beams start at level 1 because the base level has none.
    for (int j = 1; j <= storeys; ++j)
        for (int i = 0; i < bays; ++i, ++member)
            svg += "<line x1=\"" + x(i) + "\" y1=\"" + y(j) + "\" x2=\"" + x(i + 1) + "\" y2=\"" + y(j) + "\"/>\n";
    svg += "</g>\n<g fill=\"#222c38\">\n";
    for (int i = 0; i <= bays; ++i)
        for (int j = 0; j <= storeys; ++j) svg += "<circle cx=\"" + x(i) + "\" cy=\"" + y(j) + "\" r=\"3\"/>\n";
    svg += "</g>\n<g fill=\"#3c4652\">\n";
    // One support plate under each column line, 24 wide and 6 deep, starting 12 left of the line
    // at the base.
    for (int i = 0; i <= bays; ++i)
        svg += "<path d=\"M" + format_fixed(left + dx * i - 12, 2) + " " + y(0) + " h24 v6 h-24 z\"/>\n";
    svg += "</g>\n<g id=\"labels\" fill=\"#464e5a\" font-size=\"10\">\n";
    // Nodes are numbered line by line from the bottom up: N1..N11 on the first column line, so N12
    // is at i = 1, j = 0.
    int node = 1;
    for (int i = 0; i <= bays; ++i)
        for (int j = 0; j <= storeys; ++j, ++node)
            svg += "<text x=\"" + format_fixed(left + dx * i + 4, 2) + "\" y=\"" + format_fixed(bottom - dy * j - 4, 2) +
                   "\">N" + std::to_string(node) + "</text>\n";
    // Recovers each member's grid position from its number, in the same order the line loops above
    // assign numbers.
    for (int m = 1; m < member; ++m) {
        const bool column = m <= (bays + 1) * storeys;
        // Worked example: m = 111 is past the 110 columns, so i = (111 − 1 − 110) % 10 = 0 and j =
        // 0 / 10 + 1 = 1, the first bay at level 1; m = 12 is a column with i = 11 / 10 = 1 and j
        // = 11 % 10 = 1.
        const int i = column ? (m - 1) / storeys : (m - 1 - (bays + 1) * storeys) % bays;
        const int j = column ? (m - 1) % storeys : (m - 1 - (bays + 1) * storeys) / bays + 1;
        // Column labels sit 4 right of the line at mid-storey; beam labels sit at mid-bay, 12
        // below the beam.
        const double mx = column ? left + dx * i + 4 : left + dx * (i + 0.5);
        const double my = column ? bottom - dy * (j + 0.5) : bottom - dy * j + 12;
        svg += "<text x=\"" + format_fixed(mx, 2) + "\" y=\"" + format_fixed(my, 2) + "\">M" + std::to_string(m) +
               "</text>\n";
    }
    svg += "</g>\n<g id=\"loads\" stroke=\"#b91e46\" fill=\"#b91e46\" font-size=\"10\">\n";
    for (int j = 1; j <= storeys; ++j)
        for (int i = 0; i < bays; ++i) {
            // Five arrows per beam at its quarter points, both ends included: a 14-long shaft
            // ending 4 above the beam, then a head whose tip is on the beam.
            for (int k = 0; k <= 4; ++k) {
                const std::string ax = format_fixed(left + dx * i + dx * k / 4, 2);
                svg += "<path d=\"M" + ax + " " + format_fixed(bottom - dy * j - 18, 2) + " v14\" fill=\"none\"/>";
                svg += "<path d=\"M" + ax + " " + y(j) + " l-3 -5 h6 z\" stroke=\"none\"/>\n";
            }
            // The load value is centred over the bay, 22 above the beam and so above the arrows.
            svg += "<text x=\"" + format_fixed(left + dx * (i + 0.5), 2) + "\" y=\"" +
                   format_fixed(bottom - dy * j - 22, 2) + "\" stroke=\"none\" text-anchor=\"middle\">12.5 kN/m</text>\n";
        }
    svg += "</g>\n<g id=\"title-block\" fill=\"#222c38\">\n"
           "<rect x=\"40\" y=\"716\" width=\"1120\" height=\"94\" fill=\"none\" stroke=\"#222c38\"/>\n"
           "<text x=\"56\" y=\"750\" font-size=\"18\">Ten-bay ten-storey frame</text>\n"
           "<text x=\"56\" y=\"776\" font-size=\"12\">Load case 1 · Δ max = 12.5 mm · θ × α − 3</text>\n"
           "</g>\n</svg>\n";
    return svg;
}

// The first call builds the process's font set (the font file in memory, its configuration and the font
// map); registered first and run once, so that it is the first call of the process.
void BM_make_render_options_first_call(benchmark::State& state) {
    for (auto _ : state) {
        kx::report::RenderOptions options = kx::report::make_render_options();
        benchmark::DoNotOptimize(options);
    }
}
// Exactly one iteration and one repetition, so the reported time is that single first call and no
// later, cheaper call is averaged in.
BENCHMARK(BM_make_render_options_first_call)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

// Every later call takes a reference to that font set.
void BM_make_render_options(benchmark::State& state) {
    for (auto _ : state) {
        kx::report::RenderOptions options = kx::report::make_render_options();
        benchmark::DoNotOptimize(options);
    }
}
BENCHMARK(BM_make_render_options)->Unit(benchmark::kMillisecond);

void BM_render_frame_drawing(benchmark::State& state) {
    // The SVG and the options are built before the timed loop, so only `render_svg_to_png` is
    // measured.
    const std::string svg = frame_drawing();
    const kx::report::RenderOptions options = kx::report::make_render_options();
    // The argument, 1 or 2, becomes the render scale.
    const auto scale = static_cast<float>(state.range(0));
    for (auto _ : state) {
        auto rendered = kx::report::render_svg_to_png(options, svg, scale);
        // A failed render reports the renderer's message as the run's error instead of a time.
        if (!rendered) state.SkipWithError(rendered.error().message.c_str());
        benchmark::DoNotOptimize(rendered);
    }
}
BENCHMARK(BM_render_frame_drawing)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
