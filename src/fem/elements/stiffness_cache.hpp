// fem/elements/stiffness_cache.hpp: section stiffnesses of one pass over the members, worked out once per
// (section, material) pair: a built-up section sums its parts on every call of `member_stiffness`.
#pragma once

#include <expected>
#include <map>
#include <utility>

#include "core/model/entities.hpp"
#include "core/sections/stiffness.hpp"

namespace kx::fem {

class SectionStiffnessCache {
public:
    explicit SectionStiffnessCache(const core::Model& model) : model_(model) {}

    /// `core::member_stiffness` of the member, computed on the first request for its pair.
    const std::expected<core::SectionStiffness, core::EntityRef>& of(const core::Member& member) {
        const std::pair key{member.section_id, member.material_id};
        auto found = by_pair_.find(key);
        if (found == by_pair_.end()) found = by_pair_.emplace(key, core::member_stiffness(model_, member)).first;
        return found->second;
    }

private:
    const core::Model& model_;
    std::map<std::pair<core::EntityId, core::EntityId>, std::expected<core::SectionStiffness, core::EntityRef>>
        by_pair_;
};

}  // namespace kx::fem
