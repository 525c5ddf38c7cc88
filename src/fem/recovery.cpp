// fem/recovery.cpp: displacements, reactions and end forces from the solved free displacements.
#include "fem/recovery.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "fem/assembly/element_loads.hpp"
#include "fem/assembly/sparse.hpp"
#include "fem/elements/build.hpp"
#include "fem/elements/frame.hpp"
#include "fem/elements/releases.hpp"
#include "fem/elements/truss.hpp"

namespace kx::fem {

namespace {

// The mismatch records the expected size first and the actual size second. For example, u_f of
// length 5 where 4 free equations exist gives {what, 4, 5}.
std::expected<void, FemError> check_size(std::string_view what, std::size_t actual, std::size_t expected) {
    if (actual == expected) return {};
    return std::unexpected(FemError{FemError::DimensionMismatch{what, expected, actual}});
}

// Every vector and block is checked against nf and nc before any entry is indexed, and the first
// mismatch in the listed order is returned. For example, with nf = 4 and nc = 2 the DOF map needs
// 6 entries, K_fc 4 rows and 2 columns, and K_cf 2 rows and 4 columns.
std::expected<void, FemError> check_sizes(const DofMap& dof_map, const Partition& partition,
                                          const StiffnessBlocks& blocks, const PartitionedLoads& loads,
                                          const DenseVector& u_f) {
    const std::size_t nf = partition.free.size();
    const std::size_t nc = partition.constrained.size();
    const std::pair<std::string_view, std::pair<std::size_t, std::size_t>> checks[] = {
        {"DOF map length", {dof_map.size(), nf + nc}},
        {"free displacement vector u_f", {static_cast<std::size_t>(u_f.size()), nf}},
        {"prescribed displacement vector u_c", {static_cast<std::size_t>(loads.u_c.size()), nc}},
        {"free load vector F_f", {static_cast<std::size_t>(loads.f_f.size()), nf}},
        {"constrained load vector F_c", {static_cast<std::size_t>(loads.f_c.size()), nc}},
        {"K_ff rows", {blocks.k_ff.nrows, nf}},
        {"K_ff columns", {blocks.k_ff.ncols, nf}},
        {"K_fc rows", {blocks.k_fc.nrows, nf}},
        {"K_fc columns", {blocks.k_fc.ncols, nc}},
        {"K_cf rows", {blocks.k_cf.nrows, nc}},
        {"K_cf columns", {blocks.k_cf.ncols, nf}},
        {"K_cc rows", {blocks.k_cc.nrows, nc}},
        {"K_cc columns", {blocks.k_cc.ncols, nc}},
    };
    for (const auto& [what, sizes] : checks)
        if (auto ok = check_size(what, sizes.first, sizes.second); !ok) return ok;
    return {};
}

/// Appends a reaction on equation `equation` after the index and finiteness tests.
std::expected<void, FemError> append_reaction(std::vector<Reaction>& reactions, const DofMap& dof_map,
                                              std::string_view what, std::size_t equation, double value) {
    // An equation past the map gives DimensionMismatch with n as the expected size and the bad
    // equation as the actual one. Only after that test is the Dof read, and a non-finite value is
    // then reported with that Dof.
    const std::size_t n = dof_map.size();
    if (equation >= n) return std::unexpected(FemError{FemError::DimensionMismatch{what, n, equation}});
    const Dof dof = dof_map.dofs[equation];
    if (!std::isfinite(value)) return std::unexpected(non_finite_solution_error(equation, dof));
    reactions.push_back(Reaction{value, dof.node, dof.kind});
    return {};
}

/// max(a, b) where a NaN side yields the other.
double larger(double a, double b) { return std::fmax(a, b); }

/// The sums Σⱼ |K_cj|·|u_j| + |F_c| of the reaction rows K_cf u_f + K_cc u_c − F_c, and |k·u| of every spring,
/// added up by the kind of the row's Dof: (translations, rotations). u is in support axes.
std::pair<double, double> reaction_terms(const DofMap& dof_map, const Partition& partition,
                                         const StiffnessBlocks& blocks, const PartitionedLoads& loads,
                                         const DenseVector& u_f, const DenseVector& u) {
    // `rows` is indexed by position in `partition.constrained`, which is also the row numbering of
    // K_cf and K_cc, so both blocks add into the same slots.
    std::vector<double> rows(partition.constrained.size(), 0.0);
    // This walks the compressed-column storage. The entries of column j lie from
    // column_pointers[j] up to column_pointers[j+1], each with a row index and a value. A zero
    // entry of x is skipped, since it adds nothing.
    const auto add_products = [&](const SparseMatrix& block, const DenseVector& x) {
        for (std::size_t column = 0; column < block.ncols; ++column) {
            const double magnitude = std::abs(x[eigen_index(column)]);
            if (magnitude == 0.0) continue;
            for (std::size_t k = block.column_pointers[column]; k < block.column_pointers[column + 1]; ++k)
                rows[block.row_indices[k]] += std::abs(block.values[k]) * magnitude;
        }
    };
    add_products(blocks.k_cf, u_f);
    add_products(blocks.k_cc, loads.u_c);
    double force = 0.0;
    double moment = 0.0;
    const auto add = [&](std::size_t equation, double terms) {
        // Only an Rz Dof counts as a rotation. An equation outside the map, or any other kind, is
        // added to the force sum.
        const bool rotation = equation < dof_map.size() && dof_map.dofs[equation].kind == DofKind::Rz;
        (rotation ? moment : force) += terms;
    };
    // For example, a constrained row with entries 2 and −3, against displacements 0.1 and 0.2, and
    // F_c = −1, adds 2·0.1 + 3·0.2 + 1 = 1.8 to its kind's sum.
    for (std::size_t j = 0; j < partition.constrained.size(); ++j)
        add(partition.constrained[j], rows[j] + std::abs(loads.f_c[eigen_index(j)]));
    for (const auto& [equation, stiffness] : partition.springs)
        if (equation < dof_map.size()) add(equation, std::abs(stiffness * u[eigen_index(equation)]));
    return {force, moment};
}

/// Σ|F| of the load vector over the free and the constrained equations, added up by the kind of the
/// equation's Dof: (translations, rotations).
std::pair<double, double> nodal_load_sums(const DofMap& dof_map, const Partition& partition,
                                          const PartitionedLoads& loads) {
    double force = 0.0;
    double moment = 0.0;
    const auto add = [&](std::size_t equation, double load) {
        const bool rotation = equation < dof_map.size() && dof_map.dofs[equation].kind == DofKind::Rz;
        (rotation ? moment : force) += std::abs(load);
    };
    // Free loads are taken from F_f by position in `partition.free`, and constrained loads from
    // F_c by position in `partition.constrained`. Each is added as |F| to the sum of its kind.
    for (std::size_t i = 0; i < partition.free.size(); ++i) add(partition.free[i], loads.f_f[eigen_index(i)]);
    for (std::size_t j = 0; j < partition.constrained.size(); ++j)
        add(partition.constrained[j], loads.f_c[eigen_index(j)]);
    return {force, moment};
}

}  // namespace

// The lookup gives nullopt for a Dof that is not in the map, and also for an equation past the
// displacement vector.
std::optional<double> Solution::displacement(std::uint64_t node, DofKind kind) const {
    const auto equation = dof_map.index(Dof{node, kind});
    if (!equation || *equation >= static_cast<std::size_t>(displacements.size())) return std::nullopt;
    return displacements[eigen_index(*equation)];
}

// This is a linear scan that returns the first reaction matching both node and kind; with no match
// it gives nullopt.
std::optional<double> Solution::reaction(std::uint64_t node, DofKind kind) const {
    for (const Reaction& r : reactions)
        if (r.node == node && r.kind == kind) return r.value;
    return std::nullopt;
}

// std::map keys the groups by member ID in ascending order. Within one member, the loads keep
// their input order.
std::map<core::EntityId, std::vector<FemMemberLoad>> group_member_loads(std::span<const CaseMemberLoad> loads) {
    std::map<core::EntityId, std::vector<FemMemberLoad>> groups;
    for (const CaseMemberLoad& load : loads) groups[load.member].push_back(load.load);
    return groups;
}

namespace {

/// The end forces k d + q and end displacements of one element (`member_end_forces`), with the sums
/// Σⱼ |kᵢⱼ|·|dⱼ| of each end force's products.
std::expected<std::pair<ElementEndForces, Vec6>, FemError> end_forces_and_terms(const Element& element,
                                                                                 const DofMap& dof_map,
                                                                                 const DenseVector& displacements,
                                                                                 const MemberLoadIntegrals& loads) {
    ElementEndForces result;
    Vec6 terms = Vec6::Zero();
    result.member = element.member();
    const std::span<const Dof> dofs = element.dofs();
    // Each lookup after the first passes the equation following the previous match.
    std::size_t next = dof_map.size();  // the equation after the last one found
    auto displacement_of = [&](std::size_t p) -> std::expected<double, FemError> {
        const auto equation = dof_map.index(dofs[p], next);
        if (!equation) return std::unexpected(FemError{FemError::DofNotInMap{dofs[p]}});
        next = *equation + 1;
        return displacements[eigen_index(*equation)];
    };
    std::array<double, 6>& f = result.end_forces;
    // A truss has four Dofs, two translations per end. Its forces fill slots 0, 1, 3 and 4 of the
    // six-slot layout, and the moment slots 2 and 5 stay 0.
    if (const auto* truss = std::get_if<Element::Truss>(&element.kind)) {
        Vec4 u;
        for (std::size_t p = 0; p < 4; ++p) {
            const auto value = displacement_of(p);
            if (!value) return std::unexpected(value.error());
            u[eigen_index(p)] = *value;
        }
        const Vec4 k = truss_end_forces(truss->section, u);
        const Vec4 q = truss_fixed_end_forces(truss->section, loads);
        f = {k[0] + q[0], k[1] + q[1], 0.0, k[2] + q[2], k[3] + q[3], 0.0};
        const Vec4 m = truss_end_force_magnitudes(truss->section, u);
        terms = Vec6(m[0], m[1], 0.0, m[2], m[3], 0.0);
        const double c = truss->section.cos;
        const double s = truss->section.sin;
        // The global end translations are turned into member axes. For example, a vertical member
        // with c = 0 and s = 1, and (ux, uy) = (0.5, 2), gives (2, −0.5).
        result.end_displacements = {c * u[0] + s * u[1], -s * u[0] + c * u[1], 0.0,
                                    c * u[2] + s * u[3], -s * u[2] + c * u[3], 0.0};
    } else {
        const FrameSection& section = std::get<Element::Frame>(element.kind).section;
        const Vec6 q = release_fixed_end_forces(section, loads);
        Vec6 u;
        for (std::size_t p = 0; p < 6; ++p) {
            // A released position is never looked up, so the DOF map need not hold it and `next`
            // is not advanced by it.
            if (!element_has_local_dof(element, p)) {
                u[eigen_index(p)] = 0.0;  // a released end rotation is the element's own, not the node's
                continue;
            }
            const auto value = displacement_of(p);
            if (!value) return std::unexpected(value.error());
            u[eigen_index(p)] = *value;
        }
        const EndForceTerms k = frame_end_force_terms(section, u);
        for (std::size_t i = 0; i < 6; ++i) f[i] = k.forces[eigen_index(i)] + q[eigen_index(i)];
        terms = k.magnitudes;
        // The end displacements come from `recover_released_displacements` with the element's
        // loads, not from `u` directly, because u holds 0 at released positions.
        const Vec6 d = recover_released_displacements(section, u, loads);
        for (std::size_t i = 0; i < 6; ++i) result.end_displacements[i] = d[eigen_index(i)];
    }
    // Components 0, 2 and 4 change sign and 1, 3 and 5 keep theirs. For example, f = {10, 4, 2,
    // −10, −4, 6} gives {−10, 4, −2, −10, 4, 6}.
    result.section_forces = {-f[0], f[1], -f[2], f[3], -f[4], f[5]};
    return std::pair{result, terms};
}

/// The solution, with the elements' load integrals taken from `given` or, when it is null, made from
/// `member_loads` at the point where their members are checked.
std::expected<Solution, FemError> recover(const DofMap& dof_map, std::span<const Element> elements,
                                          std::vector<CaseMemberLoad> member_loads,
                                          const std::vector<ElementLoadIntegrals>* given,
                                          const Partition& partition, const StiffnessBlocks& blocks,
                                          const PartitionedLoads& loads, const DenseVector& u_f) {
    // Every eigen_index access below relies on these sizes having matched.
    if (auto ok = check_sizes(dof_map, partition, blocks, loads, u_f); !ok) return std::unexpected(ok.error());
    const std::size_t n = dof_map.size();

    // The full displacement vector is filled in at each equation's place, from u_f for free
    // equations and from u_c for constrained ones.
    DenseVector u = DenseVector::Zero(eigen_index(n));
    for (std::size_t i = 0; i < partition.free.size(); ++i) u[eigen_index(partition.free[i])] = u_f[eigen_index(i)];
    for (std::size_t j = 0; j < partition.constrained.size(); ++j) u[eigen_index(partition.constrained[j])] = loads.u_c[eigen_index(j)];
    // The first non-finite displacement fails the whole recovery, with its equation and Dof.
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(u[eigen_index(i)])) return std::unexpected(non_finite_solution_error(i, dof_map.dofs[i]));

