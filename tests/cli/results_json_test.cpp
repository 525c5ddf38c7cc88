// Tests of the analyze documents: header, failure document and the small entry objects.
#include "cli/results_json.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "cli/json_text.hpp"

namespace kx::cli {
namespace {

// Checks the JSON built for the analyze command: the failure document, the document header and the
// small per-entry objects. Each is compared as pretty or compact text through json_pretty and
// json_compact, so key order and number formatting are checked as well as content. The expected
// texts show keys in alphabetical order, absent or non-finite numbers written as null, and
// whole-number doubles keeping a trailing .0. The nan constant feeds the non-finite case at the
// end.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The true flag selects the second-order analysis type, and the revision is the largest uint64, so
// the expected text proves it is written in full as an integer. The message goes under error, and
// no detail key appears.
TEST(AnalysisFailureDocument, HeaderKeysInOrderWithErrorAndNoDetail) {
    core::Diagnostic warning;
    warning.subject = core::EntityRef{core::EntityKind::node, 3};
    warning.message = "Node 3 is not connected to any member.";
    warning.severity = core::Severity::warning;
    warning.code = core::DiagnosticCode::FEM101;
    const std::vector<core::Diagnostic> diagnostics = {warning};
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
    // Comparing the whole pretty text pins every header key, the indentation and the diagnostic
    // layout at once, so adding or renaming any key breaks this test.
    EXPECT_EQ(json_pretty(analysis_failure_document(true, std::numeric_limits<std::uint64_t>::max(), diagnostics,
                                                    "something failed")),
              expected);
}

// With false and no revision, the analysis type is linear_static_2d and model_revision is null. An
// empty diagnostics list is still written, as an empty array.
TEST(AnalysisFailureDocument, LoadFailureHasNullRevisionAndFirstOrderType) {
    const nlohmann::json document = analysis_failure_document(false, std::nullopt, {}, "cannot read");
    EXPECT_EQ(json_compact(document["model_revision"]), "null");
    EXPECT_EQ(document["analysis_type"], "linear_static_2d");
    EXPECT_EQ(json_compact(document["diagnostics"]), "[]");
    EXPECT_FALSE(document.contains("detail"));
}

// The count pins the success header to exactly ten keys, so a new header key needs this number
// changed.
TEST(ResultsDocumentHeader, SuccessHeaderHasTenKeys) {
    const nlohmann::json header = results_document_header("success", false, 7, {});
    EXPECT_EQ(header.size(), 10u);
    EXPECT_EQ(header["status"], "success");
    EXPECT_EQ(json_compact(header["model_revision"]), "7");
}

TEST(ResultEntries, SmallObjectsWithNullForMissingOrNonFiniteValues) {
    // The load case ID is the largest uint64 and must come out as that exact integer, not as a
    // rounded double.
    EXPECT_EQ(json_compact(combination_factor_entry_json(18446744073709551615ULL, 1.35)),
              R"({"factor":1.35,"load_case_id":18446744073709551615})");
    EXPECT_EQ(json_compact(displacement_json(2, 0.5, -0.25, std::nullopt)),
              R"({"node":2,"rz":null,"ux":0.5,"uy":-0.25})");
    EXPECT_EQ(json_compact(reaction_json(1, std::nullopt, 30000.0, std::nullopt)),
              R"({"mz":null,"node":1,"rx":null,"ry":30000.0})");
    EXPECT_EQ(json_compact(end_forces_json(0.0, 1.0, -2.0)), R"({"m":-2.0,"n":0.0,"v":1.0})");
    // Infinity is treated like NaN: both the position and the value become null.
    EXPECT_EQ(json_compact(extremum_json(nan, std::numeric_limits<double>::infinity())), R"({"value":null,"x":null})");
}

}  // namespace
}  // namespace kx::cli
