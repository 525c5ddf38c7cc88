// When the buckling eigensolver may stop: the convergence of Ritz pairs over successive steps, and the proof by
// counts of load factors below a shift, answered here by a counter that knows the load factors it stands for.
#include "fem/buckling/mode_proof.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace kx::fem {
namespace {

// θ = 1/λ of Ritz load factors λ, ascending.
std::vector<double> thetas(const std::vector<double>& load_factors) {
    std::vector<double> t;
    for (const double lambda : load_factors) t.push_back(1.0 / lambda);
    return t;
}

// A step whose Ritz load factors are `load_factors` (ascending), the first `pairs` of them with the estimate.
RitzStep step_of(const std::vector<double>& load_factors, std::size_t pairs, double estimate, bool enough,
                 double largest_magnitude) {
    RitzStep step;
    step.enough = enough;
    step.largest_magnitude = largest_magnitude;
    step.thetas = thetas(load_factors);
    for (std::size_t i = 0; i < pairs; ++i) step.pairs.push_back(RitzPair{{}, step.thetas[i], estimate});
    return step;
}

// Answers each question from the load factors it stands for, with a backward error of its own choosing, and
// keeps the shifts it was asked at.
class KnowingCounter final : public LoadFactorCounter {
public:
    using Answer = std::function<std::optional<InertiaCount>(double sigma)>;
    explicit KnowingCounter(Answer answer) : answer_(std::move(answer)) {}
    std::expected<std::optional<InertiaCount>, FemError> count_below(double sigma) override {
        asked.push_back(sigma);
        return answer_(sigma);
    }
    std::vector<double> asked;

private:
    Answer answer_;
};

// The counts of a pencil whose load factors are `truth`; `error(σ)` the backward error each count comes with.
KnowingCounter::Answer counts_of(std::vector<double> truth, std::function<double(double)> error = {}) {
    return [truth, error](double sigma) {
        InertiaCount count;
        for (const double lambda : truth) count.negative += lambda < sigma ? 1 : 0;
        count.backward_error = error ? error(sigma) : 1e-15;
        return std::optional<InertiaCount>{count};
    };
}

enum class Outcome { proven, not_yet, unconfirmed };

struct ProofCase {
    const char* name;
    std::vector<double> ritz;  // Ritz load factors, ascending
    std::size_t k;
    std::size_t pairs;  // computed pairs, all converged unless `unconverged` says which is not
    bool enough;
    double largest_magnitude;  // M of the step
    KnowingCounter::Answer answer;
    Outcome expected;
    std::vector<double> asked;  // the shifts, in order
    std::size_t unconverged = std::numeric_limits<std::size_t>::max();
    double estimate = 1e-12;
};

TEST(ModeProof, ShiftsAndWhatTheirCountsMean) {
    constexpr std::size_t all_converged = std::numeric_limits<std::size_t>::max();
    // Counts whose backward error no distance can excuse.
    const auto untrusted = [](double) { return 1.0; };
    const ProofCase cases[] = {
        {"k modes below a wide gap: one count, 1e-3 above the k-th", {2.0, 3.0, 5.0}, 2, 2, true, 0.5,
         counts_of({2.0, 3.0, 5.5}), Outcome::proven, {3.003}},
        {"an estimate of 0 keeps the same distance", {2.0, 3.0, 5.0}, 2, 2, true, 0.5, counts_of({2.0, 3.0, 5.5}),
         Outcome::proven, {3.003}, all_converged, 0.0},
        {"a cluster of nearly equal load factors is proven whole, 1e-3 above its top", {2.0, 2.0005, 2.0015, 4.0}, 1,
         3, true, 0.5, counts_of({2.0, 2.0005, 2.0015, 4.0}), Outcome::proven, {2.0015 * 1.001}},
        {"a pair of the cluster not converged: nothing asked", {2.0, 2.0005, 2.0015, 4.0}, 1, 3, true, 0.5,
         counts_of({2.0, 2.0005, 2.0015, 4.0}), Outcome::not_yet, {}, 1},
        {"a higher count: a load factor was missed", {2.0, 3.0, 5.0}, 2, 2, true, 0.5,
         counts_of({1.5, 2.0, 3.0, 5.0}), Outcome::not_yet, {3.003}},
        {"a lower count contradicts the pairs: nothing proven, σ does not move up", {2.0, 3.0, 5.0}, 2, 2, true, 0.5,
         counts_of({2.0, 3.005, 5.0}), Outcome::not_yet, {3.003}},
        // The counts at 3.003, 3.033 and 3.303 show λ₂ > 3.3; a count of 2 at 6.006 does not make 3.0 a load factor.
        {"Ritz {2, 3, 10} against load factors {2, 4, 10}: 3 is not accepted", {2.0, 3.0, 10.0}, 2, 2, true, 0.5,
         counts_of({2.0, 4.0, 10.0}), Outcome::not_yet, {3.003}},
        {"no count at all below the trusted ones: too low nowhere", {2.0, 3.0, 5.0}, 2, 2, true, 0.5, counts_of({}),
         Outcome::not_yet, {3.003}},
        {"a count not trusted at first: σ moves up", {2.0, 3.0, 5.0}, 2, 2, true, 0.5,
         counts_of({2.0, 3.0, 5.0}, [](double sigma) { return sigma < 3.01 ? 1e-8 : 1e-12; }), Outcome::proven,
         {3.003, 3.003 * 1.01}},
        {"a factorization without a count: σ moves up", {2.0, 3.0, 5.0}, 2, 2, true, 0.5,
         [](double sigma) {
             return sigma < 3.01 ? std::nullopt : std::optional<InertiaCount>{InertiaCount{2, 1e-15}};
         },
         Outcome::proven, {3.003, 3.003 * 1.01}},
        {"no count trusted within the gap: the next gap, at the next proof", {2.0, 3.0, 5.0}, 2, 2, true, 0.5,
         counts_of({2.0, 3.0, 5.0}, untrusted), Outcome::not_yet, {3.003, 3.003 * 1.01, 3.003 * 1.1}},
        {"no count trusted up to twice the last Ritz value: no gap left", {2.0, 3.0}, 2, 2, true, 0.5,
         counts_of({2.0, 3.0}, untrusted), Outcome::unconfirmed, {3.003, 3.003 * 1.01, 3.003 * 1.1, 3.003 * 2.0}},
        {"no count trusted, the next gap above the search limit", {2.0, 3.0, 1500.0}, 2, 2, true, 20.0,
         counts_of({2.0, 3.0, 1500.0}, untrusted), Outcome::unconfirmed,
         {3.003, 3.003 * 1.01, 3.003 * 1.1, 3.003 * 2.0}},
        {"fewer than k: the limit 10⁴ / M", {2.0}, 3, 1, false, 0.5, counts_of({2.0}), Outcome::proven, {2e4}},
        {"fewer than k: the limit 1000", {2.0}, 3, 1, false, 20.0, counts_of({2.0}), Outcome::proven, {1000.0}},
        {"none found, none below the limit", {}, 1, 0, false, 0.1, counts_of({}), Outcome::proven, {1e5}},
        {"none found, one below the limit", {}, 1, 0, false, 0.1, counts_of({7.0}), Outcome::not_yet, {1e5}},
        {"fewer than k, the largest above the limit", {2.0, 1500.0}, 3, 2, false, 20.0, counts_of({2.0, 1500.0}),
         Outcome::proven, {1501.5}},
    };
    for (const ProofCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RitzStep step = step_of(c.ritz, c.pairs, c.estimate, c.enough, c.largest_magnitude);
        std::vector<bool> converged(c.pairs, true);
        if (c.unconverged < c.pairs) converged[c.unconverged] = false;
        KnowingCounter counter(c.answer);
        ModeProof proof(c.k, counter);
        const auto holds = proof.holds(step, converged);
        switch (c.expected) {
            case Outcome::proven:
                ASSERT_TRUE(holds.has_value());
                EXPECT_TRUE(*holds);
                break;
            case Outcome::not_yet:
                ASSERT_TRUE(holds.has_value());
                EXPECT_FALSE(*holds);
                break;
            case Outcome::unconfirmed:
                ASSERT_FALSE(holds.has_value());
                EXPECT_EQ(holds.error(),
                          (FemError{FemError::Numerical{SolverError{SolverError::UnconfirmedModes{}}, std::nullopt}}));
                EXPECT_EQ(format_fem_error(holds.error()),
                          "numerical failure: the buckling eigensolver could not confirm that no lower load factor "
                          "was skipped");
                break;
        }
        ASSERT_EQ(counter.asked.size(), c.asked.size());
        for (std::size_t i = 0; i < c.asked.size(); ++i) EXPECT_NEAR(counter.asked[i], c.asked[i], 1e-12 * c.asked[i]);
    }
}

// A count at a shift cannot change: it is asked once, and serves later steps whose pairs have barely moved.
TEST(ModeProof, AsksNoQuestionTwice) {
    KnowingCounter counter(counts_of({1.5, 2.0, 3.0, 5.0}));
    ModeProof proof(2, counter);
    const std::vector<bool> converged{true, true};
    for (const double drift : {0.0, 0.0, 1e-12, -1e-12}) {
        const RitzStep step = step_of({2.0, 3.0 * (1.0 + drift), 5.0}, 2, 1e-12, true, 0.5);
        EXPECT_FALSE(proof.holds(step, converged).value());
    }
    EXPECT_EQ(counter.asked.size(), 1u);
    // Once the missed load factor is found, the k-th is another one, and so is the shift.
    const RitzStep found = step_of({1.5, 2.0, 3.0, 5.0}, 2, 1e-12, true, 0.5);
    EXPECT_TRUE(proof.holds(found, converged).value());
    ASSERT_EQ(counter.asked.size(), 2u);
    EXPECT_NEAR(counter.asked[1], 2.002, 1e-12);
}

// A Ritz value at, just below or just above the shift 1e-3 above the k-th leaves σ room on both sides: one
// count proves the pairs, whether the value is proven with them or σ lies in the gap below it.
TEST(ModeProof, ARitzValueNextToTheLowestShiftLeavesItRoom) {
    struct NearCase {
        const char* name;
        double next;                  // the Ritz load factor beside 2 · 1.001
        std::size_t pairs;            // the pairs proven: the next one too when it lies below σ
    };
    const NearCase cases[] = {
        {"at the shift", 2.002, 0},
        {"just below it", 2.002 * (1.0 - 1e-12), 2},
        {"just above it", 2.002 * (1.0 + 1e-12), 1},
        {"5e-8 above it", 2.002 * (1.0 + 5e-8), 1},
        {"5e-8 below it", 2.002 * (1.0 - 5e-8), 2},
    };
    for (const NearCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> ritz{2.0, c.next, 10.0};
        const RitzStep step = step_of(ritz, 2, 1e-12, true, 0.5);
        const std::size_t pairs = pairs_to_prove(step.thetas, 1);
        if (c.pairs != 0) {
            EXPECT_EQ(pairs, c.pairs);
        }
        KnowingCounter counter(counts_of(ritz));
        ModeProof proof(1, counter);
        const auto holds = proof.holds(step, std::vector<bool>(2, true));
        ASSERT_TRUE(holds.has_value()) << format_fem_error(holds.error());
        EXPECT_TRUE(*holds);
        ASSERT_EQ(counter.asked.size(), 1u);
        // σ keeps at least a quarter of the 1e-3 from every Ritz value.
        for (const double lambda : ritz) EXPECT_GE(std::abs(counter.asked[0] / lambda - 1.0), 2.4e-4) << lambda;
    }
}

// A count lower than the pairs below σ is not a proof. The search goes on; when later pairs agree with the counts
// the proof closes, and when the contradiction stands through four more proofs it ends.
TEST(ModeProof, AContradictionIsResolvedOrEndsTheSearch) {
    const std::vector<bool> converged{true, true};
    {
        KnowingCounter counter(counts_of({2.0, 4.0, 10.0}));
        ModeProof proof(2, counter);
        EXPECT_FALSE(proof.holds(step_of({2.0, 3.0, 10.0}, 2, 1e-12, true, 0.5), converged).value());
        EXPECT_TRUE(proof.holds(step_of({2.0, 4.0, 10.0}, 2, 1e-12, true, 0.5), converged).value());
        ASSERT_EQ(counter.asked.size(), 2u);
        EXPECT_NEAR(counter.asked[1], 4.004, 1e-12);
    }
    KnowingCounter counter(counts_of({2.0, 4.0, 10.0}));
    ModeProof proof(2, counter);
    const RitzStep step = step_of({2.0, 3.0, 10.0}, 2, 1e-12, true, 0.5);
    for (int attempt = 0; attempt < 4; ++attempt) EXPECT_FALSE(proof.holds(step, converged).value()) << attempt;
    const auto ended = proof.holds(step, converged);
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error(), (FemError{FemError::Numerical{SolverError{SolverError::UnconfirmedModes{}}, std::nullopt}}));
    EXPECT_EQ(counter.asked.size(), 1u);
}

