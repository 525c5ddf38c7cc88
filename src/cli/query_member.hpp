// cli/query_member.hpp: one member of one analysed load case or combination, evaluated at chosen
// stations: N, V, M and the displacements there, the member's extrema and where N, V and M change sign.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/member_shape.hpp"
#include "analysis/results.hpp"
#include "cli/command_output.hpp"
#include "cli/enums.hpp"
#include "core/model/entities.hpp"
#include "core/validation/diagnostic.hpp"
#include "io/load.hpp"

namespace kx::cli {

/// The most stations one request may give or ask for.
inline constexpr std::size_t max_member_stations = 1000;

/// `count` evenly spaced stations, both ends included.
struct SampleStations {
    std::uint64_t count = 11;
};

/// Explicit stations in m from the start node, or fractions of the length when `normalized`.
struct PositionStations {
    std::vector<double> values;
    bool normalized = false;
};

/// Where to evaluate the member.
struct StationRequest {
    using Samples = SampleStations;
    using Positions = PositionStations;
    std::variant<Samples, Positions> kind;
};

/// The request of the member query.
struct MemberQuery {
    StationRequest stations;
    std::optional<std::string> case_ = std::nullopt;
    std::optional<std::string> combination = std::nullopt;
    std::optional<Theory> theory = std::nullopt;  // absent: the project's analysis order
    core::EntityId member = 0;
};

/// Loads the project by `reading`, analyses the one load case or combination the query names (the first active load
/// case when it names none) and returns the query document with status 0; on failure the failure document with
/// status 2 (unreadable file, unknown member, unresolved source, refused positions, memory run out) or 1 (failed
/// analysis, no result for the member), and the lines a terminal would print.
CommandOutput run_query_member(const std::filesystem::path& project_path, const MemberQuery& query,
                               const io::ReadRules& reading);

/// The station positions in m on a member of length `length_m`: samples spread i·L/(N − 1) with N
/// clamped to 2..=1000 and the last exactly L; positions in the order given, repetitions kept. Fails with
/// "give 1 to 1000 positions" or the first refused position's message.
std::expected<std::vector<double>, std::string> member_stations(const StationRequest& request, double length_m);

/// One explicit position: admitted within 0 − tol to bound + tol (bound 1 when normalized, else L;
/// tol = 1e-9·max(bound, 1)) and returned in m clamped to [0, L]; otherwise
/// "position {} is outside the member (0 to {}{})" with " m" unless normalized.
std::expected<double, std::string> check_position_in_member(double position, bool normalized, double length_m);

/// {global: {ux, uy}, local: {u, v}, m, n, position: [x, y], v, x, x_normalized} at x m from the start.
nlohmann::json station_json(double x, const analysis::MemberDiagrams& diagrams, const analysis::MemberShape& shape,
                            double length_m);

/// The keys every query document has: analysis_type (null without an order), diagnostics,
/// internal_force_convention, model_revision (null without one), schema_version 1, sign_conventions,
/// an empty stations array, status and the SI units.
nlohmann::json query_member_header(std::string_view status, std::optional<core::AnalysisOrder> order,
                                   std::optional<std::uint64_t> model_revision,
                                   std::span<const core::Diagnostic> diagnostics);

/// The header with status "failed" and `error`, the lines of `diagnostic_error_lines` and the status.
CommandOutput query_member_failure_document(std::optional<core::AnalysisOrder> order,
                                            std::optional<std::uint64_t> model_revision,
                                            std::span<const core::Diagnostic> diagnostics, const std::string& error,
                                            std::uint8_t exit_status);

}  // namespace kx::cli
