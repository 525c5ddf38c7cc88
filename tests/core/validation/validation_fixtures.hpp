// The model the validation tests start from, the section parts they build, and helpers to read findings.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/entities.hpp"
#include "core/validation/diagnostic.hpp"
#include "support/builders.hpp"

namespace kx::core::testing {

inline SectionPart part(SectionShape shape, double offset_y, std::optional<EntityId> material_id) {
    SectionPart p;
    p.shape = std::move(shape);
    p.offset_y = offset_y;
    p.material_id = material_id;
    return p;
}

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
