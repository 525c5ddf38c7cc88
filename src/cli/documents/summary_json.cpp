// cli/documents/summary_json.cpp: the summary block of a result.
#include "cli/documents/summary_json.hpp"

#include <cmath>
#include <optional>

#include "cli/documents/member_json.hpp"

namespace kx::cli {
namespace {

/// The running choice of the largest-magnitude rule: the first candidate, then only strictly larger ones.
struct Largest {
    // ID of the chosen candidate; `x` is the position along a member for member extremes and stays
    // 0.0 for nodal ones.
    core::EntityId id = 0;
    double x = 0.0;
    double value = 0.0;
    double magnitude = 0.0;
    bool found = false;

    // The first offer is always taken. A later one replaces it only when its magnitude compares
    // strictly greater, so an equal or NaN magnitude is dropped. For example, offers (4, 3.0), (7,
    // 5.0), (9, 5.0) leave ID 7.
    void offer(core::EntityId candidate, double at, double candidate_value, double candidate_magnitude) {
        if (found && !(candidate_magnitude > magnitude)) return;
        *this = Largest{candidate, at, candidate_value, candidate_magnitude, true};
    }
};

void write_nodal_extreme(JsonSink& sink, const Largest& largest) {
    // Returning the void `sink.null()` writes JSON null for the key when nothing was offered, so
    // the key is never left out.
    if (!largest.found) return sink.null();
    sink.begin_object();
    unsigned_member(sink, "node", largest.id);
    number_member(sink, "value", largest.value);
    sink.end_object();
}

void write_member_extreme(JsonSink& sink, const Largest& largest) {
    if (!largest.found) return sink.null();
    sink.begin_object();
    unsigned_member(sink, "member", largest.id);
    number_member(sink, "value", largest.value);
    number_member(sink, "x", largest.x);
    sink.end_object();
}

// Missing displacement components count as 0.0, so ux 3, uy absent gives 3, and ux 3, uy -4 gives
// 5. The non-negative length serves as both value and magnitude.
void write_max_displacement(JsonSink& sink, const analysis::CaseResult& result) {
    Largest largest;
    for (const auto& [node, d] : result.displacements) {
        const double magnitude = std::hypot(d.ux.value_or(0.0), d.uy.value_or(0.0));
        largest.offer(node, 0.0, magnitude, magnitude);
    }
    if (!largest.found) return sink.null();
    // The winner's record is looked up again so its own components can be written, with absent
    // ones handled by `optional_number_member`. The ID came from this same map.
    const analysis::NodeDisplacement& d = result.displacements.at(largest.id);
    sink.begin_object();
    number_member(sink, "magnitude", largest.value);
    unsigned_member(sink, "node", largest.id);
    optional_number_member(sink, "ux", d.ux);
    optional_number_member(sink, "uy", d.uy);
    sink.end_object();
}

void write_max_rotation(JsonSink& sink, const analysis::CaseResult& result) {
    Largest largest;
    for (const auto& [node, d] : result.displacements) {
        // Nodes without a rotation are skipped. The signed value is reported while its absolute
        // value decides, so -0.02 beats 0.01 and is written as -0.02.
        if (d.rz) largest.offer(node, 0.0, *d.rz, std::fabs(*d.rz));
    }
    write_nodal_extreme(sink, largest);
}

void write_max_member_deflection(JsonSink& sink, const analysis::CaseResult& result) {
    Largest largest;
    for (const auto& [member, shape] : result.member_shapes) {
        // Per member, the position and signed value of the largest deflection measured from the
        // chord. Members then compete by its absolute value.
        const auto [x, value] = largest_by_magnitude(deflection_from_chord(shape));
        largest.offer(member, x, value, std::fabs(value));
    }
    write_member_extreme(sink, largest);
}

// `component` selects which optional reaction field is scanned, so one routine serves rx, ry and
// mz.
void write_max_reaction(JsonSink& sink, const analysis::CaseResult& result,
                        std::optional<double> analysis::NodeReaction::*component) {
    Largest largest;
    for (const auto& [node, reaction] : result.reactions) {
        // Nodes where the selected component is absent take no part.
        if (const std::optional<double>& value = reaction.*component) largest.offer(node, 0.0, *value, std::fabs(*value));
    }
    write_nodal_extreme(sink, largest);
}

// `force` selects the m, n or v diagram of each member. The largest-magnitude point of each
// diagram competes across members.
void write_governing(JsonSink& sink, const analysis::CaseResult& result,
                     fem::PiecewisePolynomial analysis::MemberDiagrams::*force) {
    Largest largest;
    for (const auto& [member, diagrams] : result.member_diagrams) {
        const auto [x, value] = largest_by_magnitude(diagrams.*force);
        largest.offer(member, x, value, std::fabs(value));
    }
    write_member_extreme(sink, largest);
}

}  // namespace

// Top-level keys go through `members.key` so the `extra` members can be merged among them, and
// `members.finish()` must run before the object closes. Nested keys go straight to `sink.key`.
// Keys are written in alphabetical order at both levels.
void write_result_summary(JsonSink& sink, const analysis::CaseResult& result, std::span<const ExtraMember> extra) {
    using analysis::MemberDiagrams;
    using analysis::NodeReaction;
    const analysis::EquilibriumReport& equilibrium = result.equilibrium;
    sink.begin_object();
    MergedMembers members(sink, extra);
    members.key("equilibrium");
    sink.begin_object();
    sink.key("passed");
    // "passed" is computed from the report by `equilibrium_passed` rather than read from a stored
    // field.
    sink.boolean(analysis::equilibrium_passed(equilibrium));
    number_member(sink, "relative_force", equilibrium.relative_force);
    number_member(sink, "relative_moment", equilibrium.relative_moment);
    number_member(sink, "tolerance", equilibrium.tolerance);
    sink.end_object();
    members.key("governing");
    sink.begin_object();
    sink.key("m");
    write_governing(sink, result, &MemberDiagrams::m);
    sink.key("n");
    write_governing(sink, result, &MemberDiagrams::n);
    sink.key("v");
    write_governing(sink, result, &MemberDiagrams::v);
    sink.end_object();
    members.key("max_displacement");
    write_max_displacement(sink, result);
    members.key("max_member_deflection");
    write_max_member_deflection(sink, result);
    members.key("max_reactions");
    sink.begin_object();
    sink.key("mz");
    write_max_reaction(sink, result, &NodeReaction::mz);
    sink.key("rx");
    write_max_reaction(sink, result, &NodeReaction::rx);
    sink.key("ry");
    write_max_reaction(sink, result, &NodeReaction::ry);
    sink.end_object();
    members.key("max_rotation");
    write_max_rotation(sink, result);
    members.key("second_order");
    // Without second-order data the key still appears, as null.
    if (result.second_order) {
        sink.begin_object();
        number_member(sink, "displacement_change", result.second_order->displacement_change);
        unsigned_member(sink, "iterations", result.second_order->iterations);
        sink.end_object();
    } else {
        sink.null();
    }
    members.finish();
    sink.end_object();
}

// The same summary built into a JSON tree, with no extra members merged.
nlohmann::json result_summary_json(const analysis::CaseResult& result) {
    JsonTreeSink tree;
    write_result_summary(tree, result, {});
    return tree.take();
}

}  // namespace kx::cli
