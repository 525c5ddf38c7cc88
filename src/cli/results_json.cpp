// cli/results_json.cpp: the header, the failure document and the entries of the results document.
#include "cli/results_json.hpp"

#include <string>

#include "cli/validate.hpp"

namespace kx::cli {

nlohmann::json results_document_header(std::string_view status, bool second_order,
                                       std::optional<std::uint64_t> model_revision,
                                       std::span<const core::Diagnostic> diagnostics) {
    nlohmann::json header = nlohmann::json::object();
    header["analysis_type"] = second_order ? "second_order_static_2d" : "linear_static_2d";
    header["combination_results"] = nlohmann::json::array();
    header["diagnostics"] = diagnostics_json(diagnostics);
    header["internal_force_convention"] = "N_tension_positive; M_positive_compresses_local_+y; V_equals_dM_dx";
    header["model_revision"] = model_revision ? nlohmann::json(*model_revision) : nlohmann::json(nullptr);
    header["results"] = nlohmann::json::array();
    header["schema_version"] = std::uint64_t{1};
    header["sign_conventions"] = "global_right_handed_xy_ccw_positive";
    header["status"] = std::string(status);
    header["units"] = {{"angle", "rad"}, {"force", "N"}, {"length", "m"}, {"moment", "N*m"}};
    return header;
}

nlohmann::json analysis_failure_document(bool second_order, std::optional<std::uint64_t> model_revision,
                                         std::span<const core::Diagnostic> diagnostics, std::string_view error) {
    nlohmann::json document = results_document_header("failed", second_order, model_revision, diagnostics);
    document["error"] = std::string(error);
    return document;
}

nlohmann::json combination_factor_entry_json(core::EntityId load_case_id, double factor) {
    return {{"factor", factor}, {"load_case_id", load_case_id}};
}

nlohmann::json optional_number(std::optional<double> value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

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

}  // namespace kx::cli
