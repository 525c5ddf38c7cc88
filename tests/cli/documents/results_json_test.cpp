// Tests of the analyze documents: header, failure document and the small entry objects.
#include "cli/documents/results_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cli/documents/json_text.hpp"
#include "result_fixtures.hpp"

namespace kx::cli {
namespace {

// A quiet NaN for the cases where non-finite values must print as null.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(AnalysisFailureDocument, HeaderKeysInOrderWithErrorAndNoDetail) {
    core::Diagnostic warning;
    warning.subject = core::EntityRef{core::EntityKind::node, 3};
    warning.message = "Node 3 is not connected to any member.";
    warning.severity = core::Severity::warning;
    warning.code = core::DiagnosticCode::FEM101;
    const std::vector<core::Diagnostic> diagnostics = {warning};
    // The raw string fixes the key order, the two-space indent and the constant header strings.
    // The true first argument is what makes analysis_type "second_order_static_2d".
    const std::string expected = R"({
  "analysis_type": "second_order_static_2d",
  "combination_results": [],
  "diagnostics": [
    {
      "code": "FEM101",
      "entity": {
        "id": 3,
        "kind": "node"
      },
      "message": "Node 3 is not connected to any member.",
      "severity": "warning"
    }
  ],
  "error": "something failed",
  "internal_force_convention": "N_tension_positive; M_positive_compresses_local_+y; V_equals_dM_dx",
  "model_revision": 18446744073709551615,
  "results": [],
  "schema_version": 1,
  "sign_conventions": "global_right_handed_xy_ccw_positive",
  "status": "failed",
  "units": {
    "angle": "rad",
    "force": "N",
    "length": "m",
    "moment": "N*m"
  }
})";
    // The uint64 maximum must come out with all its digits, as an integer and not as a rounded
    // double.
    EXPECT_EQ(json_pretty(analysis_failure_document(true, std::numeric_limits<std::uint64_t>::max(), diagnostics,
                                                    "something failed")),
              expected);
}

TEST(AnalysisFailureDocument, LoadFailureHasNullRevisionAndFirstOrderType) {
    // A failure with no revision prints model_revision as null and uses the first-order analysis
    // type. A failure document carries no "detail" key.
    const nlohmann::json document = analysis_failure_document(false, std::nullopt, {}, "cannot read");
    EXPECT_EQ(json_compact(document["model_revision"]), "null");
    EXPECT_EQ(document["analysis_type"], "linear_static_2d");
    EXPECT_EQ(json_compact(document["diagnostics"]), "[]");
    EXPECT_FALSE(document.contains("detail"));
}

TEST(ResultsDocumentHeader, SuccessHeaderHasTenKeys) {
    // The count of ten pins the header's shape, so an added or lost key fails here. The revision
    // prints as a bare integer.
    const nlohmann::json header = results_document_header("success", false, 7, {});
    EXPECT_EQ(header.size(), 10u);
    EXPECT_EQ(header["status"], "success");
    EXPECT_EQ(json_compact(header["model_revision"]), "7");
}

TEST(ResultEntries, SmallObjectsWithNullForMissingOrNonFiniteValues) {
    // Ids pass through as full 64-bit integers, and each missing optional component is spelled
    // null.
    EXPECT_EQ(json_compact(combination_factor_entry_json(18446744073709551615ULL, 1.35)),
              R"({"factor":1.35,"load_case_id":18446744073709551615})");
    EXPECT_EQ(json_compact(displacement_json(2, 0.5, -0.25, std::nullopt)),
              R"({"node":2,"rz":null,"ux":0.5,"uy":-0.25})");
    EXPECT_EQ(json_compact(reaction_json(1, std::nullopt, 30000.0, std::nullopt)),
              R"({"mz":null,"node":1,"rx":null,"ry":30000.0})");
    // The arguments map to n, v and m in that order.
    EXPECT_EQ(json_compact(end_forces_json(0.0, 1.0, -2.0)), R"({"m":-2.0,"n":0.0,"v":1.0})");
    // A NaN value and an infinite position both become null.
    EXPECT_EQ(json_compact(extremum_json(nan, std::numeric_limits<double>::infinity())), R"({"value":null,"x":null})");
}


