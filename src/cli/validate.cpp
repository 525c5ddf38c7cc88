// cli/validate.cpp: checking a project file without analysing it.
#include "cli/validate.hpp"

#include <algorithm>
#include <new>
#include <optional>

#include "base/io_error.hpp"
#include "base/number_text.hpp"
#include "cli/documents/json_text.hpp"
#include "cli/project_reading.hpp"
#include "cli/streams.hpp"
#include "core/validation/validate_model.hpp"
#include "io/load.hpp"

namespace kx::cli {
namespace {

struct Counts {
    std::uint64_t errors = 0;
    std::uint64_t warnings = 0;
};

// One pass over the diagnostics: an error severity adds to `errors` and every other severity adds
// to `warnings`. The two counts therefore always add up to the number of diagnostics.
Counts count_severities(std::span<const core::Diagnostic> diagnostics) {
    Counts counts;
    for (const core::Diagnostic& diagnostic : diagnostics) {
        if (diagnostic.severity == core::Severity::error) {
            ++counts.errors;
        } else {
            ++counts.warnings;
        }
    }
    return counts;
}

// Gives the count in words and adds an "s" to the noun unless the count is exactly 1. For example,
// (1, "error") gives "1 error" and (0, "warning") gives "0 warnings".
std::string plural(std::uint64_t count, std::string_view noun) {
    std::string text = base::format_unsigned(count);
    text += ' ';
    text += noun;
    if (count != 1) text += 's';
    return text;
}

}  // namespace

// Once diagnostics are present, `message` is ignored. Each diagnostic becomes one formatted line,
// in input order.
std::vector<std::string> diagnostic_error_lines(std::span<const core::Diagnostic> diagnostics,
                                                std::string_view message) {
    std::vector<std::string> lines;
    // With nothing to show, the caller's message is the single line, so the result is never empty.
    if (diagnostics.empty()) {
        lines.push_back("error: " + std::string(message));
        return lines;
    }
    lines.reserve(diagnostics.size());
    for (const core::Diagnostic& diagnostic : diagnostics) lines.push_back(core::format_diagnostic(diagnostic));
    return lines;
}

namespace {

// One project file checked: its name as text, and why it could not be loaded or what validation found.
struct FileValidation {
    // The path as text, made with `path_to_text_lossy`, so it may differ from the bytes of the
    // path.
    std::string file;
    // Set when loading failed or memory ran out. `diagnostics` then stays empty and `counts` stays
    // zero.
    std::optional<std::string> load_error;
    std::vector<core::Diagnostic> diagnostics;
    Counts counts;
};

// Loads the project with the given read rules, validates its model, then counts severities. Either
// failure path returns early with `load_error` set.
FileValidation validate_file(const std::filesystem::path& project_path, const io::ReadRules& reading) {
    FileValidation validation;
    validation.file = base::path_to_text_lossy(project_path);
    try {
        auto project = io::load_project(project_path, reading);
        if (!project) {
            validation.load_error = io::display_project_io_error(project.error());
            return validation;
        }
        validation.diagnostics = core::validate_model(project->model);
    } catch (const std::bad_alloc&) {
        // The project could not be checked for lack of memory: reported as one that could not be loaded.
        validation.load_error = base::format_io_error(base::current_exception_error());
        return validation;
    }
    // Reached only after a successful load and validation, so a failed file keeps zero counts.
    validation.counts = count_severities(validation.diagnostics);
    return validation;
}

// Maps the outcome to an exit status. A load failure gives 2, any error diagnostic gives 1, and
// otherwise 0, so warnings alone still pass.
CommandOutput report_of(const FileValidation& validation) {
    CommandOutput output;
    if (validation.load_error) {
        output.document = validation_load_failure_document(validation.file, *validation.load_error);
        // The load error also goes to `messages`, so the JSON caller can echo it on standard
        // error.
        output.messages.push_back("error: " + *validation.load_error);
        output.exit_status = 2;
        return output;
    }
    output.document = validation_document(validation.file, validation.diagnostics, validation.counts.errors,
                                          validation.counts.warnings);
    output.exit_status = validation.counts.errors == 0 ? 0 : 1;
    return output;
}

}  // namespace

CommandOutput validation_report(const std::filesystem::path& project_path, const io::ReadRules& reading) {
    return report_of(validate_file(project_path, reading));
}

// The same validation feeds two outputs. With `json` the output is `report_of`'s document and
// messages; otherwise it is text diagnostic lines plus a one-line summary.
std::uint8_t run_validate(const std::filesystem::path& project_path, bool json) {
    // A set `output` or `error` member marks that standard stream as the project file, and such a
    // stream is not written.
    StreamsOnProject streams = streams_on_project(project_path);
    const FileValidation validation = validate_file(project_path, command_line_reading(streams));
    if (json) {
        const CommandOutput output = report_of(validation);
        // Not onto the project, which was refused as standard output.
        if (!streams.output)
            if (auto written = write_stdout(json_pretty(output.document) + "\n"); !written)
                return report_stdout_failure(written.error(), streams);
        // The messages are joined, each ending in a newline. They are written only when standard
        // error is not the project, and a failed write does not change the status.
        std::string messages;
        for (const std::string& message : output.messages) messages += message + "\n";
        if (!messages.empty() && !streams.error) (void)write_stderr(messages);
        // The document was not printed because standard output is the project; `document_withheld`
        // gives the status returned.
        if (streams.output) return document_withheld(output.exit_status, streams);
        return output.exit_status;
    }

    // Text mode reports a load failure on standard error only, with status 2 and no summary line.
    if (validation.load_error) {
        if (!streams.error) (void)write_stderr("error: " + *validation.load_error + "\n");
        return 2;
    }
    // The diagnostic lines and the summary are gathered into one string and written in a single
    // call.
    std::string text;
    for (const core::Diagnostic& diagnostic : validation.diagnostics) {
        text += core::format_diagnostic(diagnostic);
        text += '\n';
    }
    // Summary example: with 2 errors and 1 warning this reads "{file}: INVALID (2 errors, 1
    // warning)".
    text += validation.file;
    text += validation.counts.errors == 0 ? ": valid (" : ": INVALID (";
    text += plural(validation.counts.errors, "error");
    text += ", ";
    text += plural(validation.counts.warnings, "warning");
    text += ")\n";
    if (auto written = write_stdout(text); !written) return report_stdout_failure(written.error(), streams);
    return validation.counts.errors == 0 ? 0 : 1;
}

}  // namespace kx::cli
