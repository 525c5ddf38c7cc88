// fem/elements/releases.cpp: static condensation of released end directions.
#include "fem/elements/releases.hpp"

#include <algorithm>
#include <cmath>

#include "fem/elements/frame_matrices.hpp"

namespace kx::fem {

namespace {

/// Lower Cholesky factor of a small block, column by column. Eigen's LLT would let a NaN pivot through,
/// so the test is written as !(pivot > 0).
std::optional<DenseMatrix> small_cholesky(const DenseMatrix& a) {
    // For each column, pivot = a_jj − Σ l_jk². A non-positive or NaN pivot means the block is not
    // positive definite, and nothing is returned. Only the lower triangle of `a` is read.
    const Eigen::Index n = a.rows();
    DenseMatrix l = DenseMatrix::Zero(n, n);
    for (Eigen::Index j = 0; j < n; ++j) {
        double pivot = a(j, j);
        for (Eigen::Index k = 0; k < j; ++k) pivot -= l(j, k) * l(j, k);
        if (!(pivot > 0.0)) return std::nullopt;
        const double diagonal = std::sqrt(pivot);
        l(j, j) = diagonal;
        for (Eigen::Index i = j + 1; i < n; ++i) {
            double value = a(i, j);
            for (Eigen::Index k = 0; k < j; ++k) value -= l(i, k) * l(j, k);
            l(i, j) = value / diagonal;
        }
    }
    return l;
}

/// K_RR⁻¹ B by forward and back substitution with the factor.
DenseMatrix solve_with_factor(const DenseMatrix& factor, const DenseMatrix& b) {
    // Solves L y = B and then Lᵀ x = y, which gives (L Lᵀ)⁻¹ B without forming an inverse.
    const auto lower = factor.triangularView<Eigen::Lower>();
    const DenseMatrix y = lower.solve(b);
    return lower.transpose().solve(y);
}

/// The section's condensation, or nothing: without releases, and also when the releases make a mechanism,
/// so that the element then acts as one without releases. Built elements never get there (they are refused
/// with `ReleaseMechanism` first), but a section handed in directly may.
std::optional<ReleaseCondensation> condensation_or_none(const FrameSection& section) {
    // The error is discarded here, so a mechanism looks the same as no releases.
    auto condensation = release_condensation(section);
    if (!condensation) return std::nullopt;
    return std::move(*condensation);
}

}  // namespace

// Together with retained_positions this splits 0..5 in ascending order. For example, releasing
// both moments gives released {2, 5} and retained {0, 1, 3, 4}.
std::vector<std::size_t> released_positions(const std::array<bool, 6>& releases) {
    std::vector<std::size_t> positions;
    for (std::size_t p = 0; p < 6; ++p)
        if (releases[p]) positions.push_back(p);
    return positions;
}

std::vector<std::size_t> retained_positions(const std::array<bool, 6>& releases) {
    std::vector<std::size_t> positions;
    for (std::size_t p = 0; p < 6; ++p)
        if (!releases[p]) positions.push_back(p);
    return positions;
}

// Row i of the block is row rows[i] of the stored uncondensed local stiffness, and column j is
// columns[j].
DenseMatrix stiffness_submatrix(const ReleaseCondensation& condensation, std::span<const std::size_t> rows,
                                std::span<const std::size_t> columns) {
    DenseMatrix block(static_cast<Eigen::Index>(rows.size()), static_cast<Eigen::Index>(columns.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < columns.size(); ++j)
            block(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) =
                condensation.stiffness(static_cast<Eigen::Index>(rows[i]), static_cast<Eigen::Index>(columns[j]));
    return block;
}

DenseVector gather_positions(const Vec6& values, std::span<const std::size_t> positions) {
    DenseVector gathered(static_cast<Eigen::Index>(positions.size()));
    for (std::size_t i = 0; i < positions.size(); ++i)
        gathered[static_cast<Eigen::Index>(i)] = values[static_cast<Eigen::Index>(positions[i])];
    return gathered;
}

// No releases gives success with an empty optional. The stiffness includes the geometric terms of
// N, so whether the releases form a mechanism depends on the axial force.
std::expected<std::optional<ReleaseCondensation>, ElementError> release_condensation(const FrameSection& section) {
    if (std::none_of(section.releases.begin(), section.releases.end(), [](bool r) { return r; }))
        return std::optional<ReleaseCondensation>{};
    ReleaseCondensation condensation;
    condensation.stiffness = frame_local_stiffness(section);
    condensation.released = released_positions(section.releases);
    condensation.retained = retained_positions(section.releases);
    const DenseMatrix k_rr = stiffness_submatrix(condensation, condensation.released, condensation.released);
    const auto factor = small_cholesky(k_rr);
    const ElementError mechanism{ElementError::ReleaseMechanism{}};
    if (!factor) return std::unexpected(mechanism);
    // Besides a positive pivot, each pivot must exceed release_pivot_ratio times its original
    // diagonal. Example: releasing both axial ends gives k_rr = [[α, −α], [−α, α]], whose second
    // pivot is α − α = 0, so this is a mechanism.
    for (Eigen::Index i = 0; i < k_rr.rows(); ++i) {
        const double squared = (*factor)(i, i) * (*factor)(i, i);
        if (std::isnan(squared) || squared <= release_pivot_ratio * k_rr(i, i)) return std::unexpected(mechanism);
    }
    condensation.factor = *factor;
    return std::optional<ReleaseCondensation>{std::move(condensation)};
}

// Static condensation K* = K_hh − K_hr K_rr⁻¹ K_rh is placed at the retained positions. Released
// rows and columns stay zero, so those directions carry nothing.
Mat6 condensed_local_stiffness(const FrameSection& section) {
    const auto condensation = condensation_or_none(section);
    // Falls back to the uncondensed stiffness when there is no condensation, which includes the
    // mechanism case.
    if (!condensation || condensation->released.empty()) return frame_local_stiffness(section);
    const auto& h = condensation->retained;
    const auto& r = condensation->released;
    const DenseMatrix k_rh = stiffness_submatrix(*condensation, r, h);
    const DenseMatrix x = solve_with_factor(condensation->factor, k_rh);
    const DenseMatrix k_star = stiffness_submatrix(*condensation, h, h) - stiffness_submatrix(*condensation, h, r) * x;
    Mat6 m = Mat6::Zero();
    for (std::size_t i = 0; i < h.size(); ++i)
        for (std::size_t j = 0; j < h.size(); ++j)
            m(static_cast<Eigen::Index>(h[i]), static_cast<Eigen::Index>(h[j])) =
                k_star(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
    // Averaging with the transpose removes the asymmetry that rounding in the solve leaves.
    const Mat6 symmetric = (m + m.transpose()) / 2.0;
    return symmetric;
}

// Each overload that takes diagrams reduces them to integrals first, so each operation has one
// implementation.
Vec6 element_load_terms(const FrameSection& section, const MemberLoadDiagrams& diagrams) {
    return element_load_terms(section, member_load_integrals(diagrams));
}

// Gives fixed-end forces in member axes. fx1 joins the thermal strain with the axial integral. fy1
// uses s, and with s = 0 its denominator is L³/12. The end-2 entries follow from the equilibrium
// of the whole member with the load totals: axial, transverse, and moments about the start.
Vec6 element_load_terms(const FrameSection& section, const MemberLoadIntegrals& loads) {
    const double length = section.length;
    const double s = section.shear_flexibility;
    const double ia = loads.axial;
    const double ib = loads.transverse;
    const double ic = loads.moment;
    const double iic = loads.moment_twice;
    const double fx1 = section.ea * loads.thermal_strain - ia / length;
    const double fy1 = -(s * ib + length * ic / 2.0 - iic) / (s * length + length * length * length / 12.0);
    const double m1 = loads.thermal_curvature * section.ei + ic / length + length * fy1 / 2.0;
    Vec6 q(fx1, fy1, m1, -fx1 - loads.axial_total, -fy1 - loads.transverse_total,
           length * fy1 - m1 + loads.moment_total);
    // Adds G d0 from the initial displacements. Rows 0 and 3 of G are zero (α = 0), so only the
    // shear and moment rows are added.
    if (section_has_initial_displacement_load(section)) {
        const Vec6 d0 = Eigen::Map<const Vec6>(section.initial_displacements.data());
        const Vec6 g = frame_geometric_stiffness(section, section.axial_force) * d0;
        q[1] += g[1];
        q[2] += g[2];
        q[4] += g[4];
        q[5] += g[5];
    }
    return q;
}

Vec6 release_fixed_end_forces(const FrameSection& section, const MemberLoadDiagrams& diagrams) {
    return release_fixed_end_forces(section, member_load_integrals(diagrams));
}

// Condenses the released load entries onto the retained ones as f_h − K_hr K_rr⁻¹ q_r. Released
// positions end at 0, matching a zero end force there.
Vec6 release_fixed_end_forces(const FrameSection& section, const MemberLoadIntegrals& loads) {
    const Vec6 q = element_load_terms(section, loads);
    const auto condensation = condensation_or_none(section);
    if (!condensation || condensation->released.empty()) return q;
    const auto& h = condensation->retained;
    const auto& r = condensation->released;
    const DenseVector x = solve_with_factor(condensation->factor, gather_positions(q, r));
    const DenseVector y = stiffness_submatrix(*condensation, h, r) * x;
    const DenseVector f_h = gather_positions(q, h);
    Vec6 result = Vec6::Zero();
    for (std::size_t i = 0; i < h.size(); ++i)
        result[static_cast<Eigen::Index>(h[i])] = f_h[static_cast<Eigen::Index>(i)] - y[static_cast<Eigen::Index>(i)];
    return result;
}

Vec6 recover_released_displacements(const FrameSection& section, const Vec6& u, const MemberLoadDiagrams& diagrams) {
    return recover_released_displacements(section, u, member_load_integrals(diagrams));
}

// Retained entries are the solved displacements rotated to member axes. Released ones come from
// the released rows of K d + q = 0: d_r = −K_rr⁻¹ (K_rh d_h + q_r), which overwrites those entries
// of d.
Vec6 recover_released_displacements(const FrameSection& section, const Vec6& u, const MemberLoadIntegrals& loads) {
    Vec6 d = frame_rotation(section.cos, section.sin) * u;
    const auto condensation = condensation_or_none(section);
    if (!condensation || condensation->released.empty()) return d;
    const auto& h = condensation->retained;
    const auto& r = condensation->released;
    const Vec6 q = element_load_terms(section, loads);
    const DenseVector y = stiffness_submatrix(*condensation, r, h) * gather_positions(d, h) + gather_positions(q, r);
    const DenseVector x = solve_with_factor(condensation->factor, y);
    for (std::size_t i = 0; i < r.size(); ++i) d[static_cast<Eigen::Index>(r[i])] = -x[static_cast<Eigen::Index>(i)];
    return d;
}

}  // namespace kx::fem