    auto k_cf_u = sparse_mul_vec(blocks.k_cf, u_f);
    if (!k_cf_u) return std::unexpected(std::move(k_cf_u.error()));
    auto k_cc_u = sparse_mul_vec(blocks.k_cc, loads.u_c);
    if (!k_cc_u) return std::unexpected(std::move(k_cc_u.error()));
    // There is one reaction per constrained equation, in the order of `partition.constrained`.
    const DenseVector r = *k_cf_u + *k_cc_u - loads.f_c;

    std::vector<Reaction> reactions;
    // The capacity covers one reaction per constrained equation and per spring, plus two per
    // support rotation pair.
    reactions.reserve(partition.constrained.size() + partition.springs.size() + 2 * partition.rotations.size());
    for (std::size_t j = 0; j < partition.constrained.size(); ++j)
        if (auto ok = append_reaction(reactions, dof_map, "constrained equation index", partition.constrained[j],
                                      r[eigen_index(j)]);
            !ok)
            return std::unexpected(ok.error());
    // A spring's reaction is −k·u. For example, k = 1000 and u = 0.002 give −2.
    for (const auto& [equation, stiffness] : partition.springs) {
        // Test the index before reading u at it.
        const double value = equation < n ? -stiffness * u[eigen_index(equation)] : 0.0;
        if (auto ok = append_reaction(reactions, dof_map, "spring equation index", equation, value); !ok)
            return std::unexpected(ok.error());
    }
    // The terms are taken before `from_support_axes` changes u, because `reaction_terms` expects u
    // in support axes.
    const auto [reaction_force_terms, reaction_moment_terms] =
        reaction_terms(dof_map, partition, blocks, loads, u_f, u);
    // The reactions are still in support axes here. `support_reactions` turns each rotated pair
    // into global components and re-sorts the list by equation.
    if (!partition.rotations.empty()) {
        auto rotated = support_reactions(dof_map, partition.rotations, reactions);
        if (!rotated) return std::unexpected(std::move(rotated.error()));
        reactions = std::move(*rotated);
    }
    // From here on, u is in global axes. The element end forces below read these global
    // displacements.
    from_support_axes(partition, u);

