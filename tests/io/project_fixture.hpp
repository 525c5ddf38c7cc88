// tests/io/project_fixture.hpp: a small project with most record kinds, for the conversion and save tests.
#pragma once

#include "core/model/entities.hpp"
#include "io/project.hpp"

namespace kx::io::testing {

inline core::Material steel(core::EntityId id) {
    core::Material m;
    m.id = id;
    m.name = "S235";
    m.young_modulus = 210e9;
    m.poisson_ratio = 0.3;
    m.density = 7850.0;
    return m;
}

inline core::Node node(core::EntityId id, double x, double y) {
    core::Node n;
    n.id = id;
    n.x = x;
    n.y = y;
    return n;
}

inline core::Section rectangle(core::EntityId id) {
    core::Section s;
    s.id = id;
    s.name = "R";
    s.shape = core::Rectangular{0.1, 0.2};
    return s;
}

inline core::Member member(core::EntityId id, core::EntityId start, core::EntityId end) {
    core::Member m;
    m.id = id;
    m.start_node = start;
    m.end_node = end;
    m.material_id = 1;
    m.section_id = 1;
    return m;
}

inline core::LoadCase load_case(core::EntityId id) {
    core::LoadCase c;
    c.id = id;
    c.name = "G";
    return c;
}

/// A small frame using most record kinds, all values finite.
inline Project sample_project() {
    Project p = io::new_project("Sample");
    core::Model& m = p.model;
    m.materials[1] = steel(1);
    m.sections[1] = rectangle(1);
    m.nodes[1] = node(1, 0.0, 0.0);
    m.nodes[2] = node(2, 4.0, 0.0);
    m.nodes[3] = node(3, 4.0, 3.0);
    m.members[1] = member(1, 1, 2);
    m.members[2] = member(2, 2, 3);
    m.supports[1] = core::Support{.ux = true, .uy = true, .rz = true};
    m.load_cases[1] = load_case(1);
    m.nodal_loads[1] = core::NodalLoad{.id = 1, .load_case_id = 1, .node_id = 3, .fx = 1000.0, .fy = 0.0, .mz = 0.0};
    m.member_loads[1] = core::MemberLoad{.id = 1,
                                         .load_case_id = 1,
                                         .member_id = 1,
                                         .coordinate_system = core::LoadCoordSystem::global,
                                         .load = core::Uniform{0.0, -5000.0}};
    m.load_combinations[1] = core::LoadCombination{
        .id = 1, .name = "ULS", .description = "", .factors = {{1, 1.35}}, .sway_imperfection = 0.0};
    return p;
}

}  // namespace kx::io::testing
