// analysis/refine.cpp: cutting the bending members of a model copy into sub-elements.
#include "analysis/refine.hpp"

#include <span>
#include <utility>

#include "core/model/member_load_geometry.hpp"
#include "core/model/merge_split.hpp"
#include "core/model/queries.hpp"
#include "core/sections/stiffness.hpp"
#include "core/model/store.hpp"

namespace kx::analysis {
namespace {

using core::EntityId;
using core::ModelError;
using LoadsByMember = std::map<EntityId, std::vector<core::MemberLoad>>;

/// The given model's member loads by member, each list in ascending load ID. Only pieces of a member's
/// own loads are ever added to its sub-elements, so these are the lists a scan of the copy would find,
/// without scanning every load once per member.
LoadsByMember loads_by_member(const core::Model& model) {
    LoadsByMember loads;
    for (const auto& [id, load] : model.member_loads) loads[load.member_id].push_back(load);
    return loads;
}

/// Replaces each parent load by its pieces on the sub-elements `parts`; a piece takes the next free ID at
/// the moment it is added, so a removed parent's ID comes back when it was the largest.
std::expected<void, ModelError> move_loads(core::Model& copy, std::span<const core::MemberLoad> loads,
                                           const std::vector<EntityId>& parts, double part_length) {
    for (const core::MemberLoad& parent : loads) {
        if (auto removed = core::remove_member_load(copy, parent.id); !removed)
            return std::unexpected(removed.error());
        for (core::MemberLoadPiece& cut : core::distribute_member_load(parent.load, part_length, parts.size())) {
            core::MemberLoad piece = parent;
            piece.id = core::next_member_load_id(copy);
            piece.member_id = parts[cut.part];
            piece.load = std::move(cut.load);
            if (auto added = core::add_member_load(copy, std::move(piece)); !added)
                return std::unexpected(added.error());
        }
    }
    return {};
}

/// Cuts one member of the copy into `n` sub-elements and returns their IDs.
std::expected<std::vector<EntityId>, ModelError> split_in_copy(core::Model& copy, EntityId member_id,
                                                               std::uint32_t n,
                                                               std::span<const core::MemberLoad> loads) {
    const auto member = core::get_member(copy, member_id);
    if (!member) return std::unexpected(member.error());
    const auto ends = core::member_end_points(copy, member_id);
    if (!ends) return std::unexpected(ends.error());
    const auto length = core::member_length(copy, member_id);
    if (!length) return std::unexpected(length.error());
    const double part_length = *length / static_cast<double>(n);

    auto chain = core::add_member_chain(copy, *member, core::equal_cut_points(*ends, n));
    if (!chain) return std::unexpected(chain.error());
    if (auto moved = move_loads(copy, loads, chain->parts, part_length); !moved)
        return std::unexpected(moved.error());
    return std::move(chain->parts);
}

}  // namespace

std::expected<RefinedModel, ModelError> refine_model(const core::Model& model, std::uint32_t subdivisions) {
    RefinedModel refined{.pieces = {}, .model = model};
    const LoadsByMember loads = subdivisions > 1 ? loads_by_member(model) : LoadsByMember{};
    for (const auto& [id, member] : model.members) {
        if (subdivisions <= 1 || core::is_axial_bar(model, member)) {
            refined.pieces.emplace(id, std::vector<EntityId>{id});
            continue;
        }
        std::span<const core::MemberLoad> own_loads;
        if (const auto own = loads.find(id); own != loads.end()) own_loads = own->second;
        auto parts = split_in_copy(refined.model, id, subdivisions, own_loads);
        if (!parts) return std::unexpected(parts.error());
        refined.pieces.emplace(id, std::move(*parts));
    }
    return refined;
}

}  // namespace kx::analysis
