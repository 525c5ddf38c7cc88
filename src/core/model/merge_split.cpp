// core/model/merge_split.cpp: member merge and split. Every check runs on the caller's model, every change
// on a copy through the store operations (so each raises the copy's revision); the copy replaces the
// caller's model only at the very end.
#include "core/model/merge_split.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/number_text.hpp"
#include "core/model/member_load_geometry.hpp"
#include "core/model/overloaded.hpp"
#include "core/model/queries.hpp"
#include "core/model/store.hpp"

namespace kx::core {
namespace {

// Nodes closer than this are one point; a member part must be longer than it.
constexpr double coincidence_tolerance_m = 1e-9;

// Wraps one alternative of an error kind in MergeError or SplitError and then in std::unexpected,
// so each check can return it directly. Because the parameter is auto, each of these helpers is a
// template over the kind.
std::unexpected<MergeError> merge_failure(auto kind) { return std::unexpected(MergeError{std::move(kind)}); }
std::unexpected<SplitError> split_failure(auto kind) { return std::unexpected(SplitError{std::move(kind)}); }

// Lifts a ModelError from a lookup or store operation into the Model alternative of the merge
// error. The split helper below does the same for SplitError.
std::unexpected<MergeError> merge_model_failure(ModelError error) {
    return merge_failure(MergeError::Model{std::move(error)});
}
std::unexpected<SplitError> split_model_failure(ModelError error) {
    return split_failure(SplitError::Model{std::move(error)});
}

// −x, except that a zero of either sign becomes +0 (so a mirrored load never carries a −0).
double negated(double x) { return x == 0.0 ? 0.0 : -x; }

// max(x, 0) that also gives 0 for a NaN.
double clamped_at_zero(double x) { return x > 0.0 ? x : 0.0; }

// A member end counts as released when any one of its three flags (axial, shear, moment) is set.
bool any_start_release(const EndReleases& r) { return r.start_axial || r.start_shear || r.start_moment; }
bool any_end_release(const EndReleases& r) { return r.end_axial || r.end_shear || r.end_moment; }

// The release flags of a member at one of its end nodes.
bool released_at(const Member& member, EntityId node) {
    return member.start_node == node ? any_start_release(member.releases) : any_end_release(member.releases);
}

// Given one end node of the member, returns the other end. It is called only with the node that
// check_merge got from shared_node.
EntityId far_node(const Member& member, EntityId shared) {
    return member.start_node == shared ? member.end_node : member.start_node;
}

// Returns copies of the loads that name member_id, by value. The list therefore stays valid while
// later store operations add, replace or remove entries of model.member_loads.
std::vector<MemberLoad> loads_on(const Model& model, EntityId member_id) {
    std::vector<MemberLoad> loads;
    for (const auto& [id, load] : model.member_loads)
        if (load.member_id == member_id) loads.push_back(load);
    return loads;
}

// True unless the node joins exactly the two members a and b and carries no support, no nodal load
// and no support displacement in any load case. A merge removes this node, so only a node that
// nothing else uses may go.
bool shared_node_in_use(const Model& model, EntityId node, EntityId a, EntityId b) {
    const std::vector<EntityId> at_node = members_at_node(model, node);
    if (at_node.size() != 2 || std::ranges::find(at_node, a) == at_node.end() ||
        std::ranges::find(at_node, b) == at_node.end())
        return true;
    if (model.supports.contains(node)) return true;
    if (std::ranges::any_of(model.nodal_loads, [&](const auto& entry) { return entry.second.node_id == node; }))
        return true;
    return std::ranges::any_of(model.load_cases,
                               [&](const auto& entry) { return entry.second.support_displacements.contains(node); });
}

// Element type, material, section and profile must all match, since the merged member keeps a's
// values for all of them.
bool same_kind_and_make(const Member& a, const Member& b) {
    return a.type == b.type && a.material_id == b.material_id && a.section_id == b.section_id &&
           a.profile_id == b.profile_id;
}

// P, M, Q: a's far node, the shared node, b's far node. The members are on one line when both legs are
// longer than the tolerance, M lies within the tolerance of the chord (|t × v| / (|t| + |v|) is that
// distance for nearly straight members) and the second leg does not fold back (t · v > 0).
// Every comparison is written so that a NaN fails it.
bool collinear(const Node& p, const Node& m, const Node& q) {
    const double tx = m.x - p.x;
    const double ty = m.y - p.y;
    const double vx = q.x - m.x;
    const double vy = q.y - m.y;
    const double t_length = std::hypot(tx, ty);
    const double v_length = std::hypot(vx, vy);
    // When both legs have zero length this is 0/0, a NaN that fails the check below. Example: P
    // (0, 0), M (1, 0), Q (2, 1e-10) give a cross product of 1e-10 over a length sum near 2. That
    // is an offset near 5e-11, which is ≤ 1e-9, and t · v = 1 > 0, so the three points count as
    // collinear.
    const double offset = std::abs(tx * vy - ty * vx) / (t_length + v_length);
    return t_length > coincidence_tolerance_m && v_length > coincidence_tolerance_m &&
           offset <= coincidence_tolerance_m && tx * vx + ty * vy > 0.0;
}

// Moves the load's positions by offset metres along the member and leaves intensities untouched.
// Uniform and thermal loads have no position and come back unchanged. Each lambda takes its
// alternative by value, so the caller's load is not modified.
MemberLoadKind shifted(const MemberLoadKind& load, double offset) {
    return std::visit(detail::Overloaded{
                          [&](PartialUniform l) -> MemberLoadKind {
                              l.start += offset;
                              l.end += offset;
                              return l;
                          },
                          [&](LinearlyVarying l) -> MemberLoadKind {
                              l.start += offset;
                              l.end += offset;
                              return l;
                          },
                          [&](ConcentratedForce l) -> MemberLoadKind {
                              l.position += offset;
                              return l;
                          },
                          [&](ConcentratedMoment l) -> MemberLoadKind {
                              l.position += offset;
                              return l;
                          },
                          [](const auto& l) -> MemberLoadKind { return l; },
                      },
                      load);
}

// The first load of `candidates` that is the same load as `load` (case, system, variant and values);
// taken out of the list when found.
std::optional<MemberLoad> take_twin(std::vector<MemberLoad>& candidates, const MemberLoad& load) {
    // A match needs an equal load case, coordinate system and variant with equal values, through
    // the defaulted comparisons. Erasing the match means each entry of the list can be paired only
    // once.
    const auto twin = std::ranges::find_if(candidates, [&](const MemberLoad& other) {
        return other.load_case_id == load.load_case_id && other.coordinate_system == load.coordinate_system &&
               other.load == load.load;
    });
    if (twin == candidates.end()) return std::nullopt;
    MemberLoad found = *twin;
    candidates.erase(twin);
    return found;
}

// Carries what check_merge hands to build_merge: the two member IDs and the node they share, which
// the merge removes.
struct MergePlan {
    EntityId a = 0;
    EntityId b = 0;
    EntityId shared = 0;
};

// The checks of a merge, in their fixed order, on the caller's model.
std::expected<MergePlan, MergeError> check_merge(const Model& model, EntityId a_id, EntityId b_id) {
    // Checks return at the first failure, so when several apply, the earliest in this order
    // decides the error. The order is: missing member, no single shared node, node in use,
    // mismatched make, frame theory or releases, bow, missing node, not collinear.
    const auto a_entry = model.members.find(a_id);
    if (a_entry == model.members.end()) return merge_model_failure(entity_not_found(EntityKind::member, a_id));
    const auto b_entry = model.members.find(b_id);
    if (b_entry == model.members.end()) return merge_model_failure(entity_not_found(EntityKind::member, b_id));
    const Member& a = a_entry->second;
    const Member& b = b_entry->second;

    // shared_node gives nothing when the members share no node and when they share both nodes;
    // equal IDs are ruled out here before it is called.
    const std::optional<EntityId> shared = a_id == b_id ? std::nullopt : shared_node(a, b);
    if (!shared) return merge_failure(MergeError::NoSharedNode{a_id, b_id});
    const EntityId s = *shared;
    if (shared_node_in_use(model, s, a_id, b_id)) return merge_failure(MergeError::SharedNodeInUse{s});

    if (!same_kind_and_make(a, b)) return merge_failure(MergeError::Incompatible{a_id, b_id});
    // Beam theory and end releases at the shared node are compared only for frame2d members; for
    // any other type these fields are not checked.
    if (a.type == ElementKind::frame2d) {
        if (a.theory != b.theory) return merge_failure(MergeError::Incompatible{a_id, b_id});
        if (released_at(a, s) || released_at(b, s)) return merge_failure(MergeError::NotRigid{a_id, b_id, s});
    }
    // Written as a negated equality so that a NaN bow also fails.
    if (!(a.bow_imperfection == 0.0 && b.bow_imperfection == 0.0))
        return merge_failure(MergeError::BowImperfection{a_id, b_id});

    // Lists the shared node, then a's far node, then b's far node. All three must exist before
    // their coordinates are read with at() below.
    const EntityId looked_up[] = {s, far_node(a, s), far_node(b, s)};
    for (EntityId node : looked_up)
        if (!model.nodes.contains(node)) return merge_model_failure(entity_not_found(EntityKind::node, node));
    if (!collinear(model.nodes.at(looked_up[1]), model.nodes.at(s), model.nodes.at(looked_up[2])))
        return merge_failure(MergeError::NotCollinear{a_id, b_id});
    return MergePlan{a_id, b_id, s};
}

// The loads of a and b moved onto the merged member (b's list still holding b's own loads); twins of
// a's uniform and thermal loads are removed from `model` as they are found.
std::expected<std::vector<MemberLoad>, MergeError> merged_loads(Model& model, const MergePlan& plan,
                                                                std::vector<MemberLoad> a_loads,
                                                                std::vector<MemberLoad> b_loads, double a_offset,
                                                                double a_length, double b_offset, double b_length) {
    // Rules per load. A uniform or thermal load of a with an identical twin on b stays as it is
    // and spans the whole merged member, and the twin is deleted. A uniform load without a twin
    // becomes a partial load over its own member's span. A thermal load without a twin, on either
    // side, fails the merge. Every other load is shifted by its member's offset. Example: a is 3 m
    // and comes first, b is 2 m; a uniform qy −5 on a and a uniform qy −4 on b become partial
    // loads over [0, 3] and [3, 5].
    std::vector<MemberLoad> merged;
    merged.reserve(a_loads.size() + b_loads.size());
    for (MemberLoad load : a_loads) {
        if (std::holds_alternative<Uniform>(load.load) || std::holds_alternative<Thermal>(load.load)) {
            if (const std::optional<MemberLoad> twin = take_twin(b_loads, load)) {
                // a's unchanged load now carries the twin's effect over the full length, so the
                // twin is removed from the model here. On failure, merge_members discards this
                // copy.
                if (auto removed = remove_member_load(model, twin->id); !removed)
                    return merge_model_failure(removed.error());
            } else if (const auto* uniform = std::get_if<Uniform>(&load.load)) {
                load.load = PartialUniform{a_offset, a_offset + a_length, uniform->qx, uniform->qy};
            } else {
                return merge_failure(MergeError::ThermalMismatch{plan.a, plan.b});
            }
        } else {
            load.load = shifted(load.load, a_offset);
        }
        merged.push_back(std::move(load));
    }
    // At this point b_loads holds only those of b's loads that found no twin on a, so any thermal
    // load left here has no match.
    for (MemberLoad load : b_loads) {
        if (const auto* uniform = std::get_if<Uniform>(&load.load)) {
            load.load = PartialUniform{b_offset, b_offset + b_length, uniform->qx, uniform->qy};
        } else if (std::holds_alternative<Thermal>(load.load)) {
            return merge_failure(MergeError::ThermalMismatch{plan.a, plan.b});
        } else {
            load.load = shifted(load.load, b_offset);
        }
        merged.push_back(std::move(load));
    }
    return merged;
}

// The build of a merge, on the caller's copy.
std::expected<void, MergeError> build_merge(Model& model, const MergePlan& plan) {
    const EntityId s = plan.shared;
    // a is copied before b is reversed and is not changed afterwards. b is read again after the
    // reversal because reverse_member replaces its entry.
    const Member a = model.members.at(plan.a);
    {
        // b is turned to run the same way as a: away from s when a ends there, towards it otherwise.
        const Member& b = model.members.at(plan.b);
        // shared_node made s exactly one end of each member. Example: a is 1→2, b is 3→2 and s =
        // 2. a ends at s and b does not start there, so b becomes 2→3 and the chain runs 1→2→3.
        const bool reverse = (a.end_node == s && b.start_node != s) || (a.start_node == s && b.end_node != s);
        if (reverse)
            if (auto reversed = reverse_member(model, plan.b); !reversed) return merge_model_failure(reversed.error());
    }
    const Member b = model.members.at(plan.b);

    // Lengths come from the store query after the reversal, which only swaps b's ends.
    const auto a_length = member_length(model, plan.a);
    if (!a_length) return merge_model_failure(a_length.error());
    const auto b_length = member_length(model, plan.b);
    if (!b_length) return merge_model_failure(b_length.error());

    // When a ends at s, a comes first and b's positions start at a's length; otherwise b, which
    // now ends at s, comes first. Example: with a of 3 m and b of 2 m, a_first gives offsets 0 and
    // 3; otherwise a's offset is 2 and b's is 0.
    const bool a_first = a.end_node == s;
    const double a_offset = a_first ? 0.0 : *b_length;
    const double b_offset = a_first ? *a_length : 0.0;

    // b's loads are read after the reversal, so their positions already run in the merged
    // direction.
    auto loads = merged_loads(model, plan, loads_on(model, plan.a), loads_on(model, plan.b), a_offset, *a_length,
                              b_offset, *b_length);
    if (!loads) return std::unexpected(loads.error());
    // Each load keeps its own ID but is moved onto a before b is removed, so at the removal no
    // remaining load names b.
    for (MemberLoad& load : *loads) {
        load.member_id = plan.a;
        if (auto replaced = replace_member_load(model, std::move(load)); !replaced)
            return merge_model_failure(replaced.error());
    }

    if (auto removed = remove_member(model, plan.b); !removed) return merge_model_failure(removed.error());

    // first and second are the two members in running order. The merged member keeps a's ID and
    // properties, spans from first's start to second's end, and keeps the releases at those two
    // outer ends only.
    const Member& first = a_first ? a : b;
    const Member& second = a_first ? b : a;
    Member merged = a;
    merged.start_node = first.start_node;
    merged.end_node = second.end_node;
    merged.releases = EndReleases{.start_axial = first.releases.start_axial,
                                  .start_shear = first.releases.start_shear,
                                  .start_moment = first.releases.start_moment,
                                  .end_axial = second.releases.end_axial,
                                  .end_shear = second.releases.end_shear,
                                  .end_moment = second.releases.end_moment};
    if (auto replaced = replace_member(model, std::move(merged)); !replaced)
        return merge_model_failure(replaced.error());
    // The shared node is removed last, once no member refers to it.
    if (auto removed = remove_node(model, s); !removed) return merge_model_failure(removed.error());
    return {};
}

// The build of a split, on the caller's copy: nodes and parts, then the loads cut over the parts.
std::expected<SplitOutcome, SplitError> build_split(Model& model, const Member& member, std::uint64_t parts,
                                                    double part_length, const std::vector<Point>& cuts) {
    // Collected before any part exists, so later parts never count as loads of the member.
    const std::vector<MemberLoad> loads = loads_on(model, member.id);

    // The parts are members in their own right: a bow over the whole length does not pass to them.
    Member straight = member;
    straight.bow_imperfection = 0.0;
    // Part 0 keeps the original member's ID, so the collected loads still name it until each one
    // is moved or cut below.
    auto chain = add_member_chain(model, straight, cuts);
    if (!chain) return split_model_failure(chain.error());
    const SplitOutcome outcome = std::move(*chain);

    for (const MemberLoad& load : loads) {
        // Part i covers [i·Lp, (i+1)·Lp] of the original length, and each piece's positions are
        // measured from the start of its part.
        const std::vector<MemberLoadPiece> pieces = distribute_member_load(load.load, part_length, parts);
        // No part overlaps this load by more than 1e-9 m, so the load is deleted rather than left
        // on part 0 with positions measured along the whole member.
        if (pieces.empty()) {
            if (auto removed = remove_member_load(model, load.id); !removed)
                return split_model_failure(removed.error());
            continue;
        }
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            MemberLoad piece = load;
            piece.member_id = outcome.parts.at(pieces[i].part);
            piece.load = pieces[i].load;
            // The first piece reuses the original load's ID through replace, and every further
            // piece gets a fresh ID. Example: a partial load over [1, 5] on a 6 m member cut into
            // three 2 m parts becomes pieces on parts 0, 1 and 2.
            if (i == 0) {
                if (auto replaced = replace_member_load(model, std::move(piece)); !replaced)
                    return split_model_failure(replaced.error());
            } else {
                piece.id = next_member_load_id(model);
                if (auto added = add_member_load(model, std::move(piece)); !added)
                    return split_model_failure(added.error());
            }
        }
    }
    return outcome;
}

}  // namespace

