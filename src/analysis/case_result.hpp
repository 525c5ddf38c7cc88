// analysis/case_result.hpp: how one result is built from a solved system of the kernel.
#pragma once

#include <array>
#include <expected>
#include <map>
#include <span>
#include <unordered_map>

#include "analysis/results.hpp"
#include "fem/dof_map.hpp"
#include "fem/elements/element.hpp"
#include "fem/errors.hpp"
#include "fem/problem.hpp"
#include "fem/recovery.hpp"

namespace kx::analysis {

/// The three member maps of one result.
struct MemberResults {
    std::map<core::EntityId, MemberEndForces> end_forces;
    std::map<core::EntityId, MemberDiagrams> diagrams;
    std::map<core::EntityId, MemberShape> shapes;
};

/// What the member results read of an element of either kind; a truss has no EI, s or initial shape.
struct ElementTerms {
    double length = 0.0;  // m
    core::MemberDirection direction;
    double ea = 0.0;                 // N
    double ei = 0.0;                 // N·m²
    double shear_flexibility = 0.0;  // EI/GA_s, m²
    double axial_force = 0.0;        // N, the force its geometric stiffness was formed with
    std::array<double, 6> initial_displacements{};  // m, m, rad in member axes
    bool truss = false;
};

ElementTerms element_terms(const fem::Element& element);

/// The inputs of `member_displacement_functions` from an element and the diagrams of its loads: the
/// shear term s/EI = 1/GA_s, 0 for a truss.
MemberStiffnessTerms stiffness_terms(const ElementTerms& terms, const fem::MemberLoadDiagrams& loads);

/// The Solution's end-force records by member ID; a later record of the same member wins.
std::unordered_map<core::EntityId, const fem::ElementEndForces*> end_force_records(const fem::Solution& solution);

/// Values by node: Ux → ux, Uy → uy, Rz → rz, walking both lists up to the shorter; later pairs overwrite.
std::map<core::EntityId, NodeDisplacement> displacements_by_node(std::span<const fem::Dof> dofs,
                                                                  std::span<const double> values);

/// `displacements_by_node` of the Solution's own numbering and displacements.
std::map<core::EntityId, NodeDisplacement> solution_displacements_by_node(const fem::Solution& solution);

/// The Solution's reactions by node: Ux → rx, Uy → ry, Rz → mz; later reactions overwrite.
std::map<core::EntityId, NodeReaction> reactions_by_node(const fem::Solution& solution);

/// Nothing when every coefficient of the member's diagrams and displacement functions is finite, else
/// `ElementError::NonFiniteResults` of the member: a stiffness too small to divide by (a positive subnormal EI,
/// say) turns M/EI into NaN, and a result must not carry such a value as if it had one.
std::expected<void, fem::FemError> check_member_functions(core::EntityId member, const MemberDiagrams& diagrams,
                                                          const MemberShape& shape);

/// End forces, diagrams (N = −Fx1 − P_N, V = Fy1 + P_V, M = −Mz1 + Fy1·x + P_M) and displacement functions
/// of every element's member. `MissingEntity` of a member without end forces or readable end points;
/// `check_member_functions`' failure.
std::expected<MemberResults, fem::FemError> member_results_for_case(const core::Model& model,
                                                                    std::span<const fem::Element> elements,
                                                                    const fem::Solution& solution);

/// A first-order result of the current revision from a solved and checked system of the problem.
std::expected<CaseResult, fem::FemError> build_case_result(const core::Model& model, const fem::FemProblem& problem,
                                                           ResultSource source,
                                                           const fem::Solution& solution,
                                                           const EquilibriumReport& report,
                                                           std::span<const core::Diagnostic> warnings);

}  // namespace kx::analysis
