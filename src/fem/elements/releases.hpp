// fem/elements/releases.hpp: end releases of a frame by static condensation of its local stiffness and
// fixed-end forces, and the fixed-end forces of the unreleased element from its load diagrams.
// The one element routine that allocates: the condensed size depends on which ends are released.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "fem/elements/element.hpp"
#include "fem/errors.hpp"
#include "fem/matrix_types.hpp"
#include "fem/member_loads/member_loads.hpp"

namespace kx::fem {

/// A released block's pivot fails when L_ii² ≤ this times the block's own diagonal entry.
inline constexpr double release_pivot_ratio = 1e-10;

/// The factorized released block of one frame section; lives only within the call that made it.
struct ReleaseCondensation {
    std::vector<std::size_t> retained;  // H: local positions without release, ascending
    std::vector<std::size_t> released;  // R: local positions with release, ascending
    DenseMatrix factor;                 // lower-triangular L with K_RR = L Lᵀ
    Mat6 stiffness;                     // k, the uncondensed local stiffness
};

/// Nothing without releases; else the Cholesky factor of K_RR at the section's axial force.
/// Fails with `ReleaseMechanism` when a pivot is not positive or L_ii² ≤ 1e-10·(K_RR)_ii.
std::expected<std::optional<ReleaseCondensation>, ElementError> release_condensation(const FrameSection& section);

/// K* = K_HH − K_HR K_RR⁻¹ K_RH at the retained positions, zero rows and columns at the released ones,
/// symmetrized. The local stiffness itself without releases, and when the releases make a mechanism
/// (never for a built section, which is refused first). This, `release_fixed_end_forces` and
/// `recover_released_displacements` cannot fail: a failed condensation makes them act as for an element
/// without releases.
Mat6 condensed_local_stiffness(const FrameSection& section);

/// Fixed-end forces (fx1, fy1, m1, fx2, fy2, m2) of the unreleased element, including the geometric terms
/// Kg d0 of initial displacements under an axial force.
Vec6 element_load_terms(const FrameSection& section, const MemberLoadDiagrams& diagrams);
Vec6 element_load_terms(const FrameSection& section, const MemberLoadIntegrals& loads);

/// f_H − K_HR K_RR⁻¹ f_R at the retained positions, 0 at the released ones.
Vec6 release_fixed_end_forces(const FrameSection& section, const MemberLoadDiagrams& diagrams);
Vec6 release_fixed_end_forces(const FrameSection& section, const MemberLoadIntegrals& loads);

/// d = T u, with each released position replaced by the end displacement at which its end force vanishes:
/// −K_RR⁻¹ (K_RH d_H + q_R).
Vec6 recover_released_displacements(const FrameSection& section, const Vec6& u, const MemberLoadDiagrams& diagrams);
Vec6 recover_released_displacements(const FrameSection& section, const Vec6& u, const MemberLoadIntegrals& loads);

/// Local positions 0..5 whose flag is set, ascending.
std::vector<std::size_t> released_positions(const std::array<bool, 6>& releases);
/// Local positions 0..5 whose flag is clear, ascending.
std::vector<std::size_t> retained_positions(const std::array<bool, 6>& releases);
/// The entries of the condensation's k at the given rows and columns, in list order.
DenseMatrix stiffness_submatrix(const ReleaseCondensation& condensation, std::span<const std::size_t> rows,
                                std::span<const std::size_t> columns);
/// The values at the given positions, in list order.
DenseVector gather_positions(const Vec6& values, std::span<const std::size_t> positions);

}  // namespace kx::fem