// No count trusted within the first gap: the proof moves on to the next one, whose lower pair the next step
// computes and proves with the others.
TEST(ModeProof, MovesOnToTheNextGap) {
    KnowingCounter counter(counts_of({2.0, 3.0, 5.0, 7.0}, [](double sigma) { return sigma < 4.0 ? 1.0 : 1e-15; }));
    ModeProof proof(2, counter);
    const std::vector<double> ritz{2.0, 3.0, 5.0, 7.0};
    EXPECT_FALSE(proof.holds(step_of(ritz, 2, 1e-12, true, 0.5), {true, true}).value());
    EXPECT_EQ(proof.gaps_moved(), 1u);
    const RitzStep next = step_of(ritz, 3, 1e-12, true, 0.5);
    EXPECT_EQ(pairs_to_prove(next.thetas, 2, proof.gaps_moved()), 3u);
    // The step that holds only the first two pairs cannot prove the next gap.
    EXPECT_FALSE(proof.holds(step_of(ritz, 2, 1e-12, true, 0.5), {true, true}).value());
    EXPECT_TRUE(proof.holds(next, {true, true, true}).value());
    ASSERT_EQ(counter.asked.size(), 4u);
    EXPECT_NEAR(counter.asked[3], 5.005, 1e-12);
}

struct ConvergenceCase {
    const char* name;
    std::vector<double> thetas;     // one pair's θ, step by step
    std::vector<double> estimates;  // its residual estimates
    std::vector<bool> expected;
};

