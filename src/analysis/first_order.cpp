// analysis/first_order.cpp: the first-order static driver.
#include "analysis/first_order.hpp"

#include <algorithm>
#include <functional>
#include <set>

#include "analysis/case_result.hpp"
#include "analysis/equilibrium.hpp"
#include "analysis/second_order.hpp"
#include "core/validation/validate_model.hpp"

namespace kx::analysis {
namespace {

AnalysisError fem_error(std::optional<ResultSource> source, fem::FemError error) {
    return AnalysisError{AnalysisError::Fem{source, std::move(error)}};
}

constexpr ResultSource load_case_source(core::EntityId id) { return {ResultSource::Kind::load_case, id}; }
constexpr ResultSource combination_source(core::EntityId id) { return {ResultSource::Kind::load_combination, id}; }

/// The requested load cases and the load cases of every requested combination, each once, ascending.
std::set<core::EntityId> load_cases_to_solve(const core::Model& model, std::span<const core::EntityId> load_case_ids,
                                              std::span<const core::EntityId> combination_ids) {
    // Seeded with the requested cases, so that a case that is both requested and part of a
    // combination is solved once; the std::set drops repeated IDs and keeps them ascending, the
    // order in which `analyze_static` solves them.
    std::set<core::EntityId> ids(load_case_ids.begin(), load_case_ids.end());
    for (const core::EntityId id : combination_ids) {
        const auto combination = model.load_combinations.find(id);
        // A combination the Model lacks adds no load cases here; `analyze_combination` reports it
        // as `MissingEntity` when it reaches that ID.
        if (combination == model.load_combinations.end()) continue;
        for (const core::CombinationFactor& component : combination->second.factors) ids.insert(component.load_case_id);
    }
    return ids;
}

}  // namespace

std::expected<fem::SuperposedCase, fem::FemError> lookup_component_solution(
    const std::map<core::EntityId, fem::Solution>& solutions, const core::CombinationFactor& component) {
    const auto found = solutions.find(component.load_case_id);
    if (found == solutions.end()) return std::unexpected(fem::missing_entity(core::EntityKind::load_case, component.load_case_id));
    // `std::cref` makes the component refer to the stored Solution rather than a copy of it, so
    // `solutions` must hold that entry, unchanged, for as long as the component is used.
    return fem::SuperposedCase{component.load_case_id, component.factor, std::cref(found->second)};
}

std::expected<CaseResult, AnalysisError> analyze_combination(const core::Model& model, fem::FemProblem& problem,
                                                             core::EntityId combination_id,
                                                             const std::map<core::EntityId, fem::Solution>& solutions,
                                                             std::span<const core::Diagnostic> warnings) {
    const ResultSource source = combination_source(combination_id);
    const auto combination = model.load_combinations.find(combination_id);
    if (combination == model.load_combinations.end()) {
        return std::unexpected(fem_error(source, fem::missing_entity(core::EntityKind::load_combination, combination_id)));
    }
    const std::vector<core::CombinationFactor>& factors = combination->second.factors;
    std::vector<fem::SuperposedCase> components;
    std::vector<LoadCaseFactor> load_factors;
    components.reserve(factors.size());
    load_factors.reserve(factors.size());
    // Each factor does two jobs: it finds its case's Solution for the superposition, and it goes
    // into `load_factors` so that the check sums the Model's own loads with the same factors. For
    // example, 1.35·G + 1.5·Q gives two components, and the check adds G's loads times 1.35 and
    // Q's times 1.5. The first case without a Solution ends the combination.
    for (const core::CombinationFactor& factor : factors) {
        auto component = lookup_component_solution(solutions, factor);
        if (!component) return std::unexpected(fem_error(source, std::move(component.error())));
        components.push_back(*component);
        load_factors.push_back({factor.load_case_id, factor.factor});
    }
    auto solution = fem::superpose(problem, model, components);
    if (!solution) return std::unexpected(fem_error(source, std::move(solution.error())));
    // The superposed Solution is checked on its own, whether or not its components passed their
    // checks.
    const EquilibriumReport report = check_equilibrium(model, load_factors, *solution);
    if (auto failed = equilibrium_failure(source, report, AnalysisError::Elements::members))
        return std::unexpected(std::move(*failed));
    auto result = build_case_result(model, problem, source, *solution, report, warnings);
    if (!result) return std::unexpected(fem_error(source, std::move(result.error())));
    return std::move(*result);
}

std::expected<StaticResults, AnalysisError> analyze_static_as_configured(const core::Model& model,
                                                                         std::span<const core::EntityId> load_case_ids,
                                                                         std::span<const core::EntityId> combination_ids) {
    return analyze_static(model, load_case_ids, combination_ids,
                          model.analysis.order == core::AnalysisOrder::second_order);
}

std::expected<CaseResult, AnalysisError> analyze_load_case(const core::Model& model, core::EntityId load_case_id) {
    // A one-element span over the parameter, so that the single case goes through the same path as
    // a list.
    auto results = analyze_static_as_configured(model, std::span(&load_case_id, 1), {});
    if (!results) return std::unexpected(std::move(results.error()));
    auto found = results->case_results.find(load_case_id);
    // Reached only when the analysis succeeds without an entry for the requested ID.
    if (found == results->case_results.end()) {
        return std::unexpected(
            fem_error(load_case_source(load_case_id), fem::missing_entity(core::EntityKind::load_case, load_case_id)));
    }
    return std::move(found->second);
}

std::expected<std::map<core::EntityId, CaseResult>, AnalysisError> analyze_load_cases(
    const core::Model& model, std::span<const core::EntityId> load_case_ids) {
    auto results = analyze_static_as_configured(model, load_case_ids, {});
    if (!results) return std::unexpected(std::move(results.error()));
    return std::move(results->case_results);
}

std::expected<StaticResults, AnalysisError> analyze_static(const core::Model& model,
                                                           std::span<const core::EntityId> load_case_ids,
                                                           std::span<const core::EntityId> combination_ids,
                                                           bool second_order) {
    // Any validation error stops the run before a problem is built. Only the warnings are kept,
    // and they go into every result built below.
    std::vector<core::Diagnostic> diagnostics = core::validate_for_analysis(model, load_case_ids, combination_ids);
    if (core::has_errors(diagnostics)) return std::unexpected(AnalysisError{AnalysisError::Validation{diagnostics}});
    std::vector<core::Diagnostic> warnings;
    std::ranges::copy_if(diagnostics, std::back_inserter(warnings),
                         [](const core::Diagnostic& d) { return d.severity == core::Severity::warning; });
    // The second-order path returns here, so it never builds or factorises the first-order
    // problem.
    if (second_order) return analyze_second_order(model, load_case_ids, combination_ids, warnings);

    auto problem = fem::build_problem(model);
    if (!problem) return std::unexpected(fem_error(std::nullopt, std::move(problem.error())));

    const std::set<core::EntityId> to_solve = load_cases_to_solve(model, load_case_ids, combination_ids);
    // With nothing to solve the stiffness is still factorised, so that a mechanism is reported all the same.
    if (to_solve.empty()) {
        if (auto factorized = fem::ensure_factorized(*problem); !factorized) {
            return std::unexpected(fem_error(std::nullopt, std::move(factorized.error())));
        }
    }

    StaticResults results;
    std::map<core::EntityId, fem::Solution> solutions;
    // Ascending order, which makes `*to_solve.rbegin()` the last case solved.
    for (const core::EntityId id : to_solve) {
        const ResultSource source = load_case_source(id);
        auto solution = fem::solve_load_case(*problem, model, id);
        if (!solution) return std::unexpected(fem_error(source, std::move(solution.error())));
        // After the last solve only a combination would use the factorization again: without one, the
        // results are built in its memory instead of beside it.
        if (combination_ids.empty() && id == *to_solve.rbegin()) problem->release_factorization();
        // Every solved case is checked, including those solved only for combinations, so a failing
        // component stops the run before any superposition.
        const EquilibriumReport report = check_load_case_equilibrium(model, id, *solution);
        if (auto failed = equilibrium_failure(source, report, AnalysisError::Elements::members))
            return std::unexpected(std::move(*failed));
        // Only requested cases become CaseResults; the others are kept only as Solutions for the
        // combinations.
        if (std::ranges::find(load_case_ids, id) != load_case_ids.end()) {
            auto result = build_case_result(model, *problem, source, *solution, report, warnings);
            if (!result) return std::unexpected(fem_error(source, std::move(result.error())));
            results.case_results.insert_or_assign(id, std::move(*result));
        }
        // Moved only after `build_case_result` has read it.
        solutions.insert_or_assign(id, std::move(*solution));
    }
    // Runs once all cases are solved, and uses the factorisation that was kept because
    // `combination_ids` is not empty. A repeated combination ID is computed again and its result
    // overwrites the earlier one.
    for (const core::EntityId id : combination_ids) {
        auto result = analyze_combination(model, *problem, id, solutions, warnings);
        if (!result) return std::unexpected(std::move(result.error()));
        results.combination_results.insert_or_assign(id, std::move(*result));
    }
    return results;
}

}  // namespace kx::analysis
