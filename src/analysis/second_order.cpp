// analysis/second_order.cpp: the second-order static driver.
#include "analysis/second_order.hpp"

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/case_result.hpp"
#include "analysis/combined_case.hpp"
#include "analysis/equilibrium.hpp"
#include "analysis/imperfections.hpp"
#include "analysis/second_order_members.hpp"
#include "base/number_text.hpp"
#include "core/model/store.hpp"
#include "fem/problem.hpp"
#include "fem/second_order.hpp"
#include "fem/solvers/sparse.hpp"
#include "fem/spring_share.hpp"

namespace kx::analysis {
namespace {

using core::EntityId;

/// One analysis of the work list: what the result is named after and the load case iterated for it.
struct WorkEntry {
    // The kind and ID of the request, which the result is stored and named under.
    ResultSource source;
    // For a load case, its own ID; for a combination, the ID of the combined load case made for it
    // in the refined model.
    EntityId analysed_case = 0;
};

// Every model-side failure of the driver before solving is reported under this one kind:
// refinement, combined cases, sway loads and bow shapes.
AnalysisError subdivision_error(core::ModelError error) {
    return AnalysisError{AnalysisError::Subdivision{std::move(error)}};
}

/// The IDs in order of first appearance: a repeated request is analysed once, so its sway loads are not
/// added twice.
std::vector<EntityId> first_appearances(std::span<const EntityId> ids) {
    // The set only tracks which IDs have been seen; the vector keeps request order, so {3, 1, 3,
    // 2, 1} gives {3, 1, 2}.
    std::vector<EntityId> unique;
    std::set<EntityId> seen;
    for (const EntityId id : ids)
        if (seen.insert(id).second) unique.push_back(id);
    return unique;
}

/// The load cases, then every combination turned into a combined load case of the refined model.
std::expected<std::vector<WorkEntry>, core::ModelError> build_work_list(core::Model& refined,
                                                                        std::span<const EntityId> load_case_ids,
                                                                        std::span<const EntityId> combination_ids) {
    std::vector<WorkEntry> work;
    for (const EntityId id : first_appearances(load_case_ids))
        work.push_back({{ResultSource::Kind::load_case, id}, id});
    for (const EntityId id : first_appearances(combination_ids)) {
        // Each combination adds a new load case to the refined model. The first failure stops the
        // whole list.
        const auto combined = make_combined_load_case(refined, id);
        if (!combined) return std::unexpected(combined.error());
        work.push_back({{ResultSource::Kind::load_combination, id}, *combined});
    }
    return work;
}

/// The transverse initial end displacements (v0_s, v0_e) of an element; 0 for a truss.
std::pair<double, double> initial_transverse(const fem::Element& element) {
    // Only frame elements carry an initial shape; any other kind counts as straight.
    const auto* frame = std::get_if<fem::Element::Frame>(&element.kind);
    if (frame == nullptr) return {0.0, 0.0};
    // Entries 1 and 4 are the transverse start and end values in the (u, v, θ) layout per end.
    return {frame->section.initial_displacements[1], frame->section.initial_displacements[4]};
}

/// The equilibrium check of the analysed case with the moment M2 = Σ N_e·Δ_e of the axial forces on the
/// drifts of the elements taken off the moment sum, and Σ |N_e·Δ_e| added to its scale.
EquilibriumReport second_order_equilibrium(const core::Model& refined, EntityId analysed_case,
                                           const fem::SecondOrderOutcome& outcome, std::span<const double> forces) {
    const std::vector<fem::ElementEndForces>& records = outcome.solution.end_forces;
    // The three lists are walked in step; the shortest length keeps every index in range if they
    // ever differ.
    const std::size_t count = std::min({outcome.elements.size(), records.size(), forces.size()});
    double moment = 0.0;
    double magnitude = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto [v0_s, v0_e] = initial_transverse(outcome.elements[i]);
        const std::array<double, 6>& d = records[i].end_displacements;
        // The drift is the transverse end difference of the displacements plus that of the initial
        // shape. For example, a force of 1000 N with 0.01 m + 0.002 m of drift gives a term of 12
        // N·m.
        const double term = forces[i] * ((d[4] - d[1]) + (v0_e - v0_s));
        moment += term;
        // The absolute values are summed so that the scale still grows when terms of opposite sign
        // cancel in the moment.
        magnitude += std::abs(term);
    }
    // Only the single iterated case is checked with factor 1, so a combination is checked through
    // its combined case.
    const LoadCaseFactor single{analysed_case, 1.0};
    EquilibriumReport report = check_equilibrium(refined, std::span(&single, 1), outcome.solution);
    take_second_order_moment(report, moment, magnitude);
    return report;
}

/// Displacements of the nodes of the given Model only; inner nodes of the refinement are left out.
std::map<EntityId, NodeDisplacement> given_node_displacements(const core::Model& given, const fem::Solution& solution) {
    std::map<EntityId, NodeDisplacement> displacements = solution_displacements_by_node(solution);
    // The solution covers the refined model; inner nodes made by the cuts are not in the given
    // node map and are dropped.
    std::erase_if(displacements, [&](const auto& entry) { return !given.nodes.contains(entry.first); });
    return displacements;
}

/// Solves, checks and maps back one entry of the work list.
struct EntryAnalysis {
    const core::Model& given;
    const RefinedModel& refined;
    const ParentMembers& parents;
    const InitialShapes& initial_shapes;
    std::span<const core::Diagnostic> warnings;
    // One solver serves every entry.
    const fem::SparseCholeskySolver solver{};
    // Starts null and is handed to each solve in turn, so whatever the kernel keeps in it from one
    // entry is there for the next.
    std::unique_ptr<fem::FactorizationReuse> reuse;

