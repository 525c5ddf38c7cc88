// report/chapters/buckling.cpp: critical load factors to 4 significant digits, residuals in exponent form.
#include "report/chapters/buckling.hpp"

#include <string>

#include "base/number_text.hpp"
#include "report/chapters/results.hpp"

namespace kx::report {
namespace {

constexpr int load_factor_digits = 4;
constexpr int residual_decimals = 2;

std::string load_factor_text(double load_factor) { return base::format_significant(load_factor, load_factor_digits); }

void write_mode_table(DocxBody& body, const analysis::BucklingResult& result) {
    TableSpec table = make_table({"Mode", "α_cr", "Relative residual"},
                                 {CellAlignment::Left, CellAlignment::Right, CellAlignment::Right});
    table.rows.reserve(result.modes.size());
    for (std::size_t i = 0; i < result.modes.size(); ++i)
        table.rows.push_back({base::format_unsigned(i + 1), load_factor_text(result.modes[i].load_factor),
                              base::format_exponent_fixed(result.modes[i].residual, residual_decimals)});
    add_table(body, table);
}

}  // namespace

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
        if (result->modes.empty()) {
            add_normal_paragraph(body, "No member is in compression: no critical load factor exists.");
            continue;
        }
        write_mode_table(body, *result);
        add_normal_paragraph(body, "Computed with " + base::format_unsigned(result->member_subdivisions) +
                                       " internal parts per frame member.");
    }
    return {};
}

}  // namespace kx::report
