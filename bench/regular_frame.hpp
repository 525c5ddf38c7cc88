// A regular plane frame for the benchmarks: `bays` bays of 6 m and `storeys` storeys of 3.5 m, fixed
// column bases, a uniform load on every beam, a horizontal load at the top left node, one load case
// (ID 1) and one combination. (bays + 1)·(storeys + 1) nodes, (2·bays + 1)·storeys members.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "core/model/store.hpp"

namespace kx::bench {

using namespace kx::core;

constexpr double bay_width_m = 6.0;
constexpr double storey_height_m = 3.5;

// Any add that fails aborts the process, so a returned model always has every entity below.
inline void require(bool ok) {
    if (!ok) std::abort();
}

inline Model regular_frame(std::uint64_t bays, std::uint64_t storeys) {
    Model model;
    require(add_material(model, Material{1, "S235", 210e9, 0.3, 7850.0, 1.2e-5, std::nullopt}).has_value());
    require(add_section(model, Section{1, "IPE 300", IProfile{0.3, 0.15, 0.0071, 0.0107, 0.015}, false}).has_value());
    LoadCase live;
    live.id = 1;
    live.name = "Live";
    require(add_load_case(model, live).has_value());
    // Node ids run row by row from 1. With bays = 2, column 0 of level 1 gets 1·3 + 0 + 1 = 4.
    const auto node_id = [&](std::uint64_t column, std::uint64_t level) { return level * (bays + 1) + column + 1; };
    for (std::uint64_t level = 0; level <= storeys; ++level)
        for (std::uint64_t column = 0; column <= bays; ++column) {
            Node node;
            node.id = node_id(column, level);
            node.x = static_cast<double>(column) * bay_width_m;
            node.y = static_cast<double>(level) * storey_height_m;
            require(add_node(model, node).has_value());
        }
    // Only level 0 is supported, with ux, uy and rz all fixed.
    for (std::uint64_t column = 0; column <= bays; ++column)
        set_support(model, node_id(column, 0), Support{.ux = true, .uy = true, .rz = true});

    // Member and load ids count up from 1 in creation order. For each storey the columns come
    // first, then the beams. With bays = 2, storey 1 gives columns 1–3 and beams 4–5.
    EntityId member_id = 1;
    EntityId load_id = 1;
    const auto add_frame = [&](EntityId start, EntityId end) {
        Member member;
        member.id = member_id++;
        member.start_node = start;
        member.end_node = end;
        member.material_id = 1;
        member.section_id = 1;
        require(add_member(model, member).has_value());
        return member.id;
    };
    for (std::uint64_t level = 1; level <= storeys; ++level) {
        for (std::uint64_t column = 0; column <= bays; ++column)
            add_frame(node_id(column, level - 1), node_id(column, level));
        for (std::uint64_t column = 0; column < bays; ++column) {
            const EntityId beam = add_frame(node_id(column, level), node_id(column + 1, level));
            // Each beam gets one uniform load of -12e3 in case 1. Its load id follows beam order,
            // so load k sits on the k-th beam.
            require(add_member_load(model, MemberLoad{load_id++, 1, beam, LoadCoordSystem::global,
                                                      Uniform{0.0, -12e3}})
                        .has_value());
        }
    }
    // The 5e3 load goes on node_id(0, storeys), the leftmost node of the top level.
    require(add_nodal_load(model, NodalLoad{1, 1, node_id(0, storeys), 5e3, 0.0, 0.0}).has_value());
    LoadCombination uls;
    uls.id = 1;
    uls.name = "ULS";
    // The combination holds case 1 alone, with a factor of 1.5.
    uls.factors = {{1, 1.5}};
    require(add_load_combination(model, uls).has_value());
    return model;
}

}  // namespace kx::bench
