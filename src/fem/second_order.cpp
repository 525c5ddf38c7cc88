// fem/second_order.cpp: the second-order iteration of one load case and the mean axial forces of the
// elements. Numbering, partition and prescribed displacements are made once; every pass re-issues the
// elements with the axial forces of the pass before, assembles and factorizes its own tangent stiffness.
#include "fem/second_order.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "fem/assembly/global.hpp"
#include "fem/constraints/blocks.hpp"
#include "fem/elements/build.hpp"
#include "fem/problem.hpp"

namespace kx::fem {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// The rounding floor of the displacement change. On fine meshes the solves carry a rounding error of some
// 1e-7 of the displacements (the tangent stiffness is ill-conditioned by its short elements), different in
// every pass, so the change between passes stops falling there, above a tight tolerance, while the
// out-of-balance stays at rounding level. A pass is then accepted once the change has made no new low for
// `stalled_passes` passes and is at most `stalled_change_limit`: far above that floor and far below
// anything a result would show. An iteration that is still converging makes a new low in every pass; one
// that grows or swings (near or beyond the critical load) does so at larger changes; both go on to the
// iteration limit as before.
constexpr double stalled_change_limit = 1e-5;
constexpr std::uint64_t stalled_passes = 5;

template <class Kind>
std::unexpected<FemError> fem_failure(Kind kind) {
    return std::unexpected(FemError{std::move(kind)});
}

// Pass numbers run to max_iterations + 1, one past the 32-bit range when max_iterations is its largest
// value; an iteration number that does not fit is shown as the largest one.
std::uint32_t iteration_number(std::uint64_t pass) {
    constexpr std::uint64_t largest = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(pass < largest ? pass : largest);
}

double element_length(const Element& element) {
    return std::visit([](const auto& e) { return e.section.length; }, element.kind);
}

// Frames take the transverse displacements and rotations of their member's entry; trusses ignore theirs.
std::expected<void, FemError> apply_initial_displacements(std::vector<Element>& elements,
                                                          const InitialShapes& initial) {
    for (const auto& [member, values] : initial) {
        const Element* found = find_element(elements, member);
        if (found == nullptr) return std::unexpected(missing_member(member));
        for (const double value : values) {
            if (!std::isfinite(value)) {
                return fem_failure(FemError::Element{member, ElementError{ElementError::NonFiniteCoordinate{}}});
            }
        }
        Element& element = elements[static_cast<std::size_t>(found - elements.data())];
        if (auto* frame = std::get_if<FrameElement>(&element.kind)) {
            frame->section.initial_displacements = {0.0, values[1], values[2], 0.0, values[4], values[5]};
        }
    }
    return {};
}

// Re-issues the elements in place with one axial force each, for pass `pass`. A released end that loses
// its stiffness under its axial force means the structure has reached its buckling load in that pass.
std::expected<void, FemError> issue_elements(std::vector<Element>& elements, std::span<const double> forces,
                                             std::uint64_t pass) {
    if (forces.size() != elements.size()) {
        return fem_failure(FemError::DimensionMismatch{"axial force count", elements.size(), forces.size()});
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        auto issued = with_axial_force(elements[i], forces[i]);
        if (!issued) {
            const auto* element = std::get_if<FemError::Element>(&issued.error().kind);
            if (element != nullptr &&
                std::holds_alternative<ElementError::ReleasedDofsLoseStiffness>(element->error.kind)) {
                return fem_failure(FemError::LostPositiveDefiniteness{iteration_number(pass), element->member});
            }
            return std::unexpected(std::move(issued.error()));
        }
        elements[i] = std::move(*issued);
    }
    return {};
}

// ‖K_ff u − b‖ / (‖b‖ + ‖K_ff‖_F ‖u‖), the bare ‖K_ff u − b‖ when the denominator is 0.
std::expected<double, FemError> out_of_balance(const SparseMatrix& k_ff, const DenseVector& u, const DenseVector& b) {
    auto product = sparse_mul_vec(k_ff, u);
    if (!product) return std::unexpected(std::move(product.error()));
    const double residual = (*product - b).norm();
    const double scale = b.norm() + frobenius_norm(k_ff) * u.norm();
    return scale > 0.0 ? residual / scale : residual;
}

// ‖u − u_p‖ / ‖u‖; for u = 0 it is 0 when nothing moved and infinite otherwise.
double displacement_change(const DenseVector& u, const DenseVector& previous) {
    const double norm = u.norm();
    if (norm == 0.0) return (u.array() == previous.array()).all() ? 0.0 : infinity;
    return (u - previous).norm() / norm;
}

// ∫₀ᴸ A(x) dx / L of element i, A its member's running axial load: what the loads add to the mean axial
// force.
double mean_axial_load(const Element& element, const ElementLoadIntegrals& loads) {
    const double load_integral = loads.loaded ? loads.integrals.axial : 0.0;
    return load_integral / element_length(element);
}

// N = −N1 − ∫₀ᴸ A / L of every element, N1 its axial start end force in the solution.
std::expected<std::vector<double>, FemError> axial_forces_from_records(std::span<const Element> elements,
                                                                       const Solution& solution,
                                                                       std::span<const ElementLoadIntegrals> loads) {
    // Recovery writes one record per element in element order, so the record sits at the element's own
    // position; the first record of the member is looked up only when it does not.
    std::optional<std::map<core::EntityId, std::size_t>> first_record;
    const auto record_of = [&](std::size_t i, core::EntityId member) -> const ElementEndForces* {
        if (i < solution.end_forces.size() && solution.end_forces[i].member == member) return &solution.end_forces[i];
        if (!first_record) {
            first_record.emplace();
            for (std::size_t j = 0; j < solution.end_forces.size(); ++j)
                first_record->emplace(solution.end_forces[j].member, j);
        }
        const auto found = first_record->find(member);
        return found == first_record->end() ? nullptr : &solution.end_forces[found->second];
    };

    std::vector<double> forces;
    forces.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const core::EntityId member = elements[i].member();
        const ElementEndForces* record = record_of(i, member);
        if (record == nullptr) return std::unexpected(missing_member(member));
        const double axial_force = -record->end_forces[0] - mean_axial_load(elements[i], loads[i]);
        if (!std::isfinite(axial_force)) {
            return fem_failure(FemError::Element{member, ElementError{ElementError::NonFiniteAxialForce{axial_force}}});
        }
        forces.push_back(axial_force);
    }
    return forces;
}

