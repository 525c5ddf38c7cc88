// Small models built in code for the analysis tests: plane frames with a generic section, so that EA and
// EI are the numbers the closed forms use.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/model/entities.hpp"

namespace kx::analysis::testing {

using core::EntityId;

/// A material with E = 1 Pa and the given density, so that a generic section's area and second moment
/// are EA and EI.
inline core::Material unit_material(EntityId id = 1, double density = 0.0) {
    core::Material m;
    m.id = id;
    m.name = "Unit";
    m.young_modulus = 1.0;
    m.poisson_ratio = 0.25;
    m.density = density;
    return m;
}

/// A generic section with area EA and second moment EI (for the unit material).
inline core::Section generic_section(EntityId id, double ea, double ei) {
    return core::Section{.id = id, .name = "G", .shape = core::Generic{ea, ei}};
}

inline core::Node node(EntityId id, double x, double y) {
    core::Node n;
    n.id = id;
    n.x = x;
    n.y = y;
    return n;
}

inline core::Member frame(EntityId id, EntityId start, EntityId end, EntityId section = 1) {
    core::Member m;
    m.id = id;
    m.start_node = start;
    m.end_node = end;
    m.material_id = 1;
    m.section_id = section;
    return m;
}

inline core::Member truss(EntityId id, EntityId start, EntityId end, EntityId section = 1) {
    core::Member m = frame(id, start, end, section);
    m.type = core::ElementKind::truss2d;
    return m;
}

inline core::LoadCase load_case(EntityId id, std::string name) {
    core::LoadCase c;
    c.id = id;
    c.name = std::move(name);
    return c;
}

inline core::LoadCombination combination(EntityId id, std::string name, std::vector<core::CombinationFactor> factors) {
    core::LoadCombination c;
    c.id = id;
    c.name = std::move(name);
    c.factors = std::move(factors);
    return c;
}

inline core::NodalLoad nodal_load(EntityId id, EntityId load_case_id, EntityId node_id, double fx, double fy,
                                  double mz) {
    return core::NodalLoad{id, load_case_id, node_id, fx, fy, mz};
}

inline core::MemberLoad member_load(EntityId id, EntityId load_case_id, EntityId member_id,
                                    core::LoadCoordSystem system, core::MemberLoadKind kind) {
    return core::MemberLoad{id, load_case_id, member_id, system, std::move(kind)};
}

inline core::Support support(bool ux, bool uy, bool rz) { return core::Support{.ux = ux, .uy = uy, .rz = rz}; }

/// One member from (0, 0) to (dx, dy) with EA and EI, nodes 1 and 2, load case 1, no supports.
inline core::Model one_member(double dx, double dy, double ea = 1.0, double ei = 1.0) {
    core::Model model;
    model.nodes[1] = node(1, 0.0, 0.0);
    model.nodes[2] = node(2, dx, dy);
    model.members[1] = frame(1, 1, 2);
    model.materials[1] = unit_material();
    model.sections[1] = generic_section(1, ea, ei);
    model.load_cases[1] = load_case(1, "Load");
    return model;
}

}  // namespace kx::analysis::testing
