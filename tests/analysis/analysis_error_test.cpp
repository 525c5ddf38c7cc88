// Tests of analysis error messages and of their diagnostics.
#include "analysis/analysis_error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

namespace kx::analysis {
namespace {

using core::DiagnosticCode;
using core::EntityKind;
using core::EntityRef;
using Kind = ResultSource::Kind;

// Builds a diagnostic with only severity, code and message set; every other field, such as the
// subject, keeps its default, so tests that expect a subject assign it afterwards.
core::Diagnostic diagnostic(core::Severity severity, DiagnosticCode code, std::string message) {
    core::Diagnostic d;
    d.severity = severity;
    d.code = code;
    d.message = std::move(message);
    return d;
}

TEST(AnalysisError, ValidationKeepsEveryDiagnosticAndCountsErrors) {
    // Two errors and three warnings, mixed. The summary text counts only the two entries of
    // severity error, while the diagnostics return the whole list of five, warnings included, in
    // the given order.
    const std::vector<core::Diagnostic> list = {
        diagnostic(core::Severity::error, DiagnosticCode::FEM003, "A."),
        diagnostic(core::Severity::warning, DiagnosticCode::FEM101, "B."),
        diagnostic(core::Severity::error, DiagnosticCode::FEM004, "C."),
        diagnostic(core::Severity::warning, DiagnosticCode::FEM102, "D."),
        diagnostic(core::Severity::warning, DiagnosticCode::FEM103, "E."),
    };
    const AnalysisError error{AnalysisError::Validation{list}};
    EXPECT_EQ(format_analysis_error(error), "model validation failed with 2 error(s)");
    EXPECT_EQ(analysis_error_diagnostics(error), list);
}

TEST(AnalysisError, EquilibriumFailureIsOneFem008OnItsSource) {
    EquilibriumReport report;
    // Each value is printed in e-notation with four significant digits: 3.14159e-6 becomes
    // 3.142e-6, 1e-12 becomes 1.000e-12 and 2.5e-15 becomes 2.500e-15. The tolerance is printed as
    // 1e-8.
    report.relative_force = 3.14159e-6;
    report.relative_moment = 1e-12;
    report.algebraic_relative = 2.5e-15;
    // The source kind load_combination with ID 4 gives the prefix "load combination 4: " on the
    // message.
    const AnalysisError error{AnalysisError::EquilibriumFailed{{Kind::load_combination, 4}, report}};
    const std::string text =
        "load combination 4: equilibrium check failed (relative force 3.142e-6, moment 1.000e-12, algebraic "
        "2.500e-15; tolerance 1e-8)";
    EXPECT_EQ(format_analysis_error(error), text);
    core::Diagnostic expected = diagnostic(core::Severity::error, DiagnosticCode::FEM008, text);
    // The source becomes the diagnostic's subject, with ResultSource::Kind::load_combination
    // mapped to EntityKind::load_combination and the same ID.
    expected.subject = EntityRef{EntityKind::load_combination, 4};
    EXPECT_EQ(analysis_error_diagnostics(error), std::vector{expected});

    // A NaN moment is written as "NaN" instead of a number, and the other values print as before.
    // The load_case source gives the prefix "load case 1".
    report.relative_moment = std::nan("");
    const AnalysisError nan_error{AnalysisError::EquilibriumFailed{{Kind::load_case, 1}, report}};
    EXPECT_EQ(format_analysis_error(nan_error),
              "load case 1: equilibrium check failed (relative force 3.142e-6, moment NaN, algebraic 2.500e-15; "
              "tolerance 1e-8)");
}

// A result that passes the check of its relative values but leaves more than 1e-4 of what the structure
// carries out of balance: the share of each, naming that scale, rounding as the likely cause and the remedy
// that the analysis has (first order uses the members as drawn; second order and buckling subdivide them);
// FEM008 on its source. `equilibrium_failure` picks the relative check's failure (`EquilibriumFailed`) first, then
// this one.
TEST(AnalysisError, UnbalancedResultIsOneFem008WithItsShareOfWhatTheStructureCarries) {
    EquilibriumReport report;
    // The force share is the length of (30, −40), that is 50, over load_force_scale 1e3: 5.000e-2.
    // The moment share is 25 over load_moment_scale 1e4: 2.500e-3. Both exceed the 1e-4 limit.
    report.force_x = 30.0;
    report.force_y = -40.0;
    report.moment_z = 25.0;
    report.load_force_scale = 1e3;
    report.load_moment_scale = 1e4;
    const std::string head =
        "load case 3: the reactions do not balance the loads (out-of-balance force 5.000e-2, moment 2.500e-3 of "
        "what the structure carries, its loads at the nodes and its reactions; at most 1e-4): rounding on "
        "elements too short is the likely cause; ";
    // The two Elements values share the head of the message and differ only in the remedy sentence
    // appended to it.
    const std::pair<AnalysisError::Elements, std::string> remedies[] = {
        {AnalysisError::Elements::members, "use fewer, longer members along the line"},
        {AnalysisError::Elements::subdivided_members,
         "use fewer members or fewer subdivisions (member_subdivisions) along the line"},
    };
    for (const auto& [elements, remedy] : remedies) {
        SCOPED_TRACE(remedy);
        const AnalysisError error{AnalysisError::Unbalanced{{Kind::load_case, 3}, report, elements}};
        EXPECT_EQ(format_analysis_error(error), head + remedy);
        core::Diagnostic expected = diagnostic(core::Severity::error, DiagnosticCode::FEM008, head + remedy);
        expected.subject = EntityRef{EntityKind::load_case, 3};
        EXPECT_EQ(analysis_error_diagnostics(error), std::vector{expected});
        // Called with an explicit elements argument, equilibrium_failure builds the same
        // Unbalanced error as the one constructed directly above.
        const auto failure = equilibrium_failure({Kind::load_case, 3}, report, elements);
        ASSERT_TRUE(failure);
        EXPECT_EQ(format_analysis_error(*failure), head + remedy);
    }

    const ResultSource source{Kind::load_case, 3};
    // This call omits the elements argument. With the relative values left at their defaults, the
    // report fails only the balance check, so the result is Unbalanced.
    const auto unbalanced = equilibrium_failure(source, report);
    ASSERT_TRUE(unbalanced);
    EXPECT_TRUE(std::holds_alternative<AnalysisError::Unbalanced>(unbalanced->kind));
    // A relative force of 1e-7 exceeds the 1e-8 tolerance. The relative check's failure then takes
    // precedence, even though the imbalance is still present.
    report.relative_force = 1e-7;
    const auto failed = equilibrium_failure(source, report);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(std::holds_alternative<AnalysisError::EquilibriumFailed>(failed->kind));
    // A default report passes both checks, so equilibrium_failure returns an empty optional.
    report = EquilibriumReport{};
    EXPECT_FALSE(equilibrium_failure(source, report));
}

// A pivot that only the subdivided model loses: FEM009 on the source, naming the pieces per member, the
// kernel's detail and the remedy.
TEST(AnalysisError, SubdivisionTooFineIsOneFem009NamingThePieces) {
    // A Singular kernel error with one suspect degree of freedom (node 7, Ux), the Cholesky detail
    // and a true flag. The wrapping error adds 60 elements per member.
    const fem::FemError singular{fem::FemError::Singular{{{7, fem::DofKind::Ux}}, fem::cholesky_failed_detail, true}};
    // The message quotes the count in "member_subdivisions below 60" and the kernel detail in
    // parentheses. The diagnostic is FEM009, with the source as its subject.
    const AnalysisError error{AnalysisError::SubdivisionTooFine{{Kind::load_combination, 2}, 60, singular}};
    const std::string text =
        "load combination 2: the model cannot be analysed with 60 elements per member: subdivided, its stiffness "
        "matrix is nearly singular (Cholesky factorization failed) though the model itself is not, because "
        "rounding takes over on elements that short; use fewer subdivisions (member_subdivisions below 60)";
    EXPECT_EQ(format_analysis_error(error), text);
    core::Diagnostic expected = diagnostic(core::Severity::error, DiagnosticCode::FEM009, text);
    expected.subject = EntityRef{EntityKind::load_combination, 2};
    EXPECT_EQ(analysis_error_diagnostics(error), std::vector{expected});
}

TEST(AnalysisError, SubdivisionCarriesTheStoreMessage) {
    // A store error for a missing node 9 is wrapped. The message prefixes "the model could not be
    // subdivided for analysis: " to the store's own text.
    const AnalysisError error{
        AnalysisError::Subdivision{core::ModelError{core::ModelError::NotFound{{EntityKind::node, 9}}}}};
    EXPECT_EQ(format_analysis_error(error), "the model could not be subdivided for analysis: node 9 does not exist");
    const auto diagnostics = analysis_error_diagnostics(error);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].code, DiagnosticCode::FEM009);
    // A Subdivision error carries no ResultSource, so the diagnostic has no subject.
    EXPECT_FALSE(diagnostics[0].subject);
    EXPECT_EQ(diagnostics[0].message, format_analysis_error(error));
}

