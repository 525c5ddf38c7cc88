// report/chapters/results.cpp: one static result in full. The tables here are most of a large report, so
// their rows go straight into the body through a table writer, one cell at a time.
#include "report/chapters/results.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "analysis/equilibrium.hpp"
#include "base/number_text.hpp"
#include "base/unicode.hpp"
#include "core/model/queries.hpp"
#include "report/docx/format.hpp"

namespace kx::report {
namespace {

// Decimals of the result tables; member forces use two, and the other values use three.
constexpr std::uint16_t displacement_decimals = 3;
constexpr std::uint16_t reaction_decimals = 3;
constexpr std::uint16_t member_force_decimals = 2;
constexpr std::uint16_t position_decimals = 3;
constexpr int residual_decimals = 3;

// "{prefix} {id}", then a blank and the name in straight double quotes when the trimmed name is not empty.
std::string titled(std::string_view prefix, core::EntityId id, const std::string* name) {
    // The prefix is copied first, then a blank and the ID.
    std::string title(prefix);
    title += ' ';
    title += base::format_unsigned(id);
    // A null name and a whitespace-only name both leave the title without quotes.
    const std::string_view trimmed = name ? base::trim_unicode_whitespace(*name) : std::string_view{};
    if (!trimmed.empty()) {
        title += " \"";
        title += trimmed;
        title += '"';
    }
    return title;
}

// Residuals in exponent form; a negative zero prints as zero.
std::string residual_text(double value) {
    // Only zero is replaced; any other value, including NaN, is passed on unchanged.
    return base::format_exponent_fixed(value == 0.0 ? 0.0 : value, residual_decimals);
}

void write_analysis_line(DocxBody& body, const analysis::CaseResult& result) {
    // The second-order sentence needs both the order and its iteration details; a second-order
    // result without details gets the first-order sentence.
    if (result.order == core::AnalysisOrder::second_order && result.second_order) {
        add_normal_paragraph(body, "Second-order analysis (P-Δ and P-δ), converged in " +
                                       base::format_unsigned(result.second_order->iterations) +
                                       " iterations with " +
                                       base::format_unsigned(result.second_order->member_subdivisions) +
                                       " internal parts per frame member.");
        return;
    }
    add_normal_paragraph(body, "First-order linear elastic analysis.");
}

// Absolute residuals are converted to display units, relative residuals are written as stored, and
// the pass/fail cell comes from equilibrium_passed.
void write_equilibrium_check(DocxBody& body, const io::UnitSystem& units, const analysis::EquilibriumReport& report) {
    add_paragraph(body, "Heading2", "Equilibrium check");
    TableSpec table = make_table({"Check", "Value"}, {CellAlignment::Left, CellAlignment::Right});
    table.rows = {
        {force_column_header("ΣFx residual", units.force), residual_text(core::from_si(units.force, report.force_x))},
        {force_column_header("ΣFy residual", units.force), residual_text(core::from_si(units.force, report.force_y))},
        {moment_column_header("ΣMz residual", units.moment),
         residual_text(core::from_si(units.moment, report.moment_z))},
        {"Relative force residual", residual_text(report.relative_force)},
        {"Relative moment residual", residual_text(report.relative_moment)},
        {"Relative algebraic residual", residual_text(report.algebraic_relative)},
        {"Tolerance", base::format_exponent(report.tolerance)},
        {"Result", analysis::equilibrium_passed(report) ? "passed" : "FAILED"},
    };
    add_table(body, table);
}

// The four drawings of a result: the deformed shape with reactions, then N, V and M.
std::expected<void, ReportError> write_drawings(DocxBody& body, FigureStore& store, const ReportContext& context,
                                                const analysis::CaseResult& result, const std::string& title) {
    add_paragraph(body, "Heading2", "Drawings");
    // Settings shared by all four figures; each figure copies this template and then sets its own
    // flags.
    DrawingOptions base_template;
    base_template.subtitle = title;
    base_template.width = 1200.0;
    base_template.height = 850.0;
    base_template.diagram_height = 0.1;
    base_template.print_theme = false;
    base_template.title_block = true;

    DrawingOptions deformed = base_template;
    deformed.labels = true;
    deformed.deformed = true;
    deformed.reactions = true;
    // The deformed figure comes first; if it fails, none of the force diagrams is drawn.
    if (auto added = add_drawing_figure(context, body, store, &result, deformed,
                                        "Deformed shape and support reactions, " + title + ".");
        !added)
        return added;

    // Pairs the diagram to draw with the name that begins its caption.
    struct DiagramFigure {
        DiagramComponent component;
        std::string_view name;
    };
    constexpr std::array<DiagramFigure, 3> diagrams{{{DiagramComponent::N, "Axial force N"},
                                                     {DiagramComponent::V, "Shear force V"},
                                                     {DiagramComponent::M, "Bending moment M"}}};
    for (const DiagramFigure& figure : diagrams) {
        // Labels, deformed shape and reactions are switched off for each diagram, so it shows only
        // its force component.
        DrawingOptions options = base_template;
        options.labels = false;
        options.deformed = false;
        options.reactions = false;
        options.diagram = figure.component;
        std::string caption(figure.name);
        caption += ", ";
        caption += title;
        caption += '.';
        // The first failing diagram returns its error, and the later diagrams are skipped.
        if (auto added = add_drawing_figure(context, body, store, &result, options, caption); !added) return added;
    }
    return {};
}

// Rows are streamed into the body cell by cell through a TableWriter instead of being built in a
// TableSpec first.
void write_displacements(DocxBody& body, const core::Model& model, const io::UnitSystem& units,
                         const analysis::CaseResult& result) {
    add_paragraph(body, "Heading2", "Nodal displacements");
    const TableSpec spec = make_numeric_table({"Node", length_column_header("ux", units.displacement),
                                               length_column_header("uy", units.displacement),
                                               rotation_column_header("rz", units.rotation)});
    // The row count is given before the first row is written.
    TableWriter table = begin_table(body, spec, result.displacements.size());
    for (const auto& [id, displacement] : result.displacements) {
        // The flag is false for data rows; only the Σ row in the reactions table passes true.
        begin_table_row(body, table, false);
        add_table_cell(body, table, core::node_label(model, id));
        // Displacement components are optional, so the optional formatters handle absent values.
        add_table_cell(body, table,
                       format_optional_length_number(displacement.ux, units.displacement, displacement_decimals));
        add_table_cell(body, table,
                       format_optional_length_number(displacement.uy, units.displacement, displacement_decimals));
        add_table_cell(body, table,
                       format_optional_rotation_number(displacement.rz, units.rotation, displacement_decimals));
        end_table_row(body, table);
    }
    end_table(body, table);
}

void write_reactions(DocxBody& body, const core::Model& model, const io::UnitSystem& units,
                     const analysis::CaseResult& result) {
    add_paragraph(body, "Heading2", "Support reactions");
    const TableSpec spec =
        make_numeric_table({"Node", force_column_header("Rx", units.force), force_column_header("Ry", units.force),
                            moment_column_header("Mz", units.moment)});
    // One extra row for the Σ totals after the reactions.
    TableWriter table = begin_table(body, spec, result.reactions.size() + 1);
    double sum_x = 0.0;  // N; an absent component counts as zero
    double sum_y = 0.0;  // N
    for (const auto& [id, reaction] : result.reactions) {
        begin_table_row(body, table, false);
        add_table_cell(body, table, core::node_label(model, id));
        add_table_cell(body, table, format_optional_force_number(reaction.rx, units.force, reaction_decimals));
        add_table_cell(body, table, format_optional_force_number(reaction.ry, units.force, reaction_decimals));
        add_table_cell(body, table, format_optional_force_number(reaction.mz, units.moment, reaction_decimals));
        end_table_row(body, table);
        // Sums are kept in SI and converted only when the Σ row is written.
        if (reaction.rx) sum_x += *reaction.rx;
        if (reaction.ry) sum_y += *reaction.ry;
    }
    // Reactions Ry of 10 kN and 15 kN with absent Rx give Σ Rx = 0.000 and Σ Ry = 25.000; the Mz
    // cell stays empty.
    begin_table_row(body, table, true);
    add_table_cell(body, table, "Σ");
    add_table_cell(body, table, format_force_number(sum_x, units.force, reaction_decimals));
    add_table_cell(body, table, format_force_number(sum_y, units.force, reaction_decimals));
    add_table_cell(body, table, "");
    end_table_row(body, table);
    end_table(body, table);
}

void write_end_forces(DocxBody& body, const core::Model& model, const io::UnitSystem& units,
                      const analysis::CaseResult& result) {
    add_paragraph(body, "Heading2", "Member end forces");
    const TableSpec spec = make_numeric_table(
        {"Member", force_column_header("N start", units.force), force_column_header("V start", units.force),
         moment_column_header("M start", units.moment), force_column_header("N end", units.force),
         force_column_header("V end", units.force), moment_column_header("M end", units.moment)});
    TableWriter table = begin_table(body, spec, result.member_end_forces.size());
    for (const auto& [id, forces] : result.member_end_forces) {
        begin_table_row(body, table, false);
        add_table_cell(body, table, core::member_label(model, id));
        // The start end is written before the end end, N, V and M each time, so each row has seven
        // cells.
        for (const analysis::EndForces& end : {forces.start, forces.end}) {
            add_table_cell(body, table, format_force_number(end.n, units.force, member_force_decimals));
            add_table_cell(body, table, format_force_number(end.v, units.force, member_force_decimals));
            add_table_cell(body, table, format_force_number(end.m, units.moment, member_force_decimals));
        }
        end_table_row(body, table);
    }
    end_table(body, table);
}

void write_force_extremes(DocxBody& body, const core::Model& model, const io::UnitSystem& units,
                          const analysis::CaseResult& result) {
    add_paragraph(body, "Heading2", "Member force extremes");
    const TableSpec spec = make_numeric_table(
        {"Member", force_column_header("N min", units.force), force_column_header("N max", units.force),
         force_column_header("V min", units.force), force_column_header("V max", units.force),
         moment_column_header("M min", units.moment), length_column_header("at x", units.length),
         moment_column_header("M max", units.moment), length_column_header("at x", units.length)});
    TableWriter table = begin_table(body, spec, result.member_diagrams.size());
    for (const auto& [id, diagrams] : result.member_diagrams) {
        begin_table_row(body, table, false);
        add_table_cell(body, table, core::member_label(model, id));
        // Only the minimum and maximum values of N and V are written, without their positions.
        for (const fem::PiecewisePolynomial* diagram : {&diagrams.n, &diagrams.v}) {
            const fem::Extremes extremes = diagram->extremes();
            add_table_cell(body, table, format_force_number(extremes.minimum.second, units.force, member_force_decimals));
            add_table_cell(body, table, format_force_number(extremes.maximum.second, units.force, member_force_decimals));
        }
        const fem::Extremes moment = diagrams.m.extremes();
        // For M, each extreme is followed by its position, minimum first, then maximum.
        for (const auto& [x, value] : {moment.minimum, moment.maximum}) {
            add_table_cell(body, table, format_force_number(value, units.moment, member_force_decimals));
            add_table_cell(body, table, format_length_number(x, units.length, position_decimals));
        }
        end_table_row(body, table);
    }
    end_table(body, table);
    add_paragraph(body, "Note",
                  "Extremes are taken from the exact piecewise-polynomial diagrams along each member; x is measured "
                  "from the member's start node.");
}

}  // namespace

// Combination 3 named "ULS" gives Load combination 3 "ULS"; a missing entry gives only the prefix
// and the ID.
std::string case_or_combination_title(const core::Model& model, analysis::ResultSource source) {
    if (source.kind == analysis::ResultSource::Kind::load_combination) {
        const auto found = model.load_combinations.find(source.id);
        return titled("Load combination", source.id,
                      found == model.load_combinations.end() ? nullptr : &found->second.name);
    }
    const auto found = model.load_cases.find(source.id);
    return titled("Load case", source.id, found == model.load_cases.end() ? nullptr : &found->second.name);
}

// Heading, analysis line, equilibrium check, drawings, then the four tables. Only the drawings can
// fail, and a failure returns before any table is written.
std::expected<void, ReportError> write_results_chapter(DocxBody& body, FigureStore& store,
                                                       const ReportContext& context,
                                                       const analysis::CaseResult& result) {
    const std::string title = case_or_combination_title(context.model, result.source);
    add_heading(body, 1, "Results: " + title);
    write_analysis_line(body, result);
    write_equilibrium_check(body, context.units, result.equilibrium);
    if (auto drawn = write_drawings(body, store, context, result, title); !drawn) return drawn;
    write_displacements(body, context.model, context.units, result);
    write_reactions(body, context.model, context.units, result);
    write_end_forces(body, context.model, context.units, result);
    write_force_extremes(body, context.model, context.units, result);
    return {};
}

}  // namespace kx::report
