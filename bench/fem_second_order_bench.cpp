// Second-order iteration on a generated frame of 100 storeys × 100 bays with every member already cut
// into 4 members (211,200 equations), under its beam loads and wind at about 30 % of the critical load:
// passes, time per pass, and their ratio to one first-order factorization and solve of the same model.
// Times are CPU times of the process; the first-order reference is the median of three runs. Peak memory
// is the peak resident size: BM_SecondOrder also measures one first-order run in a child process forked
// before its own run and reports the ratio of the two peaks, so both ratios come from one run under one
// load; BM_FirstOrder alone gives the peak of a process that runs nothing else.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "fem/assembly/global.hpp"
#include "fem/constraints/blocks.hpp"
#include "fem/elements/build.hpp"
#include "fem/second_order.hpp"
#include "regular_frame.hpp"  // the frame geometry and section

namespace {

// The process's CPU time: on a shared machine the wall clock also counts the time other processes hold
// the core, which swamps the differences measured here. Everything runs on one thread.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<Clock>;
    static constexpr bool is_steady = true;
    static time_point now() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
    }
};
using kx::fem::FemError;

constexpr std::uint64_t size = 100;  // storeys and bays
constexpr std::uint64_t parts = 4;   // members per original member
constexpr double wind_per_storey_n = 20e3;

// Beam loads of 12 kN/m and wind of 20 kN per storey reach the critical state at a factor of about 0.91
// (BM_CriticalLoadFactor at factor 1); the benchmark applies 30 % of that.
constexpr double load_factor = 0.3 * 0.91;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The frame of regular_frame.hpp (IPE 300, bays of 6 m, storeys of 3.5 m, fixed bases) generated with its
// members already cut into `parts` members, beam loads and wind scaled to `load_factor`. Written straight
// into the maps: cutting 20,100 members through the store one by one takes minutes.
kx::core::Model subdivided_frame(std::uint64_t storeys, std::uint64_t bays, double load_factor) {
    using namespace kx::core;
    Model model;
    model.materials[1] = Material{1, "S235", 210e9, 0.3, 7850.0, 1.2e-5, std::nullopt};
    model.sections[1] = Section{1, "IPE 300", IProfile{0.3, 0.15, 0.0071, 0.0107, 0.015}, false};
    LoadCase loads;
    loads.id = 1;
    loads.name = "Gravity and wind";
    model.load_cases[1] = loads;
    const auto grid = [&](std::uint64_t column, std::uint64_t level) { return level * (bays + 1) + column + 1; };
    for (std::uint64_t level = 0; level <= storeys; ++level)
        for (std::uint64_t column = 0; column <= bays; ++column) {
            Node node;
            node.id = grid(column, level);
            node.x = static_cast<double>(column) * kx::bench::bay_width_m;
            node.y = static_cast<double>(level) * kx::bench::storey_height_m;
            model.nodes[node.id] = node;
        }
    for (std::uint64_t column = 0; column <= bays; ++column)
        model.supports[grid(column, 0)] = Support{.ux = true, .uy = true, .rz = true};

    EntityId next_node = (storeys + 1) * (bays + 1) + 1, next_member = 1, next_load = 1;
    const auto add_member = [&](EntityId start, EntityId end, bool beam) {
        const Node a = model.nodes.at(start), b = model.nodes.at(end);
        EntityId previous = start;
        for (std::uint64_t i = 1; i <= parts; ++i) {
            EntityId current = end;
            if (i < parts) {
                const double f = static_cast<double>(i) / static_cast<double>(parts);
                Node inner;
                inner.id = next_node++;
                inner.x = a.x + f * (b.x - a.x);
                inner.y = a.y + f * (b.y - a.y);
                model.nodes[inner.id] = inner;
                current = inner.id;
            }
            Member member;
            member.id = next_member++;
            member.start_node = previous;
            member.end_node = current;
            member.material_id = 1;
            member.section_id = 1;
            model.members[member.id] = member;
            if (beam) {
                model.member_loads[next_load] = MemberLoad{next_load, 1, member.id, LoadCoordSystem::global,
                                                           Uniform{0.0, -12e3 * load_factor}};
                ++next_load;
            }
            previous = current;
        }
    };
    for (std::uint64_t level = 1; level <= storeys; ++level) {
        for (std::uint64_t column = 0; column <= bays; ++column) add_member(grid(column, level - 1), grid(column, level), false);
        for (std::uint64_t column = 0; column < bays; ++column) add_member(grid(column, level), grid(column + 1, level), true);
        model.nodal_loads[level] = NodalLoad{level, 1, grid(0, level), wind_per_storey_n * load_factor, 0.0, 0.0};
    }
    return model;
}