// The previous pass as the next one may accept it: its solution and the axial forces it was assembled with.
// Its elements are not kept: re-issued with those forces, they are the same. Its free displacements and
// displacement change are kept apart, since they outlive it: once declined it is given back before the
// next factorization.
struct Pass {
    Solution solution;
    std::vector<double> forces;
};

}  // namespace

std::expected<SecondOrderOutcome, FemError> solve_second_order_case(const core::Model& model,
                                                                    core::EntityId load_case,
                                                                    const core::SecondOrderSettings& settings,
                                                                    const InitialShapes& initial,
                                                                    const LinearSolver& solver) {
    std::unique_ptr<FactorizationReuse> reuse;
    return solve_second_order_case(model, load_case, settings, initial, solver, reuse);
}

std::expected<SecondOrderOutcome, FemError> solve_second_order_case(const core::Model& model,
                                                                    core::EntityId load_case,
                                                                    const core::SecondOrderSettings& settings,
                                                                    const InitialShapes& initial,
                                                                    const LinearSolver& solver,
                                                                    std::unique_ptr<FactorizationReuse>& reuse) {
    auto built = build_elements(model);
    if (!built) return std::unexpected(std::move(built.error()));
    std::vector<Element> elements = std::move(*built);
    if (auto applied = apply_initial_displacements(elements, initial); !applied) {
        return std::unexpected(std::move(applied.error()));
    }
    const DofMap dof_map = build_dof_map(elements);
    const Partition partition = build_partition(dof_map, model);
    const auto u_c = prescribed_displacements(partition, model, load_case, dof_map);
    if (!u_c) return std::unexpected(u_c.error());

    // Every pass scatters the same element entries (zeros included), so K_ff keeps one sparsity pattern and
    // its ordering and symbolic analysis are made once. For the same reason the first pass lays the four
    // blocks out and later passes refill their values in place.
    BlockLayout layout;
    std::optional<StiffnessBlocks> blocks;
    std::vector<double> forces(elements.size(), 0.0);
    // The case's member loads and their integrals per element follow from the elements' geometry alone:
    // made in the first pass, reused by the later ones.
    std::optional<std::vector<CaseMemberLoad>> member_loads;
    std::vector<ElementLoadIntegrals> element_loads;
    std::optional<Pass> previous;
    DenseVector u_p;  // the previous pass's free displacements
    double change_p = infinity;
    double lowest_change = infinity;  // the lowest displacement change so far and the pass that made it
    std::uint64_t lowest_pass = 0;
    for (std::uint64_t pass = 0;; ++pass) {
        // One element list serves every pass: re-issuing replaces only the axial force.
        if (auto issued = issue_elements(elements, forces, pass); !issued) {
            return std::unexpected(std::move(issued.error()));
        }
        if (!blocks || !refill_blocks(elements, dof_map, partition, layout, *blocks)) {
            blocks.reset();  // given back before the new ones are made
            auto assembled = assemble_blocks(elements, dof_map, partition, &layout);
            if (!assembled) return std::unexpected(std::move(assembled.error()));
            blocks = std::move(*assembled);
        }
        auto load = member_loads
                        ? assemble_load_vector(model, load_case, elements, dof_map, *member_loads, element_loads)
                        : assemble_load_vector(model, load_case, elements, dof_map);
        if (!load) return std::unexpected(std::move(load.error()));
        if (!member_loads) {
            auto integrals = element_load_integrals(elements, load->member_loads);
            if (!integrals) return std::unexpected(std::move(integrals.error()));
            element_loads = std::move(*integrals);
            member_loads = load->member_loads;
        }
        auto split = split_free_constrained(load->forces, partition, *u_c);
        if (!split) return std::unexpected(std::move(split.error()));
        auto b = reduced_free_loads(*blocks, split->f_f, split->u_c);
        if (!b) return std::unexpected(std::move(b.error()));

        // The previous pass is accepted when its displacements settled and are in balance under the tangent
        // stiffness of the axial forces they produce; NaN fails both tests.
        if (previous) {
            const auto r = out_of_balance(blocks->k_ff, u_p, *b);
            if (!r) return std::unexpected(r.error());
            const bool settled = change_p <= settings.displacement_tolerance;
            // A NaN tolerance accepts nothing, at the floor neither.
            const bool stalled = change_p <= stalled_change_limit && pass - 1 - lowest_pass >= stalled_passes &&
                                 !std::isnan(settings.displacement_tolerance);
            if ((settled || stalled) && *r <= settings.residual_tolerance) {
                if (auto issued = issue_elements(elements, previous->forces, pass - 1); !issued) {
                    return std::unexpected(std::move(issued.error()));
                }
                return SecondOrderOutcome{std::move(previous->solution), std::move(elements), change_p, *r,
                                          iteration_number(pass - 1)};
            }
            if (pass > settings.max_iterations) {
                return fem_failure(FemError::NotConverged{settings.max_iterations, change_p, *r});
            }
            previous.reset();  // declined: given back before this pass factorizes
        }

        DenseVector u_f;
        {
            // Released at the end of this block, before the next pass factorizes; it refers to K_ff, which
            // stays as it is until then.
            auto factorization = solver.factorize_reusing(blocks->k_ff, reuse);
            if (!factorization) {
                return std::unexpected(map_second_order_solver_error(pass, factorization.error(), dof_map, partition));
            }
            auto solved = (*factorization)->solve(*b);
            if (!solved) return std::unexpected(map_second_order_solver_error(pass, solved.error(), dof_map, partition));
            u_f = std::move(*solved);
        }

        auto solution = recover_solution(dof_map, elements, std::move(load->member_loads), element_loads, partition,
                                         *blocks, *split, u_f);
        if (!solution) return std::unexpected(std::move(solution.error()));
        change_p = pass > 0 ? displacement_change(u_f, u_p) : infinity;
        if (change_p < lowest_change) {
            lowest_change = change_p;
            lowest_pass = pass;
        }
        auto next_forces = axial_forces_from_records(elements, *solution, element_loads);
        if (!next_forces) return std::unexpected(std::move(next_forces.error()));
        previous = Pass{std::move(*solution), std::exchange(forces, std::move(*next_forces))};
        u_p = std::move(u_f);
    }
}

std::expected<SecondOrderOutcome, FemError> solve_second_order_case_default(const core::Model& model,
                                                                            core::EntityId load_case,
                                                                            const core::SecondOrderSettings& settings) {
    return solve_second_order_case(model, load_case, settings, {}, SparseCholeskySolver{});
}

std::expected<std::vector<double>, FemError> element_axial_forces(std::span<const Element> elements,
                                                                  const Solution& solution) {
    auto loads = element_load_integrals(elements, solution.member_loads);
    if (!loads) return std::unexpected(std::move(loads.error()));
    return axial_forces_from_records(elements, solution, *loads);
}

FemError map_second_order_solver_error(std::uint64_t pass, const SolverError& error, const DofMap& dof_map,
                                       const Partition& partition) {
    const bool lost_stiffness = std::holds_alternative<SolverError::Singular>(error.kind) ||
                                std::holds_alternative<SolverError::ResidualTooLarge>(error.kind);
    if (pass > 0 && lost_stiffness) return FemError{FemError::LostPositiveDefiniteness{iteration_number(pass), {}}};
    return map_solver_error(error, dof_map, partition);
}

}  // namespace kx::fem
