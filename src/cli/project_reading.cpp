// cli/project_reading.cpp: the command line's rules for reading a project file.
#include "cli/project_reading.hpp"

#include <unistd.h>

#include <optional>
#include <utility>

#include "cli/memory_budget.hpp"

namespace kx::cli {

namespace {

/// Standard output as the command line guards it, unless it is a terminal.
std::optional<io::OwnStream> guarded_standard_output() {
    if (::isatty(STDOUT_FILENO) != 0) return std::nullopt;
    return io::OwnStream{
        .fd = STDOUT_FILENO, .use = io::OwnStream::Use::written, .name = "the program's standard output"};
}

}  // namespace

std::size_t project_size_limit_bytes() { return buckling_memory_budget_bytes(); }

io::ReadRules command_line_reading() {
    io::ReadRules rules{.regular_file_only = false, .max_bytes = project_size_limit_bytes(), .own_streams = {}};
    if (auto standard_output = guarded_standard_output()) rules.own_streams.push_back(std::move(*standard_output));
    return rules;
}

StreamsOnProject streams_on_project(const std::filesystem::path& project_path) {
    StreamsOnProject streams;
    const std::optional<io::OwnStream> standard_output = guarded_standard_output();
    streams.output = standard_output && io::names_own_stream(project_path, *standard_output);
    streams.error =
        streams.output &&
        io::names_own_stream(project_path,
                             io::OwnStream{.fd = STDERR_FILENO, .use = io::OwnStream::Use::written, .name = {}});
    return streams;
}

}  // namespace kx::cli