const kx::core::Model& frame_model() {
    static const kx::core::Model model = subdivided_frame(size, size, load_factor);
    return model;
}

template <class T>
T value_or_abort(std::expected<T, FemError> result) {
    if (!result) std::abort();
    return std::move(*result);
}

// One first-order solve of load case 1, its factorization and solve timed apart.
struct FirstOrder {
    double factor_and_solve_s = 0.0;
    double total_s = 0.0;
    std::size_t equations = 0;
    std::vector<double> axial_forces;
};

FirstOrder first_order(const kx::core::Model& model) {
    using namespace kx::fem;
    FirstOrder run;
    const auto start = Clock::now();
    const auto elements = value_or_abort(build_elements(model));
    const DofMap dof_map = build_dof_map(elements);
    const Partition partition = build_partition(dof_map, model);
    const auto blocks = value_or_abort(assemble_blocks(elements, dof_map, partition));
    auto load = value_or_abort(assemble_load_vector(model, 1, elements, dof_map));
    const auto u_c = value_or_abort(prescribed_displacements(partition, model, 1, dof_map));
    const auto split = value_or_abort(split_free_constrained(load.forces, partition, u_c));
    const auto b = value_or_abort(reduced_free_loads(blocks, split.f_f, split.u_c));
    const auto factor_start = Clock::now();
    auto factorization = SparseCholeskySolver{}.factorize(blocks.k_ff);
    if (!factorization) std::abort();
    auto u_f = (*factorization)->solve(b);
    if (!u_f) std::abort();
    run.factor_and_solve_s = seconds(Clock::now() - factor_start);
    factorization->reset();
    const auto solution = value_or_abort(
        recover_solution(dof_map, elements, std::move(load.member_loads), partition, blocks, split, *u_f));
    run.axial_forces = value_or_abort(element_axial_forces(elements, solution));
    run.total_s = seconds(Clock::now() - start);
    run.equations = dof_map.size();
    return run;
}

