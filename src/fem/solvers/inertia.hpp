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
    /// load factors in (0, σ) (for σ > 0). Nothing when the factorization gives no count to trust: a pivot that
    /// is zero, not finite, or smaller in magnitude than 1e-10 times the larger of its diagonal entries in K_e
    /// and in K_e + σ K_g. Fails only when memory runs out.
    std::expected<std::optional<std::size_t>, SolverError> negative_pivots(double sigma) const;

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
