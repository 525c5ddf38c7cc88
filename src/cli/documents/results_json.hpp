// cli/documents/results_json.hpp: the analyze command's documents: the header both share, the failure document and
// the entries of the results document. Every object keeps its keys sorted; IDs, counts and the revision
// are unsigned integers; a value that is not finite, or absent, is written as null. Each document is
// written once, through a `JsonSink`: into a value tree, or for the results document straight into its
// pretty text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/results.hpp"
#include "cli/documents/json_sink.hpp"
#include "core/model/entities.hpp"
#include "core/validation/diagnostic.hpp"

namespace kx::cli {

/// {"angle": "rad", "force": "N", "length": "m", "moment": "N*m"}: the SI units of every document.
nlohmann::json si_units_json();

/// The ten keys both documents share: "analysis_type" ("linear_static_2d" or "second_order_static_2d"),
/// empty "combination_results" and "results", "diagnostics", the conventions, "model_revision" (null when
/// absent), "schema_version" 1, "status" and the SI "units".
nlohmann::json results_document_header(std::string_view status, bool second_order,
                                       std::optional<std::uint64_t> model_revision,
                                       std::span<const core::Diagnostic> diagnostics);

/// The header with status "failed" and "error": the message without "error: "; no "detail".
nlohmann::json analysis_failure_document(bool second_order, std::optional<std::uint64_t> model_revision,
                                         std::span<const core::Diagnostic> diagnostics, std::string_view error);

/// {"factor", "load_case_id"}.
nlohmann::json combination_factor_entry_json(core::EntityId load_case_id, double factor);

/// {"node", "rz", "ux", "uy"}, a missing component null.
nlohmann::json displacement_json(core::EntityId node_id, std::optional<double> ux, std::optional<double> uy,
                                 std::optional<double> rz);

/// {"mz", "node", "rx", "ry"}, a missing component null.
nlohmann::json reaction_json(core::EntityId node_id, std::optional<double> rx, std::optional<double> ry,
                             std::optional<double> mz);

/// {"m", "n", "v"}: the internal forces at one end of a member.
nlohmann::json end_forces_json(double n, double v, double m);

/// {"value", "x"}: a value and its position along the member, m.
nlohmann::json extremum_json(double x, double value);

/// The results' warnings, load cases first then combinations in ascending ID, each listed once at its
/// first occurrence.
std::vector<core::Diagnostic> collect_result_diagnostics(const analysis::StaticResults& results);

/// The header with status "success", "detail" ("full" or "summary") and one entry per result.
nlohmann::json analysis_results_document(const core::Model& model, bool second_order,
                                         const analysis::StaticResults& results, bool summary);

/// `analysis_results_document` written into a sink.
void write_analysis_results_document(JsonSink& sink, const core::Model& model, bool second_order,
                                     const analysis::StaticResults& results, bool summary);

/// The pretty text of `analysis_results_document`, byte for byte, written without building the tree.
std::string analysis_results_document_text(const core::Model& model, bool second_order,
                                           const analysis::StaticResults& results, bool summary);

}  // namespace kx::cli