// The peak resident size of one first-order run in a child forked from this process: it starts from what
// is resident here (the model) and leaves this process's heap as it was, so the second-order run that
// follows here is measured from the same start. 0 when the child cannot be run.
double first_order_peak_mb(const kx::core::Model& model) {
    int channel[2];
    if (::pipe(channel) != 0) return 0.0;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        (void)first_order(model);
        const double peak = peak_rss_mb();
        const bool sent = ::write(channel[1], &peak, sizeof peak) == static_cast<ssize_t>(sizeof peak);
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    double peak = 0.0;
    if (child < 0 || ::read(channel[0], &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak)) peak = 0.0;
    ::close(channel[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return peak;
}

// The default solver, with the start time of every factorization and the time it took.
struct TimedSolver final : kx::fem::LinearSolver {
    kx::fem::SparseCholeskySolver inner;
    mutable std::vector<Clock::time_point> starts;
    mutable std::vector<double> factor_s;
    std::string debug_text() const override { return "TimedSolver"; }
    std::expected<std::unique_ptr<kx::fem::Factorization>, kx::fem::SolverError> factorize(
        const kx::fem::SparseMatrix& k) const override {
        return inner.factorize(k);
    }
    std::expected<std::unique_ptr<kx::fem::Factorization>, kx::fem::SolverError> factorize_reusing(
        const kx::fem::SparseMatrix& k, std::unique_ptr<kx::fem::FactorizationReuse>& reuse) const override {
        starts.push_back(Clock::now());
        auto result = inner.factorize_reusing(k, reuse);

        factor_s.push_back(seconds(Clock::now() - starts.back()));
        return result;
    }
};

void BM_FirstOrder(benchmark::State& state) {
    const kx::core::Model& model = frame_model();
    FirstOrder run;
    for (auto _ : state) run = first_order(model);
    state.counters["equations"] = static_cast<double>(run.equations);
    state.counters["factor_and_solve_s"] = run.factor_and_solve_s;
    state.counters["total_s"] = run.total_s;
    state.counters["peak_rss_mb"] = peak_rss_mb();
}

void BM_SecondOrder(benchmark::State& state) {
    const kx::core::Model& model = frame_model();
    const double first_order_peak = first_order_peak_mb(model);
    TimedSolver solver;
    std::uint32_t iterations = 0;
    Clock::time_point end;
    for (auto _ : state) {
        solver.starts.clear();
        solver.factor_s.clear();
        auto outcome = kx::fem::solve_second_order_case(model, 1, kx::core::SecondOrderSettings{}, {}, solver);
        end = Clock::now();
        if (!outcome) {
            state.SkipWithError("second-order solve failed");
            return;
        }
        iterations = outcome->iterations;
    }
    const double peak_mb = peak_rss_mb();  // before the first-order reference runs in this process
    // The reference is the run of median factorization and solve time among three: one run alone carries
    // the whole noise of a shared machine into every ratio.
    std::vector<FirstOrder> references;
    for (int run = 0; run < 3; ++run) references.push_back(first_order(model));
    std::sort(references.begin(), references.end(), [](const FirstOrder& a, const FirstOrder& b) {
        return a.factor_and_solve_s < b.factor_and_solve_s;
    });
    const FirstOrder& reference = references[1];
    // A pass runs from one factorization to the next: re-issue, assembly, factorization, solve, recovery.
    std::vector<double> later_passes;
    for (std::size_t k = 1; k + 1 < solver.starts.size(); ++k)
        later_passes.push_back(seconds(solver.starts[k + 1] - solver.starts[k]));
    if (!solver.starts.empty()) later_passes.push_back(seconds(end - solver.starts.back()));
    const double mean = later_passes.empty() ? 0.0 : [&] {
        double sum = 0.0;
        for (const double t : later_passes) sum += t;
        return sum / static_cast<double>(later_passes.size());
    }();
    const double slowest = later_passes.empty() ? 0.0 : *std::max_element(later_passes.begin(), later_passes.end());
    state.counters["equations"] = static_cast<double>(reference.equations);
    state.counters["iterations"] = iterations;
    state.counters["solves"] = static_cast<double>(solver.starts.size());
    state.counters["first_factor_s"] = solver.factor_s.empty() ? 0.0 : solver.factor_s.front();
    state.counters["later_factor_s"] = solver.factor_s.size() > 1 ? solver.factor_s.back() : 0.0;
    for (std::size_t k = 0; k < later_passes.size(); ++k)
        state.counters["pass_" + std::to_string(k + 1) + "_s"] = later_passes[k];
    state.counters["pass_mean_s"] = mean;
    state.counters["pass_max_s"] = slowest;
    state.counters["first_order_factor_solve_s"] = reference.factor_and_solve_s;
    state.counters["first_order_total_s"] = reference.total_s;
    state.counters["pass_max_over_factor_solve"] = slowest / reference.factor_and_solve_s;
    state.counters["pass_max_over_first_order"] = slowest / reference.total_s;
    state.counters["peak_rss_mb"] = peak_mb;
    state.counters["first_order_peak_rss_mb"] = first_order_peak;
    state.counters["peak_over_first_order"] = first_order_peak > 0.0 ? peak_mb / first_order_peak : 0.0;
}

// λ at which K_ff + λ K_g(N) stops being positive definite, N the first-order axial forces of the loads.
void BM_CriticalLoadFactor(benchmark::State& state) {
    using namespace kx::fem;
    const kx::core::Model& model = frame_model();
    const FirstOrder reference = first_order(model);
    const auto elements = value_or_abort(build_elements(model));
    const DofMap dof_map = build_dof_map(elements);
    const Partition partition = build_partition(dof_map, model);
    const auto stable = [&](double factor) {
        std::vector<double> forces = reference.axial_forces;
        for (double& n : forces) n *= factor;
        auto issued = with_axial_forces(elements, forces);
        if (!issued) return false;
        const auto blocks = value_or_abort(assemble_blocks(*issued, dof_map, partition));
        return SparseCholeskySolver{}.factorize(blocks.k_ff).has_value();
    };
    double low = 0.0, high = 1.0;
    for (auto _ : state) {
        while (stable(high)) {
            low = high;
            high *= 2.0;
        }
        while (high - low > 0.01 * high) {
            const double mid = 0.5 * (low + high);
            (stable(mid) ? low : high) = mid;
        }
    }
    state.counters["critical_factor"] = 0.5 * (low + high);
    state.counters["applied_fraction"] = 1.0 / (0.5 * (low + high));
}

BENCHMARK(BM_FirstOrder)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SecondOrder)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CriticalLoadFactor)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
