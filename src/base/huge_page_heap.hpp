// base/huge_page_heap.hpp: the process heap offered to the kernel for huge pages, for a program that builds a large
// model and its results in one go, and large blocks offered the same way.
#pragma once

#include <cstddef>

namespace kx::base {

/// Grows the heap once by `bytes` marked for 2 MiB pages and keeps every block in it from then on: large
/// blocks are no longer mapped apart, and freed memory stays in the heap for the next blocks instead of
/// going back to the system. A large analysis then takes a few hundred page faults where it took hundreds of
/// thousands of 4 KiB ones. Only where memory comes from changes; when the system declines (no huge pages,
/// a size limit), the heap stays as it was. It changes the C library's allocator for the whole process, so only
/// a program calls it, once at start, never a library.
void use_huge_page_heap(std::size_t bytes);

/// Offers the whole 2 MiB pages inside [start, start + bytes) to the kernel for huge pages. A hint: when the
/// kernel declines, the memory keeps ordinary pages.
void advise_huge_pages(void* start, std::size_t bytes);

/// `bytes` on a 2 MiB boundary with its pages advised as above, for a large block that is filled soon: a few
/// page faults then fill it instead of one per 4 KiB page. Freed with std::free; null when there is no room.
void* allocate_huge_page_aligned(std::size_t bytes);

}  // namespace kx::base
