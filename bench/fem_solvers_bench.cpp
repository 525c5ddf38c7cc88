// Sparse Cholesky on generated plane frames of about 30,000 and 200,000 equations: the AMD ordering alone,
// the whole factorization (checks, ordering, symbolic and numeric work, pivot test) and one solve, with
// the simplicial and the supernodal kernel; and the eigenvalue diagnosis of a singular matrix of order 1,500.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <vector>

#include <suitesparse/amd.h>

#include "fem/solvers/sparse.hpp"
#include "fem/solvers/sparse_factor.hpp"
#include "support/plane_frame.hpp"

namespace {

using kx::fem::CholeskyKernel;
using kx::fem::SparseMatrix;

// Storeys = bays, members in 4 elements: 38 gives 30,780 equations, 98 gives 202,860.
const SparseMatrix& frame(std::size_t storeys) {
    // Built matrices are cached per storey count for the life of the process, so each size is
    // generated once and every benchmark with that argument reuses it. The returned reference
    // stays valid because std::map never moves its elements when others are inserted.
    static std::map<std::size_t, SparseMatrix> frames;
    auto found = frames.find(storeys);
    if (found == frames.end()) {
        // Storeys and bays are both set to the argument and every member is cut into 4 elements;
        // emplace(...).first is the iterator to the new entry.
        found = frames.emplace(storeys, kx::testing::plane_frame_stiffness({storeys, storeys, 4})).first;
    }
    return found->second;
}

// Default settings with only the kernel replaced, so the runs of BM_Factorize and BM_Solve differ
// in the kernel and nothing else.
kx::fem::SparseCholeskySolver solver(CholeskyKernel kernel) {
    kx::fem::SparseCholeskySolver settings;
    settings.kernel = kernel;
    return settings;
}

// On Linux each thread of the process has one entry under /proc/self/task. BM_Factorize calls this
// after its timed loop, so the count shows the threads still alive at that point.
double threads_of_this_process() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return static_cast<double>(count);
}

void BM_AmdOrdering(benchmark::State& state) {
    const SparseMatrix& k = frame(static_cast<std::size_t>(state.range(0)));
    std::vector<SuiteSparse_long> permutation(k.nrows);
    double control[AMD_CONTROL], info[AMD_INFO];
    amd_l_defaults(control);
    for (auto _ : state) {
        // The matrix goes in as compressed columns, and its index arrays are reinterpreted as
        // SuiteSparse_long, which needs their element type to match SuiteSparse_long in size and
        // representation. AMD rewrites the whole permutation on every call.
        amd_l_order(static_cast<SuiteSparse_long>(k.nrows),
                    reinterpret_cast<const SuiteSparse_long*>(k.column_pointers.data()),
                    reinterpret_cast<const SuiteSparse_long*>(k.row_indices.data()), permutation.data(), control, info);
        benchmark::DoNotOptimize(permutation.data());
    }
    state.counters["equations"] = static_cast<double>(k.nrows);
    // Divisions plus LDL multiply-subtracts, divided by the nonzeros of L plus the diagonal, gives
    // the work per factor entry. info holds the statistics of the last call only.
    state.counters["ops_per_factor_entry"] = (info[AMD_NDIV] + info[AMD_NMULTSUBS_LDL]) / (info[AMD_LNZ] + k.nrows);
}

void BM_Factorize(benchmark::State& state) {
    const SparseMatrix& k = frame(static_cast<std::size_t>(state.range(0)));
    const auto settings = solver(static_cast<CholeskyKernel>(state.range(1)));
    bool supernodal = false;
    for (auto _ : state) {
        auto factorization = kx::fem::sparse_cholesky_factorize(settings, k);
        // A failure flags the run and the loop goes on. supernodal records the kernel the
        // factorization actually used, so the Auto argument reports what it picked.
        if (!factorization) state.SkipWithError("factorization failed");
        else supernodal = factorization->supernodal();
        benchmark::DoNotOptimize(factorization);
    }
    state.counters["equations"] = static_cast<double>(k.nrows);
    state.counters["supernodal"] = supernodal ? 1.0 : 0.0;
    state.counters["threads"] = threads_of_this_process();
}

void BM_Solve(benchmark::State& state) {
    const SparseMatrix& k = frame(static_cast<std::size_t>(state.range(0)));
    // The factorization is done once, before the timed loop, so only solve is measured.
    auto factorization = kx::fem::sparse_cholesky_factorize(solver(static_cast<CholeskyKernel>(state.range(1))), k);
    if (!factorization) {
        state.SkipWithError("factorization failed");
        return;
    }
    // The right-hand side runs linearly from -1e4 to 1e4. For the 30,780-equation frame the step
    // is 2e4 / 30,779, about 0.65, so nearly every entry is nonzero.
    const Eigen::VectorXd b = Eigen::VectorXd::LinSpaced(static_cast<Eigen::Index>(k.nrows), -1e4, 1e4);
    for (auto _ : state) {
        auto x = factorization->solve(b);
        if (!x) state.SkipWithError("solve failed");
        benchmark::DoNotOptimize(x);
    }
    state.counters["equations"] = static_cast<double>(k.nrows);
}

// The failure path only: a free bar in an identity of order 1,500 fails the factorization, and the whole
// matrix goes through the dense eigendecomposition.
void BM_EigenDiagnosis(benchmark::State& state) {
    const std::size_t n = 1500;
    std::vector<kx::fem::Triplet> triplets;
    // The diagonal is 2, except rows 700 and 701, which get 1. With the -1 couplings below, the
    // block [[1,-1],[-1,1]] has determinant 1·1 − 1 = 0, so e700 + e701 is a null vector and the
    // factorization has to fail.
    for (std::size_t e = 0; e < n; ++e) triplets.push_back({e, e, e == 700 || e == 701 ? 1.0 : 2.0});
    triplets.push_back({700, 701, -1.0});
    triplets.push_back({701, 700, -1.0});
    const SparseMatrix k = kx::fem::sparse_from_triplets(n, n, triplets).value();
    for (auto _ : state) {
        auto factorization = kx::fem::sparse_cholesky_factorize(kx::fem::SparseCholeskySolver{}, k);
        // A success means the diagnosis path never ran, so the run is flagged.
        if (factorization) state.SkipWithError("a singular matrix factorized");
        benchmark::DoNotOptimize(factorization);
    }
}

// Benchmark arguments are integers, so the kernels are passed as their int values and cast back
// from state.range(1).
constexpr int simplicial = static_cast<int>(CholeskyKernel::Simplicial);
constexpr int supernodal = static_cast<int>(CholeskyKernel::Supernodal);
constexpr int automatic = static_cast<int>(CholeskyKernel::Auto);

BENCHMARK(BM_AmdOrdering)->Arg(38)->Arg(98)->Unit(benchmark::kMillisecond);
// 2 sizes × 3 kernels gives 6 runs. BM_Solve leaves out Auto.
BENCHMARK(BM_Factorize)
    ->ArgsProduct({{38, 98}, {simplicial, supernodal, automatic}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Solve)->ArgsProduct({{38, 98}, {simplicial, supernodal}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenDiagnosis)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
