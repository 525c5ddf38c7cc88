// cli/documents/buckling_json.cpp: the buckling documents.
#include "cli/documents/buckling_json.hpp"

#include <cstddef>
#include <string>
#include <utility>

#include "cli/documents/results_json.hpp"
#include "cli/documents/validation_json.hpp"

namespace kx::cli {
namespace {

/// {"load_case_id", "load_case_name"} or {"load_combination_id", "load_combination_name"}; the name null when
/// the model has no such entity.
nlohmann::json source_json(const core::Model& model, analysis::ResultSource source) {
    // Any source whose kind is not a load case is looked up as a load combination, so there are
    // exactly two shapes of "source".
    if (source.kind == analysis::ResultSource::Kind::load_case) {
        // The id is written even when no case matches it; only the name becomes null.
        const auto found = model.load_cases.find(source.id);
        return {{"load_case_id", source.id},
                {"load_case_name",
                 found == model.load_cases.end() ? nlohmann::json(nullptr) : nlohmann::json(found->second.name)}};
    }
    const auto found = model.load_combinations.find(source.id);
    return {{"load_combination_id", source.id},
            {"load_combination_name",
             found == model.load_combinations.end() ? nlohmann::json(nullptr) : nlohmann::json(found->second.name)}};
}

}  // namespace

// Both buckling documents start from this header, and only the success document fills "modes". A
// failure document therefore still carries every key, with "modes" as an empty array.
nlohmann::json buckling_document_header(std::string_view status, std::optional<std::uint64_t> model_revision,
                                        std::span<const core::Diagnostic> diagnostics) {
    nlohmann::json header = nlohmann::json::object();
    header["analysis_type"] = "elastic_buckling_2d";
    header["diagnostics"] = diagnostics_json(diagnostics);
    // A model without a revision gets an explicit null, so the key is always present.
    header["model_revision"] = model_revision ? nlohmann::json(*model_revision) : nlohmann::json(nullptr);
    header["modes"] = nlohmann::json::array();
    header["note"] = std::string(buckling_note);
    header["schema_version"] = std::uint64_t{1};
    header["sign_conventions"] = "global_right_handed_xy_ccw_positive";
    header["status"] = std::string(status);
    header["units"] = si_units_json();
    return header;
}

// The header's empty "modes" is replaced at the end. "source", "member_subdivisions" and
// "reference_axial_forces" appear only in the success document.
nlohmann::json buckling_success_document(const core::Model& model, const analysis::BucklingResult& result) {
    nlohmann::json document = buckling_document_header("success", model.revision, result.diagnostics);
    document["source"] = source_json(model, result.source);
    document["member_subdivisions"] = result.member_subdivisions;
    nlohmann::json forces = nlohmann::json::array();
    // One {"member", "n"} entry is written per member, in the order the result's container yields
    // them.
    for (const auto& [member, force] : result.reference_axial_forces)
        forces.push_back(reference_axial_force_json(member, force));
    document["reference_axial_forces"] = std::move(forces);
    nlohmann::json modes = nlohmann::json::array();
    // Positions are 1-based: result.modes[0] is written as mode 1, and result.modes[2] as mode 3.
    for (std::size_t i = 0; i < result.modes.size(); ++i) modes.push_back(buckling_mode_json(result.modes[i], i + 1));
    document["modes"] = std::move(modes);
    return document;
}

nlohmann::json buckling_mode_json(const analysis::BucklingMode& mode, std::uint64_t position) {
    nlohmann::json displacements = nlohmann::json::array();
    // One entry per node the mode carries, in the container's order; nodes absent from the mode
    // get no entry.
    for (const auto& [node, displacement] : mode.displacements)
        displacements.push_back(mode_displacement_json(node, displacement));
    return {{"displacements", std::move(displacements)},
            {"load_factor", mode.load_factor},
            {"mode", position},
            {"residual", mode.residual}};
}

nlohmann::json mode_displacement_json(core::EntityId node_id, const analysis::NodeDisplacement& displacement) {
    // Only the three mode components are passed on, and the null rule for missing or non-finite
    // values is applied there.
    return displacement_json(node_id, displacement.ux, displacement.uy, displacement.rz);
}

nlohmann::json reference_axial_force_json(core::EntityId member_id, double axial_force) {
    return {{"member", member_id}, {"n", axial_force}};
}

}  // namespace kx::cli
