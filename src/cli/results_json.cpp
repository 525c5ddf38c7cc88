// cli/results_json.cpp: the header, the failure document and the entries of the results document.
#include "cli/results_json.hpp"

#include <algorithm>
#include <string>

#include "cli/member_json.hpp"
#include "cli/summary_json.hpp"
#include "cli/validate.hpp"

namespace kx::cli {

// The unit names every results header carries. nlohmann's default object type keeps its keys
// sorted, so the output order is angle, force, length, moment whatever order the initializer uses.
nlohmann::json si_units_json() { return {{"angle", "rad"}, {"force", "N"}, {"length", "m"}, {"moment", "N*m"}}; }

// Builds the keys shared by the success and failure documents. `second_order` only picks the
// analysis_type text: false gives "linear_static_2d", true gives "second_order_static_2d". Status
// and diagnostics are copied in as given.
nlohmann::json results_document_header(std::string_view status, bool second_order,
                                       std::optional<std::uint64_t> model_revision,
                                       std::span<const core::Diagnostic> diagnostics) {
    nlohmann::json header = nlohmann::json::object();
    header["analysis_type"] = second_order ? "second_order_static_2d" : "linear_static_2d";
    // Both result arrays start empty, so a failure document still has them.
    // analysis_results_document later fills them in place through references.
    header["combination_results"] = nlohmann::json::array();
    header["diagnostics"] = diagnostics_json(diagnostics);
    header["internal_force_convention"] = "N_tension_positive; M_positive_compresses_local_+y; V_equals_dM_dx";
    // An absent revision becomes an explicit null, so the key is present in every document.
    header["model_revision"] = model_revision ? nlohmann::json(*model_revision) : nlohmann::json(nullptr);
    header["results"] = nlohmann::json::array();
    // Stored as std::uint64_t so the version is written as an unsigned integer.
    header["schema_version"] = std::uint64_t{1};
    header["sign_conventions"] = "global_right_handed_xy_ccw_positive";
    header["status"] = std::string(status);
    header["units"] = si_units_json();
    return header;
}

// A failure is the ordinary header with status "failed", empty result arrays and one added "error"
// text.
nlohmann::json analysis_failure_document(bool second_order, std::optional<std::uint64_t> model_revision,
                                         std::span<const core::Diagnostic> diagnostics, std::string_view error) {
    nlohmann::json document = results_document_header("failed", second_order, model_revision, diagnostics);
    document["error"] = std::string(error);
    return document;
}

nlohmann::json combination_factor_entry_json(core::EntityId load_case_id, double factor) {
    return {{"factor", factor}, {"load_case_id", load_case_id}};
}

// Turns a missing component into JSON null rather than dropping the key, so every node and
// reaction entry has the same keys.
nlohmann::json optional_number(std::optional<double> value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Each component is nulled on its own. For example, ux = 0.001 with uy and rz absent gives
// {"node": id, "rz": null, "ux": 0.001, "uy": null}.
nlohmann::json displacement_json(core::EntityId node_id, std::optional<double> ux, std::optional<double> uy,
                                 std::optional<double> rz) {
    return {{"node", node_id}, {"rz", optional_number(rz)}, {"ux", optional_number(ux)}, {"uy", optional_number(uy)}};
}

nlohmann::json reaction_json(core::EntityId node_id, std::optional<double> rx, std::optional<double> ry,
                             std::optional<double> mz) {
    return {{"mz", optional_number(mz)}, {"node", node_id}, {"rx", optional_number(rx)}, {"ry", optional_number(ry)}};
}

nlohmann::json end_forces_json(double n, double v, double m) { return {{"m", m}, {"n", n}, {"v", v}}; }

nlohmann::json extremum_json(double x, double value) { return {{"value", value}, {"x", x}}; }

// "local" copies `forces.local` element by element in its stored order. "start" and "end" each
// hold n, v and m.
nlohmann::json member_end_forces_json(core::EntityId member_id, const analysis::MemberEndForces& forces) {
    nlohmann::json local = nlohmann::json::array();
    for (const double value : forces.local) local.push_back(value);
    return {{"end", end_forces_json(forces.end.n, forces.end.v, forces.end.m)},
            {"local", std::move(local)},
            {"member", member_id},
            {"start", end_forces_json(forces.start.n, forces.start.v, forces.start.m)}};
}

// Shapes are looked up separately from diagrams. When the result has no shape for this member,
// member_extrema_json receives nullptr together with the diagrams.
nlohmann::json member_extrema_entry(const analysis::CaseResult& result, core::EntityId member_id,
                                    const analysis::MemberDiagrams& diagrams) {
    const auto shape = result.member_shapes.find(member_id);
    return member_extrema_json(member_id, diagrams, shape == result.member_shapes.end() ? nullptr : &shape->second);
}

namespace {

// The moment reference point is written as a two-element [x, y] array; every other field is a
// plain number.
nlohmann::json equilibrium_json(const analysis::EquilibriumReport& report) {
    return {{"algebraic_relative", report.algebraic_relative},
            {"force_x", report.force_x},
            {"force_y", report.force_y},
            {"moment_reference", {report.moment_reference.x, report.moment_reference.y}},
            {"moment_z", report.moment_z},
            {"relative_force", report.relative_force},
            {"relative_moment", report.relative_moment},
            {"second_order_moment", report.second_order_moment},
            {"tolerance", report.tolerance}};
}

// Picks the condensed block of result_summary_json or the full block. The entry builders below
// then add their ID and name keys to either one.
nlohmann::json result_block(bool summary, const analysis::CaseResult& result) {
    return summary ? result_summary_json(result) : case_result_json(result);
}

}  // namespace

// Every array follows the iteration order of its container in the result. Extrema are driven by
// member_diagrams, so a member that has a shape but no diagrams gets no extremum entry.
nlohmann::json case_result_json(const analysis::CaseResult& result) {
    nlohmann::json displacements = nlohmann::json::array();
    for (const auto& [node, d] : result.displacements) displacements.push_back(displacement_json(node, d.ux, d.uy, d.rz));
    nlohmann::json end_forces = nlohmann::json::array();
    for (const auto& [member, forces] : result.member_end_forces) {
        end_forces.push_back(member_end_forces_json(member, forces));
    }
    nlohmann::json extrema = nlohmann::json::array();
    for (const auto& [member, diagrams] : result.member_diagrams) {
        extrema.push_back(member_extrema_entry(result, member, diagrams));
    }
    nlohmann::json reactions = nlohmann::json::array();
    for (const auto& [node, r] : result.reactions) reactions.push_back(reaction_json(node, r.rx, r.ry, r.mz));

    nlohmann::json block = nlohmann::json::object();
    block["displacements"] = std::move(displacements);
    block["equilibrium"] = equilibrium_json(result.equilibrium);
    block["member_end_forces"] = std::move(end_forces);
    block["member_extrema"] = std::move(extrema);
    block["reactions"] = std::move(reactions);
    // The "second_order" key is always written: its iteration details when the result carries
    // them, otherwise null.
    if (result.second_order) {
        const analysis::SecondOrderInfo& info = *result.second_order;
        block["second_order"] = {{"displacement_change", info.displacement_change},
                                 {"iterations", info.iterations},
                                 {"member_subdivisions", info.member_subdivisions},
                                 {"residual", info.residual}};
    } else {
        block["second_order"] = nullptr;
    }
    return block;
}

// The ID is always written. The name is null when the model has no load case with that ID.
nlohmann::json load_case_result_json(const core::Model& model, bool summary, core::EntityId load_case_id,
                                     const analysis::CaseResult& result) {
    nlohmann::json entry = result_block(summary, result);
    const auto load_case = model.load_cases.find(load_case_id);
    entry["load_case_id"] = load_case_id;
    entry["load_case_name"] =
        load_case == model.load_cases.end() ? nlohmann::json(nullptr) : nlohmann::json(load_case->second.name);
    return entry;
}

nlohmann::json combination_result_json(const core::Model& model, bool summary, core::EntityId combination_id,
                                       const analysis::CaseResult& result) {
    nlohmann::json entry = result_block(summary, result);
    const auto combination = model.load_combinations.find(combination_id);
    // With no such combination in the model, both the factors and the name are null, while the ID
    // below is still written.
    if (combination == model.load_combinations.end()) {
        entry["factors"] = nullptr;
        entry["load_combination_name"] = nullptr;
    } else {
        nlohmann::json factors = nlohmann::json::array();
        // Factors keep the order stored in the combination, so repeated load case IDs appear as
        // often as they are stored.
        for (const core::CombinationFactor& f : combination->second.factors) {
            factors.push_back(combination_factor_entry_json(f.load_case_id, f.factor));
        }
        entry["factors"] = std::move(factors);
        entry["load_combination_name"] = combination->second.name;
    }
    entry["load_combination_id"] = combination_id;
    return entry;
}

// Merges diagnostics with duplicates removed by operator== through a linear search, keeping the
// order in which they were first seen: load case results first, then combination results, each in
// map order. For example, case 1 with [A, B] and combination 5 with [B, C] gives [A, B, C].
std::vector<core::Diagnostic> collect_result_diagnostics(const analysis::StaticResults& results) {
    std::vector<core::Diagnostic> collected;
    const auto collect = [&](const std::map<core::EntityId, analysis::CaseResult>& by_id) {
        for (const auto& [id, result] : by_id) {
            for (const core::Diagnostic& diagnostic : result.diagnostics) {
                if (std::ranges::find(collected, diagnostic) == collected.end()) collected.push_back(diagnostic);
            }
        }
    };
    collect(results.case_results);
    collect(results.combination_results);
    return collected;
}

// The document-level diagnostics are the merged set from every case and combination. Individual
// result blocks do not repeat them, because neither case_result_json nor the summary writes
// diagnostics.
nlohmann::json analysis_results_document(const core::Model& model, bool second_order,
                                         const analysis::StaticResults& results, bool summary) {
    const std::vector<core::Diagnostic> diagnostics = collect_result_diagnostics(results);
    nlohmann::json document = results_document_header("success", second_order, model.revision, diagnostics);
    document["detail"] = summary ? "summary" : "full";
    // A reference into the header's array, so the push_back calls fill the document directly
    // without a copy.
    nlohmann::json& cases = document["results"];
    for (const auto& [id, result] : results.case_results) cases.push_back(load_case_result_json(model, summary, id, result));
    nlohmann::json& combinations = document["combination_results"];
    for (const auto& [id, result] : results.combination_results) {
        combinations.push_back(combination_result_json(model, summary, id, result));
    }
    return document;
}

}  // namespace kx::cli