TEST(Convergence, AsFarAsTheMeshAllows) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double t = 0.081057;
    const ConvergenceCase cases[] = {
        {"below the tolerance", {0.05, 0.08, 0.081, 0.081}, {1e-2, 1e-5, 5e-11, 2e-10}, {false, false, true, false}},
        {"swinging at its floor while the load factor stays", {t, t, t, t, t, t},
         {3.6e-6, 5.7e-6, 3.1e-6, 4.0e-6, 3.3e-6, 2.4e-6}, {false, false, false, false, true, true}},
        {"a floor with zeros in it", {t, t, t, t, t, t}, {2e-6, 0.0, 4e-6, 1e-6, 3e-6, 2e-6},
         {false, true, false, false, false, true}},
        {"still improving", {t, t, t, t, t, t}, {1e-4, 4e-5, 1.6e-5, 6e-6, 2.5e-6, 1e-6},
         {false, false, false, false, false, false}},
        {"the load factor still moving",
         {t, t * (1 + 3e-10), t * (1 + 6e-10), t * (1 + 9e-10), t * (1 + 12e-10), t * (1 + 15e-10)},
         {3.6e-6, 5.7e-6, 3.1e-6, 4.0e-6, 3.3e-6, 2.4e-6}, {false, false, false, false, false, false}},
        {"settled at or below 1e-8", {t, t * (1 + 3e-10), t * (1 + 6e-10), t * (1 + 9e-10), t * (1 + 12e-10)},
         {5e-9, 6e-9, 5e-9, 7e-9, 6e-9}, {false, false, false, false, true}},
        {"a floor of 1e-3, as on 10,000 elements of 0.4 mm", {t, t, t, t, t, t},
         {1.1e-3, 9e-4, 1.0e-3, 1.2e-3, 8e-4, 1.1e-3}, {false, false, false, false, true, true}},
        {"an estimate of 0.3 with θ unchanged is no floor", {t, t, t, t, t, t, t}, {0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3},
         {false, false, false, false, false, false, false}},
        {"a NaN estimate starts the count again", {t, t, t, t, t, t, t}, {3e-6, 4e-6, 3e-6, nan, 4e-6, 3e-6, 4e-6},
         {false, false, false, false, false, false, false}},
    };
    for (const ConvergenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Convergence convergence;
        for (std::size_t s = 0; s < c.thetas.size(); ++s) {
            SCOPED_TRACE(s);
            RitzStep step;
            step.enough = true;
            step.thetas = {c.thetas[s]};
            step.pairs.push_back(RitzPair{{}, c.thetas[s], c.estimates[s]});
            EXPECT_EQ(convergence.converged(step, 1), std::vector<bool>{c.expected[s]});
        }
    }
}

