// core/validation/connectivity.cpp: connected groups of members, found by a depth-first search over
// neighbour lists in compressed form. Nodes get dense indices in ascending ID order, so each group is
// started by its smallest node ID and the groups come out in ascending order of it.
#include "core/validation/connectivity.hpp"

#include <algorithm>
#include <cstdint>

#include "core/model/queries.hpp"

namespace kx::core {

namespace {

constexpr std::size_t no_index = static_cast<std::size_t>(-1);

// The dense index of a node ID in the ascending list of node IDs, or `no_index`.
std::size_t index_of(const std::vector<EntityId>& ids, EntityId id) {
    const auto found = std::ranges::lower_bound(ids, id);
    return found != ids.end() && *found == id ? static_cast<std::size_t>(found - ids.begin()) : no_index;
}

}  // namespace

std::vector<FreeStructure> free_structures(const Model& model) {
    std::vector<EntityId> ids;
    ids.reserve(model.nodes.size());
    for (const auto& entry : model.nodes) ids.push_back(entry.first);
    const std::size_t node_count = ids.size();

    // Each member whose two end nodes exist puts each end in the other's list; a member from a node to
    // itself puts that node twice in its own list.
    std::vector<std::pair<std::size_t, std::size_t>> edges;
    edges.reserve(model.members.size());
    for (const auto& [id, member] : model.members) {
        const std::size_t start = index_of(ids, member.start_node);
        const std::size_t end = index_of(ids, member.end_node);
        if (start != no_index && end != no_index) edges.emplace_back(start, end);
    }
    std::vector<std::size_t> first(node_count + 1, 0);
    for (const auto& [a, b] : edges) {
        ++first[a + 1];
        ++first[b + 1];
    }
    for (std::size_t i = 0; i < node_count; ++i) first[i + 1] += first[i];
    std::vector<std::size_t> neighbours(first[node_count]);
    std::vector<std::size_t> fill_at(first.begin(), first.end() - 1);
    for (const auto& [a, b] : edges) {
        neighbours[fill_at[a]++] = b;
        neighbours[fill_at[b]++] = a;
    }

    std::vector<std::uint8_t> restrained(node_count, 0);
    for (const auto& [node_id, support] : model.supports) {
        const std::size_t index = index_of(ids, node_id);
        if (index != no_index && support_is_effective(support)) restrained[index] = 1;
    }

    std::vector<FreeStructure> groups;
    std::vector<std::uint8_t> visited(node_count, 0);
    std::vector<std::size_t> stack;
    for (std::size_t seed = 0; seed < node_count; ++seed) {
        if (visited[seed] || first[seed] == first[seed + 1]) continue;
        visited[seed] = 1;
        stack.push_back(seed);
        std::size_t size = 0;
        bool held = false;
        while (!stack.empty()) {
            const std::size_t node = stack.back();
            stack.pop_back();
            ++size;
            held = held || restrained[node] != 0;
            for (std::size_t k = first[node]; k < first[node + 1]; ++k) {
                const std::size_t next = neighbours[k];
                if (!visited[next]) {
                    visited[next] = 1;
                    stack.push_back(next);
                }
            }
        }
        if (!held) groups.push_back(FreeStructure{ids[seed], size});
    }
    return groups;
}

}  // namespace kx::core
