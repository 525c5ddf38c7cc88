// cli/query_member.cpp: the member query runner, its stations and its documents.
#include "cli/query_member.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "analysis/first_order.hpp"
#include "base/io_error.hpp"
#include "base/number_text.hpp"
#include "cli/analyze.hpp"
#include "cli/documents/member_json.hpp"
#include "cli/selection.hpp"
#include "cli/validate.hpp"
#include "core/model/store.hpp"
#include "io/load.hpp"
#include "io/project_io_error.hpp"

namespace kx::cli {
namespace {

using analysis::ResultSource;
using nlohmann::json;

// Sampling never gives fewer than two stations, so both ends of the member are always included.
constexpr std::uint64_t min_samples = 2;
// Positions within this fraction of max(bound, 1) outside the member are rounding, not a mistake.
constexpr double position_tolerance = 1e-9;

// The value is written as null where the diagram gives none at that position.
json value_or_null(std::optional<double> value) { return value ? json(*value) : json(nullptr); }

// Positions appear in the order that roots() returns them; an array with no roots is written as
// empty.
json roots_json(const fem::PiecewisePolynomial& function) {
    json positions = json::array();
    for (double x : function.roots()) positions.push_back(x);
    return positions;
}

// The kind of result and its entity's name, under the keys of that kind.
void add_source(json& document, const core::Model& model, ResultSource source) {
    // The ID is written even when no entity of that kind has it; only the name becomes null then.
    if (source.kind == ResultSource::Kind::load_case) {
        const auto load_case = core::get_load_case(model, source.id);
        document["load_case_id"] = source.id;
        document["load_case_name"] = load_case ? json(load_case->name) : json(nullptr);
    } else {
        const auto combination = core::get_load_combination(model, source.id);
        document["load_combination_id"] = source.id;
        document["load_combination_name"] = combination ? json(combination->name) : json(nullptr);
    }
}

// The map searched follows the source's kind. The result is null when the analysis holds no entry
// for that ID.
const analysis::CaseResult* find_result(const analysis::StaticResults& results, ResultSource source) {
    const auto& map =
        source.kind == ResultSource::Kind::load_case ? results.case_results : results.combination_results;
    const auto found = map.find(source.id);
    return found == map.end() ? nullptr : &found->second;
}

}  // namespace

// Takes a position that is either absolute in metres or a fraction of the length, and returns
// metres clamped into [0, length]. For length 5000 m the tolerance is 5e-6, so 5000.000001 is
// accepted and becomes 5000. Normalized 0.5 on a 5 m member gives 2.5.
std::expected<double, std::string> check_position_in_member(double position, bool normalized, double length_m) {
    const double bound = normalized ? 1.0 : length_m;
    const double tolerance = position_tolerance * std::max(bound, 1.0);
    // Written so that NaN fails the test and is refused.
    if (!(std::isfinite(position) && position >= -tolerance && position <= bound + tolerance))
        return std::unexpected("position " + base::format_plain(position) + " is outside the member (0 to " +
                               base::format_plain(bound) + (normalized ? "" : " m") + ")");
    // Clamping removes the tolerated overshoot, so -1e-12 becomes 0.
    const double scale = normalized ? length_m : 1.0;
    return std::clamp(position * scale, 0.0, length_m);
}

// Sampled stations are spread evenly, and the count is clamped into [min_samples,
// max_member_stations], so 0 or 1 gives start and end. Given positions keep their order and
// duplicates. The first out-of-range position ends the call with its message.
std::expected<std::vector<double>, std::string> member_stations(const StationRequest& request, double length_m) {
    std::vector<double> stations;
    if (const auto* samples = std::get_if<StationRequest::Samples>(&request.kind)) {
        const std::uint64_t count = std::clamp<std::uint64_t>(samples->count, min_samples, max_member_stations);
        stations.reserve(count);
        // Count 3 on a 6 m member gives 0 and 3 here. The end is then pushed as length_m itself,
        // so the last station is exactly the length and carries no rounding.
        for (std::uint64_t i = 0; i + 1 < count; ++i)
            stations.push_back(static_cast<double>(i) * length_m / static_cast<double>(count - 1));
        stations.push_back(length_m);
        return stations;
    }
    const auto& positions = std::get<StationRequest::Positions>(request.kind);
    // Given positions are never clamped to the limit; too many, or none, is an error.
    if (positions.values.empty() || positions.values.size() > max_member_stations)
        return std::unexpected("give 1 to " + std::to_string(max_member_stations) + " positions");
    stations.reserve(positions.values.size());
    for (double value : positions.values) {
        auto x = check_position_in_member(value, positions.normalized, length_m);
        if (!x) return std::unexpected(std::move(x.error()));
        stations.push_back(*x);
    }
    return stations;
}

// One station's record: the forces at x, the local and global displacements, and the global
// coordinates, found by stepping x along the member's direction from its start node.
json station_json(double x, const analysis::MemberDiagrams& diagrams, const analysis::MemberShape& shape,
                  double length_m) {
    const auto [u, v] = analysis::member_local_displacement_at(shape, x);
    const auto [ux, uy] = analysis::member_global_displacement_at(shape, x);
    json station = json::object();
    station["x"] = x;
    // A member of zero length reports 0 here instead of dividing by zero.
    station["x_normalized"] = length_m > 0.0 ? x / length_m : 0.0;
    station["position"] = json::array(
        {shape.start.x + x * shape.direction.cos, shape.start.y + x * shape.direction.sin});
    station["n"] = value_or_null(diagrams.n.value_at(x));
    station["v"] = value_or_null(diagrams.v.value_at(x));
    station["m"] = value_or_null(diagrams.m.value_at(x));
    station["local"] = {{"u", u}, {"v", v}};
    station["global"] = {{"ux", ux}, {"uy", uy}};
    return station;
}

// Both the success and failure documents start here. stations is always present, empty until the
// success path fills it. analysis_type and model_revision are null when they are not known, as
// when the project could not be read.
json query_member_header(std::string_view status, std::optional<core::AnalysisOrder> order,
                         std::optional<std::uint64_t> model_revision, std::span<const core::Diagnostic> diagnostics) {
    json header = json::object();
    header["schema_version"] = std::uint64_t{1};
    header["status"] = std::string(status);
    if (order)
        header["analysis_type"] =
            *order == core::AnalysisOrder::second_order ? "second_order_static_2d" : "linear_static_2d";
    else
        header["analysis_type"] = nullptr;
    header["model_revision"] = model_revision ? json(*model_revision) : json(nullptr);
    header["units"] = {{"length", "m"}, {"force", "N"}, {"moment", "N*m"}, {"angle", "rad"}};
    header["sign_conventions"] = "global_right_handed_xy_ccw_positive";
    header["internal_force_convention"] = "N_tension_positive; M_positive_compresses_local_+y; V_equals_dM_dx";
    header["diagnostics"] = diagnostics_json(diagnostics);
    header["stations"] = json::array();
    return header;
}

// The document records the error, and messages carries the diagnostics' lines together with it for
// standard error. The exit status is passed through unchanged.
CommandOutput query_member_failure_document(std::optional<core::AnalysisOrder> order,
                                            std::optional<std::uint64_t> model_revision,
                                            std::span<const core::Diagnostic> diagnostics, const std::string& error,
                                            std::uint8_t exit_status) {
    CommandOutput output;
    output.document = query_member_header("failed", order, model_revision, diagnostics);
    output.document["error"] = error;
    output.messages = diagnostic_error_lines(diagnostics, error);
    output.exit_status = exit_status;
    return output;
}

namespace {

/// `run_query_member` but for a memory allocation that fails.
CommandOutput query_project_member(const std::filesystem::path& project_path, const MemberQuery& query,
                                   const io::ReadRules& reading) {
    // Exit status 2 marks a request or input problem: an unreadable project, an unknown member, a
    // bad selection or bad stations. Status 1 marks an analysis that failed or gave no result for
    // the member.
    const auto project = io::load_project(project_path, reading);
    if (!project)
        return query_member_failure_document(std::nullopt, std::nullopt, {},
                                             io::display_project_io_error(project.error()), 2);
    const core::Model& model = project->model;
    // A theory given in the query overrides the model's own analysis order. The chosen order is
    // what every later document reports.
    const core::AnalysisOrder order = query.theory ? (*query.theory == Theory::second_order
                                                          ? core::AnalysisOrder::second_order
                                                          : core::AnalysisOrder::first_order)
                                                   : model.analysis.order;
    const auto fail = [&](std::span<const core::Diagnostic> diagnostics, const std::string& error,
                          std::uint8_t status) {
        return query_member_failure_document(order, model.revision, diagnostics, error, status);
    };

    // The member and the result source are checked before the analysis runs, so a wrong ID costs
    // no solve.
    const auto member = core::get_member(model, query.member);
    if (!member) return fail({}, "no member has ID " + std::to_string(query.member), 2);
    const auto source = resolve_result_source(model, CaseSelection{query.case_, query.combination, std::nullopt});
    if (!source) return fail({}, source.error(), 2);

    // Only the selected case or combination is analysed. Its ID goes into whichever span matches
    // its kind, and the other span stays empty.
    const std::vector<core::EntityId> one_source{source->id};
    const bool is_case = source->kind == ResultSource::Kind::load_case;
    const auto results = analysis::analyze_static(model, is_case ? std::span<const core::EntityId>(one_source)
                                                                 : std::span<const core::EntityId>(),
                                                  is_case ? std::span<const core::EntityId>()
                                                          : std::span<const core::EntityId>(one_source),
                                                  order == core::AnalysisOrder::second_order);
    if (!results) {
        const std::vector<core::Diagnostic> diagnostics = analysis::analysis_error_diagnostics(results.error());
        return fail(diagnostics, analysis::format_analysis_error(results.error()), 1);
    }

    // The member must have both diagrams and a shape; either one missing is treated as no result.
    const analysis::CaseResult* result = find_result(*results, *source);
    const auto no_result = [&] {
        return fail({}, "the analysis gave no result for member " + std::to_string(query.member), 1);
    };
    if (result == nullptr) return no_result();
    const auto diagrams = result->member_diagrams.find(query.member);
    const auto shape = result->member_shapes.find(query.member);
    if (diagrams == result->member_diagrams.end() || shape == result->member_shapes.end()) return no_result();

    // Stations are checked only after the analysis, because their bound is the length that the
    // diagrams report.
    const double length = diagrams->second.length;
    const auto stations = member_stations(query.stations, length);
    if (!stations) return fail({}, stations.error(), 2);

    CommandOutput output;
    json& document = output.document;
    // The header's diagnostics come from the case result, so warnings from a successful analysis
    // still reach the document.
    document = query_member_header("success", order, model.revision, result->diagnostics);
    add_source(document, model, *source);
    document["member"] = query.member;
    document["start_node"] = member->start_node;
    document["end_node"] = member->end_node;
    document["length"] = length;
    json& station_list = document["stations"];
    for (double x : *stations) station_list.push_back(station_json(x, diagrams->second, shape->second, length));
    document["extrema"] = member_extrema_json(query.member, diagrams->second, &shape->second);
    // These are the positions where the axial force, shear and moment diagrams each cross zero.
    document["zero_crossings"] = {{"n", roots_json(diagrams->second.n)},
                                  {"v", roots_json(diagrams->second.v)},
                                  {"m", roots_json(diagrams->second.m)}};
    output.exit_status = 0;
    return output;
}

}  // namespace

// Only a failed allocation is caught here; any other exception propagates. The document then has
// no order or revision and uses exit status 2, as for an unreadable project.
CommandOutput run_query_member(const std::filesystem::path& project_path, const MemberQuery& query,
                               const io::ReadRules& reading) {
    try {
        return query_project_member(project_path, query, reading);
    } catch (const std::bad_alloc&) {
        // Everything the query held is freed by now; the document says what an unreadable project's says.
        return query_member_failure_document(std::nullopt, std::nullopt, {},
                                             base::format_io_error(base::current_exception_error()), 2);
    }
}

}  // namespace kx::cli
