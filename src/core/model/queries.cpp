// core/model/queries.cpp: labels, profile names, member geometry, node bounds and predicates.
#include "core/model/queries.hpp"

#include <cmath>

#include "base/unicode.hpp"

namespace kx::core {

namespace {

// A missing label and a label that is only Unicode white space both give nothing. Any other result
// is a view into the caller's string, so it is valid only while that label lives and is not
// changed.
std::optional<std::string_view> trimmed_label(const std::optional<std::string>& label) {
    if (!label) return std::nullopt;
    const std::string_view trimmed = base::trim_unicode_whitespace(*label);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// `letter` is a char, so char + std::string concatenates: 'N' with ID 12 gives "N12".
std::string default_label(char letter, EntityId id) { return letter + format_id(id); }

// Pointers into model.nodes. They are valid only as long as the node map is not changed.
struct EndNodes {
    const Node* start = nullptr;
    const Node* end = nullptr;
};

/// The member's start and end nodes: `NotFound` for the member, then the start node, then the end node.
std::expected<EndNodes, ModelError> end_nodes(const Model& model, EntityId member_id) {
    const auto member = model.members.find(member_id);
    if (member == model.members.end()) {
        return std::unexpected(ModelError{ModelError::NotFound{{EntityKind::member, member_id}}});
    }
    const EntityId start_id = member->second.start_node;
    const EntityId end_id = member->second.end_node;
    const auto start = model.nodes.find(start_id);
    if (start == model.nodes.end()) {
        return std::unexpected(ModelError{ModelError::NotFound{{EntityKind::node, start_id}}});
    }
    const auto end = model.nodes.find(end_id);
    if (end == model.nodes.end()) {
        return std::unexpected(ModelError{ModelError::NotFound{{EntityKind::node, end_id}}});
    }
    return EndNodes{&start->second, &end->second};
}

// NaN fails the comparison and infinity fails isfinite. So only a positive finite stiffness counts
// as a spring; zero, negative, NaN and infinite values count as no spring.
bool is_usable_spring(double stiffness) { return stiffness > 0.0 && std::isfinite(stiffness); }

}  // namespace

// ---- Labels ----

std::optional<std::string_view> node_label_text(const Node& node) { return trimmed_label(node.label); }

std::optional<std::string_view> member_label_text(const Member& member) { return trimmed_label(member.label); }

std::string node_display_label(const Node& node) {
    if (const auto text = node_label_text(node)) return std::string(*text);
    return default_label('N', node.id);
}

std::string member_display_label(const Member& member) {
    if (const auto text = member_label_text(member)) return std::string(*text);
    return default_label('M', member.id);
}

std::string node_label(const Model& model, EntityId node_id) {
    const auto node = model.nodes.find(node_id);
    // A missing node is labelled the same way as a node without a label, so an ID with no node
    // behind it still gets text such as "N7".
    if (node == model.nodes.end()) return default_label('N', node_id);
    return node_display_label(node->second);
}

std::string member_label(const Model& model, EntityId member_id) {
    const auto member = model.members.find(member_id);
    if (member == model.members.end()) return default_label('M', member_id);
    return member_display_label(member->second);
}

std::string profile_name(std::string_view section_name, std::string_view material_name) {
    const std::string_view section = base::trim_unicode_whitespace(section_name);
    const std::string_view material = base::trim_unicode_whitespace(material_name);
    // When both names are present they are joined by a middle dot (U+00B7) with spaces around it:
    // "300x500" and "C30" give "300x500 · C30".
    if (!section.empty() && !material.empty()) {
        std::string name(section);
        name += " \u00B7 ";
        name += material;
        return name;
    }
    if (!section.empty()) return std::string(section);
    if (!material.empty()) return std::string(material);
    return "Profile";
}

// ---- Member geometry ----

std::expected<double, ModelError> member_length(const Model& model, EntityId member_id) {
    const auto nodes = end_nodes(model, member_id);
    if (!nodes) return std::unexpected(nodes.error());
    // hypot does not overflow in the squares. Coincident nodes give 0, and 0 is returned as a
    // valid length. Only an infinite or NaN result, from non-finite coordinates or a difference
    // that overflows, is turned into ZeroLength.
    const double length = std::hypot(nodes->end->x - nodes->start->x, nodes->end->y - nodes->start->y);
    if (!std::isfinite(length)) return std::unexpected(ModelError{ModelError::ZeroLength{member_id}});
    return length;
}

std::expected<MemberDirection, ModelError> member_direction(const Model& model, EntityId member_id) {
    const auto nodes = end_nodes(model, member_id);
    if (!nodes) return std::unexpected(nodes.error());
    const double dx = nodes->end->x - nodes->start->x;
    const double dy = nodes->end->y - nodes->start->y;
    const double length = std::hypot(dx, dy);
    // The test is negated so that NaN falls into the error branch. Zero is excluded because
    // dividing by it would give non-finite components. Example: Δx = 3, Δy = 4 gives L = 5 and the
    // direction (0.6, 0.8).
    if (!(length > 0.0 && std::isfinite(length))) {
        return std::unexpected(ModelError{ModelError::ZeroLength{member_id}});
    }
    return MemberDirection{dx / length, dy / length};
}

std::expected<MemberEndPoints, ModelError> member_end_points(const Model& model, EntityId member_id) {
    const auto nodes = end_nodes(model, member_id);
    if (!nodes) return std::unexpected(nodes.error());
    // There is no length check, so coincident or non-finite nodes are returned as they are.
    return MemberEndPoints{{nodes->start->x, nodes->start->y}, {nodes->end->x, nodes->end->y}};
}

std::optional<NodeBounds> node_bounds(const Model& model) {
    std::optional<NodeBounds> bounds;
    for (const auto& [id, node] : model.nodes) {
        // A single non-finite coordinate discards the whole box, even if it is found after other
        // nodes. A model without nodes never sets `bounds`, so the result is nothing.
        if (!std::isfinite(node.x) || !std::isfinite(node.y)) return std::nullopt;
        if (!bounds) {
            bounds = NodeBounds{node.x, node.y, node.x, node.y};
            continue;
        }
        // Every coordinate here has already passed the finiteness check, so fmin and fmax act as
        // plain min and max.
        bounds->min_x = std::fmin(bounds->min_x, node.x);
        bounds->min_y = std::fmin(bounds->min_y, node.y);
        bounds->max_x = std::fmax(bounds->max_x, node.x);
        bounds->max_y = std::fmax(bounds->max_y, node.y);
    }
    return bounds;
}

double point_distance(double x1, double y1, double x2, double y2) { return std::hypot(x2 - x1, y2 - y1); }

std::vector<EntityId> members_at_node(const Model& model, EntityId node_id) {
    std::vector<EntityId> ids;
    // The member map is iterated in ascending key order, which makes the IDs ascending. A member
    // with both ends at this node passes the `||` test once, so it is pushed only once.
    for (const auto& [id, member] : model.members) {
        if (member.start_node == node_id || member.end_node == node_id) ids.push_back(id);
    }
    return ids;
}

// ---- Predicates ----

bool has_release(const EndReleases& releases) {
    return releases.start_axial || releases.start_shear || releases.start_moment || releases.end_axial ||
           releases.end_shear || releases.end_moment;
}

// It must be exactly the two moment releases: any axial or shear release at either end makes the
// result false.
bool is_pinned_pinned(const EndReleases& releases) {
    return releases.start_moment && releases.end_moment && !releases.start_axial && !releases.start_shear &&
           !releases.end_axial && !releases.end_shear;
}

int restrained_dof_count(const Support& support) {
    // int{bool} is 0 or 1, so the sum counts the set flags, from 0 to 3.
    return int{support.ux} + int{support.uy} + int{support.rz};
}

bool support_has_spring(const Support& support) {
    return is_usable_spring(support.kx) || is_usable_spring(support.ky) || is_usable_spring(support.krz);
}

bool support_is_effective(const Support& support) {
    // A support with no restraint flags but one usable spring still counts as effective. A spring
    // whose stiffness is zero, negative or NaN does not count.
    return support.ux || support.uy || support.rz || support_has_spring(support);
}

}  // namespace kx::core
