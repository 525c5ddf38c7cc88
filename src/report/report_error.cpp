// report/report_error.cpp: the display texts of report failures.
#include "report/report_error.hpp"

namespace kx::report {

std::string fmt_report_error(const ReportError& error) {
    if (const auto* drawing = std::get_if<ReportError::Drawing>(&error.kind))
        return "cannot render a drawing of the report: " + drawing->message;
    return "cannot write the report document: " + std::get<ReportError::Document>(error.kind).message;
}

}  // namespace kx::report
