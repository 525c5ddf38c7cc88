// fem/solvers/inertia.hpp: how many eigenvalues of a symmetric pencil lie below a shift, by Sylvester's law of
// inertia. For K_e positive definite, the congruent matrices K_e + σ K_g and L D Lᵀ have as many negative
// eigenvalues as D has negative entries, and that is the number of load factors λ of (K_e + λ K_g) φ = 0 in (0, σ).
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>

#include "fem/assembly/sparse.hpp"
#include "fem/errors.hpp"
#include "fem/solvers/sparse.hpp"

namespace kx::fem {

/// The signs of one LDLᵀ factorization of K_e + σ K_g and how far its rounding may have moved it.
struct InertiaCount {
    std::size_t negative = 0;  // negative entries of D: load factors in (0, σ) for K_e positive definite
    /// γ_m ĝ: the computed factors are exactly those of K_e + σ K_g + E with |E_ij| ≤ γ_m ĝ √(K_e,ii K_e,jj),
    /// m the most entries in a row of L, γ_m = m u / (1 − m u) and ĝ ≥ 1 the pivot growth (see
    /// `negative_pivots`). K_e's own factorization has ĝ = 1.
    double backward_error = 0.0;
};

namespace detail {
/// The backend's analysed symbolic factor of K_e + σ K_g and that matrix's upper triangle.
struct PencilFactor;
struct PencilFactorDeleter {
    void operator()(PencilFactor* factor) const;
};
}  // namespace detail

/// Counts of the load factors of the pencil (K_e, K_g) below a shift σ, from the signs of D in
/// P (K_e + σ K_g) Pᵀ = L D Lᵀ: a simplicial factorization without pivoting, in a fill-reducing ordering made
/// once for all shifts on the union of both patterns.
class PencilInertia {
public:
    PencilInertia(PencilInertia&&) noexcept = default;
    PencilInertia& operator=(PencilInertia&&) noexcept = default;

    /// Prepares the counts for K_e and K_g, square of one order; both must outlive the result unchanged. When
    /// K_g's pattern lies in K_e's and `k_e_factorization` is K_e's sparse Cholesky factorization, its ordering
    /// serves (the ordering of the same pattern); otherwise one is made. Fails only when memory runs out.
    static std::expected<PencilInertia, SolverError> prepare(const SparseMatrix& k_e, const SparseMatrix& k_g,
                                                             const Factorization* k_e_factorization = nullptr);
    /// Temporaries would not outlive the counts.
    static std::expected<PencilInertia, SolverError> prepare(const SparseMatrix&& k_e, const SparseMatrix& k_g,
                                                             const Factorization* k_e_factorization = nullptr) = delete;
    static std::expected<PencilInertia, SolverError> prepare(const SparseMatrix& k_e, const SparseMatrix&& k_g,
                                                             const Factorization* k_e_factorization = nullptr) = delete;

    /// The number of negative entries of D for K_e + σ K_g, which for K_e positive definite is the number of
    /// load factors in (0, σ) (for σ > 0), with the bound on the factorization's backward error. The pivot growth
    /// ĝ is the largest ratio of (|L| |D| |L|ᵀ)_ii = Σ_k L_ik² |D_k| to the larger of row i's diagonal entries in
    /// K_e and in K_e + σ K_g: a pivot that nearly vanishes early makes the multipliers below it, and so ĝ,
    /// large, while a small last pivot (σ next to a load factor) leaves it near 1. Nothing when the
    /// factorization gives no count at all: a pivot that is zero or not finite, or σ not finite. Fails only
    /// when memory runs out.
    std::expected<std::optional<InertiaCount>, SolverError> negative_pivots(double sigma) const;

    /// The order n of the pencil.
    std::size_t dimension() const;

private:
    using FactorHandle = std::unique_ptr<detail::PencilFactor, detail::PencilFactorDeleter>;
    PencilInertia(const SparseMatrix& k_e, const SparseMatrix& k_g, FactorHandle factor);

    const SparseMatrix* k_e_ = nullptr;
    const SparseMatrix* k_g_ = nullptr;
    FactorHandle factor_;
};

}  // namespace kx::fem
