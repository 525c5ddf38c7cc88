// The entity builders every test folder shares: nodes, members, materials, sections, loads and small models
// built in code. Entities are built field by field: partial designated initialisers warn under -Wextra.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/entities.hpp"

namespace kx::core::testing {

inline Node node(EntityId id, double x = 0.0, double y = 0.0) {
    Node n;
    n.id = id;
    n.x = x;
    n.y = y;
    return n;
}

/// A frame member of material 1 and the given section.
inline Member frame(EntityId id, EntityId start, EntityId end, EntityId section = 1) {
    Member m;
    m.id = id;
    m.start_node = start;
    m.end_node = end;
    m.material_id = 1;
    m.section_id = section;
    return m;
}

inline Member truss(EntityId id, EntityId start, EntityId end, EntityId section = 1) {
    Member m = frame(id, start, end, section);
    m.type = ElementKind::truss2d;
    return m;
}

inline Material material(EntityId id, double e, double nu, double rho, double alpha, std::string name = "S235") {
    Material m;
    m.id = id;
    m.name = std::move(name);
    m.young_modulus = e;
    m.poisson_ratio = nu;
    m.density = rho;
    m.thermal_expansion = alpha;
    return m;
}

/// E 210 GPa, ν 0.3, ρ 7850 kg/m³, α 1.2e-5 /K.
inline Material steel(EntityId id = 1) { return material(id, 210e9, 0.3, 7850.0, 1.2e-5); }

/// A material with E = 1 Pa and the given density, so that a generic section's area and second moment
/// are EA and EI.
inline Material unit_material(EntityId id = 1, double density = 0.0) {
    return material(id, 1.0, 0.25, density, 0.0, "Unit");
}

inline Section rectangle(EntityId id = 1, double width = 0.2, double height = 0.4) {
    return Section{.id = id, .name = "R", .shape = Rectangular{width, height}};
}

/// A generic section with the given area and second moment (EA and EI for the unit material).
inline Section generic(EntityId id, double area, double inertia) {
    return Section{.id = id, .name = "G", .shape = Generic{area, inertia}};
}

inline LoadCase load_case(EntityId id, std::string name = {}) {
    LoadCase c;
    c.id = id;
    c.name = std::move(name);
    return c;
}

inline LoadCombination combination(EntityId id, std::string name, std::vector<CombinationFactor> factors = {}) {
    LoadCombination c;
    c.id = id;
    c.name = std::move(name);
    c.factors = std::move(factors);
    return c;
}

inline NodalLoad nodal_load(EntityId id, EntityId load_case_id, EntityId node_id, double fx = 0.0, double fy = 0.0,
                            double mz = 0.0) {
    return NodalLoad{id, load_case_id, node_id, fx, fy, mz};
}

inline MemberLoad member_load(EntityId id, EntityId load_case_id, EntityId member_id, LoadCoordSystem system,
                              MemberLoadKind kind) {
    return MemberLoad{id, load_case_id, member_id, system, std::move(kind)};
}

inline Support support(bool ux, bool uy, bool rz) { return Support{.ux = ux, .uy = uy, .rz = rz}; }

inline Support fixed() { return support(true, true, true); }

/// One member from (0, 0) to (dx, dy) of the unit material and a generic section with EA and EI: nodes 1
/// and 2, member 1, load case 1, no supports.
inline Model one_member(double dx, double dy, double ea = 1.0, double ei = 1.0) {
    Model model;
    model.nodes[1] = node(1, 0.0, 0.0);
    model.nodes[2] = node(2, dx, dy);
    model.members[1] = frame(1, 1, 2);
    model.materials[1] = unit_material();
    model.sections[1] = generic(1, ea, ei);
    model.load_cases[1] = load_case(1, "Load");
    return model;
}

}  // namespace kx::core::testing
