// fem/buckling/basis_columns.cpp: the room of the basis columns and its growth.
#include "fem/buckling/basis_columns.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "base/huge_page_heap.hpp"

namespace kx::fem {

void BasisColumns::Release::operator()(double* block) const { std::free(block); }

void BasisColumns::reserve(std::size_t rows, std::size_t capacity) {
    if (rows_ != 0 && rows != rows_) throw std::invalid_argument("basis columns of another length");
    if (capacity <= capacity_ || rows == 0) {
        rows_ = rows;
        return;
    }
    if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(double) / rows) throw std::bad_alloc();
    const std::size_t bytes = capacity * rows * sizeof(double);
    // Large room on 2 MiB boundaries, offered to the kernel for huge pages: filling it then takes a few page
    // faults instead of one per 4 KiB page. Only the backing changes; untouched pages stay unmapped.
    constexpr std::size_t huge_block_min_bytes = std::size_t{4} << 20;
    void* block = nullptr;
    if (bytes >= huge_block_min_bytes) {
        block = base::allocate_huge_page_aligned(bytes);
    } else if (::posix_memalign(&block, 64, bytes) != 0) {
        block = nullptr;
    }
    if (block == nullptr) throw std::bad_alloc();
    std::unique_ptr<double, Release> room(static_cast<double*>(block));
    if (size_ > 0) std::memcpy(room.get(), data_.get(), size_ * rows_ * sizeof(double));
    data_ = std::move(room);
    rows_ = rows;
    capacity_ = capacity;
}

void BasisColumns::push_back(const Eigen::Ref<const Eigen::VectorXd>& v) {
    const auto length = static_cast<std::size_t>(v.size());
    if (length == 0 && rows_ == 0) {
        ++size_;  // columns without rows take no room
        return;
    }
    if (size_ > 0 && length != rows_) throw std::invalid_argument("basis column of another length");
    if (size_ == capacity_ || rows_ != length) reserve(length, std::max<std::size_t>(2 * capacity_, 4));
    std::memcpy(data_.get() + size_ * rows_, v.data(), length * sizeof(double));
    ++size_;
}

}  // namespace kx::fem