// Returns the points at fractions i/parts of the way from start to end, for i = 1 .. parts − 1;
// fewer than two parts give none. Example: (0, 0) to (6, 3) in three parts gives (2, 1) and (4,
// 2).
std::vector<Point> equal_cut_points(const MemberEndPoints& ends, std::uint64_t parts) {
    const Point start = ends.start;
    const Point end = ends.end;
    std::vector<Point> cuts;
    if (parts < 2) return cuts;
    cuts.reserve(parts - 1);
    for (std::uint64_t i = 1; i < parts; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(parts);
        cuts.push_back(Point{(end.x - start.x) * t + start.x, (end.y - start.y) * t + start.y});
    }
    return cuts;
}

// Nodes for the cuts are added first. The chain start, cut nodes, end is then walked, so part k
// joins chain[k] and chain[k + 1]. Example: two cuts give four chain nodes and three parts.
std::expected<SplitOutcome, ModelError> add_member_chain(Model& model, const Member& member,
                                                         std::span<const Point> cuts) {
    SplitOutcome outcome;
    outcome.new_nodes.reserve(cuts.size());
    for (const Point& cut : cuts) {
        Node node;
        node.id = next_node_id(model);
        node.x = cut.x;
        node.y = cut.y;
        const EntityId id = node.id;
        if (auto added = add_node(model, std::move(node)); !added) return std::unexpected(added.error());
        outcome.new_nodes.push_back(id);
    }

    std::vector<EntityId> chain;
    chain.reserve(cuts.size() + 2);
    chain.push_back(member.start_node);
    chain.insert(chain.end(), outcome.new_nodes.begin(), outcome.new_nodes.end());
    chain.push_back(member.end_node);

    const std::size_t parts = cuts.size() + 1;
    outcome.parts.reserve(parts);
    for (std::size_t k = 0; k < parts; ++k) {
        Member part = member;
        part.start_node = chain[k];
        part.end_node = chain[k + 1];
        // Inner joints are rigid: the member's releases stay at its own two ends.
        part.releases = EndReleases{};
        if (k == 0) {
            part.releases.start_axial = member.releases.start_axial;
            part.releases.start_shear = member.releases.start_shear;
            part.releases.start_moment = member.releases.start_moment;
        }
        if (k + 1 == parts) {
            part.releases.end_axial = member.releases.end_axial;
            part.releases.end_shear = member.releases.end_shear;
            part.releases.end_moment = member.releases.end_moment;
        }
        // Part 0 overwrites the member itself under its own ID. The other parts become new members
        // with fresh IDs, appended in chain order so that outcome.parts[k] is part k.
        if (k == 0) {
            if (auto replaced = replace_member(model, std::move(part)); !replaced)
                return std::unexpected(replaced.error());
            outcome.parts.push_back(member.id);
        } else {
            part.id = next_member_id(model);
            const EntityId id = part.id;
            if (auto added = add_member(model, std::move(part)); !added) return std::unexpected(added.error());
            outcome.parts.push_back(id);
        }
    }
    return outcome;
}

