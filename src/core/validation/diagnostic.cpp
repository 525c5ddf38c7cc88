// core/validation/diagnostic.cpp: code texts, severity words, display and the stable final order.
#include "core/validation/diagnostic.hpp"

#include <algorithm>
#include <array>

namespace kx::core {

namespace {

constexpr std::array<std::string_view, 19> code_texts = {
    "FEM001", "FEM002", "FEM003", "FEM004", "FEM005", "FEM006", "FEM007",
    "FEM008", "FEM009", "FEM010", "FEM011", "FEM012", "FEM101", "FEM102",
    "FEM103", "FEM104", "FEM105", "FEM106", "FEM107"};

// Findings without a subject come first; `std::optional`'s ordering puts an empty value first,
// and `EntityRef` orders by kind, then ID.
bool sorts_before(const Diagnostic& a, const Diagnostic& b) {
    if (a.code != b.code) return a.code < b.code;
    return a.subject < b.subject;
}

}  // namespace

std::string_view severity_word(Severity severity) {
    return severity == Severity::error ? "ERROR" : "WARNING";
}

std::string_view diagnostic_code_text(DiagnosticCode code) {
    return code_texts[static_cast<std::size_t>(code)];
}

std::string format_diagnostic(const Diagnostic& diagnostic) {
    std::string text(severity_word(diagnostic.severity));
    text += ' ';
    text += diagnostic_code_text(diagnostic.code);
    text += ": ";
    text += diagnostic.message;
    return text;
}

bool has_errors(std::span<const Diagnostic> diagnostics) {
    return std::ranges::any_of(diagnostics, [](const Diagnostic& d) { return d.severity == Severity::error; });
}

void sort_diagnostics(std::vector<Diagnostic>& diagnostics) {
    std::ranges::stable_sort(diagnostics, sorts_before);
}

}  // namespace kx::core
