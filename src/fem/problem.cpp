// fem/problem.cpp: problem set-up, the once-only factorization and the solution of one load case.
#include "fem/problem.hpp"

#include <utility>

#include "core/model/overloaded.hpp"
#include "fem/assembly/global.hpp"
#include "fem/elements/build.hpp"

namespace kx::fem {

namespace {

using core::detail::Overloaded;

// Maps a position in K_ff, which is an index into `partition.free`, to the Dof of that equation. A
// position past the free list, or an equation past the DOF map, gives nullopt, so a bad index from
// the solver is dropped rather than read.
std::optional<Dof> free_dof(std::size_t position, const DofMap& dof_map, const Partition& partition) {
    if (position >= partition.free.size()) return std::nullopt;
    const std::size_t equation = partition.free[position];
    if (equation >= dof_map.dofs.size()) return std::nullopt;
    return dof_map.dofs[equation];
}

// A problem is tied to the revision it was built at. For example, a problem built at revision 3
// used with a model at revision 4 gives ModelChanged{3, 4}, with the problem's revision first.
std::expected<void, FemError> check_revision(const FemProblem& problem, const core::Model& model) {
    if (model.revision == problem.model_revision) return {};
    return std::unexpected(FemError{FemError::ModelChanged{problem.model_revision, model.revision}});
}

}  // namespace

std::expected<const Factorization*, FemError> FemProblem::factorization() {
    // call_once runs the solver at most once per cell, even with concurrent callers. Both the
    // factorization and the failure are stored, so later calls only read the cell.
    std::call_once(cell_->once, [this] {
        auto factorized = solver->factorize(blocks.k_ff);
        if (factorized)
            cell_->factorization = std::move(*factorized);
        else
            cell_->error = map_solver_error(factorized.error(), dof_map, partition);
    });
    // The error is tested first. On success the returned pointer is owned by the cell and stays
    // valid until `release_factorization` replaces that cell.
    if (cell_->error) return std::unexpected(*cell_->error);
    return cell_->factorization.get();
}

// The whole cell is replaced rather than its fields reset, because a std::once_flag cannot be
// reset. The fresh flag lets the next `factorization()` run the solver again, and pointers from
// before now dangle.
void FemProblem::release_factorization() { cell_ = std::make_unique<FactorizationCell>(); }

// The order is fixed by the data each step needs: the DOF map numbers the elements' Dofs, the
// partition splits those equations using the model, and the blocks need all three. An error
// returns before any problem exists.
std::expected<FemProblem, FemError> build_problem(const core::Model& model) {
    auto elements = build_elements(model);
    if (!elements) return std::unexpected(std::move(elements.error()));
    DofMap dof_map = build_dof_map(*elements);
    Partition partition = build_partition(dof_map, model);
    auto blocks = assemble_blocks(*elements, dof_map, partition);
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    FemProblem problem;
    problem.dof_map = std::move(dof_map);
    problem.elements = std::move(*elements);
    problem.partition = std::move(partition);
    problem.blocks = std::move(*blocks);
    problem.solver = std::make_unique<SparseCholeskySolver>();
    problem.model_revision = model.revision;
    return problem;
}

std::expected<void, FemError> ensure_factorized(FemProblem& problem) {
    const auto factorization = problem.factorization();
    if (!factorization) return std::unexpected(factorization.error());
    return {};
}

FemError map_solver_error(const SolverError& error, const DofMap& dof_map, const Partition& partition) {
    const auto numerical = [&](std::optional<Dof> dof) { return FemError{FemError::Numerical{error, dof}}; };
    return std::visit(
        Overloaded{
            [&](const SolverError::Singular& e) {
                std::vector<Dof> suspects;
                suspects.reserve(e.suspects.size());
                for (std::size_t position : e.suspects)
                    if (const auto dof = free_dof(position, dof_map, partition)) suspects.push_back(*dof);
                return FemError{FemError::Singular{std::move(suspects), e.detail, e.localized}};
            },
            [&](const SolverError::NonFiniteEntry& e) { return numerical(free_dof(e.row, dof_map, partition)); },
            [&](const SolverError::NonFiniteRhs& e) { return numerical(free_dof(e.index, dof_map, partition)); },
            [&](const SolverError::NotSymmetric& e) { return numerical(free_dof(e.row, dof_map, partition)); },
            [&](const SolverError::NonFiniteSolution& e) { return numerical(free_dof(e.index, dof_map, partition)); },
            [&](const auto&) { return numerical(std::nullopt); },
        },
        error.kind);
}

std::expected<Solution, FemError> solve_load_case(FemProblem& problem, const core::Model& model,
                                                  core::EntityId load_case) {
    // The revision is tested before anything is assembled, so a problem built for an older model
    // is never combined with the current model's loads.
    if (auto ok = check_revision(problem, model); !ok) return std::unexpected(ok.error());
    auto load_vector = assemble_load_vector(model, load_case, problem.elements, problem.dof_map);
    if (!load_vector) return std::unexpected(std::move(load_vector.error()));
    auto u_c = prescribed_displacements(problem.partition, model, load_case, problem.dof_map);
    if (!u_c) return std::unexpected(std::move(u_c.error()));
    // Splitting can fail after both inputs were built. `u_c` is moved in, so only `loads` holds
    // the prescribed displacements from here on.
    auto loads = split_free_constrained(load_vector->forces, problem.partition, std::move(*u_c));
    if (!loads) return std::unexpected(std::move(loads.error()));
    auto b = reduced_free_loads(problem.blocks, loads->f_f, loads->u_c);
    if (!b) return std::unexpected(std::move(b.error()));
    // The first load case to get here pays for the factorization. A load case whose assembly fails
    // returns before it and never triggers one.
    const auto factorization = problem.factorization();
    if (!factorization) return std::unexpected(factorization.error());
    auto u_f = (*factorization)->solve(*b);
    // Solve failures are indices into u_f, so they go through the same position-to-Dof translation
    // as factorization failures.
    if (!u_f) return std::unexpected(map_solver_error(u_f.error(), problem.dof_map, problem.partition));
    // The member loads are moved out of the load vector here; its forces were already used by the
    // split above.
    return recover_solution(problem.dof_map, problem.elements, std::move(load_vector->member_loads), problem.partition,
                            problem.blocks, *loads, *u_f);
}

}  // namespace kx::fem
