// core/model/merge_split.hpp: joining two collinear members into one and cutting a member into equal parts,
// carrying the member loads over. Both work on a copy and replace the caller's model only when every step
// has succeeded: a failure leaves the model, its revision included, exactly as it was.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/model/entities.hpp"
#include "core/model/model_error.hpp"
#include "core/model/queries.hpp"

namespace kx::core {

/// Why `merge_members` refused; variants in their fixed order.
struct MergeError {
    /// A store or geometry error (a missing member or node, a length that is not finite).
    struct Model {
        ModelError error;
    };
    struct NoSharedNode {
        EntityId first = 0;
        EntityId second = 0;
    };
    struct SharedNodeInUse {
        EntityId node = 0;
    };
    struct NotCollinear {
        EntityId first = 0;
        EntityId second = 0;
    };
    struct Incompatible {
        EntityId first = 0;
        EntityId second = 0;
    };
    struct NotRigid {
        EntityId first = 0;
        EntityId second = 0;
        EntityId node = 0;
    };
    struct BowImperfection {
        EntityId first = 0;
        EntityId second = 0;
    };
    struct ThermalMismatch {
        EntityId first = 0;
        EntityId second = 0;
    };
    std::variant<Model, NoSharedNode, SharedNodeInUse, NotCollinear, Incompatible, NotRigid, BowImperfection,
                 ThermalMismatch>
        kind;
};

/// Why `split_member` refused; variants in their fixed order.
struct SplitError {
    struct Model {
        ModelError error;
    };
    struct InvalidPartCount {
        std::uint64_t requested = 0;
    };
    struct PartTooShort {
        EntityId member = 0;
        double part_length = 0.0;  // m
    };
    struct NodeInTheWay {
        EntityId member = 0;
        EntityId node = 0;
    };
    std::variant<Model, InvalidPartCount, PartTooShort, NodeInTheWay> kind;
};

/// What a split created: the new nodes and the parts, both from the start node towards the end node.
/// `parts.front()` is the ID of the member that was split.
struct SplitOutcome {
    std::vector<EntityId> new_nodes;
    std::vector<EntityId> parts;
    friend bool operator==(const SplitOutcome&, const SplitOutcome&) = default;
};

/// The largest number of parts `split_member` accepts.
inline constexpr std::uint64_t max_split_parts = 100;

/// Joins member `second` into member `first` at their shared node, which is removed and returned.
/// The members must meet end to end on one straight line with nothing else at the node and match in kind,
/// material, section, profile and (frames) theory, rigidly connected and without bow imperfection.
/// Loads move onto `first` with their positions shifted; twin uniform and thermal loads become one.
std::expected<EntityId, MergeError> merge_members(Model& model, EntityId first, EntityId second);

/// Cuts a member into `parts` equal parts (2 to 100) with new nodes at the cuts; part 0 keeps the member's
/// ID, the others take new IDs. Loads are cut over the parts.
std::expected<SplitOutcome, SplitError> split_member(Model& model, EntityId member_id, std::uint64_t parts);

/// The points that cut the segment between the two end points into `parts` equal pieces, from the start:
/// (end − start)·(i/parts) + start for i = 1 … parts − 1, coordinate by coordinate. None for fewer than 2.
std::vector<Point> equal_cut_points(const MemberEndPoints& ends, std::uint64_t parts);

/// Puts a chain of parts in the place of `member`: a node at each cut (next free node ID each, in order,
/// no label), then the parts between consecutive nodes of start node, cut nodes, end node. Part 0 replaces
/// the member under its ID; every later part is added under the next free member ID at that moment. Each
/// part is a copy of `member` (bow included) with its own nodes; the start releases stay on part 0, the end
/// releases on the last part, the inner joints are rigid. Loads are not touched. Stops at the first store
/// error; what was done before it stays, so callers work on a copy.
std::expected<SplitOutcome, ModelError> add_member_chain(Model& model, const Member& member,
                                                         std::span<const Point> cuts);

/// The one node that both members end at; nothing for one member given twice, for no common node, or
/// for two common nodes (including a first member whose two ends are the same node).
std::optional<EntityId> shared_node(const Member& first, const Member& second);

/// Turns a member round: its end nodes and its start and end releases are exchanged, its bow is negated
/// and each of its loads is mirrored (`reverse_member_load`). `NotFound` or `ZeroLength` change nothing.
std::expected<void, ModelError> reverse_member(Model& model, EntityId member_id);

/// The same load seen from the other end of a member of length `length` (m): positions mirrored (new
/// start and position clamped at 0), linear values swapped, force components negated in local axes only,
/// a thermal gradient negated always. A negated zero is +0.
MemberLoadKind reverse_member_load(const MemberLoadKind& load, double length, bool local);

/// "members 4 and 5 do not share exactly one node", ...; a store error gives its own message.
std::string format_merge_error(const MergeError& error);
/// "a member can be split into 2 to 100 parts, not 1", ...; a store error gives its own message.
std::string format_split_error(const SplitError& error);

}  // namespace kx::core
