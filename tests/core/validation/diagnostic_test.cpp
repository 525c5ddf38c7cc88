// Diagnostic display, code texts, has_errors and the stable final order.
#include "core/validation/diagnostic.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kx::core {
namespace {

TEST(Diagnostic, DisplaysSeverityCodeAndMessageWithoutSubject) {
    const Diagnostic error{EntityRef{EntityKind::member, 4}, "Member 4 references node 9, which does not exist.",
                           Severity::error, DiagnosticCode::FEM003};
    // The subject is never printed, even when one is set. The form is "SEVERITY CODE: message".
    EXPECT_EQ(format_diagnostic(error), "ERROR FEM003: Member 4 references node 9, which does not exist.");
    const Diagnostic warning{std::nullopt, "Node 1 is not connected to any member.", Severity::warning,
                             DiagnosticCode::FEM101};
    EXPECT_EQ(format_diagnostic(warning), "WARNING FEM101: Node 1 is not connected to any member.");
}

TEST(Diagnostic, CodeTextsInDeclarationOrder) {
    const char* const expected[] = {"FEM001", "FEM002", "FEM003", "FEM004", "FEM005", "FEM006", "FEM007",
                                    "FEM008", "FEM009", "FEM010", "FEM011", "FEM012", "FEM101", "FEM102",
                                    "FEM103", "FEM104", "FEM105", "FEM106", "FEM107"};
    // Enumerators are cast from 0 to 18, so the table must list the code texts in declaration
    // order.
    for (int i = 0; i < 19; ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(diagnostic_code_text(static_cast<DiagnosticCode>(i)), expected[i]);
    }
    // This ties the loop bound of 19 to FEM107 being the last code tested, at position 18.
    EXPECT_EQ(static_cast<int>(DiagnosticCode::FEM107), 18);
    EXPECT_EQ(severity_word(Severity::error), "ERROR");
    EXPECT_EQ(severity_word(Severity::warning), "WARNING");
}

TEST(Diagnostic, HasErrorsOnlyWithAnErrorSeverity) {
    const Diagnostic warning{std::nullopt, "w", Severity::warning, DiagnosticCode::FEM103};
    const Diagnostic error{std::nullopt, "e", Severity::error, DiagnosticCode::FEM104};  // code does not decide
    // An empty list holds no error.
    EXPECT_FALSE(has_errors(std::vector<Diagnostic>{}));
    EXPECT_FALSE(has_errors(std::vector<Diagnostic>{warning, warning}));
    EXPECT_TRUE(has_errors(std::vector<Diagnostic>{warning, error}));
}

TEST(Diagnostic, SortsByCodeThenSubjectAndKeepsTheOrderOfEqualKeys) {
    const auto d = [](DiagnosticCode code, std::optional<EntityRef> subject, const char* message) {
        return Diagnostic{subject, message, Severity::error, code};
    };
    const EntityRef member2{EntityKind::member, 2};
    const EntityRef node7{EntityKind::node, 7};
    const EntityRef material1{EntityKind::material, 1};
    // More than 20 entries, so that a merging sort would be needed by a hand-written insertion limit.
    std::vector<Diagnostic> list;
    // Each round appends the four entries in the reverse of their sorted order. Sorting must
    // therefore move every entry, and the six "a"/"b" entries alternate.
    for (int round = 0; round < 6; ++round) {
        list.push_back(d(DiagnosticCode::FEM107, member2, round % 2 == 0 ? "a" : "b"));
        list.push_back(d(DiagnosticCode::FEM004, material1, "m"));
        list.push_back(d(DiagnosticCode::FEM004, std::nullopt, "none"));
        list.push_back(d(DiagnosticCode::FEM004, node7, "n"));
    }
    sort_diagnostics(list);
    ASSERT_EQ(list.size(), 24u);
    // With equal codes, the missing subject comes first, then node 7, then material 1. All FEM004
    // entries precede FEM107, and equal keys keep their insertion order.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list[i].subject, std::nullopt);
        EXPECT_EQ(list[6 + i].subject, node7);
        EXPECT_EQ(list[12 + i].subject, material1);
        EXPECT_EQ(list[18 + i].code, DiagnosticCode::FEM107);
        EXPECT_EQ(list[18 + i].message, i % 2 == 0 ? "a" : "b");  // production order kept
    }
}

TEST(Diagnostic, EqualWhenAllFourFieldsAreEqual) {
    const Diagnostic a{EntityRef{EntityKind::load_case, 9}, "x", Severity::error, DiagnosticCode::FEM006};
    Diagnostic b = a;
    EXPECT_EQ(a, b);
    // Equality covers subject, message, severity and code. Changing severity alone is enough to
    // make the two unequal.
    b.severity = Severity::warning;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace kx::core
