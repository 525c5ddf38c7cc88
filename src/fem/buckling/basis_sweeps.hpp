// fem/buckling/basis_sweeps.hpp: the passes of the eigensolver over the columns of its Krylov basis. Each runs
// portable code, or on x86-64 processors with AVX2 a copy of it built for AVX2: every entry takes the same
// operations in the same order in both, so both give the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <Eigen/Core>

namespace kx::fem::detail {

/// Rows per chunk of the basis sweeps: a chunk of every column involved stays in the second-level cache.
inline constexpr std::size_t sweep_rows = 2048;

/// The code a sweep runs: the portable one, or its copy built for AVX2.
enum class SweepPath : std::uint8_t { portable, avx2 };

/// Whether this processor runs `path`; a sweep asked for a path it does not run takes the portable one.
bool sweep_path_available(SweepPath path);

/// The path the eigensolver takes: AVX2 where the processor has it.
SweepPath fastest_sweep_path();

/// G(r, c) = a_r · b_c over n rows. Every product is summed in the same order, whatever the number of
/// columns: by chunks of `sweep_rows` rows, within a chunk four running sums over the rows of each residue
/// mod 4 added as (s0 + s1) + (s2 + s3) followed by the chunk's last rows one by one, and the chunk sums
/// added in row order.
Eigen::MatrixXd cross_products(std::span<const double* const> a, std::span<const double* const> b, std::size_t n,
                               SweepPath path = fastest_sweep_path());

/// y_c ← y_c + Σ_r g(r, c) a_r over n rows, the terms added one at a time in ascending r.
void add_combinations(std::span<const double* const> a, const Eigen::MatrixXd& g, std::span<double* const> y,
                      std::size_t n, SweepPath path = fastest_sweep_path());

/// One step of modified Gram–Schmidt for the `count` vectors v_c of n rows at once, in one pass over the rows:
/// v_c ← v_c − γ_c q (when q is given), then dots_c += k · v_c of the updated v_c (when k is given). Each vector
/// goes through exactly the operations it would go through alone: the update is one subtraction of one product
/// per entry, the dot product is summed in the order of `cross_products`.
void gram_schmidt_step(const double* q, const double* gamma, const double* k, double* dots, double* const* v,
                       std::size_t count, std::size_t n, SweepPath path = fastest_sweep_path());

}  // namespace kx::fem::detail
