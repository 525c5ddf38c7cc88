// cli/mcp/dispatch.cpp: the ten tools, their allowed arguments and reading order.
#include "cli/mcp/dispatch.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "cli/analyze.hpp"
#include "cli/json_text.hpp"
#include "cli/mcp/arguments.hpp"
#include "cli/mcp/drawing_arguments.hpp"
#include "cli/mcp/edit/edit.hpp"
#include "cli/mcp/tool_result.hpp"
#include "cli/validate.hpp"

namespace kx::mcp {
namespace {

using nlohmann::json;

inline constexpr std::uint32_t first_mode = 1;
inline constexpr std::uint32_t last_mode = 100;
inline constexpr std::uint32_t last_report_modes = 20;
inline constexpr std::uint32_t last_member_id = 4294967295u;
inline constexpr std::uint32_t first_samples = 2;
inline constexpr std::uint32_t last_samples = 200;

json argument_error(const std::string& message) { return tool_result("error: " + message, true); }

// What a tool gives whose runner this build does not have yet; its arguments were checked and read.
json not_built(std::string_view tool) {
    return tool_result("error: the `" + std::string(tool) + "` tool is not built yet in this version", true);
}

json validate_project(const json& arguments) {
    constexpr std::array<std::string_view, 1> allowed{"path"};
    if (auto checked = check_arguments(arguments, allowed); !checked) return argument_error(checked.error());
    const auto path = required_path_argument(arguments, "path");
    if (!path) return argument_error(path.error());
    cli::CommandOutput output = cli::validation_report(*path);
    // Validation errors are findings in the document; only a file that cannot be loaded fails the call.
    return tool_result(cli::json_pretty(output.document), output.exit_status == 2);
}

json inspect_model(const json& arguments) {
    constexpr std::array<std::string_view, 1> allowed{"path"};
    if (auto checked = check_arguments(arguments, allowed); !checked) return argument_error(checked.error());
    const auto path = required_path_argument(arguments, "path");
    if (!path) return argument_error(path.error());
    return not_built("inspect_model");
}

json analyze(const json& arguments) {
    constexpr std::array<std::string_view, 5> allowed{"path", "case", "combination", "theory", "summary"};
    if (auto checked = check_arguments(arguments, allowed); !checked) return argument_error(checked.error());
    // A case and a combination together are both analysed: no "not both" rule here.
    const auto case_ = optional_string_argument(arguments, "case");
    if (!case_) return argument_error(case_.error());
    const auto combination = optional_string_argument(arguments, "combination");
    if (!combination) return argument_error(combination.error());
    const auto theory = optional_theory_argument(arguments, "theory");
    if (!theory) return argument_error(theory.error());
    const auto summary = optional_bool_argument(arguments, "summary");
    if (!summary) return argument_error(summary.error());
    const auto path = required_path_argument(arguments, "path");
    if (!path) return argument_error(path.error());
    cli::CaseSelection selection;
    if (*case_) selection.case_ = std::string(**case_);
    if (*combination) selection.combination = std::string(**combination);
    selection.theory = *theory;
    const cli::CommandOutput output = cli::run_analyze(*path, selection, summary->value_or(false));
    return tool_result(cli::json_pretty(output.document), output.exit_status != 0);
}

json buckling(const json& arguments) {
    constexpr std::array<std::string_view, 4> allowed{"path", "case", "combination", "modes"};
    if (auto checked = check_arguments(arguments, allowed); !checked) return argument_error(checked.error());
    const auto case_ = optional_string_argument(arguments, "case");
    if (!case_) return argument_error(case_.error());
    const auto combination = optional_string_argument(arguments, "combination");
    if (!combination) return argument_error(combination.error());
    if (auto both = check_case_or_combination(case_->has_value(), combination->has_value()); !both)
        return argument_error(both.error());
    if (auto modes = optional_bounded_integer_argument(arguments, "modes", first_mode, last_mode); !modes)
        return argument_error(modes.error());
    if (auto path = required_path_argument(arguments, "path"); !path) return argument_error(path.error());
    return not_built("buckling");
}

json query_member(const json& arguments) {
    constexpr std::array<std::string_view, 8> allowed{"path",   "case",      "combination", "theory",
                                                      "member", "positions", "normalized",  "samples"};
    if (auto checked = check_arguments(arguments, allowed); !checked) return argument_error(checked.error());
    const auto case_ = optional_string_argument(arguments, "case");
    if (!case_) return argument_error(case_.error());
    const auto combination = optional_string_argument(arguments, "combination");
    if (!combination) return argument_error(combination.error());
    if (auto theory = optional_theory_argument(arguments, "theory"); !theory) return argument_error(theory.error());
    if (auto both = check_case_or_combination(case_->has_value(), combination->has_value()); !both)
        return argument_error(both.error());
    const auto member = optional_bounded_integer_argument(arguments, "member", 1, last_member_id);
    if (!member) return argument_error(member.error());
    if (!*member) return argument_error("`member` (a member ID) is required");
    const auto samples = optional_bounded_integer_argument(arguments, "samples", first_samples, last_samples);
    if (!samples) return argument_error(samples.error());
    const auto normalized = optional_bool_argument(arguments, "normalized");
    if (!normalized) return argument_error(normalized.error());
    const auto positions = optional_number_list_argument(arguments, "positions");
    if (!positions) return argument_error(positions.error());
    if (*positions && *samples) return argument_error("give either `positions` or `samples`, not both");
    if (*normalized && !*positions) return argument_error("`normalized` applies to `positions` only");
    if (auto path = required_path_argument(arguments, "path"); !path) return argument_error(path.error());
    return not_built("query_member");
}

json export_svg(const json& arguments) {
    constexpr std::array<std::string_view, 12> allowed{"path",   "case",     "combination", "diagram",
                                                       "mode",   "theory",   "reactions",   "labels",
                                                       "theme",  "width",    "height",      "output"};
    if (auto checked = check_arguments(arguments, allowed); !checked) return argument_error(checked.error());
    if (auto path = required_path_argument(arguments, "path"); !path) return argument_error(path.error());
    if (auto output = required_path_argument(arguments, "output"); !output) return argument_error(output.error());
    if (auto options = parse_drawing_options(arguments); !options) return argument_error(options.error());
    return not_built("export_svg");
}

json export_docx(const json& arguments) {
    constexpr std::array<std::string_view, 5> allowed{"path", "output", "buckling", "figures", "theme"};
    if (auto checked = check_arguments(arguments, allowed); !checked) return argument_error(checked.error());
    if (auto path = required_path_argument(arguments, "path"); !path) return argument_error(path.error());
    if (auto output = required_path_argument(arguments, "output"); !output) return argument_error(output.error());
    if (auto modes = optional_bounded_integer_argument(arguments, "buckling", 0, last_report_modes); !modes)
        return argument_error(modes.error());
    if (auto figures = optional_bool_argument(arguments, "figures"); !figures) return argument_error(figures.error());
    if (auto theme = optional_theme_argument(arguments, "theme"); !theme) return argument_error(theme.error());
    return not_built("export_docx");
}

json list_catalog(const json&) { return not_built("list_catalog"); }

json render_preview(const json&) { return not_built("render_preview"); }

json edit_model(const json& arguments) {
    auto outcome = run_edit_model(arguments);
    if (!outcome) return argument_error(outcome.error());
    return tool_result(std::move(outcome->text), outcome->is_error);
}

struct Tool {
    std::string_view name;
    json (*call)(const json&);
};

constexpr std::array<Tool, 10> tools{{
    {"validate_project", validate_project},
    {"inspect_model", inspect_model},
    {"list_catalog", list_catalog},
    {"analyze", analyze},
    {"buckling", buckling},
    {"query_member", query_member},
    {"export_svg", export_svg},
    {"export_docx", export_docx},
    {"render_preview", render_preview},
    {"edit_model", edit_model},
}};

}  // namespace

std::optional<json> call_tool(std::string_view name, const json& arguments) {
    for (const Tool& tool : tools)
        if (tool.name == name) return tool.call(arguments);
    return std::nullopt;
}

}  // namespace kx::mcp
