// Time to draw regular plane frames as SVG: the structure and title block, with and without ID labels,
// and with a generated first-order result drawn as an M diagram or as the deformed shape.
// The largest, 199 bays × 100 storeys (39,900 members, 20,200 nodes), has targets of 0.2 s for the
// structure with labels, 0.5 s with the M diagram and its labels, 0.3 s with the deformed shape.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "analysis/results.hpp"
#include "core/model/queries.hpp"
#include "io/project.hpp"
#include "regular_frame.hpp"
#include "report/drawing/model_drawing.hpp"

namespace {

using namespace kx::report;
using kx::fem::PiecewisePolynomial;

// A result of the frame's revision with plausible diagrams and shapes built directly as polynomials:
// beams under 12 kN/m with end moments, columns with a constant shear and a sway, fixed-base reactions.
kx::analysis::CaseResult generated_result(const kx::core::Model& model) {
    kx::analysis::CaseResult result;
    result.model_revision = model.revision;
    for (const auto& [id, member] : model.members) {
        const auto ends = kx::core::member_end_points(model, id);
        if (!ends) std::abort();
        const double dx = ends->end.x - ends->start.x, dy = ends->end.y - ends->start.y;
        const double length = std::hypot(dx, dy);
        const bool beam = dy == 0.0;
        const double seed = static_cast<double>(id % 17) / 17.0;  // varies the values from member to member
        kx::analysis::MemberDiagrams diagrams;
        kx::analysis::MemberShape shape;
        if (beam) {
            const double q = 12e3, end_moment = -(30e3 + 10e3 * seed);
            diagrams.n = PiecewisePolynomial::single_segment({-2e3 * seed}, length);
            diagrams.v = PiecewisePolynomial::single_segment({q * length / 2.0, -q}, length);
            diagrams.m = PiecewisePolynomial::single_segment({end_moment, q * length / 2.0, -q / 2.0}, length);
            shape.transverse = PiecewisePolynomial::single_segment({0.0, -2e-3, 2e-4 * (1.0 + seed), 1e-5}, length);
        } else {
            const double shear = 4e3 + 2e3 * seed;
            diagrams.n = PiecewisePolynomial::single_segment({-150e3 * (1.0 + seed)}, length);
            diagrams.v = PiecewisePolynomial::single_segment({shear}, length);
            diagrams.m = PiecewisePolynomial::single_segment({-shear * length / 2.0, shear}, length);
            shape.transverse = PiecewisePolynomial::single_segment({-1e-3, 5e-4, 1e-4 * seed}, length);
        }
        diagrams.length = length;
        shape.axial = PiecewisePolynomial::single_segment({0.0, 1e-5}, length);
        shape.start = {ends->start.x, ends->start.y};
        shape.length = length;
        shape.direction = {dx / length, dy / length};
        result.member_diagrams[id] = std::move(diagrams);
        result.member_shapes[id] = std::move(shape);
    }
    for (const auto& [node, support] : model.supports)
        result.reactions[node] = kx::analysis::NodeReaction{-5e3, 300e3, 12e3};
    return result;
}

enum Layer : std::int64_t { structure_only = 0, moment_diagram = 1, deformed_shape = 2 };

void draw_regular_frame(benchmark::State& state) {
    const kx::core::Model model = kx::bench::regular_frame(static_cast<std::uint64_t>(state.range(0)),
                                                           static_cast<std::uint64_t>(state.range(1)));
    DrawingOptions options;
    options.labels = state.range(2) != 0;
    options.title = "Regular frame";
    const auto layer = static_cast<Layer>(state.range(3));
    if (layer == moment_diagram) options.diagram = DiagramComponent::M;
    if (layer == deformed_shape) options.deformed = true;
    const kx::analysis::CaseResult result = generated_result(model);
    const kx::analysis::CaseResult* drawn = layer == structure_only ? nullptr : &result;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string svg = draw_model_svg(model, drawn, kx::io::UnitSystem{}, options);
        bytes = svg.size();
        benchmark::DoNotOptimize(svg.data());
    }
    state.counters["members"] = static_cast<double>(model.members.size());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// Sizes in steps of about four: the time per member should stay the same.
BENCHMARK(draw_regular_frame)
    ->ArgNames({"bays", "storeys", "labels", "layer"})
    ->Args({49, 25, 1, structure_only})
    ->Args({99, 50, 1, structure_only})
    ->Args({199, 100, 1, structure_only})
    ->Args({199, 100, 0, structure_only})
    ->Args({49, 25, 1, moment_diagram})
    ->Args({199, 100, 1, moment_diagram})
    ->Args({199, 100, 1, deformed_shape})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
