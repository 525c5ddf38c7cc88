// Models of one steel bar for the result chapters, analysed for real. The simply supported beam: L = 6 m,
// E = 200 GPa, I = 1e-4 m⁴, q = −12 kN/m downwards, pinned at node 1 and on a roller at node 2. By hand:
// R = qL/2 = 36 kN, M = qL²/8 = 54 kN·m at midspan, δ = 5qL⁴/384EI = 10.125 mm, end rotations
// qL³/24EI = 5.4 mrad.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "analysis/first_order.hpp"
#include "analysis/results.hpp"
#include "core/model/entities.hpp"
#include "support/builders.hpp"

namespace kx::report::testing {

/// One member from (0, 0) to (dx, dy): E = 200 GPa, a generic section of A = 1e-2 m², I = 1e-4 m⁴ (EI =
/// 2e7 N·m²); nodes 1 and 2, member 1, no supports or loads, revision 3.
inline core::Model steel_bar(double dx, double dy) {
    namespace make = core::testing;
    core::Model model;
    model.revision = 3;
    model.nodes[1] = make::node(1, 0.0, 0.0);
    model.nodes[2] = make::node(2, dx, dy);
    model.members[1] = make::frame(1, 1, 2);
    model.materials[1] = make::material(1, 200e9, 0.3, 0.0, 0.0);
    model.sections[1] = make::generic(1, 1e-2, 1e-4);
    return model;
}

inline core::Model simply_supported_beam(std::string case_name = "Dead") {
    namespace make = core::testing;
    core::Model model = steel_bar(6.0, 0.0);
    model.supports[1] = make::support(true, true, false);
    model.supports[2] = make::support(false, true, false);
    model.load_cases[1] = make::load_case(1, std::move(case_name));
    model.member_loads[1] = make::member_load(1, 1, 1, core::LoadCoordSystem::global, core::Uniform{0.0, -12000.0});
    return model;
}

/// The first-order results of the model's load cases, stamped with the model's revision.
inline analysis::StaticResults analyse(const core::Model& model) {
    std::vector<core::EntityId> cases;
    for (const auto& [id, load_case] : model.load_cases) cases.push_back(id);
    std::vector<core::EntityId> combinations;
    for (const auto& [id, combination] : model.load_combinations) combinations.push_back(id);
    auto results = analysis::analyze_static(model, cases, combinations, false);
    if (!results) {
        ADD_FAILURE() << "the analysis failed";
        return {};
    }
    return *results;
}

}  // namespace kx::report::testing
