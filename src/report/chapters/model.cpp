// report/chapters/model.cpp: the structural model as counts, a drawing and tables in display units.
#include "report/chapters/model.hpp"

#include <cassert>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/number_text.hpp"
#include "core/model/queries.hpp"
#include "core/sections/properties.hpp"
#include "core/units/units.hpp"
#include "report/docx/format.hpp"

namespace kx::report {
namespace {

// Converts the support angle, which is stored in radians, into degrees for the Angle column.
constexpr double degrees_per_radian = 57.29577951308232;  // 180/π
constexpr int model_significant_digits = 4;

// The geometry drawing: the structure with node and member labels, nothing else.
DrawingOptions geometry_figure_template() {
    // The geometry figure is the only chapter figure with node and member labels switched on.
    DrawingOptions options = chapter_figure_template("Geometry");
    options.labels = true;
    return options;
}

// The section's name, or its ID when the model has no such section; likewise for materials.
std::string section_name(const core::Model& model, core::EntityId id) {
    // A missing section falls back to its numeric ID, so a dangling reference still prints.
    const auto found = model.sections.find(id);
    return found != model.sections.end() ? found->second.name : base::format_unsigned(id);
}
std::string material_name(const core::Model& model, core::EntityId id) {
    const auto found = model.materials.find(id);
    return found != model.materials.end() ? found->second.name : base::format_unsigned(id);
}

// Seven rows in a fixed order, each the size of one model map.
void write_counts(DocxBody& body, const core::Model& model) {
    TableSpec table = make_table({"Object", "Count"}, {CellAlignment::Left, CellAlignment::Right});
    // Pairs of row label and map size, iterated below in this order.
    const std::pair<const char*, std::size_t> counts[] = {
        {"Nodes", model.nodes.size()},
        {"Members", model.members.size()},
        {"Supports", model.supports.size()},
        {"Materials", model.materials.size()},
        {"Cross-sections", model.sections.size()},
        {"Load cases", model.load_cases.size()},
        {"Load combinations", model.load_combinations.size()},
    };
    for (const auto& [label, count] : counts) table.rows.push_back({label, base::format_unsigned(count)});
    add_table(body, table);
}

// When node_bounds gives no bounds, no sentence is written. Otherwise the X and Y spans are max
// minus min, with three decimals, and the unit symbol is written once after both spans.
void write_extent(DocxBody& body, const core::Model& model, core::LengthUnit unit) {
    const std::optional<core::NodeBounds> bounds = core::node_bounds(model);
    if (!bounds) return;
    add_normal_paragraph(body, "The structure spans " + format_length_number(bounds->max_x - bounds->min_x, unit, 3) +
                                   " × " + format_length_number(bounds->max_y - bounds->min_y, unit, 3) + " " +
                                   std::string(core::symbol(unit)) + " (X × Y).");
}

// One row per node in map order, coordinates in the project length unit with three decimals.
void write_nodes(DocxBody& body, const core::Model& model, core::LengthUnit unit) {
    add_paragraph(body, "Heading2", "Nodes");
    TableSpec table = make_numeric_table({"Node", length_column_header("X", unit), length_column_header("Y", unit)});
    table.rows.reserve(model.nodes.size());
    for (const auto& [id, node] : model.nodes)
        table.rows.push_back({core::node_display_label(node), format_length_number(node.x, unit, 3),
                              format_length_number(node.y, unit, 3)});
    add_table(body, table);
}

// ν, ρ and α are written as stored, in SI, without the display formatters' negative-zero rule.
void write_materials(DocxBody& body, const core::Model& model, core::StressUnit unit) {
    add_paragraph(body, "Heading2", "Materials");
    TableSpec table = make_numeric_table({"Material", stress_column_header("E", unit), "ν", "ρ [kg/m³]", "α [1/K]"});
    // E is written with zero decimals in the stress unit, ν with three decimals, ρ with zero, and
    // α in exponent form with two.
    for (const auto& [id, material] : model.materials)
        table.rows.push_back({format_id_and_name(id, material.name),
                              format_stress_number(material.young_modulus, unit, 0),
                              base::format_fixed(material.poisson_ratio, 3), base::format_fixed(material.density, 0),
                              base::format_exponent_fixed(material.thermal_expansion, 2)});
    add_table(body, table);
}

void write_sections(DocxBody& body, const core::Model& model, const io::UnitSystem& units) {
    add_paragraph(body, "Heading2", "Cross-sections");
    TableSpec table = make_numeric_table({"Section", length_column_header("h", units.section_dimension),
                                          area_column_header("A", units.area), area_column_header("A_s", units.area),
                                          second_moment_column_header("I", units.inertia)});
    for (const auto& [id, section] : model.sections) {
        // Some sections have no shear area; their A_s cell shows the missing-value text.
        const std::optional<double> shear_area = core::section_shear_area(section);
        // A section without a height gets its h cell from format_optional_length_number.
        table.rows.push_back(
            {format_id_and_name(id, section.name),
             format_optional_length_number(core::section_height(section), units.section_dimension, 1),
             base::format_significant(core::from_si(units.area, core::section_area(section)), model_significant_digits),
             shear_area ? base::format_significant(core::from_si(units.area, *shear_area), model_significant_digits)
                        : std::string(missing_value_text),
             base::format_significant(core::from_si(units.inertia, core::section_inertia(section)),
                                      model_significant_digits)});
    }
    add_table(body, table);
}

// The profiles heading and table appear only when the model has profiles.
void write_member_profiles(DocxBody& body, const core::Model& model) {
    if (model.member_profiles.empty()) return;
    add_paragraph(body, "Heading2", "Member profiles");
    TableSpec table = make_table({"Profile", "Section", "Material"}, {});
    for (const auto& [id, profile] : model.member_profiles)
        table.rows.push_back({format_id_and_name(id, profile.name), section_name(model, profile.section_id),
                              material_name(model, profile.material_id)});
    add_table(body, table);
}

// A truss member is "Truss" whatever its beam theory; the theory only tells frame members apart.
std::string member_type_text(const core::Member& member) {
    if (member.type == core::ElementKind::truss2d) return "Truss";
    return member.theory == core::BeamTheory::timoshenko ? "Frame (Timoshenko)" : "Frame";
}

std::string member_releases_text(const core::Member& member) {
    // The release flags of truss members are not read.
    if (member.type == core::ElementKind::truss2d) return "pinned (truss)";
    const core::EndReleases& r = member.releases;
    // Start and end are joined by " / ": a moment released only at the start gives "M / —".
    return format_member_releases(r.start_axial, r.start_shear, r.start_moment) + " / " +
           format_member_releases(r.end_axial, r.end_shear, r.end_moment);
}

void write_members(DocxBody& body, const core::Model& model, core::LengthUnit unit) {
    add_paragraph(body, "Heading2", "Members");
    using enum CellAlignment;
    TableSpec table = make_table({"Member", "Start", "End", length_column_header("L", unit), "Type", "Section",
                                  "Material", "Releases (start / end)"},
                                 {Left, Left, Left, Right, Left, Left, Left, Left});
    table.rows.reserve(model.members.size());
    for (const auto& [id, member] : model.members) {
        // When member_length gives no length, the L cell shows the missing-value text.
        const auto length = core::member_length(model, id);
        table.rows.push_back({core::member_display_label(member), core::node_label(model, member.start_node),
                              core::node_label(model, member.end_node),
                              length ? format_length_number(*length, unit, 3) : std::string(missing_value_text),
                              member_type_text(member), section_name(model, member.section_id),
                              material_name(model, member.material_id), member_releases_text(member)});
    }
    add_table(body, table);
    // The note explains the N, V, M letters written by format_member_releases.
    add_paragraph(body, "Note", "Releases: N axial, V shear, M moment released at that end; — means fully connected.");
}

void write_supports(DocxBody& body, const core::Model& model, const io::UnitSystem& units) {
    add_paragraph(body, "Heading2", "Supports");
    // With no supports, a warning paragraph replaces the table.
    if (model.supports.empty()) {
        add_paragraph(body, "Warning", "The model has no supports.");
        return;
    }
    using enum CellAlignment;
    TableSpec table = make_table({"Node", "ux", "uy", "rz", "Angle [°]"}, {Left, Left, Left, Left, Right});
    // Each restraint cell comes from format_support_restraint; the angle is written in degrees
    // with one decimal.
    for (const auto& [node_id, support] : model.supports)
        table.rows.push_back({core::node_label(model, node_id), format_support_restraint(support, 0, units),
                              format_support_restraint(support, 1, units), format_support_restraint(support, 2, units),
                              base::format_fixed(support.angle * degrees_per_radian, 1)});
    add_table(body, table);
}

}  // namespace

std::string format_member_releases(bool axial, bool shear, bool moment) {
    std::string text;
    if (axial) text += 'N';
    if (shear) text += 'V';
    if (moment) text += 'M';
    // With no flag set, the text is the missing-value text rather than an empty string.
    return text.empty() ? std::string(missing_value_text) : text;
}

std::string format_support_restraint(const core::Support& support, std::uint8_t direction,
                                     const io::UnitSystem& units) {
    // Precondition: direction is 0, 1 or 2.
    assert(direction <= 2);
    // A restrained direction returns "fixed" before its stiffness is read, so the flag wins over
    // any spring.
    const bool restrained = direction == 0 ? support.ux : direction == 1 ? support.uy : support.rz;
    if (restrained) return "fixed";
    const double k = direction == 0 ? support.kx : direction == 1 ? support.ky : support.krz;
    if (!(k > 0.0)) return "free";  // zero, negative and NaN are no spring
    double shown = 0.0;
    std::string unit;
    // Rotational spring in N·m/rad: with a moment unit factor of 1000, k = 5e6 is shown as 5000.
    if (direction == 2) {
        shown = k / core::factor(units.moment);
        unit = std::string(core::symbol(units.moment)) + "/rad";
    } else {
        // Translational spring in N/m: k = 2e6 with a length factor of 0.001 and a force factor of
        // 1000 gives 2e6 × 0.001 ÷ 1000 = 2 in force/length.
        shown = k * core::factor(units.length) / core::factor(units.force);
        unit = std::string(core::symbol(units.force)) + "/" + std::string(core::symbol(units.length));
    }
    return "spring " + base::format_significant(shown, model_significant_digits) + " " + unit;
}

// The order is fixed: counts, extent, geometry figure, then the entity tables. A figure failure
// returns before any table is written.
std::expected<void, ReportError> write_model_chapter(DocxBody& body, FigureStore& store, const ReportContext& context) {
    const core::Model& model = context.model;
    const io::UnitSystem& units = context.units;
    add_heading(body, 1, "Model");
    write_counts(body, model);
    write_extent(body, model, units.length);
    if (auto figure = add_drawing_figure(context, body, store, nullptr, geometry_figure_template(),
                                         "Geometry with node and member labels.");
        !figure)
        return figure;
    write_nodes(body, model, units.length);
    write_materials(body, model, units.stress);
    write_sections(body, model, units);
    write_member_profiles(body, model);
    write_members(body, model, units.length);
    write_supports(body, model, units);
    return {};
}

}  // namespace kx::report
