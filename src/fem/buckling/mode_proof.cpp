// fem/buckling/mode_proof.cpp: the convergence of Ritz pairs and the proof by inertia that none was skipped.
#include "fem/buckling/mode_proof.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "fem/buckling/load_factor_limit.hpp"

namespace kx::fem {

namespace {

// Where the estimates have settled on their rounding floor, at or below this.
constexpr double settled_tolerance = 1e-8;
// Steps without halving after which an estimate has stopped improving.
constexpr int settle_steps = 4;
// The largest estimate the stall rule takes for a rounding floor. The estimates at which it let pairs through,
// measured with `buckling --modes 1`, `3` and `10` at 100 subdivisions: at most 2e-8 on frames of 4 × 2 and
// 10 × 5 bays (elements of 3.5 and 6 cm) and 7.5e-6 on 60 random frames of 5 to 60 members; 2–6e-6 on a 4 m
// column in 20 members (2,000 elements of 2 mm); up to 3.8e-4 on a 10 m column in 60 members (1.7 mm) and
// 2.5e-3 on the 4 m column in 100 members (10,000 elements of 0.4 mm), whose load factors rounding already
// moves by 1 %. At 20,000 elements of 0.2 mm they reach 7e-3 and the counts of load factors contradict the Ritz
// values. The ceiling lies four times above the highest floor measured.
constexpr double stalled_estimate_ceiling = 1e-2;
// The largest relative change of a θ over those steps at which its load factor has stopped changing.
constexpr double stalled_theta_change = 1e-10;
// Fewer than k modes are final when no other load factor lies below max(1000, 10⁴ / M).
constexpr double magnitude_limit_ratio = 1e4;
// The shifts above the lowest one that the proof may try, as shares above it.
constexpr double shift_steps[] = {1e-2, 1e-1, 1.0};
// A count is trusted when its backward error is at most this share of σ's distance to the nearest Ritz value.
constexpr double trusted_error_share = 1e-6;
// Proofs that may meet a count lower than the pairs below its σ before the search ends: the first, and four more
// in which further directions could move the pairs.
constexpr int contradictions_allowed = 5;
// A count asked at a σ this little below a later step's lowest shift still serves: the load factor it stands
// above has moved by rounding only.
constexpr double kept_shift_slack = 1e-9;

constexpr double infinity = std::numeric_limits<double>::infinity();

FemError unconfirmed() {
    return FemError{FemError::Numerical{SolverError{SolverError::UnconfirmedModes{}}, std::nullopt}};
}

bool halved(double estimate, double lowest) { return estimate < 0.5 * lowest; }

}  // namespace

std::optional<ProofGap> proof_gap(std::span<const double> thetas, std::size_t k, std::size_t gap) {
    const std::size_t m = thetas.size();
    if (k == 0 || m < k) return std::nullopt;
    // λ′_{p+1} = 1/θ_p (0-based θ), infinite past the last; a gap is (λ′_p, λ′_{p+1}).
    const auto above_pair = [&](std::size_t p) { return p < m ? 1.0 / thetas[p] : infinity; };
    // Room for σ `shift_share` above the lower end and as far below the upper end: λ′_{p+1} ≥ λ′_p (1 + share)²,
    // written in θ.
    const auto wide = [&](std::size_t p) {
        return p == m || thetas[p - 1] >= (1.0 + shift_share) * (1.0 + shift_share) * thetas[p];
    };
    std::size_t p = k, widest = k;
    double widest_ratio = 0.0;
    // Gaps whose lower end lies less than the share above λ′_k: λ′_p < λ′_k (1 + share), in θ.
    for (; p <= m && thetas[k - 1] < (1.0 + shift_share) * thetas[p - 1]; ++p) {
        if (wide(p)) break;
        const double ratio = thetas[p - 1] / thetas[p];
        if (ratio > widest_ratio) {
            widest_ratio = ratio;
            widest = p;
        }
    }
    if (p > m || !(thetas[k - 1] < (1.0 + shift_share) * thetas[p - 1])) p = widest;
    p = std::min(p + gap, m);
    const double lowest = wide(p) ? (1.0 + shift_share) / thetas[p - 1] : std::sqrt(above_pair(p) / thetas[p - 1]);
    return ProofGap{p, lowest, above_pair(p)};
}

std::size_t pairs_to_prove(std::span<const double> thetas, std::size_t k, std::size_t gap) {
    if (k == 0) return 0;
    const auto found = proof_gap(thetas, k, gap);
    return found ? found->pairs : thetas.size();
}

double Convergence::group_tolerance(const RitzStep& step, std::size_t k) {
    const std::size_t found = std::min(k, step.pairs.size());
    double largest = 0.0;
    for (std::size_t i = 0; i < found; ++i) {
        const double estimate = step.pairs[i].residual_estimate;
        largest = std::isnan(estimate) ? infinity : std::max(largest, estimate);
    }
    if (!started_ || !(largest <= settled_tolerance) || found != found_ || halved(largest, lowest_)) {
        lowest_ = largest;
        since_lowest_ = 0;
    } else {
        lowest_ = std::min(lowest_, largest);
        ++since_lowest_;
    }
    started_ = true;
    found_ = found;
    return since_lowest_ >= settle_steps ? settled_tolerance : convergence_tolerance;
}

std::vector<bool> Convergence::converged(const RitzStep& step, std::size_t k) {
    const double tolerance = group_tolerance(step, k);
    if (pairs_.size() < step.pairs.size()) pairs_.resize(step.pairs.size());
    std::vector<bool> flags(step.pairs.size(), false);
    for (std::size_t i = 0; i < step.pairs.size(); ++i) {
        const RitzPair& pair = step.pairs[i];
        PairHistory& history = pairs_[i];
        history.thetas.push_back(pair.theta);
        if (history.thetas.size() > settle_steps + 1) history.thetas.erase(history.thetas.begin());
        const double estimate = pair.residual_estimate;
        if (std::isnan(estimate)) {
            history.started = false;
        } else if (!history.started || halved(estimate, history.lowest)) {
            history.lowest = estimate;
            history.since_lowest = 0;
            history.started = true;
        } else {
            history.lowest = std::min(history.lowest, estimate);
            ++history.since_lowest;
        }
        const bool steady = history.started && estimate <= stalled_estimate_ceiling &&
                            history.since_lowest >= settle_steps &&
                            history.thetas.size() == settle_steps + 1 &&
                            std::ranges::all_of(history.thetas, [&](double theta) {
                                return std::abs(theta - pair.theta) <= stalled_theta_change * std::abs(pair.theta);
                            });
        flags[i] = estimate <= tolerance || steady;
    }
    // A position that the step does not reach starts afresh when it comes back.
    pairs_.resize(step.pairs.size());
    return flags;
}

std::expected<std::optional<InertiaCount>, FemError> PencilCounter::count_below(double sigma) {
    const auto numerical = [](SolverError error) {
        return std::unexpected(FemError{FemError::Numerical{std::move(error), std::nullopt}});
    };
    if (!inertia_) {
        auto prepared = PencilInertia::prepare(k_e_, k_g_, &factorization_);
        if (!prepared) return numerical(std::move(prepared.error()));
        inertia_.emplace(std::move(*prepared));
    }
    auto count = inertia_->negative_pivots(sigma);
    if (!count) return numerical(std::move(count.error()));
    return *count;
}

std::expected<ModeProof::Asked, FemError> ModeProof::answer_within(double low, double high, double ask_at) {
    for (const Asked& asked : asked_)
        if (asked.sigma >= low && asked.sigma < high) return asked;
    auto count = counter_.count_below(ask_at);
    if (!count) return std::unexpected(std::move(count.error()));
    asked_.push_back(Asked{ask_at, *count});
    return asked_.back();
}

double ModeProof::search_limit(const RitzStep& step) {
    if (!limit_) {
        const double by_magnitude = magnitude_limit_ratio / step.largest_magnitude;
        limit_ = std::isfinite(by_magnitude) ? std::max(load_factor_limit, by_magnitude) : load_factor_limit;
    }
    return *limit_;
}

std::expected<bool, FemError> ModeProof::holds(const RitzStep& step, const std::vector<bool>& converged) {
    const std::vector<double>& thetas = step.thetas;
    ProofGap gap;
    if (step.enough) {
        const auto found = proof_gap(thetas, k_, gap_);
        if (!found) return true;  // k = 0: nothing to prove
        gap = *found;
    } else {
        gap.pairs = thetas.size();
        const double largest = gap.pairs > 0 ? 1.0 / thetas[gap.pairs - 1] : 0.0;
        gap.lowest = std::max(search_limit(step), largest * (1.0 + shift_share));
        gap.above = infinity;
    }
    const std::size_t p = gap.pairs;
    if (step.pairs.size() < p || converged.size() < p) return false;
    for (std::size_t i = 0; i < p; ++i)
        if (!converged[i]) return false;

    // The largest load factor to prove, λ′_p, and the next Ritz load factor, where there are.
    const double below = p > 0 ? 1.0 / thetas[p - 1] : 0.0;
    const double above = gap.above;
    std::vector<double> shifts{gap.lowest};
    for (const double step_up : shift_steps)
        if (gap.lowest * (1.0 + step_up) < above) shifts.push_back(gap.lowest * (1.0 + step_up));

    // σ's relative distance to the nearest Ritz load factor, at most 1.
    const auto distance = [&](double sigma) {
        double nearest = 1.0;
        if (p > 0) nearest = std::min(nearest, sigma / below - 1.0);
        if (std::isfinite(above)) nearest = std::min(nearest, above / sigma - 1.0);
        return nearest;
    };
    for (std::size_t s = 0; s < shifts.size(); ++s) {
        const double low = s == 0 ? shifts[s] * (1.0 - kept_shift_slack) : shifts[s];
        const double high = s + 1 < shifts.size() ? shifts[s + 1] : std::max(above, shifts[s] * (1.0 + shift_share));
        auto asked = answer_within(low, high, shifts[s]);
        if (!asked) return std::unexpected(std::move(asked.error()));
        const std::optional<InertiaCount>& count = asked->count;
        const bool trusted = count && count->backward_error <= trusted_error_share * distance(asked->sigma);
        if (!trusted) continue;  // a count of no use: σ moves up
        if (count->negative >= p) return count->negative == p;  // higher: a load factor below σ was missed
        // Lower: a pair below σ is no load factor of the structure, whatever σ is taken above it.
        if (++contradictions_ >= contradictions_allowed) return std::unexpected(unconfirmed());
        return false;
    }
    // No count of this gap can be trusted: the next one up, while its lower end lies within the search limit.
    if (step.enough && std::isfinite(above) && above <= search_limit(step)) {
        ++gap_;
        return false;
    }
    return std::unexpected(unconfirmed());
}

}  // namespace kx::fem