    const auto scales = load_scales(dof_map.dofs, partition, blocks, loads);
    if (!scales) return std::unexpected(scales.error());

    std::vector<ElementLoadIntegrals> made;
    // With no integrals given, they are made from this case's member loads. Given integrals must
    // number exactly one per element, because they are indexed by element position.
    if (given == nullptr) {
        auto integrals = element_load_integrals(elements, member_loads);
        if (!integrals) return std::unexpected(std::move(integrals.error()));
        made = std::move(*integrals);
    } else if (auto ok = check_size("element load count", given->size(), elements.size()); !ok) {
        return std::unexpected(ok.error());
    }
    const std::vector<ElementLoadIntegrals>& element_loads = given == nullptr ? made : *given;
    std::vector<ElementEndForces> end_forces;
    end_forces.reserve(elements.size());
    double force_terms = 0.0;
    double moment_terms = 0.0;
    // Slots 0, 1, 3 and 4 of each element's terms are forces, and slots 2 and 5 are moments.
    for (std::size_t e = 0; e < elements.size(); ++e) {
        auto forces = end_forces_and_terms(elements[e], dof_map, u, element_loads[e].integrals);
        if (!forces) return std::unexpected(std::move(forces.error()));
        end_forces.push_back(forces->first);
        const Vec6& terms = forces->second;
        force_terms += terms[0] + terms[1] + terms[3] + terms[4];
        moment_terms += terms[2] + terms[5];
    }
    // A non-finite end force is reported with equation 0 and no Dof, since the failing value
    // belongs to an element rather than to one equation.
    for (const ElementEndForces& f : end_forces)
        if (!std::all_of(f.end_forces.begin(), f.end_forces.end(), [](double v) { return std::isfinite(v); }))
            return std::unexpected(non_finite_solution_error(0, std::nullopt));

