// cli/command_line.hpp: the parsed command line. The definition itself (subcommands, options, help
// texts) is in command_definition.hpp, the parser and the help pages in command_line.cpp; callers see only
// plain values.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "cli/enums.hpp"

namespace kx::cli {

/// The program's name in usage lines when its own path is not valid text, and in the version line.
inline constexpr std::string_view program_command_name = "kestrelix-cli";
/// The program version.
inline constexpr std::string_view program_version = "0.1.0";

/// One parsed command line: the chosen subcommand with its values under the argument ids. Paths are the
/// bytes given, unchanged (they need not be valid UTF-8); texts are valid UTF-8.
struct CliCommand {
    struct Info {};
    struct Validate {
        std::string path;
        bool json = false;
    };
    struct Analyze {
        std::string path;
        std::optional<std::string> case_;  // `--case`
        std::optional<std::string> combination;
        std::optional<Theory> theory;
        bool summary = false;
        std::optional<std::string> output;  // absent: standard output
    };
    struct Buckling {
        std::string path;
        std::optional<std::string> case_;  // `--case`
        std::optional<std::string> combination;
        std::uint32_t modes = 1;  // 1..100
        std::optional<std::string> output;  // absent: standard output
    };
    struct ExportSvg {
        std::string path;
        std::optional<std::string> case_;  // `--case`
        std::optional<std::string> combination;
        ResultLayer diagram = ResultLayer::none;
        std::uint32_t mode = 1;  // 1..100
        std::optional<Theory> theory;
        bool reactions = false;
        bool no_labels = false;
        Theme theme = Theme::color;
        double width = 1200.0;   // px
        double height = 850.0;   // px
        std::string output;
    };
    struct ExportDocx {
        std::string path;
        std::uint32_t buckling = 0;  // 0..20
        bool no_figures = false;
        Theme theme = Theme::color;
        std::string output;
    };
    struct Mcp {};

    std::variant<Info, Validate, Analyze, Buckling, ExportSvg, ExportDocx, Mcp> kind;
};

/// What the program does instead of running a command: print help, the version or a command-line
/// error. Help and version go to standard output with status 0; errors, and the help shown for an empty
/// command line, go to standard error with status 2.
struct ParserExit {
    std::string standard_output;
    std::string standard_error;
    int status = 0;
};

/// Parses the process arguments (the first is the program's own path) into one command, or gives the
/// texts and status the process ends with. Reads no file and writes nothing.
std::expected<CliCommand, ParserExit> parse_command_line(std::span<const std::string> arguments);

}  // namespace kx::cli