// Load case 1 "Tip" and combination 4 "ULS" (1.5 × case 1). Revision 12 matches the fixture's
// model_revision.
core::Model cantilever_model() {
    core::Model model;
    model.revision = 12;
    core::LoadCase dead;
    dead.id = 1;
    dead.name = "Tip";
    model.load_cases[1] = dead;
    core::LoadCombination uls;
    uls.id = 4;
    uls.name = "ULS";
    uls.factors = {{1, 1.5}};
    model.load_combinations[4] = uls;
    return model;
}

// The cantilever of the fixture, L = 2, EI = 8, tip load −1: every value of the full block by hand;
// max_from_chord: d(x) = (−x² + x³/6)/8 + x/6 is stationary at x = 2 − √(4/3).
TEST(AnalysisResultsDocument, CantileverFullDocument) {
    analysis::StaticResults results;
    results.case_results[1] = testing::cantilever_result();
    // With second_order false and summary false, the expected values are "linear_static_2d" and
    // detail "full".
    const nlohmann::json document = analysis_results_document(cantilever_model(), false, results, false);
    std::vector<std::string> keys;
    // Keys are gathered in iteration order. This pins the full top-level list, including "detail",
    // which the failure document lacks.
    for (const auto& item : document.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"analysis_type", "combination_results", "detail", "diagnostics",
                                              "internal_force_convention", "model_revision", "results",
                                              "schema_version", "sign_conventions", "status", "units"}));
    EXPECT_EQ(document["analysis_type"], "linear_static_2d");
    EXPECT_EQ(document["detail"], "full");
    EXPECT_EQ(document["status"], "success");
    EXPECT_EQ(json_compact(document["combination_results"]), "[]");
    ASSERT_EQ(document["results"].size(), 1u);
    const nlohmann::json& entry = document["results"][0];
    keys.clear();
    for (const auto& item : entry.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"displacements", "equilibrium", "load_case_id", "load_case_name",
                                              "member_end_forces", "member_extrema", "reactions", "second_order"}));
    // A first-order result has null second_order.
    EXPECT_EQ(json_compact(entry["second_order"]), "null");
    EXPECT_EQ(entry["load_case_name"], "Tip");
    // The fixture's start {0, 1, −2} and end {0, 1, 0} appear as n, v, m. The six local components
    // are copied in their given order.
    EXPECT_EQ(json_compact(entry["member_end_forces"]),
              R"([{"end":{"m":0.0,"n":0.0,"v":1.0},"local":[0.0,1.0,2.0,0.0,-1.0,0.0],"member":1,)"
              R"("start":{"m":-2.0,"n":0.0,"v":1.0}}])");
    EXPECT_EQ(json_compact(entry["reactions"]), R"([{"mz":2.0,"node":1,"rx":0.0,"ry":1.0}])");
    // Besides the fixture's fields, the entry has second_order_moment 0.0 and tolerance 1e-8,
    // which the fixture never sets.
    EXPECT_EQ(json_compact(entry["equilibrium"]),
              R"({"algebraic_relative":1e-17,"force_x":0.0,"force_y":0.0,"moment_reference":[1.0,0.0],)"
              R"("moment_z":0.0,"relative_force":0.0,"relative_moment":0.0,"second_order_moment":0.0,)"
              R"("tolerance":1e-8})");

    const nlohmann::json& extrema = entry["member_extrema"][0];
    // M(x) = −2 + x on [0, 2] has its minimum −2 at x = 0 and its maximum 0 at x = 2. The constant
    // V = 1 reports both extrema at x = 0.
    EXPECT_EQ(json_compact(extrema["m"]), R"({"max":{"value":0.0,"x":2.0},"min":{"value":-2.0,"x":0.0}})");
    EXPECT_EQ(json_compact(extrema["v"]), R"({"max":{"value":1.0,"x":0.0},"min":{"value":1.0,"x":0.0}})");
    EXPECT_EQ(extrema["length"], 2.0);
    EXPECT_EQ(extrema["member"], 1u);
    const nlohmann::json& deflection = extrema["deflection"];
    // The largest |v| is at the tip: v(2) = (−4 + 8/6)/8 = −1/3, the same as the fixture's uy.
    EXPECT_NEAR(deflection["max"]["value"].get<double>(), -1.0 / 3.0, 1e-15);
    EXPECT_EQ(deflection["max"]["x"], 2.0);
    // The chord runs from v(0) = 0 to v(2) = −1/3, so d(x) = v(x) + x/6. Setting d′(x) = (−2x +
    // x²/2)/8 + 1/6 = 0 gives x² − 4x + 8/3 = 0, whose root inside the member is 2 − √(4/3) ≈
    // 0.8453.
    const double x_chord = 2.0 - std::sqrt(4.0 / 3.0);
    const double d_chord = (-x_chord * x_chord + x_chord * x_chord * x_chord / 6.0) / 8.0 + x_chord / 6.0;
    EXPECT_NEAR(deflection["max_from_chord"]["x"].get<double>(), x_chord, 1e-9);
    EXPECT_NEAR(deflection["max_from_chord"]["value"].get<double>(), d_chord, 1e-12);
    // This pins the closed form itself, so a slip in the hand formula cannot pass by agreeing with
    // a wrong document. d(0.8453) ≈ 0.06415.
    EXPECT_NEAR(d_chord, 0.0641500, 5e-8);
}

