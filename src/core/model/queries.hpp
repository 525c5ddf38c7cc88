// core/model/queries.hpp: read-only queries on the Model: labels, profile names, member geometry,
// node bounds and predicates on members, releases and supports. None of them changes the model.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/entities.hpp"
#include "core/model/model_error.hpp"

namespace kx::core {

/// A point of the plane, m.
struct Point {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Point&, const Point&) = default;
};

/// The unit vector from a member's start node to its end node: cosine and sine of its direction angle.
struct MemberDirection {
    double cos = 1.0;
    double sin = 0.0;
    friend bool operator==(const MemberDirection&, const MemberDirection&) = default;
};

struct MemberEndPoints {
    Point start;
    Point end;
    friend bool operator==(const MemberEndPoints&, const MemberEndPoints&) = default;
};

/// The bounding box of the nodes, m.
struct NodeBounds {
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;
    friend bool operator==(const NodeBounds&, const NodeBounds&) = default;
};

// ---- Labels. A label is trimmed of Unicode white space; a blank label falls back to the default. ----

/// The trimmed label when it is not blank, else nothing. The view points into the node.
std::optional<std::string_view> node_label_text(const Node& node);
/// The trimmed label when it is not blank, else nothing. The view points into the member.
std::optional<std::string_view> member_label_text(const Member& member);
/// The trimmed label, else "N{id}".
std::string node_display_label(const Node& node);
/// The trimmed label, else "M{id}".
std::string member_display_label(const Member& member);
/// The node's display label, or "N{id}" when there is no such node. Never fails.
std::string node_label(const Model& model, EntityId node_id);
/// The member's display label, or "M{id}" when there is no such member. Never fails.
std::string member_label(const Model& model, EntityId member_id);

/// "{section} · {material}" of the trimmed names; the non-blank one alone; "Profile" when both are blank.
std::string profile_name(std::string_view section_name, std::string_view material_name);

// (`format_id` is declared in core/model/model_error.hpp.)

// ---- Member geometry. `NotFound` for a missing member, then its start node, then its end node. ----

/// hypot of the end-node coordinate differences (0 for coincident nodes); `ZeroLength` when not finite.
std::expected<double, ModelError> member_length(const Model& model, EntityId member_id);
/// (Δx/L, Δy/L); `ZeroLength` unless 0 < L < ∞.
std::expected<MemberDirection, ModelError> member_direction(const Model& model, EntityId member_id);
/// The coordinates of the start node and of the end node; never `ZeroLength`.
std::expected<MemberEndPoints, ModelError> member_end_points(const Model& model, EntityId member_id);

/// (min x, min y, max x, max y) over all nodes; nothing without nodes or when any coordinate is not finite.
std::optional<NodeBounds> node_bounds(const Model& model);

/// hypot(x2 − x1, y2 − y1).
double point_distance(double x1, double y1, double x2, double y2);

/// IDs of the members that start or end at the node, ascending, each once.
std::vector<EntityId> members_at_node(const Model& model, EntityId node_id);

// ---- Predicates ----

/// Any of the six flags set.
bool has_release(const EndReleases& releases);
/// Both end moments released and nothing else.
bool is_pinned_pinned(const EndReleases& releases);
/// Number of set restraint flags ux, uy, rz (0 to 3).
int restrained_dof_count(const Support& support);
/// kx, ky or krz positive and finite.
bool support_has_spring(const Support& support);
/// A restraint flag set or a spring: a support for which this is false holds nothing.
bool support_is_effective(const Support& support);

}  // namespace kx::core
