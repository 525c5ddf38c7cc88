// cli/command_output.cpp: the one place where a runner's outcome reaches the standard streams or a file.
#include "cli/command_output.hpp"

#include "base/atomic_file.hpp"
#include "cli/json_text.hpp"
#include "cli/streams.hpp"

namespace kx::cli {

std::uint8_t report_stdout_failure(const base::IoError& error) {
    // Standard error may be gone too; there is nobody left to tell then, and the status says it all.
    (void)write_stderr("error: cannot write standard output: " + base::format_io_error(error) + "\n");
    return 2;
}

CommandFailure command_failure(std::string_view message, std::uint8_t exit_status) {
    return CommandFailure{{"error: " + std::string(message)}, exit_status};
}

std::uint8_t finish_file_command(const std::expected<std::string_view, CommandFailure>& outcome,
                                 const std::filesystem::path& output_path) {
    if (!outcome) {
        std::string lines;
        for (const std::string& message : outcome.error().messages) {
            lines += message;
            lines += '\n';
        }
        (void)write_stderr(lines);
        return outcome.error().exit_status;
    }
    if (auto written = base::write_output_atomically(output_path, *outcome); !written) {
        (void)write_stderr("error: " + base::cannot_write_message(output_path, std::move(written.error())) + "\n");
        return 2;
    }
    return 0;
}

std::string command_document_text(const CommandOutput& output) {
    return output.document_text ? *output.document_text : json_pretty(output.document);
}

std::uint8_t write_command_output(CommandOutput output, const std::optional<std::filesystem::path>& output_path) {
    std::string messages;
    for (const std::string& message : output.messages) {
        messages += message;
        messages += '\n';
    }
    if (!messages.empty()) (void)write_stderr(messages);

    std::string text = output.document_text ? std::move(*output.document_text) : json_pretty(output.document);
    text += '\n';

    if (output_path) {
        if (auto written = base::write_output_atomically(*output_path, text); !written) {
            (void)write_stderr("error: " + base::cannot_write_message(*output_path, std::move(written.error())) + "\n");
            return 2;
        }
        return output.exit_status;
    }
    if (auto written = write_stdout(text); !written) return report_stdout_failure(written.error());
    return output.exit_status;
}

}  // namespace kx::cli
