// cli/command_output.hpp: what a command runner returns, and how the command line writes it out.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/inherited_descriptors.hpp"
#include "base/io_error.hpp"
#include "cli/documents/json_sink.hpp"

namespace kx::cli {

/// The outcome of one command runner: lines for standard error, one JSON document (also on failure)
/// and the exit status (0 success, 1 validation or analysis failed, 2 input or output failed).
struct CommandOutput {
    std::vector<std::string> messages;
    nlohmann::json document;
    std::uint8_t exit_status = 0;
    /// Writes the document, when the runner gives it that way instead of building `document` (a large
    /// results document, printed piece by piece as it is written); `document` is then null.
    std::function<void(JsonSink&)> write_document;
};

/// The failure of a runner that produces a file instead of a document: complete lines for standard error
/// (without their line ends) and the exit status, never 0 (1 validation or analysis failed, 2 otherwise).
struct CommandFailure {
    std::vector<std::string> messages;
    std::uint8_t exit_status = 2;
    friend bool operator==(const CommandFailure&, const CommandFailure&) = default;
};

/// The standard streams that a command leaves alone because they are its project file, so that nothing it prints
/// overwrites the project or is appended to it (`analyze p.json 1<>p.json`, `analyze p.json >> p.json`,
/// `analyze p.json 2>> p.json`).
struct StreamsOnProject {
    /// Standard output is the project, which is then refused as such: no document is written to it, and the command
    /// ends with status 2.
    bool output = false;
    /// Standard error is the project: the messages are written nowhere, and only the status tells a failure.
    bool error = false;
};

/// The one line "error: {message}" and the status.
CommandFailure command_failure(std::string_view message, std::uint8_t exit_status);

/// The end of a file-producing command: the failure's lines on standard error (unless it is the project, `streams`)
/// and its status; or the bytes written atomically to `output_path` (`base::write_output_atomically`, which may name
/// only a descriptor among `inherited`), with status 0, or 2 and "error: cannot write {path}: {reason}" on standard
/// error when they cannot be written, the file then left as it was. Prints nothing else.
std::uint8_t finish_file_command(const std::expected<std::string_view, CommandFailure>& outcome,
                                 const std::filesystem::path& output_path, const base::InheritedDescriptors& inherited,
                                 StreamsOnProject streams);

/// Nothing when `output_path` is another file than the project at `project_path`; "cannot write {output}: it
/// is the project file {project}" when both reach one file (the same device and inode), which writing the output
/// would replace. Both paths are resolved as the output writer resolves a path (`base::output_file_identity`: its
/// own walk along the links, a descriptor name such as /dev/stdout taken as that descriptor), so the check looks
/// at the very file the write would reach, hard and symbolic links included. An output that names nothing yet is
/// never the project. When either cannot be looked up for another reason than not existing, the check cannot
/// tell, and refuses: "cannot write {output}: {reason}", or "cannot write {output}: cannot tell whether it is the
/// project file {project}: {reason}". A descriptor name outside `inherited` is "not open" and refused so.
std::expected<void, std::string> check_output_is_not_project(const std::filesystem::path& project_path,
                                                             const std::filesystem::path& output_path,
                                                             const base::InheritedDescriptors& inherited);

/// `check_output_is_not_project` for a command: on refusal "error: {message}" on standard error (unless it is the
/// project, `streams`) and status 2, before anything is read or written; nothing when the output is another file.
std::optional<std::uint8_t> refuse_output_over_project(const std::filesystem::path& project_path,
                                                       const std::filesystem::path& output_path,
                                                       const base::InheritedDescriptors& inherited,
                                                       StreamsOnProject streams);

/// The pretty text of the output's document: what `write_document` writes when present, else `document`.
std::string command_document_text(const CommandOutput& output);

/// Prints the messages to standard error, then the pretty document and a newline to standard output or,
/// with `output_path`, to that file (`base::write_output_atomically_in_pieces`, with `inherited`); a standard stream
/// that is the project (`streams`) gets nothing. Returns the command's exit status, or 2 when the document could not
/// be written, also when making it threw ("error: cannot write {path}: {reason}" on standard error), and when it was
/// withheld from a standard output that is the project (`document_withheld`).
std::uint8_t write_command_output(CommandOutput output, const std::optional<std::filesystem::path>& output_path,
                                  const base::InheritedDescriptors& inherited, StreamsOnProject streams);

/// The status of a command whose document was not written because standard output is the project: always 2, never
/// a success. The command's status was 2 already when its project was refused as standard output, and its message
/// says so; for any other status "error: cannot write standard output: it is the project file" goes to standard
/// error (unless that is the project too, `streams`).
std::uint8_t document_withheld(std::uint8_t exit_status, StreamsOnProject streams);

/// Tells the user on standard error that standard output could not be written, unless standard error is the
/// project (`streams`); the exit status is 2.
std::uint8_t report_stdout_failure(const base::IoError& error, StreamsOnProject streams);

}  // namespace kx::cli