// Returns the one node the members have in common. Example: 1→2 and 2→3 give 2. For 1→2 and 2→1
// both nodes are shared, start_shared equals end_shared, and nothing comes back; the same happens
// when no node is shared.
std::optional<EntityId> shared_node(const Member& first, const Member& second) {
    if (first.id == second.id) return std::nullopt;
    const auto on_second = [&](EntityId node) { return node == second.start_node || node == second.end_node; };
    const bool start_shared = on_second(first.start_node);
    const bool end_shared = on_second(first.end_node);
    if (start_shared == end_shared) return std::nullopt;
    return start_shared ? first.start_node : first.end_node;
}

// Positions mirror as x → L − x, so a span's two ends trade places: a partial load over [1, 3] on
// a 5 m member becomes [2, 4]. Only the lower end is clamped, which turns a position slightly past
// L into 0 rather than a tiny negative number. A linearly varying load also swaps its start and
// end intensities.
MemberLoadKind reverse_member_load(const MemberLoadKind& load, double length, bool local) {
    // Force components flip with the local axes; global components keep their direction.
    const auto component = [&](double value) { return local ? negated(value) : value; };
    return std::visit(
        detail::Overloaded{
            [&](const Uniform& l) -> MemberLoadKind { return Uniform{component(l.qx), component(l.qy)}; },
            [&](const PartialUniform& l) -> MemberLoadKind {
                return PartialUniform{clamped_at_zero(length - l.end), length - l.start, component(l.qx),
                                      component(l.qy)};
            },
            [&](const LinearlyVarying& l) -> MemberLoadKind {
                return LinearlyVarying{clamped_at_zero(length - l.end), length - l.start,  component(l.qx_end),
                                       component(l.qy_end),             component(l.qx_start), component(l.qy_start)};
            },
            [&](const ConcentratedForce& l) -> MemberLoadKind {
                return ConcentratedForce{clamped_at_zero(length - l.position), component(l.fx), component(l.fy)};
            },
            // The +y face becomes the −y face in every coordinate system.
            [&](const Thermal& l) -> MemberLoadKind { return Thermal{l.delta_t_uniform, negated(l.delta_t_gradient)}; },
            [&](const ConcentratedMoment& l) -> MemberLoadKind {
                // mz keeps its value and sign; only its position is mirrored.
                return ConcentratedMoment{clamped_at_zero(length - l.position), l.mz};
            },
        },
        load);
}

