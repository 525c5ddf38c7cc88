// Partitioned assembly of the four stiffness blocks of generated plane frames of about 30,000 and 200,000
// equations: S storeys × S bays, each member cut into 4 elements, columns fixed at the base. Measures
// `assemble_blocks` alone (elements, numbering and partition are built once, outside the timing), the
// refill of its values in place that later second-order passes make, the whole set-up from the model,
// and, for comparison, the two halves of the way through one triplet list (the scatter into the list, the
// compression of that list), which the blocks no longer take: at 200,000 equations the list alone is
// 67 MB, and first touching it cost more than all the rest.
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "core/model/entities.hpp"
#include "fem/constraints/blocks.hpp"
#include "fem/constraints/partition.hpp"
#include "fem/assembly/global.hpp"
#include "fem/elements/build.hpp"

namespace {

using namespace kx;

constexpr std::size_t elements_per_member = 4;

/// The frame as a model: steel members (E = 210 GPa, A = 5.4e-3 m², I = 8.4e-5 m⁴), storey 3 m, bay 6 m.
core::Model plane_frame_model(std::size_t storeys) {
    const std::size_t bays = storeys;
    core::Model model;
    core::Material steel;
    steel.id = 1;
    steel.name = "S";
    steel.young_modulus = 210e9;
    steel.poisson_ratio = 0.3;
    model.materials[1] = steel;
    model.sections[1] = core::Section{.id = 1, .name = "G", .shape = core::Generic{5.4e-3, 8.4e-5}};
    core::EntityId next_node = 1;
    core::EntityId next_member = 1;
    const auto add_node = [&](double x, double y) {
        core::Node node;
        node.id = next_node++;
        node.x = x;
        node.y = y;
        model.nodes.emplace(node.id, node);
        return node.id;
    };
    const auto add_element = [&](core::EntityId a, core::EntityId z) {
        core::Member member;
        member.id = next_member++;
        member.start_node = a;
        member.end_node = z;
        member.material_id = 1;
        member.section_id = 1;
        model.members.emplace(member.id, member);
    };
    const auto add_member = [&](core::EntityId a, core::EntityId z) {
        const core::Node& start = model.nodes.at(a);
        const core::Node& end = model.nodes.at(z);
        core::EntityId previous = a;
        for (std::size_t i = 1; i < elements_per_member; ++i) {
            const double f = static_cast<double>(i) / elements_per_member;
            const core::EntityId inner = add_node(start.x + f * (end.x - start.x), start.y + f * (end.y - start.y));
            add_element(previous, inner);
            previous = inner;
        }
        add_element(previous, z);
    };
    std::vector<std::vector<core::EntityId>> grid(storeys + 1, std::vector<core::EntityId>(bays + 1));
    for (std::size_t s = 0; s <= storeys; ++s)
        for (std::size_t b = 0; b <= bays; ++b) grid[s][b] = add_node(6.0 * b, 3.0 * s);
    for (std::size_t b = 0; b <= bays; ++b) model.supports[grid[0][b]] = core::Support{.ux = true, .uy = true, .rz = true};
    for (std::size_t s = 1; s <= storeys; ++s) {
        for (std::size_t b = 0; b <= bays; ++b) add_member(grid[s - 1][b], grid[s][b]);
        for (std::size_t b = 0; b < bays; ++b) add_member(grid[s][b], grid[s][b + 1]);
    }
    return model;
}

struct Prepared {
    core::Model model;
    std::vector<fem::Element> elements;
    fem::DofMap dof_map;
    fem::Partition partition;
};

const Prepared& prepared(std::size_t storeys) {
    static std::map<std::size_t, Prepared> cache;
    auto found = cache.find(storeys);
    if (found == cache.end()) {
        Prepared p;
        p.model = plane_frame_model(storeys);
        p.elements = fem::build_elements(p.model).value();
        p.dof_map = fem::build_dof_map(p.elements);
        p.partition = fem::build_partition(p.dof_map, p.model);
        found = cache.emplace(storeys, std::move(p)).first;
    }
    return found->second;
}

// 38 storeys and bays give 30,780 free equations (31,014 in all), 98 give 202,860 (203,454 in all).
void BM_AssembleBlocks(benchmark::State& state) {
    const Prepared& p = prepared(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto blocks = fem::assemble_blocks(p.elements, p.dof_map, p.partition);
        benchmark::DoNotOptimize(blocks);
    }
    state.counters["equations"] = static_cast<double>(p.dof_map.size());
    state.counters["free"] = static_cast<double>(p.partition.free.size());
    state.counters["elements"] = static_cast<double>(p.elements.size());
}
BENCHMARK(BM_AssembleBlocks)->Arg(38)->Arg(98)->Unit(benchmark::kMillisecond);

// What a later second-order pass pays for its blocks: the values refilled in place on the first layout.
void BM_RefillBlocks(benchmark::State& state) {
    const Prepared& p = prepared(static_cast<std::size_t>(state.range(0)));
    fem::BlockLayout layout;
    fem::StiffnessBlocks blocks = fem::assemble_blocks(p.elements, p.dof_map, p.partition, &layout).value();
    for (auto _ : state) {
        const bool refilled = fem::refill_blocks(p.elements, p.dof_map, p.partition, layout, blocks);
        if (!refilled) state.SkipWithError("the layout was refused");
        benchmark::DoNotOptimize(blocks);
    }
}
BENCHMARK(BM_RefillBlocks)->Arg(98)->Unit(benchmark::kMillisecond);

void BM_ScatterTriplets(benchmark::State& state) {
    const Prepared& p = prepared(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<fem::Triplet> triplets;
        triplets.reserve(36 * p.elements.size());
        auto ok = fem::scatter_element_triplets(p.elements, p.dof_map, triplets);
        benchmark::DoNotOptimize(ok);
        state.PauseTiming();
        triplets = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScatterTriplets)->Arg(98)->Unit(benchmark::kMillisecond);

void BM_CompressTriplets(benchmark::State& state) {
    const Prepared& p = prepared(static_cast<std::size_t>(state.range(0)));
    std::vector<fem::Triplet> triplets;
    (void)fem::scatter_element_triplets(p.elements, p.dof_map, triplets);
    for (auto _ : state) {
        auto m = fem::sparse_from_triplets(p.dof_map.size(), p.dof_map.size(), triplets);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_CompressTriplets)->Arg(98)->Unit(benchmark::kMillisecond);

void BM_ElementsNumberingPartitionAndBlocks(benchmark::State& state) {
    const Prepared& p = prepared(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto elements = fem::build_elements(p.model).value();
        const fem::DofMap dof_map = fem::build_dof_map(elements);
        const fem::Partition partition = fem::build_partition(dof_map, p.model);
        auto blocks = fem::assemble_blocks(elements, dof_map, partition);
        benchmark::DoNotOptimize(blocks);
    }
}
BENCHMARK(BM_ElementsNumberingPartitionAndBlocks)->Arg(98)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
