// cli/summary_json.cpp: the summary block of a result.
#include "cli/summary_json.hpp"

#include <cmath>
#include <optional>

#include "cli/member_json.hpp"
#include "cli/results_json.hpp"

namespace kx::cli {
namespace {

/// The running choice of the largest-magnitude rule: the first candidate, then only strictly larger ones.
struct Largest {
    // The ID of the node or member that currently holds the maximum.
    core::EntityId id = 0;
    // The position along the member in m; nodal rules pass 0.
    double x = 0.0;
    // The signed value that is reported, which may differ from the magnitude used for comparison.
    double value = 0.0;
    double magnitude = 0.0;
    // Stays false until the first offer, so the rules with nothing offered can return null.
    bool found = false;

    void offer(core::EntityId candidate, double at, double candidate_value, double candidate_magnitude) {
        // Ties keep the earlier candidate. For example, magnitudes 3, 5, 5 offered from nodes 1,
        // 2, 3 leave node 2.
        if (found && !(candidate_magnitude > magnitude)) return;
        *this = Largest{candidate, at, candidate_value, candidate_magnitude, true};
    }
};

nlohmann::json nodal_extreme(const Largest& largest) {
    if (!largest.found) return nullptr;
    return {{"node", largest.id}, {"value", largest.value}};
}

nlohmann::json member_extreme(const Largest& largest) {
    if (!largest.found) return nullptr;
    return {{"member", largest.id}, {"value", largest.value}, {"x", largest.x}};
}

// The magnitude is the in-plane length sqrt(ux² + uy²), with a missing component counted as 0; rz
// plays no part. The winner's components are then looked up again so that a missing one is
// reported as null.
nlohmann::json max_displacement(const analysis::CaseResult& result) {
    Largest largest;
    for (const auto& [node, d] : result.displacements) {
        const double magnitude = std::hypot(d.ux.value_or(0.0), d.uy.value_or(0.0));
        largest.offer(node, 0.0, magnitude, magnitude);
    }
    if (!largest.found) return nullptr;
    const analysis::NodeDisplacement& d = result.displacements.at(largest.id);
    return {{"magnitude", largest.value},
            {"node", largest.id},
            {"ux", optional_number(d.ux)},
            {"uy", optional_number(d.uy)}};
}

nlohmann::json max_rotation(const analysis::CaseResult& result) {
    Largest largest;
    for (const auto& [node, d] : result.displacements) {
        // Only nodes that have a rotation take part. The reported value keeps its sign, while the
        // comparison uses the absolute value.
        if (d.rz) largest.offer(node, 0.0, *d.rz, std::fabs(*d.rz));
    }
    return nodal_extreme(largest);
}

// Each member shape is reduced by deflection_from_chord, then largest_by_magnitude gives its
// position and value. Members without a shape are not considered.
nlohmann::json max_member_deflection(const analysis::CaseResult& result) {
    Largest largest;
    for (const auto& [member, shape] : result.member_shapes) {
        const auto [x, value] = largest_by_magnitude(deflection_from_chord(shape));
        largest.offer(member, x, value, std::fabs(value));
    }
    return member_extreme(largest);
}

// The member pointer picks rx, ry or mz. Nodes where that component is absent are skipped, and the
// result is null when no node has it.
nlohmann::json max_reaction(const analysis::CaseResult& result, std::optional<double> analysis::NodeReaction::*component) {
    Largest largest;
    for (const auto& [node, reaction] : result.reactions) {
        if (const std::optional<double>& value = reaction.*component) largest.offer(node, 0.0, *value, std::fabs(*value));
    }
    return nodal_extreme(largest);
}

// The same largest-magnitude rule applied to one diagram chosen by member pointer. For example,
// &MemberDiagrams::m compares each member's bending moment at its largest-magnitude position.
nlohmann::json governing(const analysis::CaseResult& result, fem::PiecewisePolynomial analysis::MemberDiagrams::*force) {
    Largest largest;
    for (const auto& [member, diagrams] : result.member_diagrams) {
        const auto [x, value] = largest_by_magnitude(diagrams.*force);
        largest.offer(member, x, value, std::fabs(value));
    }
    return member_extreme(largest);
}

}  // namespace

nlohmann::json result_summary_json(const analysis::CaseResult& result) {
    using analysis::MemberDiagrams;
    using analysis::NodeReaction;
    const analysis::EquilibriumReport& equilibrium = result.equilibrium;
    nlohmann::json block = nlohmann::json::object();
    // Only the pass flag from analysis::equilibrium_passed and the relative figures are kept. The
    // absolute sums stay in the full block.
    block["equilibrium"] = {{"passed", analysis::equilibrium_passed(equilibrium)},
                            {"relative_force", equilibrium.relative_force},
                            {"relative_moment", equilibrium.relative_moment},
                            {"tolerance", equilibrium.tolerance}};
    block["governing"] = {{"m", governing(result, &MemberDiagrams::m)},
                          {"n", governing(result, &MemberDiagrams::n)},
                          {"v", governing(result, &MemberDiagrams::v)}};
    block["max_displacement"] = max_displacement(result);
    block["max_member_deflection"] = max_member_deflection(result);
    block["max_reactions"] = {{"mz", max_reaction(result, &NodeReaction::mz)},
                              {"rx", max_reaction(result, &NodeReaction::rx)},
                              {"ry", max_reaction(result, &NodeReaction::ry)}};
    block["max_rotation"] = max_rotation(result);
    // Only the displacement change and iteration count are summarised; null for results without
    // second-order data.
    if (result.second_order) {
        block["second_order"] = {{"displacement_change", result.second_order->displacement_change},
                                 {"iterations", result.second_order->iterations}};
    } else {
        block["second_order"] = nullptr;
    }
    return block;
}

}  // namespace kx::cli
