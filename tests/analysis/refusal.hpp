// The one diagnostic a refused analysis converts into, checked for its code, subject and message.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis_error.hpp"

namespace kx::analysis::testing {

inline const core::EntityRef load_case_1{core::EntityKind::load_case, 1};

/// Success when `error` gives exactly one diagnostic, with `code`, a message that contains `text` and, unless
/// `subject` is nothing, that subject.
inline ::testing::AssertionResult refused_with(const AnalysisError& error, core::DiagnosticCode code,
                                               std::optional<core::EntityRef> subject, std::string_view text) {
    const std::vector<core::Diagnostic> diagnostics = analysis_error_diagnostics(error);
    if (diagnostics.size() != 1)
        return ::testing::AssertionFailure() << diagnostics.size() << " diagnostics: " << format_analysis_error(error);
    const core::Diagnostic& d = diagnostics.front();
    if (d.code != code || (subject && d.subject != subject) || d.message.find(text) == std::string::npos)
        return ::testing::AssertionFailure() << "code " << core::diagnostic_code_text(d.code) << ": " << d.message;
    return ::testing::AssertionSuccess();
}

}  // namespace kx::analysis::testing