// The length is read and the loads are collected before the member is replaced. Then the ends, the
// three release pairs and the sign of the bow all flip, and each load of the member is mirrored.
std::expected<void, ModelError> reverse_member(Model& model, EntityId member_id) {
    const auto entry = model.members.find(member_id);
    if (entry == model.members.end()) return std::unexpected(entity_not_found(EntityKind::member, member_id));
    const auto length = member_length(model, member_id);
    if (!length) return std::unexpected(length.error());

    Member reversed = entry->second;
    std::swap(reversed.start_node, reversed.end_node);
    std::swap(reversed.releases.start_axial, reversed.releases.end_axial);
    std::swap(reversed.releases.start_shear, reversed.releases.end_shear);
    std::swap(reversed.releases.start_moment, reversed.releases.end_moment);
    reversed.bow_imperfection = negated(reversed.bow_imperfection);
    const std::vector<MemberLoad> loads = loads_on(model, member_id);
    if (auto replaced = replace_member(model, std::move(reversed)); !replaced)
        return std::unexpected(replaced.error());
    for (MemberLoad load : loads) {
        load.load = reverse_member_load(load.load, *length, load.coordinate_system == LoadCoordSystem::local);
        if (auto replaced = replace_member_load(model, std::move(load)); !replaced)
            return std::unexpected(replaced.error());
    }
    return {};
}

