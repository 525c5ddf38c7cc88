// fem/buckling/buckling.cpp: the buckling eigenproblem of a reference state and its normalized modes.
#include "fem/buckling/buckling.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "fem/buckling/rounding.hpp"
#include "fem/constraints/blocks.hpp"
#include "fem/constraints/partition.hpp"
#include "fem/second_order.hpp"
#include "fem/solvers/sparse.hpp"

namespace kx::fem {

namespace {

// A singular factor of the unreleased K_e becomes FemError::Singular with no equations listed and
// the fixed detail text, because its equation numbers are not the problem's Dofs; any other solver
// error is passed on as Numerical with nothing added.
FemError map_unreleased_solver_error(const SolverError& error) {
    if (std::holds_alternative<SolverError::Singular>(error.kind))
        return FemError{FemError::Singular{{}, unreleased_singular_detail, false}};
    return FemError{FemError::Numerical{error, std::nullopt}};
}

/// Whether the problem factorizes K_ff with the settings a fresh default solver has.
bool default_solver(const FemProblem& problem) {
    // Only a SparseCholeskySolver whose formatted settings equal those of a default-constructed
    // one counts; any other solver type, or no solver, gives false.
    const auto* solver = dynamic_cast<const SparseCholeskySolver*>(problem.solver.get());
    return solver != nullptr && format_sparse_cholesky_solver(*solver) == format_sparse_cholesky_solver({});
}

bool any_in_compression(std::span<const double> forces) {
    // −0.0 < 0 is false, so a negative zero is not compression; NaN never reaches here (checked finite).
    return std::ranges::any_of(forces, [](double n) { return n < 0.0; });
}

}  // namespace

std::vector<std::pair<std::uint64_t, double>> pair_member_axial_forces(std::span<const Element> elements,
                                                                       std::span<const double> forces) {
    // Elements and forces are paired by position, and any extra entries of the longer list are
    // dropped.
    const std::size_t count = std::min(elements.size(), forces.size());
    std::vector<std::pair<std::uint64_t, double>> paired;
    paired.reserve(count);
    for (std::size_t e = 0; e < count; ++e) paired.emplace_back(elements[e].member(), forces[e]);
    return paired;
}

DenseVector expand_free_vector(const ExtendedPartition& extended, const DenseVector& x) {
    const Partition& partition = extended.partition;
    // The full vector has one entry per free and constrained equation; constrained entries stay
    // zero, and from_support_axes then turns the vector back into global axes.
    DenseVector full = DenseVector::Zero(static_cast<Eigen::Index>(partition.free.size() + partition.constrained.size()));
    for (std::size_t i = 0; i < partition.free.size(); ++i)
        full[static_cast<Eigen::Index>(partition.free[i])] = x[static_cast<Eigen::Index>(i)];
    from_support_axes(partition, full);
    return full;
}

DenseVector normalize_mode_shape(const ExtendedPartition& extended, const FemProblem& problem, DenseVector x) {
    const DenseVector u = expand_free_vector(extended, x);
    const auto value = [&](std::uint64_t node, DofKind kind) {
        const auto equation = problem.dof_map.index(Dof{node, kind});
        return equation ? u[static_cast<Eigen::Index>(*equation)] : 0.0;
    };
    // m and rho are the largest nodal translation and the largest absolute rotation seen so far.
    // Because the tests are strict, the first node to reach a maximum keeps its sign.
    double m = 0.0;
    double rho = 0.0;
    double sign_t = 1.0;
    double sign_r = 1.0;
    const std::vector<Dof>& dofs = problem.dof_map.dofs;
    for (std::size_t i = 0; i < dofs.size(); ++i) {
        // The Dofs are grouped by node; a node seen again would change nothing under the strict tests.
        if (i > 0 && dofs[i].node == dofs[i - 1].node) continue;
        const std::uint64_t node = dofs[i].node;
        const double ux = value(node, DofKind::Ux);
        const double uy = value(node, DofKind::Uy);
        const double rz = value(node, DofKind::Rz);
        const double t = std::hypot(ux, uy);
        if (t > m) {
            m = t;
            // On a tie of |ux| and |uy| the sign comes from ux. For example, ux = 3 and uy = −4
            // give t = 5, sign −1 and scale −5, so uy becomes 0.8 and the dominant component is
            // positive.
            const double dominant = std::abs(uy) > std::abs(ux) ? uy : ux;
            sign_t = dominant < 0.0 ? -1.0 : 1.0;
        }
        if (std::abs(rz) > rho) {
            rho = std::abs(rz);
            sign_r = rz < 0.0 ? -1.0 : 1.0;
        }
    }
    // The largest entry is taken over the whole expanded vector, rotations included; an empty
    // vector gives 0. If that is 0, then m is 0, translations is false and rho (also 0) is chosen,
    // so x comes back unchanged.
    const double largest = u.size() == 0 ? 0.0 : u.cwiseAbs().maxCoeff();
    const bool translations = largest * significant_translation_ratio < m;
    const double magnitude = translations ? m : rho;
    const double scale = translations ? sign_t * m : sign_r * rho;
    // Only the free vector x is scaled; u was used just to find the scale.
    if (magnitude > 0.0) x /= scale;
    return x;
}

std::expected<BucklingEigenpair, FemError> build_buckling_eigenpair(const ExtendedPartition& extended,
                                                                    const FemProblem& problem, double load_factor,
                                                                    const DenseVector& z, double residual) {
    const DenseVector u = expand_free_vector(extended, z);
    BucklingEigenpair pair;
    pair.end_displacements.reserve(problem.elements.size());
    // Each element's six end displacements come from the expanded vector; the first element that
    // fails ends the build with its error.
    for (std::size_t e = 0; e < problem.elements.size(); ++e) {
        auto d = element_end_displacements_extended(extended, problem.elements, problem.dof_map, e, u);
        if (!d) return std::unexpected(std::move(d.error()));
        ElementEndDisplacements record{problem.elements[e].member(), {}};
        for (std::size_t i = 0; i < 6; ++i) record.displacements[i] = (*d)[static_cast<Eigen::Index>(i)];
        pair.end_displacements.push_back(record);
    }
    const std::size_t n = problem.dof_map.size();
    // Only the first dof_map.size() entries of u form the shape, one per Dof of the problem in
    // equation order.
    pair.shape.assign(u.data(), u.data() + n);
    pair.load_factor = load_factor;
    pair.residual = residual;
    // The check runs after the whole pair is built, so a NaN or infinity anywhere in λ, the
    // residual or the shape rejects the mode.
    const bool finite = std::isfinite(load_factor) && std::isfinite(residual) &&
                        std::ranges::all_of(pair.shape, [](double v) { return std::isfinite(v); });
    if (!finite) return std::unexpected(non_finite_solution_error(0, std::nullopt));
    return pair;
}

std::expected<BucklingEigenpair, FemError> mode_load_factor_and_residual(const ThetaMode& pair,
                                                                         const BucklingModeContext& context) {
    const DenseVector& x = pair.second;
    auto gx = sparse_mul_vec(context.k_g, x);
    if (!gx) return std::unexpected(std::move(gx.error()));
    auto kx = sparse_mul_vec(context.k_e, x);
    if (!kx) return std::unexpected(std::move(kx.error()));
    // h = xᵀK_g x and o = xᵀK_e x. For example, h = −2 and o = 4 give (−h)/o = 0.5 and a load
    // factor of 2.
    const double h = x.dot(*gx);
    const double o = x.dot(*kx);
    // The Rayleigh quotient of the pencil, in this order; for a converged pair it is 1/θ.
    const double load_factor = 1.0 / ((-h) / o);
    // λ comes from the unscaled x, but the residual is measured on the normalized z. The ratio
    // does not depend on scale, up to rounding.
    const DenseVector z = normalize_mode_shape(context.extended, context.problem, x);
    auto kz = sparse_mul_vec(context.k_e, z);
    if (!kz) return std::unexpected(std::move(kz.error()));
    auto gz = sparse_mul_vec(context.k_g, z);
    if (!gz) return std::unexpected(std::move(gz.error()));
    const DenseVector r = *kz + load_factor * *gz;
    // The residual is relative: ‖K_e z + λ K_g z‖ is divided by the Frobenius norm of K_e times
    // ‖z‖.
    const double residual = r.norm() / (context.k_e_norm * z.norm());
    return build_buckling_eigenpair(context.extended, context.problem, load_factor, z, residual);
}

std::expected<std::vector<BucklingEigenpair>, FemError> collect_buckling_modes(std::span<const ThetaMode> pairs,
                                                                               const BucklingModeContext& context) {
    std::vector<BucklingEigenpair> modes;
    modes.reserve(pairs.size());
    // Pairs are turned into modes in eigensolver order, and the first failure stops the
    // collection.
    for (const ThetaMode& pair : pairs) {
        auto mode = mode_load_factor_and_residual(pair, context);
        if (!mode) return std::unexpected(std::move(mode.error()));
        modes.push_back(std::move(*mode));
    }
    return modes;
}

std::expected<BucklingSolution, FemError> buckling_analysis(FemProblem& problem, const Solution& reference,
                                                            std::size_t mode_count, bool iterative,
                                                            std::size_t memory_budget_bytes, RoundingCheck check) {
    // The checks run in a fixed order: the DOF map first, then the problem's own factorization,
    // then the axial forces, and only then the unreleased system.
    if (!(reference.dof_map == problem.dof_map))
        return std::unexpected(FemError{FemError::DimensionMismatch{
            "DOF map of the reference solution", problem.dof_map.size(), reference.dof_map.size()}});
    // A structure whose ordinary stiffness cannot be factorized has no buckling result.
    const auto own = problem.factorization();
    if (!own) return std::unexpected(own.error());
    auto forces = element_axial_forces(problem.elements, reference);
    if (!forces) return std::unexpected(std::move(forces.error()));

    BucklingSolution result;
    result.dofs = problem.dof_map.dofs;
    result.dof_map = problem.dof_map;
    result.reference_axial_forces = pair_member_axial_forces(problem.elements, *forces);
    // When no element is in compression, the result keeps its Dofs and axial forces but has no
    // modes.
    if (!any_in_compression(*forces)) return result;

    auto extended = extended_partition(problem.elements, problem.dof_map, problem.partition);
    if (!extended) return std::unexpected(std::move(extended.error()));
    auto elastic = extended_elastic_blocks(*extended, problem.elements, problem.dof_map);
    if (!elastic) return std::unexpected(std::move(elastic.error()));
    SparseMatrix own_k_e = std::move(elastic->k_ff);
    // Only K_ff of the elastic blocks is kept; assigning an empty value frees the rest.
    elastic = {};  // the other three blocks are not needed
    // Without releases K_e is K_ff entry for entry (same elements at N = 0, same scatter order, same
    // springs), and the default solver would compute the very factor the problem holds: the problem's
    // matrix and factor serve, and this copy is given back before the eigensolver's basis grows.
    const bool same_as_problem =
        extended->releases.empty() && default_solver(problem) && own_k_e == problem.blocks.k_ff;
    // When the problem's matrix serves, the local copy is emptied, and k_e then refers to
    // problem.blocks.k_ff.
    if (same_as_problem) own_k_e = {};
    const SparseMatrix& k_e = same_as_problem ? problem.blocks.k_ff : own_k_e;
    auto geometric = extended_geometric_blocks(*extended, problem.elements, problem.dof_map, *forces);
    if (!geometric) return std::unexpected(std::move(geometric.error()));
    const SparseMatrix k_g = std::move(geometric->k_ff);
    geometric = {};

    // fresh owns a new factorization only when K_e differs from the problem's matrix; otherwise
    // factorization points at the problem's own.
    std::unique_ptr<Factorization> fresh;
    const Factorization* factorization = *own;
    if (!same_as_problem) {
        auto factorized = SparseCholeskySolver{}.factorize(k_e);
        if (!factorized) return std::unexpected(map_unreleased_solver_error(factorized.error()));
        fresh = std::move(*factorized);
        factorization = fresh.get();
    }

    // The eigensolver is told to leave the rounding check alone, so the shares can be computed
    // once here and kept in the result.
    auto pairs = solve_buckling_modes(k_e, k_g, *factorization, mode_count, iterative, memory_budget_bytes,
                                      RoundingCheck::leave_to_caller);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    // The eigensolver's own check, taken here so that the shares are at hand.
    const std::vector<double> shares = rounding_shares(k_e, k_g, *pairs);
    result.rounding = rounding_failure_of(shares);
    // The failure is stored in the result before the refuse test, so with leave_to_caller it is
    // returned alongside the modes.
    if (result.rounding && check == RoundingCheck::refuse) return std::unexpected(std::move(*result.rounding));
    for (const double share : shares)
        result.largest_rounding_share = std::isnan(share) ? share : std::max(result.largest_rounding_share, share);
    const BucklingModeContext context{*extended, problem, k_e, k_g, frobenius_norm(k_e)};
    auto modes = collect_buckling_modes(*pairs, context);
    if (!modes) return std::unexpected(std::move(modes.error()));
    // strong_order gives a total order on the finite load factors, placing −0.0 before +0.0. The
    // stable sort keeps eigensolver order among equal values.
    std::ranges::stable_sort(*modes, [](const BucklingEigenpair& a, const BucklingEigenpair& b) {
        return std::strong_order(a.load_factor, b.load_factor) < 0;
    });
    result.modes = std::move(*modes);
    return result;
}

}  // namespace kx::fem
