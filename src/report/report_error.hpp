// report/report_error.hpp: the two ways writing the report fails.
#pragma once

#include <string>
#include <variant>

namespace kx::report {

/// A failed report. Each variant holds its one message; the variant order is fixed.
struct ReportError {
    /// A figure could not be rendered: "drawing {figure number}: {renderer's message}".
    struct Drawing {
        std::string message;
        friend bool operator==(const Drawing&, const Drawing&) = default;
    };
    /// The package could not be written: the archive writer's message.
    struct Document {
        std::string message;
        friend bool operator==(const Document&, const Document&) = default;
    };
    std::variant<Drawing, Document> kind;
    friend bool operator==(const ReportError&, const ReportError&) = default;
};

/// "cannot render a drawing of the report: {}" or "cannot write the report document: {}".
std::string fmt_report_error(const ReportError& error);

}  // namespace kx::report
