// Elastic buckling of the 100 × 100 regular frame, one element per member, cut into four pieces
// (≈ 211,000 equations), against one first-order factorization and solve of the same refined K_ff.
// `Phases` runs the driver's steps one by one and reports their times, the solves of the eigensolver and
// the peak memory of the process (run it alone with --benchmark_filter for a clean peak).
// The process runs on the heap the buckling command keeps (grown once, 2 MiB pages). A page touched for the
// first time costs far more than one used again, so run `Buckling` alone for the command's figure: after
// other benchmarks in the same process it reuses the pages they touched.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string_view>

#include "analysis/buckling.hpp"
#include "analysis/refine.hpp"
#include "base/huge_page_heap.hpp"
#include "fem/buckling/buckling.hpp"
#include "fem/buckling/eigen.hpp"
#include "fem/constraints/blocks.hpp"
#include "fem/constraints/unreleased.hpp"
#include "fem/problem.hpp"
#include "fem/second_order.hpp"
#include "regular_frame.hpp"

namespace {

using kx::analysis::ResultSource;

const kx::core::Model& frame() {
    static const kx::core::Model model = kx::bench::regular_frame(100, 100);
    return model;
}

const kx::analysis::RefinedModel& refined_frame() {
    static const kx::analysis::RefinedModel refined = kx::analysis::refine_model(frame(), 4).value();
    return refined;
}

double peak_memory_gib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / (1024.0 * 1024.0);  // ru_maxrss is in KiB
}

/// Counts (one per right-hand side) and times the solves the eigensolver asks of the factorization it is
/// given.
class CountingFactorization final : public kx::fem::Factorization {
public:
    explicit CountingFactorization(const kx::fem::Factorization& inner) : inner_(inner) {}
    std::string debug_text() const override { return inner_.debug_text(); }
    std::size_t dimension() const override { return inner_.dimension(); }
    std::expected<Eigen::VectorXd, kx::fem::SolverError> solve(const Eigen::VectorXd& b) const override {
        ++solves;
        const auto start = std::chrono::steady_clock::now();
        auto x = inner_.solve(b);
        solve_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return x;
    }
    std::expected<std::vector<Eigen::VectorXd>, kx::fem::SolverError> solve_each(
        std::span<const Eigen::VectorXd> bs) const override {
        solves += bs.size();
        const auto start = std::chrono::steady_clock::now();
        auto xs = inner_.solve_each(bs);
        solve_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return xs;
    }
    mutable std::size_t solves = 0;
    mutable double solve_seconds = 0.0;

private:
    const kx::fem::Factorization& inner_;
};

void FirstOrderFactorAndSolve(benchmark::State& state) {
    kx::fem::FemProblem problem = kx::fem::build_problem(refined_frame().model).value();
    const std::uint64_t equations = problem.dof_map.size();
    for (auto _ : state) {
        auto factor = kx::fem::SparseCholeskySolver{}.factorize(problem.blocks.k_ff);
        if (!factor) state.SkipWithError("factorization failed");
        const Eigen::VectorXd b = Eigen::VectorXd::Ones(static_cast<Eigen::Index>(problem.blocks.k_ff.nrows));
        auto x = (*factor)->solve(b);
        benchmark::DoNotOptimize(x);
    }
    state.counters["equations"] = static_cast<double>(equations);
}
BENCHMARK(FirstOrderFactorAndSolve)->Unit(benchmark::kMillisecond)->Iterations(3);

void Buckling(benchmark::State& state) {
    const auto modes = static_cast<std::uint64_t>(state.range(0));
    const kx::core::Model& model = frame();
    for (auto _ : state) {
        auto result = kx::analysis::analyze_buckling(model, ResultSource{ResultSource::Kind::load_case, 1}, modes);
        if (!result) state.SkipWithError("buckling failed");
        if (result) state.counters["lowest_load_factor"] = result->modes.empty() ? 0.0 : result->modes[0].load_factor;
        benchmark::DoNotOptimize(result);
    }
    state.counters["peak_GiB"] = peak_memory_gib();
}
BENCHMARK(Buckling)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Phases(benchmark::State& state) {
    using namespace kx::fem;
    using Clock = std::chrono::steady_clock;
    const auto modes = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        auto start = Clock::now();
        const auto refined = kx::analysis::refine_model(frame(), 4).value();
        state.counters["t_refine_s"] = seconds_since(start);
        start = Clock::now();
        FemProblem problem = build_problem(refined.model).value();
        state.counters["t_build_problem_s"] = seconds_since(start);
        start = Clock::now();
        const Solution reference = solve_load_case(problem, refined.model, 1).value();
        state.counters["t_reference_s"] = seconds_since(start);
        start = Clock::now();
        const auto forces = element_axial_forces(problem.elements, reference).value();
        const auto extended = extended_partition(problem.elements, problem.dof_map, problem.partition).value();
        const SparseMatrix k_e = extended_elastic_blocks(extended, problem.elements, problem.dof_map).value().k_ff;
        const SparseMatrix k_g =
            extended_geometric_blocks(extended, problem.elements, problem.dof_map, forces).value().k_ff;
        state.counters["t_unreleased_blocks_s"] = seconds_since(start);
        const bool reused = extended.releases.empty() && k_e == problem.blocks.k_ff;
        state.counters["factorizations"] = reused ? 1 : 2;
        start = Clock::now();
        std::unique_ptr<Factorization> fresh;
        const Factorization* factor = problem.factorization().value();
        if (!reused) {
            fresh = SparseCholeskySolver{}.factorize(k_e).value();
            factor = fresh.get();
        }
        state.counters["t_unreleased_factorization_s"] = seconds_since(start);
        CountingFactorization counting(*factor);
        start = Clock::now();
        const auto pairs = solve_buckling_modes(k_e, k_g, counting, modes, true).value();
        state.counters["t_eigensolver_s"] = seconds_since(start);
        state.counters["eigensolver_solves"] = static_cast<double>(counting.solves);
        state.counters["t_eigensolver_in_solves_s"] = counting.solve_seconds;
        state.counters["modes_found"] = static_cast<double>(pairs.size());
        start = Clock::now();
        const BucklingModeContext context{extended, problem, k_e, k_g, frobenius_norm(k_e)};
        const auto collected = collect_buckling_modes(pairs, context).value();
        state.counters["t_modes_s"] = seconds_since(start);
        state.counters["equations"] = static_cast<double>(k_e.nrows);
        benchmark::DoNotOptimize(collected);
    }
    state.counters["peak_GiB"] = peak_memory_gib();
}
BENCHMARK(Phases)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // The heap the buckling command runs on (cli/buckling.cpp): grown once on 2 MiB pages and kept. With
    // --ordinary_heap the C library's default heap is measured instead.
    bool ordinary_heap = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--ordinary_heap") {
            ordinary_heap = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (!ordinary_heap) kx::base::use_huge_page_heap(std::size_t{3} << 29);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
