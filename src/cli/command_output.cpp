// cli/command_output.cpp: the one place where a runner's outcome reaches the standard streams or a file.
#include "cli/command_output.hpp"

#include "base/output_file.hpp"
#include "cli/documents/json_text.hpp"
#include "cli/streams.hpp"

namespace kx::cli {

namespace {

/// Writes `lines` to standard error, unless it is the project; there is nobody to tell then, and the status says it.
void write_messages(std::string_view lines, StreamsOnProject streams) {
    if (!lines.empty() && !streams.error) (void)write_stderr(lines);
}

}  // namespace

std::uint8_t report_stdout_failure(const base::IoError& error, StreamsOnProject streams) {
    // Standard error may be gone too; there is nobody left to tell then, and the status says it all.
    write_messages("error: cannot write standard output: " + base::format_io_error(error) + "\n", streams);
    return 2;
}

std::uint8_t document_withheld(std::uint8_t exit_status, StreamsOnProject streams) {
    if (exit_status != 2) write_messages("error: cannot write standard output: it is the project file\n", streams);
    return 2;
}

CommandFailure command_failure(std::string_view message, std::uint8_t exit_status) {
    return CommandFailure{{"error: " + std::string(message)}, exit_status};
}

std::uint8_t finish_file_command(const std::expected<std::string_view, CommandFailure>& outcome,
                                 const std::filesystem::path& output_path, const base::InheritedDescriptors& inherited,
                                 StreamsOnProject streams) {
    if (!outcome) {
        std::string lines;
        for (const std::string& message : outcome.error().messages) {
            lines += message;
            lines += '\n';
        }
        write_messages(lines, streams);
        return outcome.error().exit_status;
    }
    if (auto written = base::write_output_atomically(output_path, *outcome, inherited); !written) {
        write_messages("error: " + base::cannot_write_message(output_path, std::move(written.error())) + "\n", streams);
        return 2;
    }
    return 0;
}

std::expected<void, std::string> check_output_is_not_project(const std::filesystem::path& project_path,
                                                             const std::filesystem::path& output_path,
                                                             const base::InheritedDescriptors& inherited) {
    const std::string output_text = base::path_to_text_lossy(output_path);
    const auto output = base::output_file_identity(output_path, inherited);
    if (!output) return std::unexpected("cannot write " + output_text + ": " + base::format_io_error(output.error()));
    if (!*output) return {};  // nothing there yet: a new file is no project
    const auto project = base::output_file_identity(project_path, inherited);
    if (!project)
        return std::unexpected("cannot write " + output_text + ": cannot tell whether it is the project file " +
                               base::path_to_text_lossy(project_path) + ": " + base::format_io_error(project.error()));
    if (*project != *output) return {};
    return std::unexpected("cannot write " + output_text + ": it is the project file " +
                           base::path_to_text_lossy(project_path));
}

std::optional<std::uint8_t> refuse_output_over_project(const std::filesystem::path& project_path,
                                                       const std::filesystem::path& output_path,
                                                       const base::InheritedDescriptors& inherited,
                                                       StreamsOnProject streams) {
    const auto separate = check_output_is_not_project(project_path, output_path, inherited);
    if (separate) return std::nullopt;
    write_messages("error: " + separate.error() + "\n", streams);
    return 2;
}

namespace {

// Pieces of the printed document: large enough that each write is cheap against the text it carries, small
// enough to stay in the cache while it is written.
constexpr std::size_t document_piece_bytes = std::size_t{1} << 20;

/// Prints the output's document and a newline through `write`; with `write_document`, piece by piece as
/// it is written. The first failure of `write` (nothing is written after it).
std::expected<void, base::IoError> print_document(const CommandOutput& output, const base::WriteBytes& write) {
    if (!output.write_document) return write(json_pretty(output.document) + '\n');
    std::expected<void, base::IoError> written;
    std::string text;
    text.reserve(2 * document_piece_bytes);
    JsonTextSink sink(
        text, [&](std::string& piece) {
            if (written) written = write(piece);
        },
        document_piece_bytes);
    output.write_document(sink);
    text += '\n';
    if (written) written = write(text);
    return written;
}

}  // namespace

std::string command_document_text(const CommandOutput& output) {
    if (!output.write_document) return json_pretty(output.document);
    std::string text;
    JsonTextSink sink(text);
    output.write_document(sink);
    return text;
}

std::uint8_t write_command_output(CommandOutput output, const std::optional<std::filesystem::path>& output_path,
                                  const base::InheritedDescriptors& inherited, StreamsOnProject streams) {
    std::string messages;
    for (const std::string& message : output.messages) {
        messages += message;
        messages += '\n';
    }
    write_messages(messages, streams);

    const auto print = [&](const base::WriteBytes& write) { return print_document(output, write); };

    if (output_path) {
        if (auto written = base::write_output_atomically_in_pieces(*output_path, print, inherited); !written) {
            write_messages("error: " + base::cannot_write_message(*output_path, std::move(written.error())) + "\n",
                           streams);
            return 2;
        }
        return output.exit_status;
    }
    // The project was refused as standard output, and its failure document would overwrite it or be appended to it.
    if (streams.output) return document_withheld(output.exit_status, streams);
    if (auto written = base::run_producer(print, write_stdout); !written)
        return report_stdout_failure(written.error(), streams);
    return output.exit_status;
}

}  // namespace kx::cli
