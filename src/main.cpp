// main.cpp: the program entry: parse the command line, run exactly one command, return its status.
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli/command_line.hpp"

namespace {

using kx::cli::CliCommand;

void write_stream(std::FILE* stream, std::string_view text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// A subcommand whose runner is not part of this build says so instead of pretending to work.
int not_built_yet(std::string_view subcommand) {
    write_stream(stderr, "error: the `" + std::string(subcommand) + "` command is not built yet in this version\n");
    return 2;
}

int run_info() {
    write_stream(stdout, kx::cli::info_text());
    return 0;
}

// One branch per subcommand: each passes the parsed values to its runner.
int dispatch(const CliCommand& command) {
    return std::visit(
        [](const auto& c) -> int {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, CliCommand::Info>) {
                return run_info();
            } else if constexpr (std::is_same_v<C, CliCommand::Validate>) {
                return not_built_yet("validate");
            } else if constexpr (std::is_same_v<C, CliCommand::Analyze>) {
                return not_built_yet("analyze");
            } else if constexpr (std::is_same_v<C, CliCommand::Buckling>) {
                return not_built_yet("buckling");
            } else if constexpr (std::is_same_v<C, CliCommand::ExportSvg>) {
                return not_built_yet("export-svg");
            } else if constexpr (std::is_same_v<C, CliCommand::ExportDocx>) {
                return not_built_yet("export-docx");
            } else {
                static_assert(std::is_same_v<C, CliCommand::Mcp>);
                return not_built_yet("mcp");
            }
        },
        command.kind);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    auto command = kx::cli::parse_command_line(arguments);
    if (!command) {
        write_stream(stdout, command.error().standard_output);
        write_stream(stderr, command.error().standard_error);
        return command.error().status;
    }
    return dispatch(*command);
}
