// analysis/analysis_error.cpp: messages and diagnostics of analysis failures.
#include "analysis/analysis_error.hpp"

#include <algorithm>

#include "base/number_text.hpp"
#include "core/model/overloaded.hpp"

namespace kx::analysis {
namespace {

using core::DiagnosticCode;
using core::EntityKind;
using core::EntityRef;

/// Where a kernel failure points and which code it carries.
struct FemDiagnosticTarget {
    // Left empty when the failure names no entity and the caller gave no source entity.
    std::optional<EntityRef> subject;
    // Defaults to FEM009, the code that most arms of `fem_target` also give.
    DiagnosticCode code = DiagnosticCode::FEM009;
};

// Maps each kernel error kind to a subject and a code. When the error names its own member, load
// or node, that entity is the subject; otherwise `source` is used, and it may be empty. Codes:
// FEM002 for a release mechanism or a singular matrix; FEM010 for an out-of-range or thermal
// member load and for a prescribed displacement that is not restrained; FEM011 when the solve does
// not converge; FEM012 for stiffness lost to releases or lost positive definiteness; FEM009 for
// every other kind.
FemDiagnosticTarget fem_target(const fem::FemError& error, std::optional<EntityRef> source) {
    using E = fem::FemError;
    const auto member = [](core::EntityId id) { return EntityRef{EntityKind::member, id}; };
    const auto member_load = [](core::EntityId id) { return EntityRef{EntityKind::member_load, id}; };
    const auto nodal_load = [](core::EntityId id) { return EntityRef{EntityKind::nodal_load, id}; };
    const auto node = [](core::EntityId id) { return EntityRef{EntityKind::node, id}; };
    // `std::visit` needs an arm for every alternative of `error.kind`, so adding a kernel error
    // kind fails to compile until it is mapped here.
    return std::visit(
        core::detail::Overloaded{
            [&](const E::UnknownReference& e) { return FemDiagnosticTarget{member(e.member), DiagnosticCode::FEM009}; },
            [&](const E::Element& e) {
                DiagnosticCode code = DiagnosticCode::FEM009;
                // Only these two element error kinds get their own code; every other element error
                // stays FEM009 on the member.
                if (std::holds_alternative<fem::ElementError::ReleaseMechanism>(e.error.kind)) {
                    code = DiagnosticCode::FEM002;
                } else if (std::holds_alternative<fem::ElementError::ReleasedDofsLoseStiffness>(e.error.kind)) {
                    code = DiagnosticCode::FEM012;
                }
                return FemDiagnosticTarget{member(e.member), code};
            },
            [&](const E::MissingEntity&) { return FemDiagnosticTarget{source, DiagnosticCode::FEM009}; },
            [&](const E::UncarriedNodalLoad& e) {
                return FemDiagnosticTarget{nodal_load(e.nodal_load), DiagnosticCode::FEM009};
            },
            [&](const E::DofNotInMap&) { return FemDiagnosticTarget{source, DiagnosticCode::FEM009}; },
            [&](const E::DimensionMismatch&) { return FemDiagnosticTarget{source, DiagnosticCode::FEM009}; },
            [&](const E::NonFiniteNodalLoad& e) {
                return FemDiagnosticTarget{nodal_load(e.nodal_load), DiagnosticCode::FEM009};
            },
            [&](const E::NonFiniteMemberLoad& e) {
                return FemDiagnosticTarget{member_load(e.member_load), DiagnosticCode::FEM009};
            },
            [&](const E::MemberLoadOutOfRange& e) {
                return FemDiagnosticTarget{member_load(e.member_load), DiagnosticCode::FEM010};
            },
            [&](const E::ThermalLoad& e) {
                return FemDiagnosticTarget{member_load(e.member_load), DiagnosticCode::FEM010};
            },
            [&](const E::PrescribedDisplacementNotRestrained& e) {
                return FemDiagnosticTarget{node(e.dof.node), DiagnosticCode::FEM010};
            },
            [&](const E::MemberLoadUnknownMember& e) {
                return FemDiagnosticTarget{member_load(e.member_load), DiagnosticCode::FEM009};
            },
            [&](const E::NonFiniteSelfWeight& e) { return FemDiagnosticTarget{member(e.member), DiagnosticCode::FEM009}; },
            [&](const E::ModelChanged&) { return FemDiagnosticTarget{source, DiagnosticCode::FEM009}; },
            [&](const E::SparseAssembly&) { return FemDiagnosticTarget{source, DiagnosticCode::FEM009}; },
            [&](const E::Singular& e) {
                std::optional<EntityRef> subject;
                // The first suspect's node becomes the subject; with no suspects the subject stays
                // empty and `source` is not used.
                if (!e.suspects.empty()) subject = node(e.suspects.front().node);
                return FemDiagnosticTarget{subject, DiagnosticCode::FEM002};
            },
            [&](const E::NotConverged&) { return FemDiagnosticTarget{source, DiagnosticCode::FEM011}; },
            [&](const E::LostPositiveDefiniteness& e) {
                // The member when the error names one, else the caller's source entity.
                return FemDiagnosticTarget{e.member ? std::optional(member(*e.member)) : source, DiagnosticCode::FEM012};
            },
            [&](const E::Numerical&) { return FemDiagnosticTarget{source, DiagnosticCode::FEM009}; },
        },
        error.kind);
}

/// Every occurrence of `prefix` removed, in one pass from left to right.
std::string without(std::string_view text, std::string_view prefix) {
    // Worked example: without("a FEM002: b FEM002: c", "FEM002: ") gives "a b c". The joined text
    // is not searched again, so an occurrence that forms only after a removal stays.
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0;;) {
        const std::size_t found = text.find(prefix, at);
        // Copies the text up to the match, or the whole rest when there is none.
        out.append(text.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at));
        if (found == std::string_view::npos) return out;
        // Resumes after the removed prefix.
        at = found + prefix.size();
    }
}

