// base/huge_page_heap.cpp: the heap grown once through the C library, marked, and kept; large blocks marked.
#include "base/huge_page_heap.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace kx::base {

namespace {

constexpr std::uintptr_t huge_page_bytes = std::uintptr_t{2} << 20;

}  // namespace

void use_huge_page_heap(std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator replaces the C library's and keeps its own heap.
    (void)bytes;
#else
    // Every block from the one heap, which is never trimmed: the grown part stays for the blocks to come.
    if (::mallopt(M_MMAP_MAX, 0) == 0) return;
    if (::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max()) == 0) return;
    void* const block = std::malloc(bytes);
    if (block == nullptr) return;
    advise_huge_pages(block, bytes);
    std::free(block);
#endif
}

void advise_huge_pages(void* start, std::size_t bytes) {
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (begin + huge_page_bytes - 1) & ~(huge_page_bytes - 1);
    const std::uintptr_t last = (begin + bytes) & ~(huge_page_bytes - 1);
    if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void* allocate_huge_page_aligned(std::size_t bytes) {
    void* block = nullptr;
    if (::posix_memalign(&block, huge_page_bytes, bytes) != 0) return nullptr;
    advise_huge_pages(block, bytes);
    return block;
}

}  // namespace kx::base