    // A floor of 0.0 means only an exactly zero denominator falls back to the absolute residual.
    const auto residual = relative_residual(blocks, loads, u_f, 0.0);
    if (!residual) return std::unexpected(residual.error());
    const auto [nodal_force_sum, nodal_moment_sum] = nodal_load_sums(dof_map, partition, loads);
    return Solution{dof_map,        std::move(u),     std::move(reactions), std::move(end_forces),
                    std::move(member_loads), scales->first, scales->second,       *residual,
                    force_terms,    moment_terms,     reaction_force_terms, reaction_moment_terms,
                    nodal_force_sum, nodal_moment_sum};
}

}  // namespace

std::expected<Solution, FemError> recover_solution(const DofMap& dof_map, std::span<const Element> elements,
                                                   std::vector<CaseMemberLoad> member_loads,
                                                   const Partition& partition, const StiffnessBlocks& blocks,
                                                   const PartitionedLoads& loads, const DenseVector& u_f) {
    return recover(dof_map, elements, std::move(member_loads), nullptr, partition, blocks, loads, u_f);
}

std::expected<Solution, FemError> recover_solution(const DofMap& dof_map, std::span<const Element> elements,
                                                   std::vector<CaseMemberLoad> member_loads,
                                                   const std::vector<ElementLoadIntegrals>& element_loads,
                                                   const Partition& partition, const StiffnessBlocks& blocks,
                                                   const PartitionedLoads& loads, const DenseVector& u_f) {
    return recover(dof_map, elements, std::move(member_loads), &element_loads, partition, blocks, loads, u_f);
}

