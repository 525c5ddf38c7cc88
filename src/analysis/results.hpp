// analysis/results.hpp: the results of a static analysis by load case and by combination: displacements
// and reactions by node, member end forces, internal-force diagrams and displacement functions.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/equilibrium.hpp"
#include "analysis/member_shape.hpp"
#include "analysis/result_source.hpp"
#include "core/validation/diagnostic.hpp"
#include "fem/polynomial/piecewise_polynomial.hpp"

namespace kx::analysis {

/// Global axes; a component is present only when the node has that degree of freedom.
struct NodeDisplacement {
    std::optional<double> ux;  // m
    std::optional<double> uy;  // m
    std::optional<double> rz;  // rad
    friend bool operator==(const NodeDisplacement&, const NodeDisplacement&) = default;
};

/// Global axes; a component is present only when the kernel reports a reaction on it.
struct NodeReaction {
    std::optional<double> rx;  // N
    std::optional<double> ry;  // N
    std::optional<double> mz;  // N·m
    friend bool operator==(const NodeReaction&, const NodeReaction&) = default;
};

/// Internal forces at one end of a member: N tension positive, M positive compressing local +y.
struct EndForces {
    double n = 0.0;  // N
    double v = 0.0;  // N
    double m = 0.0;  // N·m
    friend bool operator==(const EndForces&, const EndForces&) = default;
};

struct MemberEndForces {
    std::array<double, 6> local{};  // Fx1, Fy1, Mz1, Fx2, Fy2, Mz2 acting on the member, member axes
    EndForces start;                // (−Fx1, Fy1, −Mz1)
    EndForces end;                  // (Fx2, −Fy2, Mz2)
    friend bool operator==(const MemberEndForces&, const MemberEndForces&) = default;
};

/// N(x), V(x) = dM/dx and M(x) on [0, L], x in m from the start node.
struct MemberDiagrams {
    fem::PiecewisePolynomial n;  // N
    fem::PiecewisePolynomial v;  // N
    fem::PiecewisePolynomial m;  // N·m
    double length = 0.0;         // m
};

enum class ResultStatus : std::uint8_t { not_run, stale, current, failed };

/// "not run", "stale (model changed)", "current", "failed".
std::string_view result_status_text(ResultStatus status);

/// Whether a result of `status`, computed at `result_revision`, still describes the model at `model_revision`.
inline bool result_is_current(ResultStatus status, std::uint64_t result_revision, std::uint64_t model_revision) {
    return status == ResultStatus::current && result_revision == model_revision;
}

/// The iteration data of a second-order result.
struct SecondOrderInfo {
    double displacement_change = 0.0;
    double residual = 0.0;
    std::uint32_t iterations = 0;
    std::uint32_t member_subdivisions = 0;
};

/// The result of one load case or combination.
struct CaseResult {
    ResultSource source;
    std::optional<SecondOrderInfo> second_order;
    std::vector<core::Diagnostic> diagnostics;  // the warnings of the validation before the analysis
    std::uint64_t model_revision = 0;
    std::map<core::EntityId, NodeDisplacement> displacements;
    std::map<core::EntityId, NodeReaction> reactions;
    std::map<core::EntityId, MemberEndForces> member_end_forces;
    std::map<core::EntityId, MemberDiagrams> member_diagrams;
    std::map<core::EntityId, MemberShape> member_shapes;
    EquilibriumReport equilibrium;
    core::AnalysisOrder order = core::AnalysisOrder::first_order;
    ResultStatus status = ResultStatus::current;
};

/// One entry per requested load case and per requested combination.
struct StaticResults {
    std::map<core::EntityId, CaseResult> case_results;
    std::map<core::EntityId, CaseResult> combination_results;
};

}  // namespace kx::analysis
