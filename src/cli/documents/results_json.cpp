// cli/documents/results_json.cpp: the header, the failure document and the entries of the results document.
#include "cli/documents/results_json.hpp"

#include <algorithm>
#include <functional>
#include <string>

#include "cli/documents/json_text.hpp"
#include "cli/documents/member_json.hpp"
#include "cli/documents/summary_json.hpp"
#include "cli/documents/validation_json.hpp"

namespace kx::cli {
namespace {

/// Writes one value into a new tree.
template <class Write>
nlohmann::json tree_of(Write&& write) {
    // The tree sink collects the calls into one value, and take() hands that value back after the
    // writer has closed it.
    JsonTreeSink tree;
    write(tree);
    return tree.take();
}

// Keys in byte order: "factor" before "load_case_id".
void write_factor(JsonSink& sink, core::EntityId load_case_id, double factor) {
    sink.begin_object();
    number_member(sink, "factor", factor);
    unsigned_member(sink, "load_case_id", load_case_id);
    sink.end_object();
}

// The node ID comes first because "node" sorts below "rz", "ux" and "uy".
void write_displacement(JsonSink& sink, core::EntityId node_id, const analysis::NodeDisplacement& d) {
    sink.begin_object();
    unsigned_member(sink, "node", node_id);
    optional_number_member(sink, "rz", d.rz);
    optional_number_member(sink, "ux", d.ux);
    optional_number_member(sink, "uy", d.uy);
    sink.end_object();
}

// "mz" sorts below "node", so the moment leads and the node ID sits between it and "rx", "ry".
void write_reaction(JsonSink& sink, core::EntityId node_id, const analysis::NodeReaction& r) {
    sink.begin_object();
    optional_number_member(sink, "mz", r.mz);
    unsigned_member(sink, "node", node_id);
    optional_number_member(sink, "rx", r.rx);
    optional_number_member(sink, "ry", r.ry);
    sink.end_object();
}

// Written as "m", "n", "v", not in the n, v, m order that end_forces_json takes them in.
void write_end_forces(JsonSink& sink, const analysis::EndForces& forces) {
    sink.begin_object();
    number_member(sink, "m", forces.m);
    number_member(sink, "n", forces.n);
    number_member(sink, "v", forces.v);
    sink.end_object();
}

// "end" sorts before "start", so the far end is written first. "local" is an array of each number
// in forces.local, each announced with element() before it.
void write_member_end_forces(JsonSink& sink, core::EntityId member_id, const analysis::MemberEndForces& forces) {
    sink.begin_object();
    sink.key("end");
    write_end_forces(sink, forces.end);
    sink.key("local");
    sink.begin_array();
    for (const double value : forces.local) {
        sink.element();
        sink.number(value);
    }
    sink.end_array();
    unsigned_member(sink, "member", member_id);
    sink.key("start");
    write_end_forces(sink, forces.start);
    sink.end_object();
}

// The moment reference point goes out as the two-element array [x, y], between "force_y" and
// "moment_z" in key order.
void write_equilibrium(JsonSink& sink, const analysis::EquilibriumReport& report) {
    sink.begin_object();
    number_member(sink, "algebraic_relative", report.algebraic_relative);
    number_member(sink, "force_x", report.force_x);
    number_member(sink, "force_y", report.force_y);
    sink.key("moment_reference");
    sink.begin_array();
    sink.element();
    sink.number(report.moment_reference.x);
    sink.element();
    sink.number(report.moment_reference.y);
    sink.end_array();
    number_member(sink, "moment_z", report.moment_z);
    number_member(sink, "relative_force", report.relative_force);
    number_member(sink, "relative_moment", report.relative_moment);
    number_member(sink, "second_order_moment", report.second_order_moment);
    number_member(sink, "tolerance", report.tolerance);
    sink.end_object();
}

/// One array element per entry of an ID map, in ascending ID.
template <class Map, class Write>
void write_array(JsonSink& sink, const Map& by_id, Write&& write) {
    // For each map entry, element() is called before the callback writes its value, so the
    // callback must write exactly one value. A map ordered by ID yields ascending IDs, and an
    // empty map gives [].
    sink.begin_array();
    for (const auto& [id, value] : by_id) {
        sink.element();
        write(id, value);
    }
    sink.end_array();
}

void write_case_result(JsonSink& sink, const analysis::CaseResult& result, std::span<const ExtraMember> extra) {
    sink.begin_object();
    // MergedMembers slips the entry's extra keys in among these, so sorted own keys and a sorted
    // extra list are enough. For a load case, "load_case_id" and "load_case_name" land between
    // "equilibrium" and "member_end_forces".
    MergedMembers members(sink, extra);
    members.key("displacements");
    write_array(sink, result.displacements, [&](core::EntityId node, const analysis::NodeDisplacement& d) {
        write_displacement(sink, node, d);
    });
    members.key("equilibrium");
    write_equilibrium(sink, result.equilibrium);
    members.key("member_end_forces");
    write_array(sink, result.member_end_forces, [&](core::EntityId member, const analysis::MemberEndForces& f) {
        write_member_end_forces(sink, member, f);
    });
    members.key("member_extrema");
    // The shapes are walked alongside the diagrams, both in ascending ID, instead of looked up one by one.
    auto shape = result.member_shapes.begin();
    write_array(sink, result.member_diagrams, [&](core::EntityId member, const analysis::MemberDiagrams& d) {
        while (shape != result.member_shapes.end() && shape->first < member) ++shape;
        // A two-cursor merge over maps ordered by ID. With diagrams for members 1, 2 and 5 and
        // shapes for 2 and 5: member 1 stops at shape 2 and gets a null deflection, 2 matches, and
        // 5 advances the cursor to 5. Shapes with no diagram are passed over.
        const bool has_shape = shape != result.member_shapes.end() && shape->first == member;
        write_member_extrema(sink, member, d, has_shape ? &shape->second : nullptr);
    });
    members.key("reactions");
    write_array(sink, result.reactions, [&](core::EntityId node, const analysis::NodeReaction& r) {
        write_reaction(sink, node, r);
    });
    members.key("second_order");
    // Written as null when the result holds no second-order information; the keys of the present
    // object stay sorted.
    if (result.second_order) {
        const analysis::SecondOrderInfo& info = *result.second_order;
        sink.begin_object();
        number_member(sink, "displacement_change", info.displacement_change);
        unsigned_member(sink, "iterations", info.iterations);
        unsigned_member(sink, "member_subdivisions", info.member_subdivisions);
        number_member(sink, "residual", info.residual);
        sink.end_object();
    } else {
        sink.null();
    }
    // Writes any extra member whose key sorts above "second_order". Without this call such members
    // would be dropped and the object would close short.
    members.finish();
    sink.end_object();
}

void write_result_block(JsonSink& sink, bool summary, const analysis::CaseResult& result,
                        std::span<const ExtraMember> extra) {
    // Both block forms receive the same extra members.
    if (summary) {
        write_result_summary(sink, result, extra);
    } else {
        write_case_result(sink, result, extra);
    }
}

void write_optional_string(JsonSink& sink, const std::string* text) {
    if (text != nullptr) {
        sink.string(*text);
    } else {
        sink.null();
    }
}

void write_load_case_entry(JsonSink& sink, const core::Model& model, bool summary, core::EntityId load_case_id,
                           const analysis::CaseResult& result) {
    const auto load_case = model.load_cases.find(load_case_id);
    // A load case missing from the model writes a null name. The pointer refers into the model,
    // which outlives the extras because they run inside write_result_block.
    const std::string* name = load_case == model.load_cases.end() ? nullptr : &load_case->second.name;
    // The extras must be sorted by key, as MergedMembers requires: "load_case_id" sorts below
    // "load_case_name".
    const ExtraMember extra[] = {
        {"load_case_id", [&](JsonSink& s) { s.unsigned_number(load_case_id); }},
        {"load_case_name", [&](JsonSink& s) { write_optional_string(s, name); }},
    };
    write_result_block(sink, summary, result, extra);
}

void write_combination_entry(JsonSink& sink, const core::Model& model, bool summary, core::EntityId combination_id,
                             const analysis::CaseResult& result) {
    const auto found = model.load_combinations.find(combination_id);
    const core::LoadCombination* combination =
        found == model.load_combinations.end() ? nullptr : &found->second;
    const ExtraMember extra[] = {
        {"factors",
         [&](JsonSink& s) {
             // Without the combination in the model, "factors" is null. Otherwise each factor is
             // written in the combination's stored order, not re-sorted.
             if (combination == nullptr) return s.null();
             s.begin_array();
             for (const core::CombinationFactor& f : combination->factors) {
                 s.element();
                 write_factor(s, f.load_case_id, f.factor);
             }
             s.end_array();
         }},
        {"load_combination_id", [&](JsonSink& s) { s.unsigned_number(combination_id); }},
        {"load_combination_name",
         [&](JsonSink& s) { write_optional_string(s, combination == nullptr ? nullptr : &combination->name); }},
    };
    write_result_block(sink, summary, result, extra);
}

/// About what the full blocks take, so that the text is not copied as it grows: a member's end forces
/// and extrema take some 1,700 bytes, a node's displacement and reaction some 250.
std::size_t estimated_full_size(const analysis::StaticResults& results) {
    // For one case with 10 members and 8 nodes: 4096 + 1700·10 + 250·8 = 23,096 bytes. Every load
    // case and every combination adds its own share.
    constexpr std::size_t member_bytes = 1700;
    constexpr std::size_t node_bytes = 250;
    std::size_t bytes = 4096;
    for (const auto* by_id : {&results.case_results, &results.combination_results})
        for (const auto& [id, result] : *by_id)
            bytes += member_bytes * result.member_diagrams.size() + node_bytes * result.displacements.size();
    return bytes;
}

void write_units(JsonSink& sink) {
    // Listed in ascending key order, because they are written straight as keys with no merge.
    constexpr std::pair<std::string_view, std::string_view> units[] = {
        {"angle", "rad"}, {"force", "N"}, {"length", "m"}, {"moment", "N*m"}};
    sink.begin_object();
    for (const auto& [quantity, unit] : units) {
        sink.key(quantity);
        sink.string(unit);
    }
    sink.end_object();
}

using ArrayWriter = std::function<void(JsonSink&)>;

void write_empty_array(JsonSink& sink) {
    sink.begin_array();
    sink.end_array();
}

/// The header's keys with the given arrays of results and the document's own further members.
void write_document(JsonSink& sink, std::string_view status, bool second_order,
                    std::optional<std::uint64_t> model_revision, std::span<const core::Diagnostic> diagnostics,
                    const ArrayWriter& results, const ArrayWriter& combination_results,
                    std::span<const ExtraMember> extra) {
    sink.begin_object();
    // The document's own extras merge into these sorted keys: "detail" lands between
    // "combination_results" and "diagnostics", and "error" between "diagnostics" and
    // "internal_force_convention".
    MergedMembers members(sink, extra);
    members.key("analysis_type");
    sink.string(second_order ? "second_order_static_2d" : "linear_static_2d");
    members.key("combination_results");
    combination_results(sink);
    members.key("diagnostics");
    // The diagnostics are built as a tree first, then walked back into the sink through
    // write_json_value.
    write_json_value(sink, diagnostics_json(diagnostics));
    members.key("internal_force_convention");
    sink.string("N_tension_positive; M_positive_compresses_local_+y; V_equals_dM_dx");
    members.key("model_revision");
    if (model_revision) {
        sink.unsigned_number(*model_revision);
    } else {
        sink.null();
    }
    members.key("results");
    results(sink);
    members.key("schema_version");
    sink.unsigned_number(1);
    members.key("sign_conventions");
    sink.string("global_right_handed_xy_ccw_positive");
    members.key("status");
    sink.string(status);
    members.key("units");
    write_units(sink);
    members.finish();
    sink.end_object();
}

void write_results_document(JsonSink& sink, const core::Model& model, bool second_order,
                            const analysis::StaticResults& results, bool summary) {
    // The diagnostics are gathered before anything is written, because the header lists them ahead
    // of "results".
    const std::vector<core::Diagnostic> diagnostics = collect_result_diagnostics(results);
    // "detail" records which block form every entry uses.
    const ExtraMember detail[] = {{"detail", [&](JsonSink& s) { s.string(summary ? "summary" : "full"); }}};
    write_document(
        sink, "success", second_order, model.revision, diagnostics,
        [&](JsonSink& s) {
            write_array(s, results.case_results, [&](core::EntityId id, const analysis::CaseResult& result) {
                write_load_case_entry(s, model, summary, id, result);
            });
        },
        [&](JsonSink& s) {
            write_array(s, results.combination_results, [&](core::EntityId id, const analysis::CaseResult& result) {
                write_combination_entry(s, model, summary, id, result);
            });
        },
        detail);
}

}  // namespace

nlohmann::json si_units_json() { return tree_of(write_units); }

nlohmann::json results_document_header(std::string_view status, bool second_order,
                                       std::optional<std::uint64_t> model_revision,
                                       std::span<const core::Diagnostic> diagnostics) {
    // The header alone: both result arrays empty and no extras, which leaves exactly the ten
    // shared keys.
    return tree_of([&](JsonSink& sink) {
        write_document(sink, status, second_order, model_revision, diagnostics, write_empty_array, write_empty_array,
                       {});
    });
}

nlohmann::json analysis_failure_document(bool second_order, std::optional<std::uint64_t> model_revision,
                                         std::span<const core::Diagnostic> diagnostics, std::string_view error) {
    // The span points at this local array, which lives until write_document returns inside the
    // tree_of call.
    const ExtraMember message[] = {{"error", [&](JsonSink& s) { s.string(error); }}};
    return tree_of([&](JsonSink& sink) {
        write_document(sink, "failed", second_order, model_revision, diagnostics, write_empty_array,
                       write_empty_array, message);
    });
}

nlohmann::json combination_factor_entry_json(core::EntityId load_case_id, double factor) {
    return tree_of([&](JsonSink& sink) { write_factor(sink, load_case_id, factor); });
}

nlohmann::json displacement_json(core::EntityId node_id, std::optional<double> ux, std::optional<double> uy,
                                 std::optional<double> rz) {
    return tree_of([&](JsonSink& sink) { write_displacement(sink, node_id, {ux, uy, rz}); });
}

nlohmann::json reaction_json(core::EntityId node_id, std::optional<double> rx, std::optional<double> ry,
                             std::optional<double> mz) {
    return tree_of([&](JsonSink& sink) { write_reaction(sink, node_id, {rx, ry, mz}); });
}

nlohmann::json end_forces_json(double n, double v, double m) {
    return tree_of([&](JsonSink& sink) { write_end_forces(sink, {n, v, m}); });
}

nlohmann::json extremum_json(double x, double value) {
    return tree_of([&](JsonSink& sink) { write_extremum(sink, x, value); });
}

// Duplicates are found by a linear search over what is already kept, so the cost grows with the
// square of the number of distinct diagnostics. The first occurrence fixes each diagnostic's
// place.
std::vector<core::Diagnostic> collect_result_diagnostics(const analysis::StaticResults& results) {
    std::vector<core::Diagnostic> collected;
    const auto collect = [&](const std::map<core::EntityId, analysis::CaseResult>& by_id) {
        for (const auto& [id, result] : by_id) {
            for (const core::Diagnostic& diagnostic : result.diagnostics) {
                if (std::ranges::find(collected, diagnostic) == collected.end()) collected.push_back(diagnostic);
            }
        }
    };
    // Load cases go first, so a warning that a case and a combination share keeps its load-case
    // position.
    collect(results.case_results);
    collect(results.combination_results);
    return collected;
}

nlohmann::json analysis_results_document(const core::Model& model, bool second_order,
                                         const analysis::StaticResults& results, bool summary) {
    return tree_of([&](JsonSink& sink) { write_results_document(sink, model, second_order, results, summary); });
}

std::string analysis_results_document_text(const core::Model& model, bool second_order,
                                           const analysis::StaticResults& results, bool summary) {
    std::string text;
    // Only the full form gets the estimate; the summary is left to grow as it is written.
    if (!summary) text.reserve(estimated_full_size(results));
    // With no drain, the whole text stays in `text` until it is returned.
    JsonTextSink sink(text);
    write_results_document(sink, model, second_order, results, summary);
    return text;
}

void write_analysis_results_document(JsonSink& sink, const core::Model& model, bool second_order,
                                     const analysis::StaticResults& results, bool summary) {
    // Lets the caller pass its own sink, such as a text sink that drains pieces as containers
    // close.
    write_results_document(sink, model, second_order, results, summary);
}

}  // namespace kx::cli
