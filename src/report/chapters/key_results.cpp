// report/chapters/key_results.cpp: the extremes of each result, found once and shown twice: as the
// governing values over all results and as one line per result.
#include "report/chapters/key_results.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/member_shape.hpp"
#include "base/number_text.hpp"
#include "core/model/queries.hpp"
#include "report/chapters/results.hpp"
#include "report/docx/format.hpp"

namespace kx::report {
namespace {

constexpr std::string_view missing_value = "\xE2\x80\x94";  // U+2014 em dash
// 32 equal intervals: 33 stations from the start node to the end.
constexpr std::uint32_t displacement_intervals = 32;
// Displacements are shown with three decimals; moments and forces use `force_decimals`.
constexpr std::uint16_t key_displacement_decimals = 3;
constexpr std::uint16_t force_decimals = 2;

// The enumerators index `ResultExtremes`, `quantity_labels` and `quantity_headers`. Their order
// must match both arrays, and `quantity_count` must equal the number of enumerators.
enum KeyQuantity : std::size_t { displacement, bending_moment, shear_force, axial_force, support_reaction };
constexpr std::size_t quantity_count = 5;

// Row labels of the governing table.
constexpr std::array<std::string_view, quantity_count> quantity_labels{
    "Largest displacement", "Largest bending moment M", "Largest shear force V", "Largest axial force N",
    "Largest support reaction"};
// Column headers of the glance table, each combined there with its unit.
constexpr std::array<std::string_view, quantity_count> quantity_headers{"u max", "|M| max", "|V| max", "|N| max",
                                                                       "R max"};

// One extreme and where it is: a member and a position, or a node for a reaction. The location text is
// built only for the governing values.
struct Extreme {
    double value = 0.0;  // SI; signed for internal forces, a magnitude otherwise
    // A member ID, or a node ID when the extreme is a support reaction.
    core::EntityId entity = 0;
    // Stays 0 for reactions.
    double position = 0.0;  // m from the member's start node
};

using ResultExtremes = std::array<std::optional<Extreme>, quantity_count>;

// Within a result a later candidate must be strictly larger in magnitude, so the first one met stays.
void offer_strictly(std::optional<Extreme>& best, const Extreme& candidate) {
    // Values that are not finite are passed over. If every candidate is, `best` stays empty and
    // the quantity shows as missing for that result.
    if (!std::isfinite(candidate.value)) return;
    // On a tie the earlier candidate is kept: -5 met before 5 stays, since |5| > |-5| is false.
    if (!best || std::fabs(candidate.value) > std::fabs(best->value)) best = candidate;
}

// The magnitude at each of the 33 stations per member is the hypot of the two displacement
// components; the first member and station with the largest magnitude is kept.
std::optional<Extreme> largest_displacement(const analysis::CaseResult& result) {
    std::optional<Extreme> best;
    for (const auto& [id, shape] : result.member_shapes)
        for (const analysis::DeflectionSample& sample : analysis::sample_deflected_shape(shape, displacement_intervals))
            offer_strictly(best, {std::hypot(sample.displacement.first, sample.displacement.second), id,
                                  sample.position});
    return best;
}

// `Diagram` picks one of N, V or M from a member's diagrams. Both the minimum and the maximum are
// offered, so the signed value with the larger magnitude wins. With a minimum of -8 and a maximum
// of 8, the minimum is offered first and stays.
template <typename Diagram>
std::optional<Extreme> largest_force(const analysis::CaseResult& result, Diagram diagram) {
    std::optional<Extreme> best;
    for (const auto& [id, diagrams] : result.member_diagrams) {
        const fem::PiecewisePolynomial& function = diagram(diagrams);
        const fem::Extremes extremes = function.extremes();
        const auto [min_x, min_value] = extremes.minimum;
        offer_strictly(best, {min_value, id, min_x});
        const auto [max_x, max_value] = extremes.maximum;
        offer_strictly(best, {max_value, id, max_x});
    }
    return best;
}

// Reactions compare with ≥, so among equal resultants the node with the highest ID is named.
std::optional<Extreme> largest_reaction(const analysis::CaseResult& result) {
    std::optional<Extreme> best;
    for (const auto& [id, reaction] : result.reactions) {
        // A missing component counts as zero: rx = 3 with no ry gives a resultant of 3.
        const double resultant = std::hypot(reaction.rx.value_or(0.0), reaction.ry.value_or(0.0));
        if (!std::isfinite(resultant)) continue;
        if (!best || resultant >= best->value) best = Extreme{resultant, id, 0.0};
    }
    return best;
}

// Each quantity is searched on its own. A result without members or reactions leaves the matching
// entries empty.
ResultExtremes result_extremes(const analysis::CaseResult& result) {
    ResultExtremes extremes;
    extremes[displacement] = largest_displacement(result);
    extremes[bending_moment] =
        largest_force(result, [](const analysis::MemberDiagrams& d) -> const fem::PiecewisePolynomial& { return d.m; });
    extremes[shear_force] =
        largest_force(result, [](const analysis::MemberDiagrams& d) -> const fem::PiecewisePolynomial& { return d.v; });
    extremes[axial_force] =
        largest_force(result, [](const analysis::MemberDiagrams& d) -> const fem::PiecewisePolynomial& { return d.n; });
    extremes[support_reaction] = largest_reaction(result);
    return extremes;
}

// The value's number in the quantity's unit and decimals, without the unit.
std::string quantity_number(const io::UnitSystem& units, std::size_t quantity, double value) {
    // The default covers shear, axial force and reactions, which all use the force unit.
    switch (quantity) {
        case displacement: return format_length_number(value, units.displacement, key_displacement_decimals);
        case bending_moment: return format_force_number(value, units.moment, force_decimals);
        default: return format_force_number(value, units.force, force_decimals);
    }
}

std::string_view quantity_symbol(const io::UnitSystem& units, std::size_t quantity) {
    switch (quantity) {
        case displacement: return core::symbol(units.displacement);
        case bending_moment: return core::symbol(units.moment);
        default: return core::symbol(units.force);
    }
}

// Reactions are located by node label; every other quantity by member and position through
// format_result_location.
std::string location_text(const ReportContext& context, std::size_t quantity, const Extreme& extreme) {
    if (quantity == support_reaction) return "node " + core::node_label(context.model, extreme.entity);
    return format_result_location(context.model, context.units.length, extreme.entity, extreme.position);
}

// The governing value of each quantity: across results ≥ in magnitude, so the later result wins a tie.
struct Governing {
    Extreme extreme;
    std::size_t result = 0;  // index into the result list
};

// One row per quantity, in enum order. A quantity with no extreme in any result gets no row. The
// value is the number, a space and the unit symbol.
void write_governing_table(DocxBody& body, const ReportContext& context,
                           std::span<const analysis::CaseResult* const> results,
                           std::span<const ResultExtremes> extremes) {
    TableSpec table = make_table({"Quantity", "Value", "Where", "Governing result"},
                                 {CellAlignment::Left, CellAlignment::Right, CellAlignment::Left, CellAlignment::Left});
    table.weights = {5, 3, 5, 7};
    for (std::size_t quantity = 0; quantity < quantity_count; ++quantity) {
        std::optional<Governing> best;
        for (std::size_t i = 0; i < extremes.size(); ++i) {
            const std::optional<Extreme>& candidate = extremes[i][quantity];
            if (!candidate) continue;
            // Magnitudes are compared because internal forces are signed. The signed value is kept
            // and shown.
            if (!best || std::fabs(candidate->value) >= std::fabs(best->extreme.value)) best = Governing{*candidate, i};
        }
        if (!best) continue;
        std::string value = quantity_number(context.units, quantity, best->extreme.value);
        value += ' ';
        value += quantity_symbol(context.units, quantity);
        table.rows.push_back({std::string(quantity_labels[quantity]), std::move(value),
                              location_text(context, quantity, best->extreme),
                              case_or_combination_title(context.model, results[best->result]->source)});
    }
    add_table(body, table);
}

// One row per result, in report order. Numbers carry no unit, since each column header names it,
// and a missing extreme shows `missing_value`.
void write_glance_table(DocxBody& body, const ReportContext& context,
                        std::span<const analysis::CaseResult* const> results,
                        std::span<const ResultExtremes> extremes) {
    const io::UnitSystem& units = context.units;
    TableSpec table = make_numeric_table({"Result", length_column_header(quantity_headers[0], units.displacement),
                                          moment_column_header(quantity_headers[1], units.moment),
                                          force_column_header(quantity_headers[2], units.force),
                                          force_column_header(quantity_headers[3], units.force),
                                          force_column_header(quantity_headers[4], units.force)});
    // Six weights for the result column and five quantity columns; the result title gets the
    // widest share.
    table.weights = {8, 3, 3, 3, 3, 3};
    table.rows.reserve(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        std::vector<std::string> row;
        row.reserve(quantity_count + 1);
        row.push_back(case_or_combination_title(context.model, results[i]->source));
        for (std::size_t quantity = 0; quantity < quantity_count; ++quantity) {
            const std::optional<Extreme>& extreme = extremes[i][quantity];
            row.push_back(extreme ? quantity_number(units, quantity, extreme->value) : std::string(missing_value));
        }
        table.rows.push_back(std::move(row));
    }
    add_table(body, table);
}

}  // namespace

// `x` is in metres and is converted to the length unit with three decimals before the unit symbol
// is appended.
std::string format_result_location(const core::Model& model, core::LengthUnit length_unit, core::EntityId member_id,
                                   double x) {
    std::string text = "member " + core::member_label(model, member_id) + " at x = ";
    text += format_length_number(x, length_unit, 3);
    text += ' ';
    text += core::symbol(length_unit);
    return text;
}

void write_key_results_chapter(DocxBody& body, const ReportContext& context,
                               std::span<const analysis::CaseResult* const> results) {
    // With no results not even the heading is written.
    if (results.empty()) return;
    std::vector<ResultExtremes> extremes;
    extremes.reserve(results.size());
    // The extremes are computed once. Index i matches `results[i]`, and both tables read the same
    // vector.
    for (const analysis::CaseResult* result : results) extremes.push_back(result_extremes(*result));

    add_heading(body, 1, "Key results");
    add_normal_paragraph(body,
                         "The governing values among all reported load cases and combinations. Largest means largest "
                         "in magnitude; signs follow the conventions at the end of the report.");
    write_governing_table(body, context, results, extremes);
    add_paragraph(body, "Heading2", "All results at a glance");
    write_glance_table(body, context, results, extremes);
    add_paragraph(body, "Note", "Each line is the extreme of that result alone; the detailed tables follow per result.");
}

}  // namespace kx::report