    // Steps: solve, take axial forces, check equilibrium with the second-order moment, map element
    // results back to the given members, then add the rotation warning.
    std::expected<CaseResult, AnalysisError> run(const WorkEntry& entry) {
        const ResultSource source = entry.source;
        const core::SecondOrderSettings& settings = given.analysis.second_order;
        // Kernel errors after a successful solve name sub-elements; this wrapper renames them to
        // the given member.
        const auto remapped = [&](fem::FemError error) {
            return std::unexpected(remap_refined_fem_error(source, refined, std::move(error)));
        };
        auto outcome = fem::solve_second_order_case(refined.model, entry.analysed_case, settings, initial_shapes,
                                                    solver, reuse);
        // A failed solve goes through refined_fem_failure, which can blame the subdivision instead
        // of returning the plain kernel error.
        if (!outcome) {
            return std::unexpected(
                refined_fem_failure(given, source, refined, settings.member_subdivisions, std::move(outcome.error())));
        }
        const auto forces = fem::element_axial_forces(outcome->elements, outcome->solution);
        if (!forces) return remapped(forces.error());

        const EquilibriumReport report =
            second_order_equilibrium(refined.model, entry.analysed_case, *outcome, *forces);
        // A failed equilibrium check ends this entry before any member results are built.
        if (auto failed = equilibrium_failure(source, report)) return std::unexpected(std::move(*failed));

        auto members = second_order_member_results(given, refined, outcome->elements, outcome->solution);
        if (!members) return remapped(std::move(members.error()));

        // The pre-analysis warnings are copied so that each result owns its list and one entry's
        // rotation warning stays out of the others.
        std::vector<core::Diagnostic> diagnostics(warnings.begin(), warnings.end());
        if (auto warning = rotation_warning(outcome->elements, outcome->solution, parents))
            diagnostics.push_back(std::move(*warning));
        // The revision is the given model's, not the refined copy's, which its store calls have
        // raised, so result_is_current compares against the model the user edits.
        return CaseResult{.source = source,
                          .second_order = SecondOrderInfo{outcome->displacement_change, outcome->out_of_balance,
                                                          outcome->iterations, settings.member_subdivisions},
                          .diagnostics = std::move(diagnostics),
                          .model_revision = given.revision,
                          .displacements = given_node_displacements(given, outcome->solution),
                          .reactions = reactions_by_node(outcome->solution),
                          .member_end_forces = std::move(members->end_forces),
                          .member_diagrams = std::move(members->diagrams),
                          .member_shapes = std::move(members->shapes),
                          .equilibrium = report,
                          .order = core::AnalysisOrder::second_order,
                          .status = ResultStatus::current};
    }
};

}  // namespace

// Inverts pieces. A member's first sub-element shares its ID, so that ID maps to itself.
ParentMembers parent_members(const RefinedModel& refined) {
    ParentMembers parents;
    for (const auto& [member, pieces] : refined.pieces)
        for (const EntityId piece : pieces) parents.emplace(piece, member);
    return parents;
}

AnalysisError remap_refined_fem_error(ResultSource source, const RefinedModel& refined, fem::FemError error) {
    // Only a failure that names an element's member is remapped, so the parents are looked up only then.
    const auto parent_of = [&](EntityId piece) {
        // Linear search over every member's list, done only for the two kinds of failure below; an
        // ID found in no list stays as it is.
        for (const auto& [member, pieces] : refined.pieces)
            if (std::ranges::find(pieces, piece) != pieces.end()) return member;
        return piece;
    };
    // Only these two kinds name a member; every other kind passes through unchanged.
    if (auto* element = std::get_if<fem::FemError::Element>(&error.kind)) {
        element->member = parent_of(element->member);
    } else if (auto* lost = std::get_if<fem::FemError::LostPositiveDefiniteness>(&error.kind)) {
        if (lost->member) lost->member = parent_of(*lost->member);
    }
    return AnalysisError{AnalysisError::Fem{source, std::move(error)}};
}