// Reactions on the same equation are summed. Each rotation pair with at least one summed equation
// is rotated into global components. Reactions on any equation of a rotation pair are replaced by
// those components, and all other reactions pass through. Unmapped reactions take key n, so they
// sort last. The sort is stable, so equal equations keep their input order.
std::expected<std::vector<Reaction>, FemError> support_reactions(const DofMap& dof_map,
                                                                 std::span<const SupportRotation> rotations,
                                                                 std::span<const Reaction> reactions) {
    const std::size_t n = dof_map.size();
    std::vector<double> sums(n, 0.0);
    std::vector<bool> has_sum(n, false);
    std::vector<bool> rotated(n, false);
    for (const Reaction& r : reactions)
        if (const auto equation = dof_map.index(Dof{r.node, r.kind})) {
            sums[*equation] += r.value;
            has_sum[*equation] = true;
        }

    std::vector<std::pair<std::size_t, Reaction>> result;  // (equation or n for none, reaction)
    result.reserve(reactions.size() + 2 * rotations.size());
    for (const SupportRotation& pair : rotations) {
        const std::size_t x = pair.ux_equation;
        const std::size_t y = pair.uy_equation;
        // The equations are marked as rotated even when the pair yields nothing, so their
        // reactions are still dropped from the pass-through loop.
        if (x < n) rotated[x] = true;
        if (y < n) rotated[y] = true;
        const bool x_summed = x < n && has_sum[x];
        const bool y_summed = y < n && has_sum[y];
        if (!x_summed && !y_summed) continue;
        // The index test comes only once a pair is used, because `sums` is read at both equations
        // next.
        for (std::size_t equation : {x, y})
            if (equation >= n)
                return std::unexpected(FemError{FemError::DimensionMismatch{"rotated reaction equation index", n, equation}});
        const double rx = sums[x];
        const double ry = sums[y];
        // An equation of the pair without a reaction contributes 0. For example, cos = 0, sin = 1,
        // rx = 3 and ry = 4 give (−4, 3).
        const std::pair<std::size_t, double> global[] = {{x, pair.cos * rx - pair.sin * ry},
                                                         {y, pair.sin * rx + pair.cos * ry}};
        for (const auto& [equation, value] : global) {
            const Dof dof = dof_map.dofs[equation];
            if (!std::isfinite(value)) return std::unexpected(non_finite_solution_error(equation, dof));
            result.emplace_back(equation, Reaction{value, dof.node, dof.kind});
        }
    }
    for (const Reaction& r : reactions) {
        const auto equation = dof_map.index(Dof{r.node, r.kind});
        if (equation && rotated[*equation]) continue;
        result.emplace_back(equation.value_or(n), r);
    }
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Reaction> sorted;
    sorted.reserve(result.size());
    for (const auto& [equation, r] : result) sorted.push_back(r);
    return sorted;
}

