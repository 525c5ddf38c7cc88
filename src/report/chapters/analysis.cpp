// report/chapters/analysis.cpp: how the results were obtained and how far they can be trusted.
#include "report/chapters/analysis.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "base/number_text.hpp"
#include "core/validation/diagnostic.hpp"

namespace kx::report {
namespace {

// Called only when the model's analysis order is second order. The two counts are written as
// unsigned integers and the two relative tolerances in exponent form, one row each.
void write_second_order_parameters(DocxBody& body, const core::SecondOrderSettings& settings) {
    TableSpec table = make_table({"Second-order parameter", "Value"}, {CellAlignment::Left, CellAlignment::Right});
    table.rows = {
        {"Maximum iterations", base::format_unsigned(settings.max_iterations)},
        {"Displacement tolerance (relative)", base::format_exponent(settings.displacement_tolerance)},
        {"Residual tolerance (relative)", base::format_exponent(settings.residual_tolerance)},
        {"Internal parts per frame member", base::format_unsigned(settings.member_subdivisions)},
    };
    add_table(body, table);
}

// Every result of one analysis carries the same validation warnings: gather all texts, then one sort and
// one pass that drops repeats, so thousands of warnings over many results stay n log n.
void write_model_warnings(DocxBody& body, std::span<const analysis::CaseResult* const> results) {
    // The heading comes before the emptiness check, so the section appears even when no result
    // carries a diagnostic.
    add_paragraph(body, "Heading2", "Model warnings");
    std::size_t count = 0;
    // The total count is only an upper bound on the distinct texts, but reserving it keeps the
    // collecting loop to a single allocation.
    for (const analysis::CaseResult* result : results) count += result->diagnostics.size();
    std::vector<std::string> texts;
    texts.reserve(count);
    for (const analysis::CaseResult* result : results)
        for (const core::Diagnostic& diagnostic : result->diagnostics) texts.push_back(core::format_diagnostic(diagnostic));
    // std::unique drops only adjacent repeats, so the sort must come first: ["b", "a", "b"] sorts
    // to ["a", "b", "b"] and leaves ["a", "b"].
    std::sort(texts.begin(), texts.end());  // std::string compares as unsigned bytes
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    // Reached when `results` is empty or no result has diagnostics.
    if (texts.empty()) {
        add_normal_paragraph(body, "Validation reported no warnings.");
        return;
    }
    for (const std::string& text : texts) add_normal_paragraph(body, text);
}

}  // namespace

// Writes in a fixed order: theory, optional parameters, equilibrium statement, warnings about
// missing or stale results, then the model warnings. `results` may hold stale results that the
// other counts exclude.
void write_analysis_chapter(DocxBody& body, const ReportContext& context,
                            std::span<const analysis::CaseResult* const> results, std::size_t current_count,
                            std::size_t stale_static_count, std::size_t stale_buckling_count) {
    add_heading(body, 1, "Analysis");
    add_labelled_paragraph(body, "Theory: ", describe_analysis_theory(context.model));
    if (context.model.analysis.order == core::AnalysisOrder::second_order)
        write_second_order_parameters(body, context.model.analysis.second_order);
    add_normal_paragraph(body,
                         "Each result passed the post-solve equilibrium check (global force and moment balance of "
                         "applied loads and reactions, and the algebraic residual of the solved equations) before it "
                         "was reported.");
    // The chapter itself still continues; the warning covers only the chapters that follow.
    if (current_count == 0)
        add_paragraph(body, "Warning",
                      "No current analysis results: the result chapters are omitted. Run the analysis and export "
                      "the report again.");
    if (stale_static_count > 0)
        add_paragraph(body, "Warning",
                      base::format_unsigned(stale_static_count) +
                          " result(s) belong to an earlier model revision and are not reported.");
    if (stale_buckling_count > 0)
        add_paragraph(body, "Warning",
                      base::format_unsigned(stale_buckling_count) +
                          " buckling result(s) belong to an earlier model revision and are not reported.");
    // Stale results are included here too, so their warnings are still listed.
    write_model_warnings(body, results);
}

}  // namespace kx::report
