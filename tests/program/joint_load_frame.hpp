// tests/program/joint_load_frame.hpp: a regular plane frame with the same vertical load at every joint, as a project
// file, whose displacements and forces follow from statics alone.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kx::testing {

/// A frame of `storeys` × `bays` (storey height 3 m, bay 4 m, bases fixed) with the same vertical load P = 10 kN at
/// every joint above the bases, in its one load case. Every column line then carries the loads above it and shortens
/// alike: the joints of a level move down together, the beams move rigidly, and nothing bends. Storey s carries
/// N_s = P (S − s + 1) in each column, so the top sinks by Σ N_s h / (E A_c) = P h S (S + 1) / (2 E A_c).
/// `combinations` load combinations follow, the k-th (from 1) that load case times k.
struct JointLoadFrame {
    static constexpr double height = 3.0, span = 4.0, load = 10e3, e = 210e9, column_area = 0.0149;
    int storeys = 1;
    int bays = 1;
    int combinations = 0;

    /// The node at `level` (0 at the bases) on column line `line` (0 on the left).
    int node_id(int level, int line) const { return level * (bays + 1) + line + 1; }

    /// How far the top sinks: P h S (S + 1) / (2 E A_c).
    double top_sinking() const { return load * height / (e * column_area) * storeys * (storeys + 1) / 2; }

    nlohmann::json project() const {
        nlohmann::json project = {
            {"format_version", 1},
            {"project", {{"name", "Joint loads"}}},
            {"units",
             {{"length", "m"}, {"section_dimension", "mm"}, {"force", "kN"}, {"moment", "kN·m"},
              {"distributed_load", "kN/m"}, {"stress", "MPa"}, {"displacement", "mm"}, {"rotation", "mrad"}}},
            {"materials",
             {{{"id", 1}, {"name", "Steel"}, {"young_modulus", e}, {"poisson_ratio", 0.3}, {"density", 7850}}}},
            {"sections",
             {{{"id", 1}, {"name", "Column"},
               {"shape", {{"type", "generic"}, {"area", column_area}, {"inertia", 2.52e-4}}}},
              {{"id", 2}, {"name", "Beam"},
               {"shape", {{"type", "generic"}, {"area", 7.27e-3}, {"inertia", 2.31e-4}}}}}},
            {"load_cases", {{{"id", 1}, {"name", "Joints"}, {"active", true}}}}};
        nlohmann::json& nodes = project["nodes"] = nlohmann::json::array();
        nlohmann::json& members = project["members"] = nlohmann::json::array();
        nlohmann::json& supports = project["supports"] = nlohmann::json::array();
        nlohmann::json& loads = project["nodal_loads"] = nlohmann::json::array();
        const auto add_member = [&](int start, int end, int section) {
            members.push_back({{"id", members.size() + 1}, {"type", "frame2d"}, {"start_node", start},
                               {"end_node", end}, {"material_id", 1}, {"section_id", section}});
        };
        for (int level = 0; level <= storeys; ++level) {
            for (int line = 0; line <= bays; ++line) {
                const int id = node_id(level, line);
                nodes.push_back({{"id", id}, {"x", line * span}, {"y", level * height}});
                if (level == 0) {
                    supports.push_back({{"node_id", id}, {"ux", true}, {"uy", true}, {"rz", true}});
                    continue;
                }
                loads.push_back({{"id", loads.size() + 1}, {"load_case_id", 1}, {"node_id", id}, {"fx", 0},
                                 {"fy", -load}, {"mz", 0}});
                add_member(node_id(level - 1, line), id, 1);
                if (line > 0) add_member(node_id(level, line - 1), id, 2);
            }
        }
        if (combinations == 0) return project;
        nlohmann::json& factored = project["load_combinations"] = nlohmann::json::array();
        for (int k = 1; k <= combinations; ++k)
            factored.push_back({{"id", k},
                                {"name", "Joints x" + std::to_string(k)},
                                {"factors", {{{"load_case_id", 1}, {"factor", k}}}}});
        return project;
    }
};

}  // namespace kx::testing
