// fem/buckling/mode_proof.hpp: when the buckling eigensolver may stop. `Convergence` says which Ritz pairs have
// converged, as far as the mesh allows; `ModeProof` shows by Sylvester's law of inertia that no load factor below
// the converged ones was skipped.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "fem/assembly/sparse.hpp"
#include "fem/buckling/ritz_step.hpp"
#include "fem/errors.hpp"
#include "fem/solvers/inertia.hpp"
#include "fem/solvers/sparse.hpp"

namespace kx::fem {

/// A pair whose relative residual estimate is at or below this has converged.
inline constexpr double convergence_tolerance = 1e-10;

/// The least relative distance of a shift σ above the load factor below it, where the gap above allows it.
inline constexpr double shift_share = 1e-3;

/// Where the proof of k modes asks its first count: a shift σ in a gap of the Ritz load factors λ′ (ascending,
/// λ′_j = 1/θ_j), and the pairs below σ, which it proves together.
struct ProofGap {
    std::size_t pairs = 0;  // p: σ lies in (λ′_p, λ′_{p+1}), p ≥ k
    double lowest = 0.0;    // σ
    double above = 0.0;     // λ′_{p+1}, infinite when there is none
};

/// The gap of `ProofGap`, `gap` gaps above the first one but not beyond the one above the last Ritz value;
/// nothing when k is 0 or `thetas`, the positive Ritz values largest first, holds fewer than k. The first gap is
/// found among those whose lower end lies less than `shift_share` above λ′_k:
///  - the first one wide enough for σ to lie `shift_share` above its lower end and as far below its upper end;
///    σ is then `shift_share` above the lower end;
///  - else the widest of them, with σ at its geometric middle, as far from both ends.
/// Every Ritz value below σ is thus proven with the k-th (a cluster of nearly equal load factors, as on a
/// symmetric structure, is proven whole), and no Ritz value lies closer to σ than its gap allows: a value at,
/// just below or just above `shift_share` above λ′_k leaves σ room on both sides. A later gap starts `shift_share`
/// above its lower end when it is wide enough, else at its middle.
std::optional<ProofGap> proof_gap(std::span<const double> thetas, std::size_t k, std::size_t gap = 0);

/// How many of the positive Ritz values θ (largest first) the proof of k modes takes in, `gap` gaps above its
/// first (`proof_gap`); all of them when there are fewer than k.
std::size_t pairs_to_prove(std::span<const double> thetas, std::size_t k, std::size_t gap = 0);

/// Which pairs of successive Rayleigh–Ritz steps have converged. A pair has converged when
///  - its residual estimate is at or below `convergence_tolerance`; or
///  - the estimates of the step's first k pairs have settled on their rounding floor: the largest has stayed at
///    or below 1e-8 without halving for 4 steps; or
///  - its own estimate, at most 1e-2, has stopped improving (not halved for 4 steps, or swinging at its rounding
///    floor, 0 included) while its θ has changed by at most 1e-10 relative over those 4 steps.
/// An estimate cannot fall below the rounding of the products and solves it is made of, and on a fine mesh that
/// floor may lie far above the tolerance: about 5e-6 for a column of 2,000 elements of 2 mm, up to 2.5e-3 for
/// 10,000 elements of 0.4 mm. The load factor converges with the square of the residual and is settled
/// long before; while a residual that is more than rounding remains, each step's new directions raise θ by far
/// more than 1e-10. An estimate above 1e-2 is no rounding floor of a mesh whose load factors mean anything, and a
/// θ that stands still there has not converged.
class Convergence {
public:
    /// One flag per pair of the step; called once per Rayleigh–Ritz step, in order. Pairs are followed by their
    /// position in the step (largest θ first).
    std::vector<bool> converged(const RitzStep& step, std::size_t k);

private:
    struct PairHistory {
        std::vector<double> thetas;  // the last few steps', oldest first
        double lowest = 0.0;
        int since_lowest = 0;
        bool started = false;
    };
    // 1e-8 once the first k pairs' estimates have settled on their floor, else `convergence_tolerance`.
    double group_tolerance(const RitzStep& step, std::size_t k);
    double lowest_ = 0.0;
    int since_lowest_ = 0;
    std::size_t found_ = 0;
    bool started_ = false;
    std::vector<PairHistory> pairs_;
};

/// The count of load factors below a shift σ, asked by the proof. `PencilCounter` factorizes K_e + σ K_g; a
/// test may answer as it likes.
class LoadFactorCounter {
public:
    virtual ~LoadFactorCounter() = default;
    /// The count with its backward error; nothing when the factorization gives no count.
    virtual std::expected<std::optional<InertiaCount>, FemError> count_below(double sigma) = 0;
};

/// Counts from an LDLᵀ factorization of K_e + σ K_g (`PencilInertia`), prepared at the first question. The
/// matrices and the factorization must outlive it.
class PencilCounter final : public LoadFactorCounter {
public:
    PencilCounter(const SparseMatrix& k_e, const SparseMatrix& k_g, const Factorization& factorization)
        : k_e_(k_e), k_g_(k_g), factorization_(factorization) {}
    std::expected<std::optional<InertiaCount>, FemError> count_below(double sigma) override;

private:
    const SparseMatrix& k_e_;
    const SparseMatrix& k_g_;
    const Factorization& factorization_;
    std::optional<PencilInertia> inertia_;
};

/// Whether the modes of a Rayleigh–Ritz step are final, decided by Sylvester's law of inertia: the number of
/// load factors in (0, σ) is the number of negative pivots of an LDLᵀ factorization of K_e + σ K_g. Ritz load
/// factors bound the structure's from above (the j-th lowest Ritz value is at least the j-th lowest load
/// factor), so the count at σ is never lower than the Ritz values below σ in exact arithmetic.
///  - The pairs to prove are the p below the lowest σ, all converged. With k found, σ lies in a gap of the Ritz
///    load factors (`proof_gap`), so that no Ritz value sits at σ or next to it; with fewer found, at the search
///    limit max(`load_factor_limit`, 10⁴ / M), M the largest |θ| of the step where the limit is first set, or
///    `shift_share` above the largest load factor found when that is higher: a mode whose load factor is
///    above both is not looked for. The distance is fixed: a residual estimate, which is 0 whenever rounding
///    makes r·g ≤ 0, does not shorten it.
///  - The shifts the rule allows are, in this order, the lowest σ, then 1 %, 10 % and 100 % above it, as far as
///    the gap below the next Ritz load factor reaches.
///  - A count is trusted when its backward error (`InertiaCount`) is at most 1e-6 of σ's relative distance to
///    the nearest Ritz load factor: room for the conditioning of the pencil to magnify it a millionfold. A count
///    that is not trusted, or no count at all, moves σ up.
///  - The first trusted count decides. Equal to p, it proves the pairs. Higher, a load factor below σ was
///    missed: the search goes on. Lower, it contradicts the pairs, one of which is then no load factor of the
///    structure: nothing is proven and the search goes on, in case more directions move the pairs; the fifth
///    contradiction, where four later proofs could not resolve the first, ends it with `UnconfirmedModes`.
///  - When no shift of the gap gives a trusted count, the next proof tries the next gap up, with the pairs below
///    it, as long as that gap's lower end lies within the search limit; past it, `UnconfirmedModes`.
/// A count never changes for its σ: each is asked once and kept, and a kept count within the stretch of a later
/// step's shift serves in its place.
class ModeProof {
public:
    ModeProof(std::size_t k, LoadFactorCounter& counter) : k_(k), counter_(counter) {}

    /// True when the step's pairs are proven; false when not yet (a pair to prove has not converged, a count
    /// shows a missed load factor or contradicts the pairs, or the proof moves on to the next gap). Fails with
    /// `Numerical` carrying `UnconfirmedModes`, or the counter's failure.
    std::expected<bool, FemError> holds(const RitzStep& step, const std::vector<bool>& converged);

    /// How many gaps above the first the proof has moved on: the step's pairs to compute are
    /// `pairs_to_prove`(θ, k, `gaps_moved`()).
    std::size_t gaps_moved() const { return gap_; }

private:
    struct Asked {
        double sigma = 0.0;
        std::optional<InertiaCount> count;
    };
    // The kept count whose σ lies in [low, high), or the count at `ask_at`, asked now and kept.
    std::expected<Asked, FemError> answer_within(double low, double high, double ask_at);

    // The search limit of `holds`, set at its first use.
    double search_limit(const RitzStep& step);

    std::size_t k_;
    LoadFactorCounter& counter_;
    std::optional<double> limit_;
    std::vector<Asked> asked_;
    std::size_t gap_ = 0;
    int contradictions_ = 0;
};

}  // namespace kx::fem