TEST(AnalysisResultsDocument, CombinationEntriesDiagnosticsOnceAndSummaryDetail) {
    core::Diagnostic warning;
    warning.message = "Member 1 is slender.";
    warning.severity = core::Severity::warning;
    warning.code = core::DiagnosticCode::FEM102;
    warning.subject = core::EntityRef{core::EntityKind::member, 1};
    analysis::CaseResult result = testing::cantilever_result();
    result.diagnostics = {warning};
    analysis::StaticResults results;
    results.combination_results[4] = result;
    // Combination 9 keeps its entry, with a null name and null factors, even though the Model has
    // no such combination.
    results.combination_results[9] = result;  // no such combination in the Model
    results.case_results[1] = result;
    // Both flags are true here, so the expected values are "second_order_static_2d" and detail
    // "summary".
    const nlohmann::json document = analysis_results_document(cantilever_model(), true, results, true);
    EXPECT_EQ(document["analysis_type"], "second_order_static_2d");
    EXPECT_EQ(document["detail"], "summary");
    // Three results carry the same warning, yet it appears once at the top level.
    EXPECT_EQ(document["diagnostics"].size(), 1u);
    const nlohmann::json& combinations = document["combination_results"];
    // Entries come out in ascending combination id, 4 and then 9.
    ASSERT_EQ(combinations.size(), 2u);
    EXPECT_EQ(json_compact(combinations[0]["factors"]), R"([{"factor":1.5,"load_case_id":1}])");
    EXPECT_EQ(combinations[0]["load_combination_id"], 4u);
    EXPECT_EQ(combinations[0]["load_combination_name"], "ULS");
    EXPECT_EQ(json_compact(combinations[1]["factors"]), "null");
    EXPECT_EQ(json_compact(combinations[1]["load_combination_name"]), "null");
    EXPECT_TRUE(combinations[0].contains("governing"));
    // A summary entry has "governing" and no "displacements".
    EXPECT_FALSE(combinations[0].contains("displacements"));
}

TEST(CollectResultDiagnostics, EqualDiagnosticsOnceAtTheirFirstPlace) {
    const auto make = [](std::optional<core::EntityRef> subject, std::string message) {
        core::Diagnostic d;
        d.subject = subject;
        d.message = std::move(message);
        d.severity = core::Severity::warning;
        d.code = core::DiagnosticCode::FEM101;
        return d;
    };
    const core::Diagnostic a = make(std::nullopt, "A.");
    const core::Diagnostic b = make(core::EntityRef{core::EntityKind::node, 2}, "B.");
    const core::Diagnostic b_other_subject = make(core::EntityRef{core::EntityKind::member, 2}, "B.");
    analysis::StaticResults results;
    // Case 1 comes before case 3 and cases come before combinations, which gives a, then b. The
    // second a and the second b are duplicates. b_other_subject differs from b only in its
    // subject, so it still counts as new.
    results.case_results[3].diagnostics = {b, a};
    results.case_results[1].diagnostics = {a};
    results.combination_results[1].diagnostics = {b_other_subject, b};
    // The result is the first occurrence of each distinct diagnostic, in the order found.
    EXPECT_EQ(collect_result_diagnostics(results), (std::vector<core::Diagnostic>{a, b, b_other_subject}));
}

