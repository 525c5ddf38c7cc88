// The workspace the BLAS library takes at a process's first supernodal factorization, against the size that the
// check before that factorization assumes (`blas_workspace_bytes`, fem/solvers/cholmod_backend.hpp). The check maps
// exactly that many bytes where the library will: a library that maps more would find no room where the check found
// some and wait for it for ever, one that maps less, or takes its workspace another way first, would be refused
// room it has. An update of the library that changes its workspace fails here.
//
// This file is an executable of its own (tests/CMakeLists.txt): no other test may have factorized in its process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fem/solvers/cholmod_backend.hpp"
#include "fem/solvers/sparse_factor.hpp"
#include "matrices.hpp"

namespace kx::fem {
namespace {

// A range of addresses [begin, end).
struct Range {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    std::uintptr_t size() const { return end - begin; }
    friend bool operator==(const Range&, const Range&) = default;
};

std::ostream& operator<<(std::ostream& out, const Range& range) {
    return out << std::hex << range.begin << "-" << range.end << std::dec << " (" << range.size() << " bytes)";
}

// The process's address space as /proc/self/maps lists it, ranges that touch joined into one (the kernel may list
// one mapping as two, or two as one); none when the file cannot be read.
std::optional<std::vector<Range>> address_space() {
    std::ifstream maps("/proc/self/maps");
    if (!maps) return std::nullopt;
    std::vector<Range> ranges;
    for (std::string line; std::getline(maps, line);) {
        unsigned long long begin = 0, end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx", &begin, &end) != 2) return std::nullopt;
        if (!ranges.empty() && ranges.back().end == begin)
            ranges.back().end = end;
        else
            ranges.push_back({begin, end});
    }
    return ranges;
}

// The parts of `after` that `before` does not cover, in address order; both sorted and disjoint.
std::vector<Range> added(const std::vector<Range>& before, const std::vector<Range>& after) {
    std::vector<Range> parts;
    std::size_t i = 0;
    for (Range range : after) {
        while (i < before.size() && before[i].end <= range.begin) ++i;
        for (std::size_t j = i; j < before.size() && before[j].begin < range.end; ++j) {
            if (before[j].begin > range.begin) parts.push_back({range.begin, before[j].begin});
            range.begin = std::max(range.begin, before[j].end);
        }
        if (range.begin < range.end) parts.push_back(range);
    }
    return parts;
}

// The ranges of at least 1 MiB: the workspace among what the allocators of the program (and of the sanitizers)
// may have added around it.
std::vector<Range> large(const std::vector<Range>& ranges) {
    std::vector<Range> kept;
    for (const Range& range : ranges)
        if (range.size() >= (std::uintptr_t{1} << 20)) kept.push_back(range);
    return kept;
}

// Factorizes the generated frame with the supernodal kernel, which calls the BLAS library, and drops the factor: what
// stays added to the address space is the library's.
void factorize_supernodal() {
    SparseCholeskySolver solver;
    solver.kernel = CholeskyKernel::Supernodal;
    const auto factorization = sparse_cholesky_factorize(solver, testing::small_frame());
    ASSERT_TRUE(factorization.has_value());
    ASSERT_TRUE(factorization->supernodal());
}

TEST(BlasWorkspace, TheFirstSupernodalFactorizationMapsTheSizeTheCheckAssumesAndKeepsIt) {
    const std::optional<std::vector<Range>> before = address_space();
    if (!before) GTEST_SKIP() << "/proc/self/maps cannot be read: the address space cannot be measured here";

    factorize_supernodal();
    const std::optional<std::vector<Range>> after_first = address_space();
    ASSERT_TRUE(after_first.has_value());
    const std::vector<Range> workspace = large(added(*before, *after_first));
    // One mapping of exactly the size the check tries first. A heap block (the library's second way, or its first
    // if it changed its order) would be larger by the heap's header, rounded up to a page.
    ASSERT_EQ(workspace.size(), 1u) << "the first supernodal factorization added no single large mapping; the "
                                       "check before it assumes one of "
                                    << detail::blas_workspace_bytes << " bytes";
    EXPECT_EQ(workspace[0].size(), detail::blas_workspace_bytes)
        << "the BLAS library maps " << workspace[0] << " for its workspace; the check before the first supernodal "
        << "factorization (fem/solvers/cholmod_backend.hpp) assumes " << detail::blas_workspace_bytes << " bytes";

    // The library keeps it: later factorizations take nothing more, as the check, which runs once, assumes.
    factorize_supernodal();
    const std::optional<std::vector<Range>> after_second = address_space();
    ASSERT_TRUE(after_second.has_value());
    EXPECT_EQ(large(added(*after_first, *after_second)), std::vector<Range>{});
    EXPECT_EQ(large(added(*after_second, *after_first)), std::vector<Range>{}) << "the workspace was given back";
}

}  // namespace
}  // namespace kx::fem
