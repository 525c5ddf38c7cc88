// report/context.hpp: what the report's chapters and figures share: the context every chapter reads, and the
// name of the analysis theory.
#pragma once

#include <string>
#include <string_view>

#include "core/model/entities.hpp"
#include "io/project.hpp"

namespace kx::report {

/// What every chapter reads, built once per report.
struct ReportContext {
    std::string title;  // the trimmed project name, or "Untitled project"
    const core::Model& model;
    const io::UnitSystem& units;
    bool print_theme = false;
    bool figures = true;
};

/// "Second-order elastic (P-Δ and P-δ)" for a second-order model, "First-order linear elastic" otherwise.
std::string_view describe_analysis_theory(const core::Model& model);

}  // namespace kx::report