TEST(PairsToProve, TheFirstKAndTheirCluster) {
    EXPECT_EQ(pairs_to_prove(thetas({1.0, 2.0, 3.0}), 2), 2u);
    EXPECT_EQ(pairs_to_prove(thetas({1.0, 2.0}), 3), 2u);
    EXPECT_EQ(pairs_to_prove(thetas({}), 1), 0u);
    EXPECT_EQ(pairs_to_prove(thetas({1.0, 2.0, 3.0}), 0), 0u);
    // Nearly equal values below 1e-3 above the k-th come along when a wide gap lies above them.
    EXPECT_EQ(pairs_to_prove(thetas({1.0, 2.0, 2.0 + 1e-9, 2.0019, 2.5}), 2), 4u);
    // No wide gap among them: the widest, 2 → 2.0019, takes σ, and the pairs above it stay out.
    EXPECT_EQ(pairs_to_prove(thetas({1.0, 2.0, 2.0019, 2.0021}), 2), 2u);
    // Further gaps take in the pairs below them; none lies beyond the last.
    EXPECT_EQ(pairs_to_prove(thetas({1.0, 2.0, 3.0, 4.0}), 2, 1), 3u);
    EXPECT_EQ(pairs_to_prove(thetas({1.0, 2.0, 3.0, 4.0}), 2, 5), 4u);
}

