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

/// Standard error as a stream that the project may be, unless it is a terminal: what is written to a terminal lands
/// in no file.
std::optional<io::OwnStream> guarded_standard_error() {
    if (::isatty(STDERR_FILENO) != 0) return std::nullopt;
    return io::OwnStream{.fd = STDERR_FILENO, .use = io::OwnStream::Use::written, .name = {}};
}

}  // namespace

std::size_t project_size_limit_bytes() { return buckling_memory_budget_bytes(); }

io::ReadRules command_line_reading() {
    io::ReadRules rules{
        .regular_file_only = false, .max_bytes = project_size_limit_bytes(), .own_streams = {}, .on_file = {}};
    if (auto standard_output = guarded_standard_output()) rules.own_streams.push_back(std::move(*standard_output));
    return rules;
}

io::ReadRules command_line_reading(StreamsOnProject& streams) {
    io::ReadRules rules = command_line_reading();
    rules.on_file = [&streams](const base::FileIdentity& file) { mark_streams_on_project(file, streams); };
    return rules;
}

StreamsOnProject streams_on_project(const std::filesystem::path& project_path) {
    StreamsOnProject streams;
    const std::optional<io::OwnStream> standard_error = guarded_standard_error();
    streams.error = standard_error && io::names_own_stream(project_path, *standard_error);
    return streams;
}

void mark_streams_on_project(const base::FileIdentity& file, StreamsOnProject& streams) {
    const auto is_file_of = [&file](const std::optional<io::OwnStream>& stream) {
        return stream && io::own_stream_identity(*stream) == file;
    };
    if (is_file_of(guarded_standard_output())) streams.output = true;
    if (is_file_of(guarded_standard_error())) streams.error = true;
}

}  // namespace kx::cli
