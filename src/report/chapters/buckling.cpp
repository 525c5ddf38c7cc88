// report/chapters/buckling.cpp: critical load factors to 4 significant digits, residuals in exponent form.
#include "report/chapters/buckling.hpp"

#include <string>
#include <utility>

#include "base/number_text.hpp"
#include "fem/buckling/load_factor_limit.hpp"
#include "report/chapters/results.hpp"
#include "report/drawing/buckling_mode.hpp"

namespace kx::report {
namespace {

// The residual column shows two decimals in exponent form.
constexpr int mode_residual_decimals = 2;
// The mode figure keeps one fixed page whatever the model's shape.
constexpr double mode_figure_width_px = 900.0;
// Passed as the drawing's width and height in add_mode_figure.
constexpr double mode_figure_height_px = 640.0;

// Why a result has no mode: nothing is in compression, or the eigensolver has shown that no load factor lies
// below its limit.
std::string empty_result_text(const analysis::BucklingResult& result) {
    // Compression is tested first, so a result with nothing in compression gets that reason and
    // never the limit message.
    if (!analysis::any_member_in_compression(result))
        return "No member is in compression: no critical load factor exists.";
    // Formatted with load_factor_text, the same form as the α_cr column.
    const std::string limit = load_factor_text(fem::load_factor_limit);
    return "No critical load factor below " + limit + ": the loads would have to be multiplied by more than " + limit +
           " to buckle the structure.";
}

// One row per mode, in stored order, numbered from 1 (index i gives i + 1).
void write_mode_table(DocxBody& body, const analysis::BucklingResult& result) {
    TableSpec table = make_table({"Mode", "α_cr", "Relative residual"},
                                 {CellAlignment::Left, CellAlignment::Right, CellAlignment::Right});
    table.rows.reserve(result.modes.size());
    for (std::size_t i = 0; i < result.modes.size(); ++i)
        table.rows.push_back({base::format_unsigned(i + 1), load_factor_text(result.modes[i].load_factor),
                              base::format_exponent_fixed(result.modes[i].residual, mode_residual_decimals)});
    add_table(body, table);
}

// The first mode on a 900 × 640 page in the report's theme, titled by the report and the result.
std::expected<void, ReportError> add_mode_figure(DocxBody& body, FigureStore& store, const ReportContext& context,
                                                 const analysis::BucklingResult& result, const std::string& title) {
    // The report title is the drawing's title and the result's title its subtitle. Labels, the
    // deformed shape and reactions are off, and the title block is on.
    DrawingOptions options;
    options.title = context.title;
    options.subtitle = title;
    options.width = mode_figure_width_px;
    options.height = mode_figure_height_px;
    options.diagram_height = 0.1;
    options.print_theme = context.print_theme;
    options.labels = false;
    options.deformed = false;
    options.reactions = false;
    options.title_block = true;
    // Mode index 0 and `modes.front()` below require at least one mode. The caller skips results
    // without modes before it calls this.
    std::string svg = draw_buckling_mode_svg(context.model, result, 0, context.units, options);
    const std::string caption =
        "Buckling mode 1, α_cr = " + load_factor_text(result.modes.front().load_factor) + ", " + title + ".";
    return embed_figure(store, body, std::move(svg), caption);
}

}  // namespace

// Each result gets a heading. It then gets either the reason it has no modes, or the mode table,
// the refinement note and, when figures are on, the mode figure.
std::expected<void, ReportError> write_buckling_chapter(DocxBody& body, FigureStore& store,
                                                        const ReportContext& context,
                                                        std::span<const analysis::BucklingResult* const> results) {
    add_heading(body, 1, "Elastic buckling");
    add_normal_paragraph(body,
                         "Linearized elastic buckling of the reference state of each load case or combination: the "
                         "loads multiplied by the critical load factor α_cr buckle the structure. Mode shapes are "
                         "normalized and dimensionless.");
    for (const analysis::BucklingResult* result : results) {
        const std::string title = case_or_combination_title(context.model, result->source);
        add_paragraph(body, "Heading2", title);
        // A result without modes gets no table, note or figure; the loop moves on to the next
        // result.
        if (result->modes.empty()) {
            add_normal_paragraph(body, empty_result_text(*result));
            continue;
        }
        write_mode_table(body, *result);
        add_normal_paragraph(body, "Computed with " + base::format_unsigned(result->member_subdivisions) +
                                       " internal parts per frame member.");
        // A failed figure returns at once. Content already appended stays in `body`, and later
        // results are not written.
        if (context.figures)
            if (auto added = add_mode_figure(body, store, context, *result, title); !added) return added;
    }
    return {};
}

}  // namespace kx::report