TEST(ProofGap, SigmaLiesInTheGapWithRoomOnBothSides) {
    const auto wide = proof_gap(thetas({1.0, 2.0, 3.0}), 2).value();
    EXPECT_EQ(wide.pairs, 2u);
    EXPECT_NEAR(wide.lowest, 2.002, 1e-12);
    EXPECT_NEAR(wide.above, 3.0, 1e-12);
    // 13.013 kN against 13 kN on two equal columns: load factors exactly 1e-3 apart. σ in the middle.
    const auto pair = proof_gap(thetas({948.5379, 948.5379 * 1.001, 3820.7}), 1).value();
    EXPECT_EQ(pair.pairs, 1u);
    EXPECT_NEAR(pair.lowest, 948.5379 * std::sqrt(1.001), 1e-9);
    const auto last = proof_gap(thetas({1.0, 2.0}), 2).value();
    EXPECT_EQ(last.pairs, 2u);
    EXPECT_TRUE(std::isinf(last.above));
    // No gap beyond the one above the last Ritz value.
    EXPECT_EQ(proof_gap(thetas({1.0, 2.0}), 2, 1).value().pairs, 2u);
    EXPECT_FALSE(proof_gap(thetas({1.0}), 2).has_value());
    EXPECT_FALSE(proof_gap(thetas({1.0}), 0).has_value());
}

}  // namespace
}  // namespace kx::fem