// Checks run on the caller's model, and the build runs on a copy that replaces model only on
// success, so a failure partway leaves model as it was. The returned ID is the shared node's,
// which is no longer in the model.
std::expected<EntityId, MergeError> merge_members(Model& model, EntityId first, EntityId second) {
    const auto plan = check_merge(model, first, second);
    if (!plan) return std::unexpected(plan.error());
    Model copy = model;
    if (auto built = build_merge(copy, *plan); !built) return std::unexpected(built.error());
    model = std::move(copy);
    return plan->shared;
}

std::expected<SplitOutcome, SplitError> split_member(Model& model, EntityId member_id, std::uint64_t parts) {
    // Checks run in this order: part-count range, member, end points, length, part length, then
    // cut points clear of existing nodes.
    if (parts < 2 || parts > max_split_parts) return split_failure(SplitError::InvalidPartCount{parts});
    const auto entry = model.members.find(member_id);
    if (entry == model.members.end()) return split_model_failure(entity_not_found(EntityKind::member, member_id));
    const auto ends = member_end_points(model, member_id);
    if (!ends) return split_model_failure(ends.error());
    const auto length = member_length(model, member_id);
    if (!length) return split_model_failure(length.error());
    const double part_length = *length / static_cast<double>(parts);
    // Written as a negated comparison so that a NaN length also fails. Example: a 6 m member split
    // into three parts has a part_length of 2.
    if (!(part_length > coincidence_tolerance_m))
        return split_failure(SplitError::PartTooShort{member_id, part_length});

    const std::vector<Point> cuts = equal_cut_points(*ends, parts);
    // First cut first, then the lowest node ID, so the same node is named on every run.
    for (const Point& cut : cuts)
        for (const auto& [id, node] : model.nodes)
            if (std::hypot(node.x - cut.x, node.y - cut.y) <= coincidence_tolerance_m)
                return split_failure(SplitError::NodeInTheWay{member_id, id});

    // As in merge_members, changes go to a copy that replaces model only when the whole build has
    // succeeded.
    Model copy = model;
    auto outcome = build_split(copy, entry->second, parts, part_length, cuts);
    if (!outcome) return std::unexpected(outcome.error());
    model = std::move(copy);
    return outcome;
}