AnalysisError refined_fem_failure(const core::Model& given, ResultSource source, const RefinedModel& refined,
                                  std::uint32_t member_subdivisions, fem::FemError error) {
    const auto* singular = std::get_if<fem::FemError::Singular>(&error.kind);
    // Only singular failures with one of these two pivot details can be blamed on the subdivision.
    const bool pivot = singular != nullptr && (singular->detail == fem::near_zero_pivot_detail ||
                                               singular->detail == fem::cholesky_failed_detail);
    // Without subdivision there is no finer model to blame, so the error goes out as it is.
    if (pivot && member_subdivisions > 1) {
        // The unrefined model is built and factorized for comparison; if either step fails, the
        // plain error is returned.
        auto problem = fem::build_problem(given);
        if (problem && fem::ensure_factorized(*problem)) {
            // Soft springs make the structure nearly a mechanism at any subdivision; the pieces only push
            // its pivots past the test. Their softest motion names them, as a singular structure.
            const auto springs = fem::spring_share_of_softest_direction(*problem);
            // A missing share, or one below soft_spring_share, means the softest motion is not
            // carried mainly by springs, so the cuts are reported as too fine.
            if (!springs || *springs < soft_spring_share)
                return AnalysisError{AnalysisError::SubdivisionTooFine{source, member_subdivisions, std::move(error)}};
        }
    }
    return remap_refined_fem_error(source, refined, std::move(error));
}

std::optional<core::Diagnostic> rotation_warning(std::span<const fem::Element> elements,
                                                 const fem::Solution& solution, const ParentMembers& parents) {
    double largest = 0.0;
    EntityId at = 0;
    const std::size_t count = std::min(elements.size(), solution.end_forces.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::array<double, 6>& d = solution.end_forces[i].end_displacements;
        const double length = element_terms(elements[i]).length;
        // Per element: both end rotations and the chord rotation. For example, v1 = 0, v2 = 0.03 m
        // and ℓ = 0.5 m give 0.06 rad.
        for (const double candidate : {std::abs(d[2]), std::abs(d[5]), std::abs((d[4] - d[1]) / length)}) {
            // Strictly greater, so the first element to reach the largest rotation names it; NaN never does.
            if (candidate > largest) {
                largest = candidate;
                const EntityId piece = elements[i].member();
                const auto parent = parents.find(piece);
                // A piece missing from the map names itself.
                at = parent == parents.end() ? piece : parent->second;
            }
        }
    }
    // With no elements, or only NaN candidates, largest stays 0 and no warning is made.
    if (!(largest > second_order_rotation_limit_rad)) return std::nullopt;
    return core::Diagnostic{
        .subject = core::EntityRef{core::EntityKind::member, at},
        .message = "A rotation of " + base::format_fixed(largest, 3) + " rad exceeds the " +
                   base::format_plain(second_order_rotation_limit_rad) +
                   " rad limit of second-order theory (moderate rotations); the results are outside its validity.",
        .severity = core::Severity::warning,
        .code = core::DiagnosticCode::FEM105};
}

// Order: refine, make every combined case, add every entry's sway loads to its own analysed case,
// compute the bow shapes once, then solve each entry on the same refined model.
std::expected<StaticResults, AnalysisError> analyze_second_order(const core::Model& model,
                                                                 std::span<const EntityId> load_case_ids,
                                                                 std::span<const EntityId> combination_ids,
                                                                 std::span<const core::Diagnostic> warnings) {
    auto refined = refine_model(model, model.analysis.second_order.member_subdivisions);
    if (!refined) return std::unexpected(subdivision_error(std::move(refined.error())));
    // Every combined case is made before the first sway load, so no combined case copies a companion.
    auto work = build_work_list(refined->model, load_case_ids, combination_ids);
    if (!work) return std::unexpected(subdivision_error(std::move(work.error())));
    for (const WorkEntry& entry : *work) {
        if (auto added = add_sway_loads(refined->model, model, entry.source, entry.analysed_case); !added)
            return std::unexpected(subdivision_error(std::move(added.error())));
    }
    // Taken from the given model's members and shared by every entry.
    const auto initial_shapes = bow_initial_shapes(model, *refined);
    if (!initial_shapes) return std::unexpected(subdivision_error(initial_shapes.error()));

    const ParentMembers parents = parent_members(*refined);
    // The solver is default-built and the reuse starts empty.
    EntryAnalysis analysis{model, *refined, parents, *initial_shapes, warnings, {}, nullptr};
    StaticResults results;
    for (const WorkEntry& entry : *work) {
        auto result = analysis.run(entry);
        // The first failing entry ends the whole analysis, and no results of earlier entries are
        // returned.
        if (!result) return std::unexpected(std::move(result.error()));
        auto& target = entry.source.kind == ResultSource::Kind::load_case ? results.case_results
                                                                          : results.combination_results;
        // Duplicates were removed, so each key is written once; case and combination IDs may
        // coincide because they go into separate maps.
        target.insert_or_assign(entry.source.id, std::move(*result));
    }
    return results;
}

}  // namespace kx::analysis