TEST(AnalysisError, KernelFailuresTakeCodeAndSubjectByVariant) {
    using F = fem::FemError;
    const fem::Dof ux1{1, fem::DofKind::Ux};
    const fem::Dof ux2{2, fem::DofKind::Ux};
    const std::optional<ResultSource> case1 = ResultSource{Kind::load_case, 1};
    const std::optional<ResultSource> combo2 = ResultSource{Kind::load_combination, 2};
    // Each row pairs a kernel error with its optional source, the subject expected on the
    // diagnostic and the expected code.
    struct Case {
        const char* name;
        std::optional<ResultSource> source;
        F error;
        std::optional<EntityRef> subject;
        DiagnosticCode code;
    };
    // The subject is the first suspect's node for Singular, or none without suspects. Element
    // errors name their member, and so do nonfinite self-weight and lost definiteness at a member.
    // Load errors name the load, and a prescribed displacement names its node. MissingEntity,
    // NotConverged, lost definiteness without a member and numerical failures name the source
    // instead. Without a source, these have no subject.
    const Case cases[] = {
        {"singular: first suspect's node", case1,
         F{F::Singular{{ux1, ux2}, fem::zero_stiffness_detail, true}}, EntityRef{EntityKind::node, 1},
         DiagnosticCode::FEM002},
        {"singular without suspects", std::nullopt, F{F::Singular{{}, fem::cholesky_failed_detail, false}},
         std::nullopt, DiagnosticCode::FEM002},
        {"release mechanism", std::nullopt, F{F::Element{7, {fem::ElementError::ReleaseMechanism{}}}},
         EntityRef{EntityKind::member, 7}, DiagnosticCode::FEM002},
        {"released dofs lose stiffness", case1, F{F::Element{7, {fem::ElementError::ReleasedDofsLoseStiffness{-30.0}}}},
         EntityRef{EntityKind::member, 7}, DiagnosticCode::FEM012},
        {"other element error", case1, F{F::Element{7, {fem::ElementError::TooShort{0.0}}}},
         EntityRef{EntityKind::member, 7}, DiagnosticCode::FEM009},
        {"missing entity: the source", combo2, F{F::MissingEntity{{EntityKind::load_case, 5}}},
         EntityRef{EntityKind::load_combination, 2}, DiagnosticCode::FEM009},
        {"dimension mismatch without source", std::nullopt, F{F::DimensionMismatch{"K_ff rows", 3, 2}}, std::nullopt,
         DiagnosticCode::FEM009},
        {"model changed without source", std::nullopt, F{F::ModelChanged{1, 2}}, std::nullopt, DiagnosticCode::FEM009},
        {"uncarried nodal load", case1, F{F::UncarriedNodalLoad{4, {3, fem::DofKind::Rz}}},
         EntityRef{EntityKind::nodal_load, 4}, DiagnosticCode::FEM009},
        {"load out of range", case1, F{F::MemberLoadOutOfRange{6, 2.0}}, EntityRef{EntityKind::member_load, 6},
         DiagnosticCode::FEM010},
        {"thermal", case1, F{F::ThermalLoad{6, fem::no_depth_reason}}, EntityRef{EntityKind::member_load, 6},
         DiagnosticCode::FEM010},
        {"prescribed displacement", case1, F{F::PrescribedDisplacementNotRestrained{1, {8, fem::DofKind::Uy}}},
         EntityRef{EntityKind::node, 8}, DiagnosticCode::FEM010},
        {"self weight", case1, F{F::NonFiniteSelfWeight{3}}, EntityRef{EntityKind::member, 3}, DiagnosticCode::FEM009},
        {"not converged", combo2, F{F::NotConverged{50, 1e-3, 2.0}}, EntityRef{EntityKind::load_combination, 2},
         DiagnosticCode::FEM011},
        {"lost definiteness at a member", case1, F{F::LostPositiveDefiniteness{3, 9}}, EntityRef{EntityKind::member, 9},
         DiagnosticCode::FEM012},
        {"lost definiteness", case1, F{F::LostPositiveDefiniteness{3, std::nullopt}},
         EntityRef{EntityKind::load_case, 1}, DiagnosticCode::FEM012},
        {"numerical", case1, fem::non_finite_rhs_error(0), EntityRef{EntityKind::load_case, 1},
         DiagnosticCode::FEM009},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A Fem error wraps the kernel error with an optional source. With a source, its text is
        // the kernel's own formatted text behind "<source>: "; without one, it is the kernel's
        // text alone.
        const AnalysisError error{AnalysisError::Fem{c.source, c.error}};
        const std::string kernel_text = fem::format_fem_error(c.error);
        const std::string prefix = c.source ? format_result_source(*c.source) + ": " : std::string();
        EXPECT_EQ(format_analysis_error(error), prefix + kernel_text);
        const auto diagnostics = analysis_error_diagnostics(error);
        ASSERT_EQ(diagnostics.size(), 1u);
        EXPECT_EQ(diagnostics[0].subject, c.subject);
        EXPECT_EQ(diagnostics[0].code, c.code);
        EXPECT_EQ(diagnostics[0].severity, core::Severity::error);
        // The diagnostic message never contains one of these kernel code prefixes. The code
        // travels in the diagnostic's code field instead.
        for (const char* code : {"FEM002: ", "FEM011: ", "FEM012: "}) {
            EXPECT_EQ(diagnostics[0].message.find(code), std::string::npos);
        }
        // Stripping a kernel code never removes the source prefix at the start of the message.
        EXPECT_TRUE(diagnostics[0].message.starts_with(prefix));
    }
}

TEST(AnalysisError, Fem002StrippedSourcePrefixKept) {
    const fem::FemError singular{fem::FemError::Singular{{{1, fem::DofKind::Ux}}, fem::zero_stiffness_detail, true}};
    const AnalysisError error{AnalysisError::Fem{ResultSource{Kind::load_case, 1}, singular}};
    const std::string kernel_text = fem::format_fem_error(singular);
    // The kernel's formatted singular error starts with "FEM002: ", which the precondition assert
    // pins down before the comparisons.
    ASSERT_TRUE(kernel_text.starts_with("FEM002: "));
    // The formatted analysis error keeps the kernel text whole, FEM002 prefix included, behind the
    // source prefix.
    EXPECT_EQ(format_analysis_error(error), "load case 1: " + kernel_text);
    // Only the diagnostic message drops the code: substr(8) removes the eight characters of
    // "FEM002: " while "load case 1: " stays in front.
    EXPECT_EQ(analysis_error_diagnostics(error)[0].message, "load case 1: " + kernel_text.substr(8));
}

}  // namespace
}  // namespace kx::analysis
