// cli/mcp/dispatch.cpp: the ten tools, their allowed arguments and reading order.
#include "cli/mcp/dispatch.hpp"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "base/io_error.hpp"
#include "base/output_file.hpp"
#include "cli/analyze.hpp"
#include "cli/buckling.hpp"
#include "cli/command_output.hpp"
#include "cli/export_docx.hpp"
#include "cli/export_svg.hpp"
#include "cli/documents/json_text.hpp"
#include "cli/mcp/arguments.hpp"
#include "cli/mcp/catalog.hpp"
#include "cli/mcp/drawing_arguments.hpp"
#include "cli/mcp/edit/edit.hpp"
#include "cli/mcp/inspect.hpp"
#include "cli/mcp/preview.hpp"
#include "cli/mcp/tool_result.hpp"
#include "cli/project_reading.hpp"
#include "cli/query_member.hpp"
#include "cli/validate.hpp"

namespace kx::mcp {
namespace {

using nlohmann::json;

// Upper bound of the `buckling` argument of export_docx, whose range starts at 0 and whose default
// is 0.
inline constexpr std::uint32_t last_report_modes = 20;
// The largest 32-bit value, so the `member` range 1..=4294967295 accepts every positive ID and
// refuses only 0.
inline constexpr std::uint32_t last_member_id = 4294967295u;
// `samples` may be 2..=200; 11 is used when neither `samples` nor `positions` is given.
inline constexpr std::uint32_t first_samples = 2;
inline constexpr std::uint32_t last_samples = 200;
inline constexpr std::uint32_t default_samples = 11;

// `case` and `combination` (texts, kept as sent), then `theory` when the tool takes one.
ArgumentResult<cli::CaseSelection> read_case_selection(const json& arguments, bool with_theory) {
    // CaseSelection holds owned strings, so each view read from `arguments` is copied, and an
    // absent argument stays absent.
    const auto owned = [](std::optional<std::string_view> text) -> std::optional<std::string> {
        if (!text) return std::nullopt;
        return std::string(*text);
    };
    cli::CaseSelection selection;
    // Read in the order case, combination, theory; the first failing reader's message is returned,
    // so a bad `case` is reported even when `theory` is also wrong.
    const auto case_ = optional_string_argument(arguments, "case");
    if (!case_) return std::unexpected(case_.error());
    selection.case_ = owned(*case_);
    const auto combination = optional_string_argument(arguments, "combination");
    if (!combination) return std::unexpected(combination.error());
    selection.combination = owned(*combination);
    if (with_theory) {
        // Only tools that take a theory read it; otherwise `selection.theory` keeps the value
        // CaseSelection was built with.
        const auto theory = optional_theory_argument(arguments, "theory");
        if (!theory) return std::unexpected(theory.error());
        selection.theory = *theory;
    }
    return selection;
}

// A runner's document as the text; its message lines are for a terminal and are dropped.
json document_result(const cli::CommandOutput& output) {
    // Any nonzero exit status of the runner, not only 2, marks the result as an error.
    return tool_result(cli::command_document_text(output), output.exit_status != 0);
}

// The finished drawing or report written whole to `output`: "wrote {output} ({n} bytes)", or the write
// failure with the target left as it was.
json written_result(const std::string& output, std::string_view bytes, const ToolContext& context) {
    if (auto written = base::write_output_atomically(output, bytes, context.inherited); !written)
        return error_result(base::cannot_write_message(output, std::move(written.error())));
    // The count is the size of the bytes handed over, e.g. a 1234-byte drawing gives "wrote
    // out.svg (1234 bytes)".
    return tool_result("wrote " + output + " (" + std::to_string(bytes.size()) + " bytes)", false);
}

// What an export tool may write: not the project (`check_output_is_not_project`), and not the server's own
// standard output or standard input, which carry the protocol: the file's bytes would land between the replies, or
// be read as requests (/dev/stdout, /dev/fd/0, or a FIFO that is the client's pipe). Nothing is read or written
// when it is refused.
std::expected<void, std::string> check_export_output(const std::string& path, const std::string& output,
                                                     const ToolContext& context) {
    // The project check comes first, and its message is returned unchanged.
    if (auto separate = cli::check_output_is_not_project(path, output, context.inherited); !separate)
        return separate;
    // A lookup that fails or yields no identity is not refused here; the stream comparison runs
    // only when an identity is known.
    const auto identity = base::output_file_identity(output, context.inherited);
    if (!identity || !*identity) return {};
    // These are the streams of `tool_server_reading`, so the message reads e.g. "cannot write
    // /dev/stdout: it is the tool server's standard output, which carries its replies".
    for (const io::OwnStream& stream : context.reading.own_streams)
        if (io::own_stream_identity(stream) == **identity)
            return std::unexpected("cannot write " + base::path_to_text_lossy(output) + ": it is " + stream.name);
    return {};
}

json validate_project(const json& arguments, const ToolContext& context) {
    // Any other argument is refused by `check_arguments` before `path` is read.
    constexpr std::array<std::string_view, 1> allowed{"path"};
    if (auto checked = check_arguments(arguments, allowed); !checked) return error_result(checked.error());
    const auto path = required_path_argument(arguments, "path");
    if (!path) return error_result(path.error());
    cli::CommandOutput output = cli::validation_report(*path, context.reading);
    // Validation errors are findings in the document; only a file that cannot be loaded fails the call.
    return tool_result(cli::json_pretty(output.document), output.exit_status == 2);
}

json inspect_model(const json& arguments, const ToolContext& context) {
    constexpr std::array<std::string_view, 1> allowed{"path"};
    if (auto checked = check_arguments(arguments, allowed); !checked) return error_result(checked.error());
    const auto path = required_path_argument(arguments, "path");
    if (!path) return error_result(path.error());
    // A failure of the overview becomes an error result; a success is the overview text with
    // isError false.
    auto overview = run_inspect_model(*path, context.reading);
    if (!overview) return error_result(overview.error());
    return tool_result(std::move(*overview), false);
}

json analyze(const json& arguments, const ToolContext& context) {
    constexpr std::array<std::string_view, 5> allowed{"path", "case", "combination", "theory", "summary"};
    if (auto checked = check_arguments(arguments, allowed); !checked) return error_result(checked.error());
    // A case and a combination together are both analysed: no "not both" rule here.
    const auto selection = read_case_selection(arguments, true);
    if (!selection) return error_result(selection.error());
    const auto summary = optional_bool_argument(arguments, "summary");
    if (!summary) return error_result(summary.error());
    const auto path = required_path_argument(arguments, "path");
    if (!path) return error_result(path.error());
    return document_result(cli::run_analyze(*path, *selection, summary->value_or(false), context.reading));
}

json buckling(const json& arguments, const ToolContext& context) {
    constexpr std::array<std::string_view, 4> allowed{"path", "case", "combination", "modes"};
    if (auto checked = check_arguments(arguments, allowed); !checked) return error_result(checked.error());
    // Buckling reads no `theory`, so `theory` is not in `allowed` and is refused as an unknown
    // argument.
    const auto selection = read_case_selection(arguments, false);
    if (!selection) return error_result(selection.error());
    // The case/combination rule is checked before `modes` is read, so it is reported ahead of a
    // bad `modes`.
    if (auto both = check_case_or_combination(selection->case_.has_value(), selection->combination.has_value());
        !both)
        return error_result(both.error());
    const auto modes = optional_bounded_integer_argument(arguments, "modes", first_mode, last_mode);
    if (!modes) return error_result(modes.error());
    const auto path = required_path_argument(arguments, "path");
    if (!path) return error_result(path.error());
    return document_result(cli::run_buckling(*path, *selection, modes->value_or(first_mode), context.reading));
}

json query_member(const json& arguments, const ToolContext& context) {
    constexpr std::array<std::string_view, 8> allowed{"path",   "case",      "combination", "theory",
                                                      "member", "positions", "normalized",  "samples"};
    if (auto checked = check_arguments(arguments, allowed); !checked) return error_result(checked.error());
    const auto selection = read_case_selection(arguments, true);
    if (!selection) return error_result(selection.error());
    if (auto both = check_case_or_combination(selection->case_.has_value(), selection->combination.has_value());
        !both)
        return error_result(both.error());
    // Read as optional so that a missing `member` gets its own message below, while a value out of
    // range gets the reader's message.
    const auto member = optional_bounded_integer_argument(arguments, "member", 1, last_member_id);
    if (!member) return error_result(member.error());
    if (!*member) return error_result("`member` (a member ID) is required");
    const auto samples = optional_bounded_integer_argument(arguments, "samples", first_samples, last_samples);
    if (!samples) return error_result(samples.error());
    const auto normalized = optional_bool_argument(arguments, "normalized");
    if (!normalized) return error_result(normalized.error());
    const auto positions = optional_number_list_argument(arguments, "positions");
    if (!positions) return error_result(positions.error());
    // Presence is what counts: any `positions` together with any `samples` is refused, whatever
    // their values.
    if (*positions && *samples) return error_result("give either `positions` or `samples`, not both");
    // `*normalized` tests presence, so `normalized: false` without `positions` is refused as well.
    if (*normalized && !*positions) return error_result("`normalized` applies to `positions` only");
    const auto path = required_path_argument(arguments, "path");
    if (!path) return error_result(path.error());

    cli::MemberQuery query;
    // With `positions` the stations are those numbers, with `normalized` defaulting to false;
    // otherwise a sample count, 11 when `samples` is absent.
    if (*positions)
        query.stations.kind = cli::StationRequest::Positions{**positions, normalized->value_or(false)};
    else
        query.stations.kind = cli::StationRequest::Samples{samples->value_or(default_samples)};
    query.case_ = selection->case_;
    query.combination = selection->combination;
    query.theory = selection->theory;
    query.member = **member;
    return document_result(cli::run_query_member(*path, query, context.reading));
}

json export_svg(const json& arguments, const ToolContext& context) {
    constexpr std::array<std::string_view, 12> allowed{"path",   "case",     "combination", "diagram",
                                                       "mode",   "theory",   "reactions",   "labels",
                                                       "theme",  "width",    "height",      "output"};
    if (auto checked = check_arguments(arguments, allowed); !checked) return error_result(checked.error());
    // Every argument is read and checked before the output check, and that check runs before
    // anything is rendered, so a refused argument or output leaves the project unread.
    const auto path = required_path_argument(arguments, "path");
    if (!path) return error_result(path.error());
    const auto output = required_path_argument(arguments, "output");
    if (!output) return error_result(output.error());
    const auto options = parse_drawing_options(arguments);
    if (!options) return error_result(options.error());
    if (auto allowed_output = check_export_output(*path, *output, context); !allowed_output)
        return error_result(allowed_output.error());
    const auto svg = cli::render_drawing(*path, *options, context.reading);
    // A drawing that cannot be made reports its runner's messages, each as a line of the error
    // text.
    if (!svg) return failure_lines_result(svg.error().messages);
    return written_result(*output, *svg, context);
}

json export_docx(const json& arguments, const ToolContext& context) {
    constexpr std::array<std::string_view, 5> allowed{"path", "output", "buckling", "figures", "theme"};
    if (auto checked = check_arguments(arguments, allowed); !checked) return error_result(checked.error());
    const auto path = required_path_argument(arguments, "path");
    if (!path) return error_result(path.error());
    const auto output = required_path_argument(arguments, "output");
    if (!output) return error_result(output.error());
    // The number of buckling modes in the report, 0..=20, 0 when absent; `figures` defaults to
    // true, and only `theme: print` sets the print theme.
    const auto modes = optional_bounded_integer_argument(arguments, "buckling", 0, last_report_modes);
    if (!modes) return error_result(modes.error());
    const auto figures = optional_bool_argument(arguments, "figures");
    if (!figures) return error_result(figures.error());
    const auto theme = optional_theme_argument(arguments, "theme");
    if (!theme) return error_result(theme.error());
    const cli::ExportDocxOptions options{.buckling_modes = modes->value_or(0),
                                         .figures = figures->value_or(true),
                                         .print_theme = theme->value_or(cli::Theme::color) == cli::Theme::print};
    if (auto allowed_output = check_export_output(*path, *output, context); !allowed_output)
        return error_result(allowed_output.error());
    const auto report = cli::render_report(*path, options, context.reading);
    if (!report) return failure_lines_result(report.error().messages);
    // The report is a byte buffer; it is viewed as characters so it can be handed to the same
    // writer as the drawing.
    return written_result(*output, std::string_view(reinterpret_cast<const char*>(report->data()), report->size()),
                          context);
}

// The catalogue search reads no project, so the context is not used.
json list_catalog_tool(const json& arguments, const ToolContext&) {
    auto reply = run_list_catalog(arguments);
    if (!reply) return error_result(reply.error());
    return tool_result(std::move(*reply), false);
}

json render_preview(const json& arguments, const ToolContext& context) {
    // The preview tool builds its own result object, which is returned without wrapping.
    return run_render_preview(arguments, context.reading);
}

json edit_model(const json& arguments, const ToolContext& context) {
    auto outcome = run_edit_model(arguments, context.reading);
    if (!outcome) return error_result(outcome.error());
    // An argument error gives an error result; a batch outcome keeps its reply text, with isError
    // set when the batch failed.
    return tool_result(std::move(outcome->text), outcome->is_error);
}

// A name with a plain function pointer, so the table below can be constexpr.
struct Tool {
    std::string_view name;
    json (*call)(const json&, const ToolContext&);
};

// Searched in order by `call_tool`; the ten names are distinct, so at most one entry matches.
constexpr std::array<Tool, 10> tools{{
    {"validate_project", validate_project},
    {"inspect_model", inspect_model},
    {"list_catalog", list_catalog_tool},
    {"analyze", analyze},
    {"buckling", buckling},
    {"query_member", query_member},
    {"export_svg", export_svg},
    {"export_docx", export_docx},
    {"render_preview", render_preview},
    {"edit_model", edit_model},
}};

}  // namespace

io::ReadRules tool_server_reading() {
    // The two own streams are refused both as projects to read and, through `check_export_output`,
    // as export outputs.
    return io::ReadRules{
        .regular_file_only = true,
        .max_bytes = cli::project_size_limit_bytes(),
        .own_streams = {{.fd = STDIN_FILENO,
                         .use = io::OwnStream::Use::read,
                         .name = "the tool server's standard input, which carries its requests"},
                        {.fd = STDOUT_FILENO,
                         .use = io::OwnStream::Use::written,
                         .name = "the tool server's standard output, which carries its replies"}},
        .on_file = {},
    };
}

std::optional<json> call_tool(std::string_view name, const json& arguments, const ToolContext& context) {
    for (const Tool& tool : tools) {
        // Plain string_view equality: no case folding or trimming, so "Analyze" names no tool.
        if (tool.name != name) continue;
        try {
            // Only std::bad_alloc is caught here; any other exception leaves this function.
            return tool.call(arguments, context);
        } catch (const std::bad_alloc&) {
            // Memory ran out where the tool had no failure of its own for it. What the call held is freed by now,
            // a file is only ever replaced whole, and the server goes on with the next request.
            return error_result(base::format_io_error(base::current_exception_error()));
        }
    }
    // An unknown name gives no result, so the caller decides how to answer it.
    return std::nullopt;
}

}  // namespace kx::mcp
