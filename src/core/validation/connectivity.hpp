// core/validation/connectivity.hpp: the connected groups of members that nothing restrains.
#pragma once

#include <cstddef>
#include <vector>

#include "core/model/entities.hpp"

namespace kx::core {

/// A group of nodes joined by members with no effective support among them.
struct FreeStructure {
    EntityId first_node = 0;     // the group's smallest node ID
    std::size_t node_count = 0;  // nodes in the group
};

/// The groups of nodes connected through members whose two end nodes exist and in which no node has a
/// support restraining a direction or holding a finite positive spring; in ascending order of their
/// smallest node ID. Nodes that no member reaches belong to no group. O((N + M) log N).
std::vector<FreeStructure> free_structures(const Model& model);

}  // namespace kx::core