// Each scale is the largest of |load| and |K·u_c| over the equations of its kind: K_fc·u_c for
// free rows and K_cc·u_c for constrained rows. For example, a free translation with load 5 and
// K_fc·u_c of −8 gives a force scale of at least 8. With no equations, both scales are 0.
std::expected<std::pair<double, double>, FemError> load_scales(std::span<const Dof> dofs, const Partition& partition,
                                                               const StiffnessBlocks& blocks,
                                                               const PartitionedLoads& loads) {
    auto a = sparse_mul_vec(blocks.k_fc, loads.u_c);
    if (!a) return std::unexpected(std::move(a.error()));
    auto b = sparse_mul_vec(blocks.k_cc, loads.u_c);
    if (!b) return std::unexpected(std::move(b.error()));
    double force = 0.0;
    double moment = 0.0;
    auto take = [&](std::size_t equation, double load, double prescribed) {
        const bool rotation = equation < dofs.size() && dofs[equation].kind == DofKind::Rz;
        double& scale = rotation ? moment : force;
        // fmax lets a NaN never replace the accumulator.
        scale = std::fmax(scale, std::fmax(std::abs(load), std::abs(prescribed)));
    };
    for (std::size_t i = 0; i < partition.free.size(); ++i)
        take(partition.free[i], loads.f_f[eigen_index(i)], (*a)[eigen_index(i)]);
    for (std::size_t j = 0; j < partition.constrained.size(); ++j)
        take(partition.constrained[j], loads.f_c[eigen_index(j)], (*b)[eigen_index(j)]);
    return std::pair{force, moment};
}

// The result is ‖K_ff·u_f − b‖ divided by the larger of ‖b‖ + ‖K_ff‖_F·‖u_f‖ and `floor`, where b
// is the reduced free load vector. For example, r = 1e-9, ‖b‖ = 10, ‖K_ff‖_F = 1000 and ‖u_f‖ =
// 0.01 give d = 20 and a result of 5e-11. A zero denominator returns r unscaled.
std::expected<double, FemError> relative_residual(const StiffnessBlocks& blocks, const PartitionedLoads& loads,
                                                  const DenseVector& u_f, double floor) {
    auto b = reduced_free_loads(blocks, loads.f_f, loads.u_c);
    if (!b) return std::unexpected(std::move(b.error()));
    auto k_u = sparse_mul_vec(blocks.k_ff, u_f);
    if (!k_u) return std::unexpected(std::move(k_u.error()));
    const double r = (*k_u - *b).norm();
    const double d = larger(b->norm() + frobenius_norm(blocks.k_ff) * u_f.norm(), floor);
    if (!std::isfinite(r) || !std::isfinite(d)) return std::unexpected(non_finite_solution_error(0, std::nullopt));
    return d > 0.0 ? r / d : r;
}

// The diagrams are turned into integrals, and the result is then the same as the integrals
// overload.
std::expected<ElementEndForces, FemError> member_end_forces(const Element& element, const DofMap& dof_map,
                                                            const DenseVector& displacements,
                                                            const MemberLoadDiagrams& diagrams) {
    return member_end_forces(element, dof_map, displacements, member_load_integrals(diagrams));
}

// The same computation as in recovery, with the per-product magnitude terms dropped.
std::expected<ElementEndForces, FemError> member_end_forces(const Element& element, const DofMap& dof_map,
                                                            const DenseVector& displacements,
                                                            const MemberLoadIntegrals& loads) {
    auto forces = end_forces_and_terms(element, dof_map, displacements, loads);
    if (!forces) return std::unexpected(std::move(forces.error()));
    return forces->first;
}

}  // namespace kx::fem