// Produces one sentence per error kind, naming the members and the node by their formatted IDs.
std::string format_merge_error(const MergeError& error) {
    const auto pair = [](EntityId first, EntityId second) {
        return "members " + format_id(first) + " and " + format_id(second);
    };
    return std::visit(
        detail::Overloaded{
            [](const MergeError::Model& e) { return format_model_error(e.error); },
            [&](const MergeError::NoSharedNode& e) { return pair(e.first, e.second) + " do not share exactly one node"; },
            [](const MergeError::SharedNodeInUse& e) {
                return "node " + format_id(e.node) + " is used by another member, a support or a load";
            },
            [&](const MergeError::NotCollinear& e) { return pair(e.first, e.second) + " are not on one straight line"; },
            [&](const MergeError::Incompatible& e) {
                return pair(e.first, e.second) + " differ in kind, material, section, profile or beam theory";
            },
            [&](const MergeError::NotRigid& e) {
                return pair(e.first, e.second) + " are not rigidly connected at node " + format_id(e.node);
            },
            [&](const MergeError::BowImperfection& e) { return pair(e.first, e.second) + " have a bow imperfection"; },
            [&](const MergeError::ThermalMismatch& e) {
                return pair(e.first, e.second) + " carry different thermal loads";
            },
        },
        error.kind);
}

// Uses the same scheme for split errors. The part-count message quotes the allowed range from
// max_split_parts along with the requested count.
std::string format_split_error(const SplitError& error) {
    return std::visit(
        detail::Overloaded{
            [](const SplitError::Model& e) { return format_model_error(e.error); },
            [](const SplitError::InvalidPartCount& e) {
                return "a member can be split into 2 to " + base::format_unsigned(max_split_parts) + " parts, not " +
                       base::format_unsigned(e.requested);
            },
            [](const SplitError::PartTooShort& e) {
                return "member " + format_id(e.member) + " would be split into parts of " +
                       base::format_plain(e.part_length) + " m, too short";
            },
            [](const SplitError::NodeInTheWay& e) {
                return "node " + format_id(e.node) + " already lies where member " + format_id(e.member) +
                       " would be split";
            },
        },
        error.kind);
}

}  // namespace kx::core
