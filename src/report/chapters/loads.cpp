// report/chapters/loads.cpp: load cases, their loads and drawings, and the load combinations.
#include "report/chapters/loads.hpp"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/number_text.hpp"
#include "core/model/overloaded.hpp"
#include "core/model/queries.hpp"
#include "core/units/units.hpp"
#include "report/docx/format.hpp"

namespace kx::report {
namespace {

// Three decimals for every force, distributed load, moment, position, settlement and gravity
// component written in this chapter, and for the two public cell writers below.
constexpr std::uint16_t load_decimals = 3;
// Temperature differences are written with two decimals, in kelvin, with no unit conversion.
constexpr int temperature_decimals = 2;
// Significant digits for sway imperfections and for combination factors.
constexpr int load_significant_digits = 4;

// The loads of one load case, each list in ascending load ID.
struct CaseLoads {
    // Pointers into the model's load maps, so the model must outlive the grouping and stay
    // unchanged while it is used.
    std::vector<const core::NodalLoad*> nodal;
    std::vector<const core::MemberLoad*> member;
};

// One pass over each load map: selecting per case by scanning every load would cost cases × loads.
std::map<core::EntityId, CaseLoads> loads_by_case(const core::Model& model) {
    // operator[] creates a group for any case ID a load refers to, including IDs with no load case
    // in the model; such groups are never read, because the chapter looks groups up by the model's
    // own load cases.
    std::map<core::EntityId, CaseLoads> grouped;
    // Loads are appended in map iteration order, so the order within each case follows the load
    // map.
    for (const auto& [id, load] : model.nodal_loads) grouped[load.load_case_id].nodal.push_back(&load);
    for (const auto& [id, load] : model.member_loads) grouped[load.load_case_id].member.push_back(&load);
    return grouped;
}

// An unset category and any value outside the named enumerators both give the missing-value text.
std::string_view category_text(const std::optional<core::LoadCategory>& category) {
    if (!category) return missing_value_text;
    switch (*category) {
        case core::LoadCategory::dead: return "Dead";
        case core::LoadCategory::live: return "Live";
        case core::LoadCategory::snow: return "Snow";
        case core::LoadCategory::wind: return "Wind";
        case core::LoadCategory::custom: return "Custom";
    }
    // Reached only for a value that matches no case above.
    return missing_value_text;
}

// The text for the Axes column; a value outside the three enumerators reads as "local".
std::string_view axes_text(core::LoadCoordSystem system) {
    switch (system) {
        case core::LoadCoordSystem::local: return "local";
        case core::LoadCoordSystem::global: return "global";
        case core::LoadCoordSystem::global_projected: return "global, projected";
    }
    return "local";
}

// The three text cells that follow the member label in one member-load row.
struct MemberLoadRow {
    std::string kind;
    std::string axes;
    std::string values;
};

// std::visit picks the lambda for the variant alternative that is held. Each lambda fills in kind,
// axes and values, and formats positions and line loads in project units with three decimals.
MemberLoadRow member_load_row(const core::MemberLoad& load, const io::UnitSystem& units) {
    const std::string axes(axes_text(load.coordinate_system));
    const auto position = [&](double metres) { return core::format_length(metres, units.length, load_decimals); };
    const auto line_load = [&](double n_per_m) {
        return core::format_distributed_load(n_per_m, units.distributed_load, load_decimals);
    };
    // Overloaded merges the lambdas into one visitor, so every load alternative needs a matching
    // lambda or the visit does not compile.
    return std::visit(
        core::detail::Overloaded{
            [&](const core::Uniform& q) {
                // Zero components are dropped: qx = 0 and qy = −5000 N/m, shown in kN/m, give "qy
                // = -5.000 kN/m".
                return MemberLoadRow{
                    "Uniform", axes,
                    format_load_components("qx", "qy", q.qx, q.qy, format_distributed_load_cell, units)};
            },
            [&](const core::PartialUniform& q) {
                return MemberLoadRow{
                    "Partial uniform", axes,
                    "from " + position(q.start) + " to " + position(q.end) + ": " +
                        format_load_components("qx", "qy", q.qx, q.qy, format_distributed_load_cell, units)};
            },
            [&](const core::LinearlyVarying& q) {
                // Unlike the uniform forms, all four end values are written even when they are
                // zero, with an arrow from the start value to the end value.
                return MemberLoadRow{"Linearly varying", axes,
                                     "from " + position(q.start) + " to " + position(q.end) +
                                         ": qx = " + line_load(q.qx_start) + " → " + line_load(q.qx_end) +
                                         ", qy = " + line_load(q.qy_start) + " → " + line_load(q.qy_end)};
            },
            [&](const core::ConcentratedForce& f) {
                // Position along the member, then the non-zero force components in the project
                // force unit.
                return MemberLoadRow{"Point force", axes,
                                     "at " + position(f.position) + ": " +
                                         format_load_components("Fx", "Fy", f.fx, f.fy, format_force_cell, units)};
            },
            // A temperature and a moment have no direction to refer to axes.
            [&](const core::Thermal& t) {
                // Both ΔT values are written as stored, with two decimals.
                return MemberLoadRow{
                    "Temperature", std::string(missing_value_text),
                    "ΔT = " + base::format_fixed(t.delta_t_uniform, temperature_decimals) +
                        " K, ΔT_gradient = " + base::format_fixed(t.delta_t_gradient, temperature_decimals) + " K"};
            },
            [&](const core::ConcentratedMoment& m) {
                // Only the moment unit is converted; the position uses the project length unit
                // like every other member load.
                return MemberLoadRow{
                    "Point moment", std::string(missing_value_text),
                    "at " + position(m.position) + ": Mz = " + core::format_moment(m.mz, units.moment, load_decimals)};
            },
        },
        load.load);
}

// One row per load case in map order, inactive cases included; Active and Self-weight are yes/no
// text, and the description is copied as stored.
void write_load_case_table(DocxBody& body, const core::Model& model) {
    TableSpec table = make_table({"Load case", "Category", "Active", "Self-weight", "Description"}, {});
    for (const auto& [id, load_case] : model.load_cases)
        table.rows.push_back({format_id_and_name(id, load_case.name), std::string(category_text(load_case.category)),
                              core::yes_no(load_case.active), core::yes_no(load_case.include_self_weight),
                              load_case.description});
    add_table(body, table);
}

void write_nodal_loads(DocxBody& body, const core::Model& model, std::span<const core::NodalLoad* const> loads,
                       const io::UnitSystem& units) {
    // A case with no nodal loads gets neither a heading nor a table.
    if (loads.empty()) return;
    add_paragraph(body, "Heading3", "Nodal loads");
    TableSpec table =
        make_numeric_table({"Node", force_column_header("Fx", units.force), force_column_header("Fy", units.force),
                            moment_column_header("Mz", units.moment)});
    // One row per load, so the final size is known in advance.
    table.rows.reserve(loads.size());
    for (const core::NodalLoad* load : loads)
        table.rows.push_back({core::node_label(model, load->node_id),
                              format_force_number(load->fx, units.force, load_decimals),
                              format_force_number(load->fy, units.force, load_decimals),
                              format_force_number(load->mz, units.moment, load_decimals)});
    add_table(body, table);
}

// One row per load in the order of the span; the first cell labels the member, the other three
// come from member_load_row.
void write_member_loads(DocxBody& body, const core::Model& model, std::span<const core::MemberLoad* const> loads,
                        const io::UnitSystem& units) {
    if (loads.empty()) return;
    add_paragraph(body, "Heading3", "Member loads");
    TableSpec table = make_table({"Member", "Kind", "Axes", "Values"}, {});
    table.rows.reserve(loads.size());
    for (const core::MemberLoad* load : loads) {
        // The row is a temporary, so its strings are moved into the table instead of copied.
        MemberLoadRow row = member_load_row(*load, units);
        table.rows.push_back({core::member_label(model, load->member_id), std::move(row.kind), std::move(row.axes),
                              std::move(row.values)});
    }
    add_table(body, table);
}

// Settlements are stored on the load case itself rather than as model loads, so they are read from
// load_case.support_displacements.
void write_settlements(DocxBody& body, const core::Model& model, const core::LoadCase& load_case,
                       const io::UnitSystem& units) {
    // No heading when the case prescribes no support displacements.
    if (load_case.support_displacements.empty()) return;
    add_paragraph(body, "Heading3", "Support settlements");
    TableSpec table = make_numeric_table({"Node", length_column_header("ux", units.displacement),
                                          length_column_header("uy", units.displacement),
                                          rotation_column_header("rz", units.rotation)});
    for (const auto& [node_id, settlement] : load_case.support_displacements)
        table.rows.push_back({core::node_label(model, node_id),
                              format_length_number(settlement.ux, units.displacement, load_decimals),
                              format_length_number(settlement.uy, units.displacement, load_decimals),
                              format_rotation_number(settlement.rz, units.rotation, load_decimals)});
    add_table(body, table);
}

// The loads of one case on the structure, without labels.
DrawingOptions loads_figure_template(const core::LoadCase& load_case) {
    // The figure title names the case by ID and name; loads_case tells the drawing which case's
    // loads to show.
    DrawingOptions options = chapter_figure_template("Load case " + format_id_and_name(load_case.id, load_case.name));
    options.loads_case = load_case.id;
    return options;
}

// Writes, in order: heading, self-weight note, nodal loads, member loads, settlements, sway note
// and the loads figure. Only the figure can fail, and its error is returned as it is.
std::expected<void, ReportError> write_load_case_section(DocxBody& body, FigureStore& store,
                                                         const ReportContext& context, const core::LoadCase& load_case,
                                                         const CaseLoads& loads) {
    const core::Model& model = context.model;
    const io::UnitSystem& units = context.units;
    add_paragraph(body, "Heading2", "Load case " + format_id_and_name(load_case.id, load_case.name));
    // Gravity as stored, in m/s²: a negative zero keeps its sign.
    if (load_case.include_self_weight)
        add_normal_paragraph(body, "Self-weight is included with gravity (" +
                                       base::format_fixed(load_case.gravity.gx, load_decimals) + ", " +
                                       base::format_fixed(load_case.gravity.gy, load_decimals) + ") m/s².");
    write_nodal_loads(body, model, loads.nodal, units);
    write_member_loads(body, model, loads.member, units);
    write_settlements(body, model, load_case, units);
    // A zero sway imperfection, including −0.0, writes no sentence.
    if (!(load_case.sway_imperfection == 0.0))  // a NaN is written
        add_normal_paragraph(body, "Global sway imperfection φ = " +
                                       base::format_significant(load_case.sway_imperfection, load_significant_digits) +
                                       " rad.");
    // nullptr passes no analysis result, so the figure shows the model loads only.
    return add_drawing_figure(context, body, store, nullptr, loads_figure_template(load_case),
                              "Loads of load case " + format_id_and_name(load_case.id, load_case.name) + ".");
}

// Joins the terms with " + ". For factors 1.35 on case 1 and 1.5 on case 2, the text is "{1.35} ×
// LC1 {name} + {1.5} × LC2 {name}". No factors give an empty text, or the sway part alone.
std::string combination_definition(const core::Model& model, const core::LoadCombination& combination) {
    std::string text;
    for (std::size_t i = 0; i < combination.factors.size(); ++i) {
        if (i > 0) text += " + ";
        text += format_combination_term(model, combination.factors[i]);
    }
    // A non-zero sway imperfection is appended after all terms, set off with "; ".
    if (!(combination.sway_imperfection == 0.0))
        text += "; sway φ = " + base::format_significant(combination.sway_imperfection, load_significant_digits);
    return text;
}

void write_combinations(DocxBody& body, const core::Model& model) {
    // A model without combinations gets no heading and no table.
    if (model.load_combinations.empty()) return;
    add_paragraph(body, "Heading2", "Load combinations");
    TableSpec table = make_table({"Combination", "Definition", "Description"}, {});
    // One row per combination in map order; terms that name missing load cases still print their
    // ID.
    for (const auto& [id, combination] : model.load_combinations)
        table.rows.push_back({format_id_and_name(id, combination.name), combination_definition(model, combination),
                              combination.description});
    add_table(body, table);
}

}  // namespace

// Matches LoadCellWriter, so it can be passed to format_load_components.
std::string format_distributed_load_cell(double value, const io::UnitSystem& units) {
    return core::format_distributed_load(value, units.distributed_load, load_decimals);
}

// Matches LoadCellWriter; used for point-force components.
std::string format_force_cell(double value, const io::UnitSystem& units) {
    return core::format_force(value, units.force, load_decimals);
}

// Trace: first = 0 and second = −5 give only the second component, with no separator. Two zeros
// give both, as "qx = 0.000 …, qy = 0.000 …", so the cell is never empty.
std::string format_load_components(std::string_view first_name, std::string_view second_name, double first,
                                   double second, LoadCellWriter write, const io::UnitSystem& units) {
    // `!= 0.0` is true for a NaN, so a NaN component is written.
    const bool both_zero = first == 0.0 && second == 0.0;
    std::string text;
    // The first component is written when it is non-zero or when both are zero.
    if (both_zero || first != 0.0) {
        text += first_name;
        text += " = ";
        text += write(first, units);
    }
    if (both_zero || second != 0.0) {
        // The separator is added only when the first component was written.
        if (!text.empty()) text += ", ";
        text += second_name;
        text += " = ";
        text += write(second, units);
    }
    return text;
}

// A term whose case ID is missing from the model keeps only "× LC{id}", with no name.
std::string format_combination_term(const core::Model& model, const core::CombinationFactor& term) {
    std::string text =
        base::format_significant(term.factor, load_significant_digits) + " × LC" + base::format_unsigned(term.load_case_id);
    if (const auto load_case = model.load_cases.find(term.load_case_id); load_case != model.load_cases.end()) {
        text += ' ';
        text += load_case->second.name;
    }
    return text;
}

std::expected<void, ReportError> write_loads_chapter(DocxBody& body, FigureStore& store, const ReportContext& context) {
    const core::Model& model = context.model;
    add_heading(body, 1, "Loads");
    // With no load cases the chapter ends here, so the combinations table is skipped even when the
    // model has combinations.
    if (model.load_cases.empty()) {
        add_normal_paragraph(body, "The model has no load cases.");
        return {};
    }
    write_load_case_table(body, model);
    // Grouped once before the loop, instead of filtering every load per case.
    const std::map<core::EntityId, CaseLoads> grouped = loads_by_case(model);
    // An empty group for cases without loads, so their sections still get a heading, settlements,
    // sway note and figure.
    const CaseLoads no_loads;
    for (const auto& [id, load_case] : model.load_cases) {
        const auto found = grouped.find(id);
        // The first failing section returns its error at once, and the later cases are not
        // written.
        if (auto section = write_load_case_section(body, store, context, load_case,
                                                   found != grouped.end() ? found->second : no_loads);
            !section)
            return section;
    }
    // Combinations are written only after every load case section has succeeded.
    write_combinations(body, model);
    return {};
}

}  // namespace kx::report
