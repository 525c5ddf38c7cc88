// core/validation/validate_nodes.cpp: nodes, supports, springs and connectivity.
#include <algorithm>
#include <array>
#include <cmath>

#include "core/validation/connectivity.hpp"
#include "core/validation/message_text.hpp"
#include "core/validation/validate_model.hpp"

namespace kx::core {

namespace {

using detail::add;
using detail::decimal;
using detail::fill;
using detail::id_text;

// Reports at most one FEM005 per node, even when both x and y are NaN or infinite, with both
// values quoted in the text.
void check_node_coordinates(const Model& model, std::vector<Diagnostic>& out) {
    for (const auto& [id, node] : model.nodes)
        if (!std::isfinite(node.x) || !std::isfinite(node.y))
            add(out, EntityRef{EntityKind::node, id}, Severity::error, DiagnosticCode::FEM005,
                fill("Node {} has a non-finite coordinate (x = {}, y = {}).",
                     {id_text(id), decimal(node.x), decimal(node.y)}));
}

// Supports are keyed by node ID, so the support itself is the subject of FEM003. Each support
// whose key is absent from model.nodes gives one finding.
void check_support_nodes(const Model& model, std::vector<Diagnostic>& out) {
    for (const auto& [node_id, support] : model.supports)
        if (!model.nodes.contains(node_id))
            add(out, EntityRef{EntityKind::support, node_id}, Severity::error, DiagnosticCode::FEM003,
                fill("A support is attached to node {}, which does not exist.", {id_text(node_id)}));
}

// Pairs a spring stiffness with the rigid-restraint flag of the same degree of freedom, so that
// one loop can check kx/ux, ky/uy and krz/rz alike.
struct SpringAndRestraint {
    std::string_view name;
    double stiffness;
    bool restrained;
};

void check_support_values(const Model& model, std::vector<Diagnostic>& out) {
    for (const auto& [node_id, support] : model.supports) {
        const EntityRef subject{EntityKind::support, node_id};
        // The angle check does not depend on the springs. A single support can therefore give up
        // to four findings: one for the angle and one per spring.
        if (!std::isfinite(support.angle))
            add(out, subject, Severity::error, DiagnosticCode::FEM005,
                fill("The support at node {} has a non-finite rotation angle ({}).",
                     {id_text(node_id), decimal(support.angle)}));
        const std::array<SpringAndRestraint, 3> springs = {{{"kx", support.kx, support.ux},
                                                            {"ky", support.ky, support.uy},
                                                            {"krz", support.krz, support.rz}}};
        for (const SpringAndRestraint& spring : springs) {
            const auto report = [&](DiagnosticCode code, std::string_view reason) {
                add(out, subject, Severity::error, code,
                    fill("The spring {} = {} of the support at node {} {}.",
                         {spring.name, decimal(spring.stiffness), id_text(node_id), reason}));
            };
            // The chain gives at most one finding per spring. The non-finite test comes first, so
            // NaN never reaches the comparisons. A zero spring on a restrained DOF passes.
            // Example: kx = −5 with ux restrained reports only "is negative", not the restraint
            // clash.
            if (!std::isfinite(spring.stiffness))
                report(DiagnosticCode::FEM005, "is not finite");
            else if (spring.stiffness < 0.0)
                report(DiagnosticCode::FEM004, "is negative");
            else if (spring.stiffness > 0.0 && spring.restrained)
                report(DiagnosticCode::FEM004,
                       "acts on a rigidly restrained DOF; use either the restraint or the spring");
        }
    }
}

void check_unconnected_nodes(const Model& model, std::vector<Diagnostic>& out) {
    // End-node IDs of all members, those of missing nodes included.
    std::vector<EntityId> connected;
    // Reserves two entries per member, one for each end node.
    connected.reserve(2 * model.members.size());
    for (const auto& [id, member] : model.members) {
        connected.push_back(member.start_node);
        connected.push_back(member.end_node);
    }
    // The sort is what binary_search below requires. Duplicate IDs from members sharing a node do
    // no harm.
    std::ranges::sort(connected);
    // An ID in the list that belongs to no existing node matches nothing, so members with missing
    // end nodes do not hide or add findings here.
    for (const auto& [id, node] : model.nodes)
        if (!std::ranges::binary_search(connected, id))
            add(out, EntityRef{EntityKind::node, id}, Severity::warning, DiagnosticCode::FEM101,
                fill("Node {} is not connected to any member.", {id_text(id)}));
}

void check_free_structures(const Model& model, std::vector<Diagnostic>& out) {
    // With no members there is nothing to group. A single subject-less FEM007 replaces the
    // free-structure search. Every node has then already been reported as unconnected.
    if (model.members.empty()) {
        add(out, std::nullopt, Severity::error, DiagnosticCode::FEM007,
            "The model has no members, so there is no structure to analyse.");
        return;
    }
    // Gives one finding per group returned by free_structures. The group's first_node is the
    // subject, and node_count is printed through id_text.
    for (const FreeStructure& group : free_structures(model))
        add(out, EntityRef{EntityKind::node, group.first_node}, Severity::error, DiagnosticCode::FEM007,
            fill("The structure containing node {} ({} nodes) has no restrained degree of freedom and can "
                 "move freely.",
                 {id_text(group.first_node), id_text(group.node_count)}));
}

}  // namespace

// The append order of the findings follows these calls: coordinates, support nodes, support
// values, unconnected nodes, free structures.
void check_nodes_and_supports(const Model& model, std::vector<Diagnostic>& diagnostics) {
    check_node_coordinates(model, diagnostics);
    check_support_nodes(model, diagnostics);
    check_support_values(model, diagnostics);
    check_unconnected_nodes(model, diagnostics);
    check_free_structures(model, diagnostics);
}

}  // namespace kx::core
