// fem/problem.hpp: the assembled linear system of one model revision, with its K_ff factorization
// computed once on first use and shared by every load case; and the solution of one load case.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/model/entities.hpp"
#include "fem/constraints/blocks.hpp"
#include "fem/constraints/partition.hpp"
#include "fem/dof_map.hpp"
#include "fem/elements/element.hpp"
#include "fem/errors.hpp"
#include "fem/recovery.hpp"
#include "fem/solvers/sparse.hpp"

namespace kx::fem {

/// Valid for the model revision it was built at. Everything but the factorization cell is read only.
struct FemProblem {
    DofMap dof_map;
    std::vector<Element> elements;  // ascending member ID
    Partition partition;
    StiffnessBlocks blocks;
    std::unique_ptr<LinearSolver> solver;
    std::uint64_t model_revision = 0;

    /// The K_ff factorization, computed by the solver on the first call only; a failure is kept too and
    /// every later call gets a copy of it without factorizing again.
    std::expected<const Factorization*, FemError> factorization();
    /// Frees the factorization (or forgets its failure), for a caller that solves no more load cases and
    /// wants its memory back; a later `factorization()` factorizes again. Not while another thread uses
    /// the problem.
    void release_factorization();

private:
    struct FactorizationCell {
        std::once_flag once;
        std::unique_ptr<Factorization> factorization;
        std::optional<FemError> error;
    };
    std::unique_ptr<FactorizationCell> cell_ = std::make_unique<FactorizationCell>();
};

/// Elements, numbering, partition and blocks of the model with the default sparse Cholesky solver; nothing
/// is factorized yet. The first error of element building or block assembly.
std::expected<FemProblem, FemError> build_problem(const core::Model& model);

/// Nothing, or the error `FemProblem::factorization` gives: a singular structure is reported even when
/// no load case is solved.
std::expected<void, FemError> ensure_factorized(FemProblem& problem);

/// The kernel error of a solver failure on K_ff: positions of K_ff become Dofs through `partition.free`
/// (dropped when out of range); `Singular` stays singular, everything else is `Numerical`.
FemError map_solver_error(const SolverError& error, const DofMap& dof_map, const Partition& partition);

/// The solution of one load case. Fails with `ModelChanged` when the model is not at the problem's
/// revision, or with the first error of load assembly, prescribed displacements, factorization, solve
/// and recovery.
std::expected<Solution, FemError> solve_load_case(FemProblem& problem, const core::Model& model,
                                                  core::EntityId load_case);

}  // namespace kx::fem
