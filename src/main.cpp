// main.cpp: the program entry: parse the command line, run exactly one command, return its status.
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/inherited_descriptors.hpp"
#include "base/io_error.hpp"
#include "cli/analyze.hpp"
#include "cli/buckling.hpp"
#include "cli/command_definition.hpp"
#include "cli/command_line.hpp"
#include "cli/command_output.hpp"
#include "cli/export_docx.hpp"
#include "cli/export_svg.hpp"
#include "cli/mcp/server.hpp"
#include "cli/project_reading.hpp"
#include "cli/streams.hpp"
#include "cli/validate.hpp"
#include "process_policy.hpp"

namespace {

using kx::cli::CliCommand;

// Text for standard output that the user asked for: a failed write must not end in status 0.
int print(std::string_view text, int status) {
    if (auto written = kx::cli::write_stdout(text); !written)
        return kx::cli::report_stdout_failure(written.error(), kx::cli::StreamsOnProject{});
    return status;
}

// The project file a command reads, or null.
const std::string* project_of(const CliCommand& command) {
    return std::visit(
        [](const auto& c) -> const std::string* {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, CliCommand::Info> || std::is_same_v<C, CliCommand::Mcp>)
                return nullptr;
            else
                return &c.path;
        },
        command.kind);
}

// "error: {reason}" on standard error, unless it is the project of `command`, and status 2.
int report_failure(const kx::base::IoError& error, const CliCommand& command) {
    const std::string* project = project_of(command);
    if (project == nullptr || !kx::cli::streams_on_project(*project).error)
        (void)kx::cli::write_stderr("error: " + kx::base::format_io_error(error) + "\n");
    return 2;
}

// One branch per subcommand: each passes the parsed values to its runner, and to every command that may write an
// output the descriptors the process was started with.
int dispatch(const CliCommand& command, const kx::base::InheritedDescriptors& inherited) {
    return std::visit(
        [&inherited](const auto& c) -> int {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, CliCommand::Info>) {
                return print(kx::cli::info_text(), 0);
            } else if constexpr (std::is_same_v<C, CliCommand::Validate>) {
                return kx::cli::run_validate(c.path, c.json);
            } else if constexpr (std::is_same_v<C, CliCommand::Analyze>) {
                const kx::cli::CaseSelection selection{c.case_, c.combination, c.theory};
                std::optional<std::filesystem::path> output;
                if (c.output) output = std::filesystem::path(*c.output);
                return kx::cli::run_analyze_command(c.path, selection, c.summary, output, inherited);
            } else if constexpr (std::is_same_v<C, CliCommand::Buckling>) {
                const kx::cli::CaseSelection selection{c.case_, c.combination, std::nullopt};
                std::optional<std::filesystem::path> output;
                if (c.output) output = std::filesystem::path(*c.output);
                return kx::cli::run_buckling_command(c.path, selection, c.modes, output, inherited);
            } else if constexpr (std::is_same_v<C, CliCommand::ExportSvg>) {
                kx::cli::ExportSvgOptions options;
                options.case_ = c.case_;
                options.combination = c.combination;
                options.width = c.width;
                options.height = c.height;
                options.mode = c.mode;
                options.diagram = c.diagram;
                options.theory = c.theory;
                options.reactions = c.reactions;
                options.labels = !c.no_labels;
                options.theme = c.theme;
                return kx::cli::run_export_svg(c.path, options, c.output, inherited);
            } else if constexpr (std::is_same_v<C, CliCommand::ExportDocx>) {
                const kx::cli::ExportDocxOptions options{c.buckling, !c.no_figures, c.theme == kx::cli::Theme::print};
                return kx::cli::run_export_docx(c.path, options, c.output, inherited);
            } else {
                static_assert(std::is_same_v<C, CliCommand::Mcp>);
                return kx::mcp::run_mcp_server(inherited);
            }
        },
        command.kind);
}

}  // namespace

int main(int argc, char** argv) {
    // First of all, before anything of the program's own is opened: /dev/fd/N, /dev/stdout and their kin may name
    // only what the process was given, never a descriptor it opened itself (a font, a project being read). A
    // standard stream it was not given is then held, so that nothing opened later becomes that stream.
    const kx::base::InheritedDescriptors inherited = kx::base::record_inherited_descriptors();
    kx::hold_closed_standard_streams();
    const std::vector<std::string> arguments(argv, argv + argc);
    auto command = kx::cli::parse_command_line(arguments);
    kx::apply_process_policy(command);
    if (!command) {
        const auto& exit = command.error();
        (void)kx::cli::write_stderr(exit.standard_error);
        return print(exit.standard_output, exit.status);
    }
    try {
        return dispatch(*command, inherited);
    } catch (const std::bad_alloc&) {
        // Memory ran out where no runner turned it into its own failure. A runner writes nothing before it returns
        // and an output file is replaced only whole, so nothing half-made is left behind.
        return report_failure(kx::base::current_exception_error(), *command);
    }
}
