// fem/superpose.cpp: superposition of solved load cases.
#include "fem/superpose.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/model/overloaded.hpp"
#include "fem/assembly/global.hpp"
#include "fem/assembly/sparse.hpp"

namespace kx::fem {

namespace {

using core::detail::Overloaded;

// Member loads are tested for finite numbers by the shared member-load check.
bool numbers_finite(const FemMemberLoad& load) { return member_load_is_finite(load); }

/// The running sums of a superposition.
struct Sums {
    DenseVector forces;
    DenseVector u_f;
    DenseVector u_c;
    std::vector<CaseMemberLoad> member_loads;
    // The sum over cases of |w|·(‖b‖ + ‖K_ff‖_F ‖v_f‖), handed to `relative_residual` as the scale
    // of the superposed residual.
    double floor = 0.0;
    // These scale sums use |w|, so cases of opposite sign add up instead of cancelling.
    double force_scale = 0.0;
    double moment_scale = 0.0;
    double force_terms = 0.0;
    double moment_terms = 0.0;
    double reaction_force_terms = 0.0;
    double reaction_moment_terms = 0.0;
    double nodal_force_sum = 0.0;
    double nodal_moment_sum = 0.0;
};

std::expected<void, FemError> add_case(Sums& sums, FemProblem& problem, const core::Model& model,
                                       const SuperposedCase& component, double k_ff_norm) {
    const double w = component.factor;
    const Solution& solution = component.solution.get();
    // A non-finite factor is reported as a non-finite right-hand side at index 0, before any sum
    // is touched.
    if (!std::isfinite(w)) return std::unexpected(non_finite_rhs_error(0));
    if (solution.dof_map != problem.dof_map)
        return std::unexpected(FemError{FemError::DimensionMismatch{
            "DOF map of a superposed solution", problem.dof_map.size(), solution.dof_map.size()}});
    const std::size_t n = problem.dof_map.size();
    if (static_cast<std::size_t>(solution.displacements.size()) != n)
        return std::unexpected(FemError{FemError::DimensionMismatch{
            "displacement vector of a superposed solution", n, static_cast<std::size_t>(solution.displacements.size())}});

    // Each case's loads are assembled again from the model. Only its displacements come from the
    // stored solution.
    auto load_vector = assemble_load_vector(model, component.load_case, problem.elements, problem.dof_map);
    if (!load_vector) return std::unexpected(std::move(load_vector.error()));
    auto u_c = prescribed_displacements(problem.partition, model, component.load_case, problem.dof_map);
    if (!u_c) return std::unexpected(std::move(u_c.error()));
    auto loads = split_free_constrained(load_vector->forces, problem.partition, std::move(*u_c));
    if (!loads) return std::unexpected(std::move(loads.error()));
    sums.u_c += w * loads->u_c;
    // The reduced free loads are used only for their norm in `floor`.
    auto b = reduced_free_loads(problem.blocks, loads->f_f, loads->u_c);
    if (!b) return std::unexpected(std::move(b.error()));

    // Displacements are turned into support axes when the partition has rotations, so they match
    // the indices in `partition.free`.
    const DenseVector v = problem.partition.rotations.empty()
                              ? solution.displacements
                              : to_support_axes(problem.partition, solution.displacements);
    double v_f_squared = 0.0;
    for (std::size_t j = 0; j < problem.partition.free.size(); ++j) {
        const double value = v[eigen_index(problem.partition.free[j])];
        sums.u_f[eigen_index(j)] += w * value;
        v_f_squared += value * value;
    }
    sums.forces += w * load_vector->forces;
    for (const CaseMemberLoad& load : load_vector->member_loads)
        sums.member_loads.push_back(CaseMemberLoad{load.source, scale_member_load(load.load, w), load.member});
    // Example: w = −2, ‖b‖ = 3, ‖K_ff‖_F = 10 and ‖v_f‖ = 0.1 add 2·(3 + 1) = 8 to the floor.
    sums.floor += std::abs(w) * (b->norm() + k_ff_norm * std::sqrt(v_f_squared));
    sums.force_scale += std::abs(w) * solution.force_scale;
    sums.moment_scale += std::abs(w) * solution.moment_scale;
    sums.force_terms += std::abs(w) * solution.force_terms;
    sums.moment_terms += std::abs(w) * solution.moment_terms;
    sums.reaction_force_terms += std::abs(w) * solution.reaction_force_terms;
    sums.reaction_moment_terms += std::abs(w) * solution.reaction_moment_terms;
    sums.nodal_force_sum += std::abs(w) * solution.nodal_force_sum;
    sums.nodal_moment_sum += std::abs(w) * solution.nodal_moment_sum;
    return {};
}

bool sums_finite(const Sums& sums) {
    return std::isfinite(sums.floor) && std::isfinite(sums.force_scale) && std::isfinite(sums.moment_scale) &&
           sums.forces.allFinite() &&
           std::all_of(sums.member_loads.begin(), sums.member_loads.end(),
                       [](const CaseMemberLoad& l) { return numbers_finite(l.load); });
}

}  // namespace

std::expected<Solution, FemError> superpose(FemProblem& problem, const core::Model& model,
                                            std::span<const SuperposedCase> cases) {
    // A model changed since the problem was built is refused before anything is assembled.
    if (model.revision != problem.model_revision)
        return std::unexpected(FemError{FemError::ModelChanged{problem.model_revision, model.revision}});
    // The factorization is fetched only so that its failure is returned before any case is added.
    if (const auto factorization = problem.factorization(); !factorization)
        return std::unexpected(factorization.error());
    // ‖K_ff‖_F is computed once and shared by every case's floor term.
    const double k_ff_norm = frobenius_norm(problem.blocks.k_ff);

    Sums sums;
    sums.forces = DenseVector::Zero(eigen_index(problem.dof_map.size()));
    sums.u_f = DenseVector::Zero(eigen_index(problem.partition.free.size()));
    sums.u_c = DenseVector::Zero(eigen_index(problem.partition.constrained.size()));
    // With no cases every sum stays zero, and a zero solution is recovered.
    for (const SuperposedCase& component : cases)
        if (auto added = add_case(sums, problem, model, component, k_ff_norm); !added)
            return std::unexpected(added.error());
    if (!sums_finite(sums)) return std::unexpected(non_finite_rhs_error(0));

    // The weighted sums are split again into free and constrained parts, so the solution is
    // recovered from them without a new solve.
    auto loads = split_free_constrained(sums.forces, problem.partition, sums.u_c);
    if (!loads) return std::unexpected(std::move(loads.error()));
    auto solution = recover_solution(problem.dof_map, problem.elements, std::move(sums.member_loads),
                                     problem.partition, problem.blocks, *loads, sums.u_f);
    if (!solution) return solution;
    // Each scale keeps the larger of the value recovered from the sums and the weighted sum over
    // the cases.
    solution->force_scale = std::fmax(solution->force_scale, sums.force_scale);
    solution->moment_scale = std::fmax(solution->moment_scale, sums.moment_scale);
    // The components' rounding carries over with their factors, whatever cancels in the sum.
    solution->force_terms = std::fmax(solution->force_terms, sums.force_terms);
    solution->moment_terms = std::fmax(solution->moment_terms, sums.moment_terms);
    solution->reaction_force_terms = std::fmax(solution->reaction_force_terms, sums.reaction_force_terms);
    solution->reaction_moment_terms = std::fmax(solution->reaction_moment_terms, sums.reaction_moment_terms);
    solution->nodal_force_sum = std::fmax(solution->nodal_force_sum, sums.nodal_force_sum);
    solution->nodal_moment_sum = std::fmax(solution->nodal_moment_sum, sums.nodal_moment_sum);
    // The residual of the superposed state is measured against the summed floor, not against any
    // single case's scale.
    const auto residual = relative_residual(problem.blocks, *loads, sums.u_f, sums.floor);
    if (!residual) return std::unexpected(residual.error());
    solution->residual = *residual;
    return solution;
}

}  // namespace kx::fem