// Every diagnostic built here has ERROR severity.
core::Diagnostic error_diagnostic(std::optional<EntityRef> subject, std::string message, DiagnosticCode code) {
    core::Diagnostic diagnostic;
    diagnostic.subject = subject;
    diagnostic.message = std::move(message);
    diagnostic.severity = core::Severity::error;
    diagnostic.code = code;
    return diagnostic;
}

}  // namespace

// Each message names the result source where the failure has one and, for the balance and
// subdivision failures, ends with a remedy.
std::string format_analysis_error(const AnalysisError& error) {
    using A = AnalysisError;
    return std::visit(
        core::detail::Overloaded{
            [](const A::Validation& e) {
                // Only ERROR entries are counted, although the list also holds warnings: 2 errors
                // and 3 warnings read "model validation failed with 2 error(s)".
                const auto errors = std::ranges::count_if(
                    e.diagnostics, [](const core::Diagnostic& d) { return d.severity == core::Severity::error; });
                return "model validation failed with " + base::format_unsigned(static_cast<std::uint64_t>(errors)) +
                       " error(s)";
            },
            [](const A::Fem& e) {
                std::string text;
                // The source prefix appears only when the kernel failure carries a source.
                if (e.source) text = format_result_source(*e.source) + ": ";
                return text + fem::format_fem_error(e.error);
            },
            [](const A::Subdivision& e) {
                return "the model could not be subdivided for analysis: " + core::format_model_error(e.error);
            },
            [](const A::EquilibriumFailed& e) {
                const EquilibriumReport& r = e.report;
                return format_result_source(e.source) + ": equilibrium check failed (relative force " +
                       base::format_exponent_fixed(r.relative_force, 3) + ", moment " +
                       base::format_exponent_fixed(r.relative_moment, 3) + ", algebraic " +
                       base::format_exponent_fixed(r.algebraic_relative, 3) + "; tolerance " +
                       base::format_exponent(r.tolerance) + ")";
            },
            [](const A::Unbalanced& e) {
                // With first-order members alone the remedy is longer members; with subdivided
                // members it also points to fewer `member_subdivisions`.
                const std::string remedy = e.elements == A::Elements::members
                                               ? "use fewer, longer members along the line"
                                               : "use fewer members or fewer subdivisions (member_subdivisions) "
                                                 "along the line";
                return format_result_source(e.source) +
                       ": the reactions do not balance the loads (out-of-balance force " +
                       base::format_exponent_fixed(load_relative_force(e.report), 3) + ", moment " +
                       base::format_exponent_fixed(load_relative_moment(e.report), 3) +
                       " of what the structure carries, its loads at the nodes and its reactions; at most " +
                       base::format_exponent(load_balance_share) +
                       "): rounding on elements too short is the likely cause; " + remedy;
            },
            [](const A::SubdivisionTooFine& e) {
                // The kernel's detail is added in parentheses only when the stored error really is
                // `Singular`; otherwise it is left out.
                const auto* singular = std::get_if<fem::FemError::Singular>(&e.error.kind);
                const std::string detail = singular != nullptr ? " (" + std::string(singular->detail) + ")" : "";
                const std::string n = base::format_unsigned(e.member_subdivisions);
                return format_result_source(e.source) + ": the model cannot be analysed with " + n +
                       " elements per member: subdivided, its stiffness matrix is nearly singular" + detail +
                       " though the model itself is not, because rounding takes over on elements that short; "
                       "use fewer subdivisions (member_subdivisions below " + n + ")";
            },
        },
        error.kind);
}

