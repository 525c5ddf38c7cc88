// analysis/first_order.hpp: first-order static analysis: validation, one factorisation shared by every
// load case, an equilibrium check of every solved case, and combinations by superposition.
#pragma once

#include <expected>
#include <map>
#include <span>

#include "analysis/analysis_error.hpp"
#include "analysis/results.hpp"
#include "fem/problem.hpp"
#include "fem/superpose.hpp"

namespace kx::analysis {

/// Validates the Model for the requested load cases and combinations (lists may be empty or repeat IDs).
/// With `second_order`, hands them to `analyze_second_order`; otherwise solves every needed load case once
/// in ascending ID and checks it, and superposes each requested combination. Complete results or the first
/// error; the Model is not changed.
std::expected<StaticResults, AnalysisError> analyze_static(const core::Model& model,
                                                           std::span<const core::EntityId> load_case_ids,
                                                           std::span<const core::EntityId> combination_ids,
                                                           bool second_order);

/// `analyze_static` to the order the Model's analysis settings choose.
std::expected<StaticResults, AnalysisError> analyze_static_as_configured(const core::Model& model,
                                                                         std::span<const core::EntityId> load_case_ids,
                                                                         std::span<const core::EntityId> combination_ids);

/// The result of one load case, analysed to the order the Model's analysis settings choose; the errors of
/// `analyze_static`, or `MissingEntity` of the load case should its result be absent.
std::expected<CaseResult, AnalysisError> analyze_load_case(const core::Model& model, core::EntityId load_case_id);

/// The results of the listed load cases (which may repeat), to the order the Model's settings choose.
std::expected<std::map<core::EntityId, CaseResult>, AnalysisError> analyze_load_cases(
    const core::Model& model, std::span<const core::EntityId> load_case_ids);

/// The Solution stored for a component's load case, paired with its factor; `MissingEntity` of the load
/// case when none is stored.
std::expected<fem::SuperposedCase, fem::FemError> lookup_component_solution(
    const std::map<core::EntityId, fem::Solution>& solutions, const core::CombinationFactor& component);

/// The checked result of one combination from the Solutions of its load cases.
std::expected<CaseResult, AnalysisError> analyze_combination(const core::Model& model, fem::FemProblem& problem,
                                                             core::EntityId combination_id,
                                                             const std::map<core::EntityId, fem::Solution>& solutions,
                                                             std::span<const core::Diagnostic> warnings);

}  // namespace kx::analysis