// Written without the tree, the document is the tree's pretty text byte for byte: full and summary, both
// theories, entries with and without a name in the Model, absent components, a NaN, no shape, no results.
TEST(AnalysisResultsDocumentText, SameBytesAsThePrettyTree) {
    core::Diagnostic warning;
    warning.message = "Member 1 is slender.";
    warning.severity = core::Severity::warning;
    warning.code = core::DiagnosticCode::FEM102;
    analysis::CaseResult first = testing::cantilever_result();
    first.diagnostics = {warning};
    analysis::CaseResult second = first;
    // The second result has second-order info, a node with only uy, a reaction whose ry is NaN and
    // no member shapes.
    second.second_order = analysis::SecondOrderInfo{1e-9, 2e-10, 3, 4};
    second.displacements[3] = {std::nullopt, 0.5, std::nullopt};
    second.reactions[2] = {std::nullopt, nan, std::nullopt};
    second.member_shapes.clear();
    analysis::StaticResults results;
    results.case_results[1] = first;
    results.case_results[7] = second;  // no such load case in the Model
    results.combination_results[4] = second;
    results.combination_results[9] = first;  // no such combination
    const core::Model model = cantilever_model();
    // The empty StaticResults is also tried, over both summary values and both theories: eight
    // runs in all.
    for (const analysis::StaticResults& r : {results, analysis::StaticResults{}}) {
        for (const bool summary : {false, true}) {
            for (const bool second_order : {false, true}) {
                // The trace names the run by its case count and the two flags.
                SCOPED_TRACE(::testing::Message() << r.case_results.size() << summary << second_order);
                // The streamed text must equal the pretty tree byte for byte.
                EXPECT_EQ(analysis_results_document_text(model, second_order, r, summary),
                          json_pretty(analysis_results_document(model, second_order, r, summary)));
            }
        }
    }
}

// Printed piece by piece, the pieces join into the same text, whatever the piece size: at a size of 1 byte
// every closing bracket hands over what is written, at one above the document's size none does.
TEST(AnalysisResultsDocumentText, PiecesJoinIntoTheWholeText) {
    analysis::StaticResults results;
    results.case_results[1] = testing::cantilever_result();
    results.combination_results[4] = testing::cantilever_result();
    const core::Model model = cantilever_model();
    const std::string whole = analysis_results_document_text(model, false, results, false);
    // 100 bytes gives a middle size. whole.size() + 1 is more than the whole document, so no
    // handover can be reached.
    for (const std::size_t piece_bytes : {std::size_t{1}, std::size_t{100}, whole.size() + 1}) {
        SCOPED_TRACE(piece_bytes);
        std::string joined;
        std::size_t pieces = 0;
        std::string text;
        // The sink buffers into text and passes pieces of at least piece_bytes to the callback.
        // Whatever is left when writing ends stays in text.
        JsonTextSink sink(
            text,
            [&](std::string& piece) {
                // A handover never happens before the buffer has reached the piece size.
                EXPECT_GE(piece.size(), piece_bytes);
                joined += piece;
                ++pieces;
            },
            piece_bytes);
        write_analysis_results_document(sink, model, false, results, false);
        // The tail that stays in text is never handed to the callback, so it is appended last to
        // complete the join.
        joined += text;
        EXPECT_EQ(joined, whole);
        if (piece_bytes == 1) {
            // With 1-byte pieces, each closing bracket triggers a handover, and this document
            // closes more than twenty brackets.
            EXPECT_GT(pieces, 20u);
        }
        if (piece_bytes > whole.size()) {
            EXPECT_EQ(pieces, 0u);
        }
    }
}

}  // namespace
}  // namespace kx::cli
