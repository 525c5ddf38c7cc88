// analysis/analysis_error.hpp: the one error of every analysis driver, its message and its conversion
// into coded diagnostics for the failure documents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "analysis/equilibrium.hpp"
#include "analysis/result_source.hpp"
#include "core/model/model_error.hpp"
#include "core/validation/diagnostic.hpp"
#include "fem/errors.hpp"

namespace kx::analysis {

struct AnalysisError {
    /// Validation found an ERROR; the whole sorted list, warnings included.
    struct Validation {
        std::vector<core::Diagnostic> diagnostics;
    };
    /// The kernel failed; no source for building or factorising the problem.
    struct Fem {
        std::optional<ResultSource> source;
        fem::FemError error;
    };
    /// The model copy of a second-order or buckling analysis could not be built.
    struct Subdivision {
        core::ModelError error;
    };
    struct EquilibriumFailed {
        ResultSource source;
        EquilibriumReport report;
    };
    /// What shortens the elements of an analysis, and so what a remedy can lengthen: the members alone
    /// (first order), or the members and their subdivisions (second order, buckling).
    enum class Elements : std::uint8_t { members, subdivided_members };
    /// The result passed the check of its relative values but leaves more of what the structure carries
    /// out of balance than `balanced_against_loads` accepts: rounding on short elements has changed it.
    struct Unbalanced {
        ResultSource source;
        EquilibriumReport report;
        Elements elements = Elements::subdivided_members;
    };
    /// The subdivided model failed the factorization's pivot test and the given model does not: the pieces
    /// are too short for the rounding, the structure is no mechanism. `error` is the kernel's `Singular`.
    struct SubdivisionTooFine {
        ResultSource source;
        std::uint32_t member_subdivisions = 0;
        fem::FemError error;
    };
    std::variant<Validation, Fem, Subdivision, EquilibriumFailed, Unbalanced, SubdivisionTooFine> kind;
};

/// The failure of a result whose check does not pass: `EquilibriumFailed` when it fails `equilibrium_passed`,
/// else `Unbalanced` (with `elements`) when it fails `balanced_against_loads`; nothing when it passes both.
std::optional<AnalysisError> equilibrium_failure(
    ResultSource source, const EquilibriumReport& report,
    AnalysisError::Elements elements = AnalysisError::Elements::subdivided_members);

/// The one place the messages of analysis failures live.
std::string format_analysis_error(const AnalysisError& error);

/// The validation list as it is, or one ERROR diagnostic with the code and subject of the failure and the
/// message without the kernel's "FEM002: ", "FEM011: " and "FEM012: ".
std::vector<core::Diagnostic> analysis_error_diagnostics(const AnalysisError& error);

}  // namespace kx::analysis
