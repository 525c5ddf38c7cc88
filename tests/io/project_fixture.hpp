// tests/io/project_fixture.hpp: a small project with most record kinds, for the conversion and save tests,
// built with the shared entity builders.
#pragma once

#include "core/model/entities.hpp"
#include "io/project.hpp"
#include "support/builders.hpp"

namespace kx::io::testing {

using namespace core::testing;

/// A small frame using most record kinds, all values finite.
inline Project sample_project() {
    Project p = io::new_project("Sample");
    core::Model& m = p.model;
    m.materials[1] = material(1, 210e9, 0.3, 7850.0, 0.0);
    m.sections[1] = rectangle(1, 0.1, 0.2);
    m.nodes[1] = node(1, 0.0, 0.0);
    m.nodes[2] = node(2, 4.0, 0.0);
    m.nodes[3] = node(3, 4.0, 3.0);
    m.members[1] = frame(1, 1, 2);
    m.members[2] = frame(2, 2, 3);
    m.supports[1] = fixed();
    m.load_cases[1] = load_case(1, "G");
    m.nodal_loads[1] = nodal_load(1, 1, 3, 1000.0, 0.0, 0.0);
    m.member_loads[1] = member_load(1, 1, 1, core::LoadCoordSystem::global, core::Uniform{0.0, -5000.0});
    m.load_combinations[1] = combination(1, "ULS", {{1, 1.35}});
    return p;
}

}  // namespace kx::io::testing
