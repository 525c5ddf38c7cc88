// fem/buckling/basis_columns.hpp: the container of the Krylov basis, vectors of one length as the columns of
// one matrix in room reserved ahead.
#pragma once

#include <cstddef>
#include <memory>

#include <Eigen/Core>

namespace kx::fem {

/// Vectors of one length kept as the columns of one column-major matrix (leading dimension = the length), in
/// room reserved ahead: the columns never move while the list grows, and pages of the room that no column
/// reaches are never touched.
class BasisColumns {
public:
    BasisColumns() = default;
    BasisColumns(BasisColumns&&) noexcept = default;
    BasisColumns& operator=(BasisColumns&&) noexcept = default;
    BasisColumns(const BasisColumns&) = delete;
    BasisColumns& operator=(const BasisColumns&) = delete;

    /// Room for `capacity` columns of `rows` values; the columns held are kept.
    void reserve(std::size_t rows, std::size_t capacity);
    /// Appends a copy of v; the first column sets the length, which later ones must have. Grows the room
    /// (moving the columns) only when it is full.
    void push_back(const Eigen::Ref<const Eigen::VectorXd>& v);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t rows() const { return rows_; }
    std::size_t capacity() const { return capacity_; }
    const double* column(std::size_t i) const { return data_.get() + i * rows_; }
    Eigen::Map<const Eigen::VectorXd> operator[](std::size_t i) const {
        return Eigen::Map<const Eigen::VectorXd>(column(i), static_cast<Eigen::Index>(rows_));
    }

private:
    struct Release {
        void operator()(double* block) const;
    };
    std::unique_ptr<double, Release> data_;
    std::size_t rows_ = 0;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace kx::fem
