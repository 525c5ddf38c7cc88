// The basis container: columns of one length in one column-major matrix, kept as the room grows.
#include "fem/buckling/basis_columns.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace kx::fem {
namespace {

// Column c of n rows: entry i is c + i / 8.
Eigen::VectorXd numbered_column(std::size_t c, std::size_t n) {
    Eigen::VectorXd v(static_cast<Eigen::Index>(n));
    for (Eigen::Index i = 0; i < v.size(); ++i) v[i] = static_cast<double>(c) + static_cast<double>(i) / 8.0;
    return v;
}

TEST(BasisColumns, KeepsItsColumnsInOneMatrixAsItGrows) {
    std::vector<Eigen::VectorXd> columns;
    for (std::size_t c = 0; c < 5; ++c) columns.push_back(numbered_column(c, 6));
    BasisColumns list;
    list.reserve(6, 2);
    EXPECT_EQ(list.capacity(), 2u);
    for (const Eigen::VectorXd& c : columns) list.push_back(c);  // past the room reserved: the columns move
    ASSERT_EQ(list.size(), 5u);
    EXPECT_GE(list.capacity(), 5u);
    EXPECT_EQ(list.rows(), 6u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(list[i], columns[i]) << i;
        EXPECT_EQ(list.column(i), list.column(0) + 6 * i) << i;
    }
    list.reserve(6, 40);
    EXPECT_EQ(list.capacity(), 40u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(list[i], columns[i]) << i;
    EXPECT_THROW(list.push_back(Eigen::VectorXd::Zero(5)), std::invalid_argument);
    EXPECT_THROW(list.reserve(7, 50), std::invalid_argument);
}

// Room of 32 MiB comes on 2 MiB boundaries; the columns held move into it unchanged.
TEST(BasisColumns, LargeRoomKeepsTheColumnsHeld) {
    constexpr std::size_t rows = std::size_t{1} << 16;
    BasisColumns list;
    list.push_back(numbered_column(0, rows));
    list.push_back(numbered_column(1, rows));
    list.reserve(rows, 64);
    EXPECT_EQ(list.capacity(), 64u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(list.column(0)) % (std::size_t{2} << 20), 0u);
    list.push_back(numbered_column(2, rows));
    ASSERT_EQ(list.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(list[i], numbered_column(i, rows)) << i;
}

}  // namespace
}  // namespace kx::fem
