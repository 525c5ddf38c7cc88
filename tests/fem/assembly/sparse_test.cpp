// Sparse matrices: compression of triplets with summed duplicates, the range and size refusals, entry
// lookup by bisection, products, the dense copy and the norm.
#include "fem/assembly/sparse.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kx::fem {
namespace {

// Wraps `sparse_from_triplets` for inputs meant to succeed. A refusal is recorded as a test
// failure, and a default-constructed matrix is returned so that the test keeps running; its later
// checks then fail.
SparseMatrix build(std::size_t nrows, std::size_t ncols, const std::vector<Triplet>& triplets) {
    auto matrix = sparse_from_triplets(nrows, ncols, triplets);
    EXPECT_TRUE(matrix.has_value());
    return matrix.value_or(SparseMatrix{});
}

// Reduces a result to a string so that one `EXPECT_EQ` can check a refusal. It gives "no error" on
// success and the `SparseAssembly` message when the error's `kind` holds that alternative. Any
// other kind gives "another error".
std::string assembly_message(const std::expected<SparseMatrix, FemError>& result) {
    if (result) return "no error";
    const auto* assembly = std::get_if<FemError::SparseAssembly>(&result.error().kind);
    return assembly ? assembly->message : "another error";
}

TEST(SparseFromTriplets, SumsDuplicatesAndSortsRowsWithinColumns) {
    // Both triplets land at (0, 0), so 1.0 + 2.0 = 3.0 is stored once. Column pointers {0, 1, 1}
    // give column 0 the range [0, 1) and column 1 the empty range [1, 1).
    const SparseMatrix summed = build(2, 2, {{0, 0, 1.0}, {0, 0, 2.0}});
    EXPECT_EQ(summed.column_pointers, (std::vector<std::size_t>{0, 1, 1}));
    EXPECT_EQ(summed.row_indices, (std::vector<std::size_t>{0}));
    EXPECT_EQ(summed.values, (std::vector<double>{3.0}));

    // Row 1 is listed before row 0, yet column 0 stores row 0 (5.0) first, so rows end up
    // ascending within a column whatever the list order.
    const SparseMatrix sorted = build(2, 2, {{1, 0, 4.0}, {0, 0, 5.0}});
    EXPECT_EQ(sorted.column_pointers, (std::vector<std::size_t>{0, 2, 2}));
    EXPECT_EQ(sorted.row_indices, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(sorted.values, (std::vector<double>{5.0, 4.0}));
}

TEST(SparseFromTriplets, KeepsExplicitZerosAndCancelledSums) {
    // Neither the explicit 0.0 at (2, 1) nor the cancelled 1.5 − 1.5 at (0, 1) is dropped. Column
    // 0 is empty, hence pointers {0, 0, 2}.
    const SparseMatrix matrix = build(3, 2, {{2, 1, 0.0}, {0, 1, 1.5}, {0, 1, -1.5}});
    EXPECT_EQ(matrix.column_pointers, (std::vector<std::size_t>{0, 0, 2}));
    EXPECT_EQ(matrix.row_indices, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(matrix.values, (std::vector<double>{0.0, 0.0}));
}

// A random list against a dense accumulation done here: every position's sum, in list order, and the
// compressed arrays sorted and free of duplicates.
TEST(SparseFromTriplets, MatchesDenseAccumulationOnRandomLists) {
    // The fixed seed makes the list the same on every run. With 400 triplets over only 9 × 6 = 54
    // positions, positions repeat many times and the summing of duplicates is exercised.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::size_t> row(0, 8), column(0, 5);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<Triplet> triplets;
    for (int k = 0; k < 400; ++k) triplets.push_back({row(random), column(random), value(random)});

    std::vector<std::vector<double>> dense(9, std::vector<double>(6, 0.0));
    std::vector<std::vector<bool>> present(9, std::vector<bool>(6, false));
    for (const Triplet& t : triplets) {
        // Sums are accumulated here in list order. The exact `EXPECT_EQ` below therefore holds
        // only if the compression adds a position's duplicates in that same order.
        dense[t.row][t.column] += t.value;
        present[t.row][t.column] = true;
    }

    const SparseMatrix matrix = build(9, 6, triplets);
    ASSERT_EQ(matrix.column_pointers.size(), 7u);
    std::size_t stored = 0;
    for (std::size_t c = 0; c < 6; ++c) {
        for (std::size_t k = matrix.column_pointers[c]; k < matrix.column_pointers[c + 1]; ++k) {
            // Strictly ascending neighbours within a column rule out both unsorted rows and a
            // duplicate row left unmerged.
            if (k > matrix.column_pointers[c]) {
                EXPECT_LT(matrix.row_indices[k - 1], matrix.row_indices[k]);
            }
            const std::size_t r = matrix.row_indices[k];
            // The check is "present", not "nonzero", because stored entries may be explicit or
            // cancelled zeros.
            EXPECT_TRUE(present[r][c]);
            EXPECT_EQ(matrix.values[k], dense[r][c]) << r << ", " << c;
            ++stored;
        }
    }
    std::size_t expected_stored = 0;
    for (const auto& r : present)
        for (const bool p : r) expected_stored += p ? 1 : 0;
    // Every stored entry was matched to a present position above. Equal counts then mean that no
    // present position was left out.
    EXPECT_EQ(stored, expected_stored);
}

TEST(SparseFromTriplets, RefusesEntriesOutsideTheMatrix) {
    struct Case {
        const char* name;
        std::size_t nrows, ncols;
        std::vector<Triplet> triplets;
        const char* message;
    };
    // In "first offender reported", (0, 5) is named and (7, 0) is not: the earliest bad triplet in
    // list order wins. In the 0×0 case, even (0, 0) is outside.
    const Case cases[] = {
        {"row one past the end", 2, 2, {{2, 0, 1.0}}, "entry (2, 0) is outside the 2\u00d72 matrix"},
        {"column past the end", 3, 2, {{0, 0, 1.0}, {1, 2, 1.0}}, "entry (1, 2) is outside the 3\u00d72 matrix"},
        {"first offender reported", 2, 2, {{0, 5, 1.0}, {7, 0, 1.0}}, "entry (0, 5) is outside the 2\u00d72 matrix"},
        {"empty matrix", 0, 0, {{0, 0, 1.0}}, "entry (0, 0) is outside the 0\u00d70 matrix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(assembly_message(sparse_from_triplets(c.nrows, c.ncols, c.triplets)), c.message);
    }
    // The formatted error puts the generic assembly prefix before the same message that
    // `assembly_message` extracts.
    EXPECT_EQ(format_fem_error(sparse_from_triplets(2, 2, std::vector<Triplet>{{2, 0, 1.0}}).error()),
              "sparse matrix assembly failed: entry (2, 0) is outside the 2\u00d72 matrix");
}

TEST(SparseFromTriplets, RefusesSizesBeyondTheIndexRangeAndExhaustedMemory) {
    // This is 2^63, one past the largest `std::int64_t`. A row count of that size, or a column
    // count of `SIZE_MAX`, is refused as "IndexOverflow" rather than as an allocation failure.
    const std::size_t too_big = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    EXPECT_EQ(assembly_message(sparse_from_triplets(too_big, 1, {})), "IndexOverflow");
    EXPECT_EQ(assembly_message(sparse_from_triplets(1, std::numeric_limits<std::size_t>::max(), {})),
              "IndexOverflow");
    // 2^62 column pointers cannot be allocated.
    EXPECT_EQ(assembly_message(sparse_from_triplets(1, std::size_t{1} << 62, {})), "OutOfMemory");
}

TEST(SparseEntry, FindsStoredValuesAndGivesZeroElsewhere) {
    // Column 0: rows 0, 2, 3, 5, 8; column 1 empty; column 2: an explicit zero at row 1.
    const SparseMatrix matrix =
        build(9, 3, {{5, 0, 50.0}, {0, 0, 1.0}, {8, 0, 80.0}, {3, 0, 30.0}, {2, 0, 20.0}, {1, 2, 0.0}});
    // The rows stored in column 0 are 0, 2, 3, 5 and 8. Looking up all nine rows probes each hit
    // and each gap (1, 4, 6, 7) that the bisection must land between.
    const double expected_column_0[] = {1.0, 0.0, 20.0, 30.0, 0.0, 50.0, 0.0, 0.0, 80.0};
    for (std::size_t r = 0; r < 9; ++r) {
        EXPECT_EQ(sparse_entry(matrix, r, 0), expected_column_0[r]) << r;
        // Column 1 has no entries, so its range is empty and every lookup falls through to 0.0.
        EXPECT_EQ(sparse_entry(matrix, r, 1), 0.0) << r;
    }
    // Column 2's stored zero at row 1 reads the same as the unstored rows 0 and 8, so a lookup
    // cannot tell a stored zero from an absent entry.
    EXPECT_EQ(sparse_entry(matrix, 1, 2), 0.0);
    EXPECT_EQ(sparse_entry(matrix, 0, 2), 0.0);
    EXPECT_EQ(sparse_entry(matrix, 8, 2), 0.0);

    // `sparse_column` yields one column's stored row indices and values as ranges in ascending row
    // order. Here they are copied to vectors for comparison.
    const SparseColumn column = sparse_column(matrix, 0);
    EXPECT_EQ(std::vector<std::size_t>(column.row_indices.begin(), column.row_indices.end()),
              (std::vector<std::size_t>{0, 2, 3, 5, 8}));
    EXPECT_EQ(std::vector<double>(column.values.begin(), column.values.end()),
              (std::vector<double>{1.0, 20.0, 30.0, 50.0, 80.0}));
    EXPECT_TRUE(sparse_column(matrix, 1).row_indices.empty());
}

TEST(SparseDiagonal, ReadsTheRangeInOrder) {
    const SparseMatrix matrix = build(4, 4, {{0, 0, 4.0}, {2, 2, -1.0}, {3, 3, 9.0}, {1, 0, 7.0}});
    // The off-diagonal (1, 0) is not read. The missing (1, 1) gives 0.0. The result covers rows
    // from the first bound up to, but not including, the second.
    EXPECT_EQ(sparse_diagonal(matrix, 0, 4), (std::vector<double>{4.0, 0.0, -1.0, 9.0}));
    EXPECT_EQ(sparse_diagonal(matrix, 2, 4), (std::vector<double>{-1.0, 9.0}));
    // An empty range (2, 2) and a reversed one (3, 1) both give an empty vector rather than an
    // error.
    EXPECT_TRUE(sparse_diagonal(matrix, 2, 2).empty());
    EXPECT_TRUE(sparse_diagonal(matrix, 3, 1).empty());
}

TEST(SparseMulVec, MultipliesAndRefusesVectorsOfTheWrongLength) {
    // [[1, 0, 2], [0, 3, 0]] (1, 1, 1) = (3, 3); (2, -1, 0.5) = (3, -3).
    const SparseMatrix matrix = build(2, 3, {{0, 0, 1.0}, {1, 1, 3.0}, {0, 2, 2.0}});
    // Row 0 is 1·2 + 2·0.5 = 3 and row 1 is 3·(−1) = −3. Both are exact in binary, which permits
    // `EXPECT_EQ`.
    const auto y = sparse_mul_vec(matrix, Eigen::Vector3d(2.0, -1.0, 0.5));
    ASSERT_TRUE(y.has_value());
    EXPECT_EQ(*y, Eigen::Vector2d(3.0, -3.0));

    const auto longer = sparse_mul_vec(matrix, Eigen::Vector4d(1.0, 1.0, 1.0, 1.0));
    ASSERT_FALSE(longer.has_value());
    // The mismatch records the expected length, the column count 3, before the given length 4.
    EXPECT_EQ(longer.error(), (FemError{FemError::DimensionMismatch{"vector multiplied by a sparse matrix", 3, 4}}));

    // A 0×0 matrix times an empty vector succeeds with an empty result.
    const auto empty = sparse_mul_vec(build(0, 0, {}), Eigen::VectorXd());
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->size(), 0);
}

// These lambdas give the two multi-vector products one callable shape, so
// `expect_each_product_bit_for_bit` can take either.
const auto by_columns = [](const SparseMatrix& m, std::span<const Eigen::VectorXd> xs) {
    return sparse_mul_columns(m, xs);
};
const auto by_rows = [](const SparseMatrix& m, std::span<const Eigen::VectorXd> xs) {
    return sparse_mul_columns_by_rows(m, xs);
};

// `multiply` of 1, 3, 4, 5 and 9 random vectors (around the four taken per pass) against `sparse_mul_vec` of
// each, bit for bit.
template <class Multiply, class Value>
void expect_each_product_bit_for_bit(const SparseMatrix& matrix, const Multiply& multiply, Value& value) {
    // These counts fall below four, exactly at four, one past four, and past two full passes.
    for (const std::size_t count : {1u, 3u, 4u, 5u, 9u}) {
        std::vector<Eigen::VectorXd> xs;
        for (std::size_t c = 0; c < count; ++c) {
            Eigen::VectorXd x(static_cast<Eigen::Index>(matrix.ncols));
            for (Eigen::Index i = 0; i < x.size(); ++i) x[i] = value();
            xs.push_back(x);
        }
        const auto ys = multiply(matrix, xs);
        ASSERT_TRUE(ys.has_value());
        ASSERT_EQ(ys->size(), count);
        for (std::size_t c = 0; c < count; ++c) {
            // Eigen's `==` compares every entry exactly. Each product must therefore sum in the
            // same order as the single-vector product.
            EXPECT_EQ((*ys)[c], sparse_mul_vec(matrix, xs[c]).value())
                << matrix.nrows << " x " << matrix.ncols << ", " << c;
        }
    }
}

TEST(SparseMulColumns, GivesEachVectorsProductBitForBit) {
    // Random patterns of values of every magnitude, so that the order of the sums shows in the bits; a square
    // and an oblong matrix, and column counts around the four the product takes per pass.
    std::mt19937_64 random(11);
    // Values span magnitudes from 10^−8 to 10^8, so nearly every addition rounds and a change in
    // summation order shows in the bits.
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0), exponent(-8.0, 8.0);
    const auto value = [&] { return mantissa(random) * std::pow(10.0, exponent(random)); };
    for (const auto& [rows, cols] : {std::pair<std::size_t, std::size_t>{40, 40}, {30, 45}}) {
        std::uniform_int_distribution<std::size_t> row(0, rows - 1), col(0, cols - 1);
        std::vector<Triplet> triplets;
        for (int k = 0; k < 500; ++k) triplets.push_back({row(random), col(random), value()});
        expect_each_product_bit_for_bit(build(rows, cols, triplets), by_columns, value);
    }

    const SparseMatrix matrix = build(40, 40, {{0, 0, 1.0}});
    // An empty span of vectors succeeds with an empty list of products.
    EXPECT_TRUE(sparse_mul_columns(matrix, {}).value().empty());
    // The second vector has 39 entries against 40 columns. The whole call is refused, and the
    // error names 40 as expected and 39 as given.
    const std::vector<Eigen::VectorXd> xs{Eigen::VectorXd::Ones(40), Eigen::VectorXd::Ones(39)};
    EXPECT_EQ(sparse_mul_columns(matrix, xs).error(),
              (FemError{FemError::DimensionMismatch{"vector multiplied by a sparse matrix", 40, 39}}));
}

TEST(SparseOwnTranspose, RecognizesBitwiseSymmetryAndMultipliesByRowsBitForBit) {
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0), exponent(-8.0, 8.0);
    const auto value = [&] { return mantissa(random) * std::pow(10.0, exponent(random)); };
    constexpr std::size_t n = 41;  // odd: rows in pairs and a last one alone
    std::uniform_int_distribution<std::size_t> index(0, n - 1);
    std::vector<Triplet> triplets;
    // Each off-diagonal value goes in at (i, j) and (j, i) back to back. Both positions thus
    // receive the same additions in the same order, and their sums stay bitwise equal after
    // duplicates merge. Diagonal values go in once.
    for (int k = 0; k < 300; ++k) {
        const std::size_t i = index(random), j = index(random);
        const double v = value();
        triplets.push_back({i, j, v});
        if (i != j) triplets.push_back({j, i, v});
    }
    triplets.push_back({n - 1, n - 1, 0.0});  // a stored zero on the diagonal, and an empty column
    // Dropping row 5 and column 5 together keeps the mirror pairs intact while leaving an empty
    // row and column.
    std::erase_if(triplets, [](const Triplet& t) { return t.row == 5 || t.column == 5; });
    const SparseMatrix matrix = build(n, n, triplets);
    // The products by rows are compared only on a matrix confirmed to be its own transpose.
    ASSERT_TRUE(sparse_is_own_transpose(matrix));
    expect_each_product_bit_for_bit(matrix, by_rows, value);
    const std::vector<Eigen::VectorXd> misfit{Eigen::VectorXd::Ones(n - 1)};
    EXPECT_EQ(sparse_mul_columns_by_rows(matrix, misfit).error(),
              (FemError{FemError::DimensionMismatch{"vector multiplied by a sparse matrix", n, n - 1}}));

    // A mirror one unit in the last place away, a mirror of the other sign of zero, a mirror not stored, an
    // oblong matrix: none is its own transpose.
    EXPECT_FALSE(sparse_is_own_transpose(build(2, 2, {{0, 1, 0.1}, {1, 0, std::nextafter(0.1, 1.0)}})));
    // 0.0 and −0.0 compare equal as doubles but differ in their sign bit, and the comparison here
    // is bitwise.
    EXPECT_FALSE(sparse_is_own_transpose(build(2, 2, {{0, 1, 0.0}, {1, 0, -0.0}})));
    // (2, 0) is stored without (0, 2).
    EXPECT_FALSE(sparse_is_own_transpose(build(3, 3, {{0, 1, 2.0}, {1, 0, 2.0}, {2, 0, 1.0}})));
    // (0, 2) is stored without (2, 0). The diagonal (1, 1) needs no mirror.
    EXPECT_FALSE(sparse_is_own_transpose(build(3, 3, {{0, 2, 1.0}, {1, 1, 1.0}})));
    EXPECT_FALSE(sparse_is_own_transpose(build(2, 3, {{0, 0, 1.0}})));
    // A 0×0 matrix is its own transpose.
    EXPECT_TRUE(sparse_is_own_transpose(build(0, 0, {})));
}

TEST(SparseToDense, CopiesStoredEntriesAndLeavesTheRestZero) {
    const SparseMatrix matrix = build(2, 3, {{1, 2, 6.0}, {0, 0, 1.0}, {1, 0, -2.0}});
    Eigen::MatrixXd expected(2, 3);
    // The comma initializer fills row by row: row 0 is (1, 0, 0) and row 1 is (−2, 0, 6).
    expected << 1.0, 0.0, 0.0, -2.0, 0.0, 6.0;
    EXPECT_EQ(sparse_to_dense(matrix), expected);
    // A matrix with no rows still keeps its four columns in the dense copy.
    EXPECT_EQ(sparse_to_dense(build(0, 4, {})).cols(), 4);
}

TEST(FrobeniusNorm, IsTheRootOfTheSquaredValues) {
    // √(3² + 4² + 12²) = 13.
    EXPECT_EQ(frobenius_norm(build(3, 3, {{0, 0, 3.0}, {2, 1, -4.0}, {1, 2, 12.0}})), 13.0);
    // No stored values, whether in a 5×5 matrix or a default-constructed one, gives a norm of
    // exactly 0.
    EXPECT_EQ(frobenius_norm(build(5, 5, {})), 0.0);
    EXPECT_EQ(frobenius_norm(SparseMatrix{}), 0.0);
}

}  // namespace
}  // namespace kx::fem