// `equilibrium_passed` is tested first, so a report that fails both checks gives
// `EquilibriumFailed`, never `Unbalanced`.
std::optional<AnalysisError> equilibrium_failure(ResultSource source, const EquilibriumReport& report,
                                                AnalysisError::Elements elements) {
    if (!equilibrium_passed(report)) return AnalysisError{AnalysisError::EquilibriumFailed{source, report}};
    if (!balanced_against_loads(report)) return AnalysisError{AnalysisError::Unbalanced{source, report, elements}};
    return std::nullopt;
}

std::vector<core::Diagnostic> analysis_error_diagnostics(const AnalysisError& error) {
    using A = AnalysisError;
    return std::visit(
        core::detail::Overloaded{
            [](const A::Validation& e) { return e.diagnostics; },
            [&](const A::Fem& e) {
                std::optional<EntityRef> source;
                // Used as the subject only by kernel errors that do not name their own entity.
                if (e.source) source = result_source_entity(*e.source);
                const FemDiagnosticTarget target = fem_target(e.error, source);
                // The message is the full formatted text, source prefix included; the diagnostic
                // carries its code in its own field.
                std::string message = format_analysis_error(error);
                // Only these three prefixes are stripped; any other code prefix in the kernel text
                // stays.
                for (const std::string_view code : {"FEM002: ", "FEM011: ", "FEM012: "}) {
                    message = without(message, code);
                }
                return std::vector{error_diagnostic(target.subject, std::move(message), target.code)};
            },
            [&](const A::Subdivision&) {
                // A failed subdivision points at no entity.
                return std::vector{error_diagnostic(std::nullopt, format_analysis_error(error), DiagnosticCode::FEM009)};
            },
            [&](const A::EquilibriumFailed& e) {
                // Both balance failures use FEM008 with the result source as the subject.
                return std::vector{error_diagnostic(result_source_entity(e.source), format_analysis_error(error),
                                                    DiagnosticCode::FEM008)};
            },
            [&](const A::Unbalanced& e) {
                return std::vector{error_diagnostic(result_source_entity(e.source), format_analysis_error(error),
                                                    DiagnosticCode::FEM008)};
            },
            [&](const A::SubdivisionTooFine& e) {
                // Coded FEM009 with the source entity, although its inner `Singular` error would
                // map to FEM002 through `fem_target`.
                return std::vector{error_diagnostic(result_source_entity(e.source), format_analysis_error(error),
                                                    DiagnosticCode::FEM009)};
            },
        },
        error.kind);
}

}  // namespace kx::analysis
