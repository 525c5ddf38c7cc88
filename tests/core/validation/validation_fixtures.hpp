// Small models built in code for the validation tests, and helpers to read findings.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/entities.hpp"
#include "core/validation/diagnostic.hpp"

namespace kx::core::testing {

inline Node node(EntityId id, double x, double y) {
    Node n;
    n.id = id;
    n.x = x;
    n.y = y;
    return n;
}

/// A frame member of material 1 and section 1.
inline Member frame(EntityId id, EntityId start, EntityId end) {
    Member member;
    member.id = id;
    member.start_node = start;
    member.end_node = end;
    member.material_id = 1;
    member.section_id = 1;
    return member;
}

inline Member truss(EntityId id, EntityId start, EntityId end) {
    Member member = frame(id, start, end);
    member.type = ElementKind::truss2d;
    return member;
}

inline Material material(EntityId id, double e, double nu, double rho, double alpha) {
    Material m;
    m.id = id;
    m.name = "S235";
    m.young_modulus = e;
    m.poisson_ratio = nu;
    m.density = rho;
    m.thermal_expansion = alpha;
    return m;
}

inline Material steel(EntityId id = 1) { return material(id, 210e9, 0.3, 7850.0, 1.2e-5); }

inline Section rectangle(EntityId id = 1, double width = 0.2, double height = 0.4) {
    return Section{.id = id, .name = "R", .shape = Rectangular{width, height}};
}

inline Section generic(EntityId id, double area, double inertia) {
    return Section{.id = id, .name = "G", .shape = Generic{area, inertia}};
}

inline LoadCase load_case(EntityId id, std::string name) {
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

inline NodalLoad nodal_load(EntityId id, EntityId load_case_id, EntityId node_id, double fx, double fy, double mz) {
    return NodalLoad{id, load_case_id, node_id, fx, fy, mz};
}

inline SectionPart part(SectionShape shape, double offset_y, std::optional<EntityId> material_id) {
    SectionPart p;
    p.shape = std::move(shape);
    p.offset_y = offset_y;
    p.material_id = material_id;
    return p;
}

inline Support fixed() { return Support{.ux = true, .uy = true, .rz = true}; }

/// A 5 m cantilever along X, fixed at node 1, with a tip load in load case 1: no findings at all.
inline Model cantilever(double length = 5.0) {
    Model model;
    model.nodes[1] = node(1, 0.0, 0.0);
    model.nodes[2] = node(2, length, 0.0);
    model.members[1] = frame(1, 1, 2);
    model.materials[1] = steel();
    model.sections[1] = rectangle();
    model.supports[1] = fixed();
    model.load_cases[1] = load_case(1, "Dead");
    model.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, -1000.0, 0.0);
    return model;
}

/// The display of every finding, in list order.
inline std::vector<std::string> displays(const std::vector<Diagnostic>& diagnostics) {
    std::vector<std::string> texts;
    for (const Diagnostic& d : diagnostics) texts.push_back(format_diagnostic(d));
    return texts;
}

/// The displays of the findings about one subject, in list order.
inline std::vector<std::string> displays_for(const std::vector<Diagnostic>& diagnostics, EntityRef subject) {
    std::vector<std::string> texts;
    for (const Diagnostic& d : diagnostics)
        if (d.subject == subject) texts.push_back(format_diagnostic(d));
    return texts;
}

}  // namespace kx::core::testing
