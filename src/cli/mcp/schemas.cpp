// cli/mcp/schemas.cpp: the texts and schemas of the ten tools. Every text here is plain ASCII; the
// backquotes around names belong to the texts. Numbers are JSON integers except the page-size maxima.
#include "cli/mcp/schemas.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "base/number_text.hpp"
#include "fem/buckling/load_factor_limit.hpp"

namespace kx::mcp {
namespace {

using nlohmann::json;

// Each text below becomes the `description` of one tool object built in `tool_definitions`; the
// argument names, defaults and result fields it mentions are not checked against the schema or the
// tools, so they must be kept in step by hand.
constexpr std::string_view validate_project_description =
    "Check a Kestrelix project for modelling errors and warnings before analysis. Returns `valid`, "
    "error/warning counts and coded diagnostics.";

constexpr std::string_view inspect_model_description =
    "Compact overview of a Kestrelix project without reading the raw file: metadata, bounding box, "
    "counts, materials, sections (A, I, A_s, h, b), member profiles with EA, EI, GA_s and rho*A, load "
    "cases and combinations, analysis settings and total self-weight, in SI units. Quantities that "
    "cannot be computed are null and listed in `problems`.";

constexpr std::string_view list_catalog_description =
    "Search Kestrelix's built-in material grades (steel, concrete, timber, aluminium, masonry: E, nu, "
    "rho, alpha) and EN steel profiles (IPE, HEA, HEB, UPE, CHS, SHS, RHS, angles: h, b, A, I, A_s, unit "
    "mass) with exact SI values. Use the returned names verbatim instead of guessing properties.";

// The `summary` argument named here is declared in `tool_definitions`, not in
// `analysis_properties`, so `query_member` does not offer it.
constexpr std::string_view analyze_description =
    "Linear elastic static analysis (first or second order) of a Kestrelix project. Without `case` or "
    "`combination`, analyses every active load case and every combination. Returns displacements, "
    "reactions, member end forces, exact per-member N/V/M extrema and maximum deflections (with their "
    "position x) in SI units (contract in docs/cli.md); valid only when `status` is `success`. Use "
    "`summary` on large models to get only the governing values.";

// Names the eigensolver's search limit.
std::string buckling_description() {
    // Built as a std::string at each call rather than held as a constant, because the limit is
    // formatted from `fem::load_factor_limit`; the text therefore follows that value when it
    // changes.
    return "Linearized elastic buckling of one load case or combination (default: the first active case): "
           "critical load factors and normalized mode shapes, lowest first. An empty `modes` list means nothing "
           "is in compression, or no load factor lies below " +
           base::format_plain(fem::load_factor_limit) + ".";
}

// The default of 11 stations stated here matches the `samples` default in
// `query_member_properties`; change both together.
constexpr std::string_view query_member_description =
    "Exact N, V, M and displacements at stations along one member for one load case or combination "
    "(default: the first active case), plus the member's N/V/M extrema, largest deflection and the zero "
    "crossings of N, V and M (e.g. inflection points). SI units, x from the start node. Give `positions` "
    "or `samples`, not both (default: 11 evenly spaced stations).";

constexpr std::string_view export_svg_description =
    "Draw a Kestrelix project as an SVG file: geometry, the loads of one case and optionally one result "
    "layer of that case or a combination. Writes `output` (replacing it) and returns its path.";

constexpr std::string_view export_docx_description =
    "Write a complete engineering report of a Kestrelix project as a Word document: model, loads, "
    "analysis settings, the results of every active load case and every combination (tables and N/V/M "
    "drawings) and, with `buckling`, elastic buckling. Analyses with the project's settings; if an "
    "analysis fails, nothing is written. Writes `output` (replacing it) and returns its path.";

// The `export_svg` drawing this text refers to is described by the same `drawing_tool_properties`,
// so both tools advertise the same drawing arguments.
constexpr std::string_view render_preview_description =
    "Look at a Kestrelix project: the drawing `export_svg` would write (geometry, supports, loads of one "
    "case and optionally one result layer: deformed shape, N, V, M or a buckling mode), returned inline "
    "as a PNG image plus a one-line text description. Writes nothing; use it to check the model and "
    "results visually.";

// The operation names spelled out here must stay the same as `operation_names`, which becomes the
// only enum the schema checks for `op`.
constexpr std::string_view edit_model_description =
    "Apply an ordered batch of edits to a Kestrelix project as one transaction: all succeed and the file "
    "is saved atomically, or the first failure is reported and nothing is written. Returns the IDs each "
    "operation assigned and the validation diagnostics of the result. SI units (m, N, N/m, N*m, K). New "
    "objects take an optional `id`, else the largest existing ID + 1. Operations (`op` + fields): "
    "add_material_from_catalog {name, id?}; add_section_from_catalog {name, id?, rotated_90?}; "
    "add_member_profile {section_id, material_id, name?, theory?, id?}; add_nodes {nodes: [{x, y, "
    "label?, id?}]}; add_members {members: [{start, end, profile_id | material_id + section_id, type? "
    "frame2d|truss2d, theory? euler_bernoulli|timoshenko, releases? {start: [axial|shear|moment], end: "
    "[...]}, label?, id?}]}; set_member_profile {members: [ids], profile_id}; set_member_releases "
    "{members: [ids], start?, end?}; remove_members {members: [ids], with_loads?}; remove_nodes {nodes: "
    "[ids]}; set_support {node, ux?, uy?, rz?, springs? [kx, ky, krz], angle?} (nothing restrained "
    "removes it); add_load_case {name, category? dead|live|snow|wind|custom, active?, self_weight?, "
    "description?, id?}; add_nodal_load {load_case, node, fx?, fy?, mz?, id?}; add_member_load "
    "{load_case, member, coordinate_system? global|local|global_projected, load: {type: "
    "uniform|partial_uniform|linearly_varying|concentrated_force|concentrated_moment|thermal, "
    "...file-format fields}, id?}; add_load_combination {name, factors: [{load_case, factor}], "
    "sway_imperfection?, description?, id?}; set_analysis_settings {order? first-order|second-order, "
    "max_iterations?, displacement_tolerance?, residual_tolerance?, member_subdivisions?}.";

// Written as the floating-point `maximum` of `width` and `height` for `export_svg`.
constexpr double svg_page_max_px = 10000.0;
// Repeats `max_preview_side_px` from preview.hpp; if only one of them changes, the schema
// advertises a page maximum that the preview tool does not apply.
constexpr double preview_page_max_px = 3000.0;

// The array size must equal the number of names: with a larger size the extra entries are empty
// views and end up as empty strings in the `op` enum. The order here is the enum's order.
constexpr std::array<std::string_view, 15> operation_names{
    "add_material_from_catalog", "add_section_from_catalog", "add_member_profile", "add_nodes",
    "add_members",               "set_member_profile",       "set_member_releases", "remove_members",
    "remove_nodes",              "set_support",              "add_load_case",      "add_nodal_load",
    "add_member_load",           "add_load_combination",     "set_analysis_settings"};

// The smallest schema, a single `type` member, which the helpers below extend.
json typed(std::string_view type) { return json{{"type", type}}; }

json described(std::string_view type, std::string_view description) {
    json property = typed(type);
    property["description"] = description;
    return property;
}

// A template over the size so that any fixed list of names can become a JSON array, keeping its
// order.
template <std::size_t N>
json string_list(const std::array<std::string_view, N>& names) {
    json list = json::array();
    for (std::string_view name : names) list.push_back(name);
    return list;
}

// An empty description leaves the `description` member out altogether: `kind` and `theme` in the
// drawing tools and `op` carry only `type` and `enum`.
json choice(std::string_view description, json names) {
    json property = description.empty() ? typed("string") : described("string", description);
    property["enum"] = std::move(names);
    return property;
}

// The minimum is always written, the maximum only when given; for example the member ID of
// `query_member` has minimum 1 and no maximum.
json bounded_integer(std::string_view description, std::int64_t minimum, std::optional<std::int64_t> maximum) {
    json property = described("integer", description);
    property["minimum"] = minimum;
    if (maximum) property["maximum"] = *maximum;
    return property;
}

// Takes the property by value and returns it with `default` added; the default is not checked
// against the property's own `minimum`, `maximum` or `enum`.
json with_default(json property, json value) {
    property["default"] = std::move(value);
    return property;
}

// One tool object. `required` is left out altogether when there is nothing required.
json tool(std::string_view name, std::string_view title, std::string_view description, json properties,
          json required, json annotations) {
    // Every tool's input schema is an object type with named properties; nothing here forbids
    // additional properties.
    json schema = json::object();
    schema["type"] = "object";
    schema["properties"] = std::move(properties);
    if (!required.empty()) schema["required"] = std::move(required);
    json object = json::object();
    object["name"] = name;
    object["title"] = title;
    object["description"] = description;
    object["inputSchema"] = std::move(schema);
    object["annotations"] = std::move(annotations);
    return object;
}

// `readOnlyHint` and `openWorldHint` are always present, the other two only when given: the
// read-only tools pass neither, the file-writing tools pass true for both, and `edit_model` passes
// destructive true and idempotent false.
json hints(bool read_only, std::optional<bool> destructive, std::optional<bool> idempotent) {
    json set = json::object();
    set["readOnlyHint"] = read_only;
    if (destructive) set["destructiveHint"] = *destructive;
    if (idempotent) set["idempotentHint"] = *idempotent;
    set["openWorldHint"] = false;
    return set;
}

// The pieces several tools share; each tool takes its own copies.
struct Shared {
    // Each member is built once per `Shared`, that is once per `tool_definitions` call, and copied
    // into every tool that uses it.
    json path = described("string", "Kestrelix project file (.json), absolute or relative to the server's working directory.");
    // The trailing underscore only avoids the keyword; the property is published under the key
    // `case` by `analysis_properties`.
    json case_ = described("string", "Load case ID or name (names match case-insensitively).");
    json combination = described("string", "Load combination ID or name (names match case-insensitively).");
    // Carries no `default` member because the default is read from each project file.
    json theory = choice("Analysis order; default: the project's analysis settings.",
                         json::array({"first-order", "second-order"}));
    json read_only = hints(true, std::nullopt, std::nullopt);
};

// The whole input of `validate_project` and `inspect_model`, both of which require `path` and
// nothing else.
json path_only(const Shared& shared) { return json{{"path", shared.path}}; }

// `list_catalog` takes no project, so it is given an empty `required` list and every argument here
// is optional.
json list_catalog_properties() {
    json properties = json::object();
    properties["kind"] = with_default(choice("", json::array({"materials", "sections", "all"})), "all");
    // One enum mixes material families and profile families; which kind a family applies to is
    // left to the catalogue search.
    properties["family"] = choice("Only this family (case-insensitive).",
                                  json::array({"steel", "concrete", "timber", "aluminium", "masonry", "IPE", "HEA",
                                               "HEB", "IPN", "UPE", "CHS", "SHS", "RHS", "L-equal", "L-unequal"}));
    properties["query"] = described("string",
                                    "Every whitespace-separated term must occur in the name, ignoring case (e.g. "
                                    "`300`, `S355`, `C30`).");
    // A cap per kind, so with `kind` `all` and the default 50 up to 50 materials and 50 sections
    // can be returned.
    properties["limit"] = with_default(bounded_integer("Most entries returned per kind.", 1, 500), 50);
    return properties;
}

// `with_theory` is false only for `buckling`, whose schema therefore has no `theory` argument.
json analysis_properties(const Shared& shared, bool with_theory) {
    json properties = json::object();
    properties["path"] = shared.path;
    properties["case"] = shared.case_;
    properties["combination"] = shared.combination;
    if (with_theory) properties["theory"] = shared.theory;
    return properties;
}

json query_member_properties(const Shared& shared) {
    json properties = analysis_properties(shared, true);
    properties["member"] = bounded_integer("Member ID.", 1, std::nullopt);
    // Between 1 and 1000 numbers; whether they are metres or fractions depends on `normalized`,
    // which the schema cannot tie to their range.
    json positions = described("array",
                               "Stations as distances from the start node (m), or fractions of the length with "
                               "`normalized`.");
    positions["items"] = typed("number");
    positions["minItems"] = 1;
    positions["maxItems"] = 1000;
    properties["positions"] = std::move(positions);
    properties["normalized"] =
        with_default(described("boolean", "`positions` are fractions 0..1 of the length."), false);
    // The minimum is 2 because both ends are always stations; 11 samples put stations at every
    // tenth of the length.
    properties["samples"] =
        with_default(bounded_integer("Number of evenly spaced stations, both ends included.", 2, 200), 11);
    return properties;
}

json export_docx_properties(const Shared& shared) {
    json properties = json::object();
    properties["path"] = shared.path;
    properties["output"] = described("string", "DOCX file to write.");
    // 0 is both the minimum and the default, meaning that no buckling chapter is written unless
    // modes are asked for.
    properties["buckling"] =
        with_default(bounded_integer("Buckling modes per case and combination (0: no buckling chapter).", 0, 20), 0);
    properties["figures"] = with_default(
        described("boolean", "Embed the drawings (geometry, loads, deformed shape, N/V/M, buckling modes)."), true);
    properties["theme"] = with_default(choice("Colors of the drawings.", json::array({"color", "print"})), "color");
    return properties;
}

json edit_model_properties(const Shared& shared) {
    // Only `op` is declared: the other members of an operation differ by operation and are named in the
    // description; the edit tool checks them.
    json operation = json::object();
    operation["type"] = "object";
    // Only `op` is required by the schema; a missing field of a particular operation is reported
    // by the edit tool, not rejected here.
    operation["required"] = json::array({"op"});
    operation["properties"]["op"] = choice("", string_list(operation_names));
    json operations = typed("array");
    operations["items"] = std::move(operation);
    // An empty batch is outside the advertised schema.
    operations["minItems"] = 1;

    json properties = json::object();
    properties["path"] = shared.path;
    properties["operations"] = std::move(operations);
    properties["create_if_missing"] =
        with_default(described("boolean", "Start an empty project when `path` does not exist."), false);
    properties["dry_run"] = with_default(described("boolean", "Apply and validate, but write nothing."), false);
    return properties;
}

}  // namespace

// Shared by `export_svg` and `render_preview`, which differ only in the page maximum and in
// whether `output` exists.
json drawing_tool_properties(const json& path_property, const json& theory_property, double page_max_px,
                             std::optional<std::string_view> output_description) {
    json properties = json::object();
    properties["path"] = path_property;
    // Unlike `Shared::case_`, this text gives the default (the first active case), which the
    // drawing tools apply.
    properties["case"] = described("string", "Load case ID or name; default: the first active case.");
    properties["combination"] =
        described("string", "Load combination ID or name (its result; no loads are drawn).");
    properties["diagram"] = with_default(
        choice("Result layer.", json::array({"none", "deformed", "n", "v", "m", "buckling"})), "none");
    // The mode is bounded to 1..100, the same range the `buckling` tool allows for `modes`.
    properties["mode"] = with_default(bounded_integer("Buckling mode drawn with diagram `buckling`.", 1, 100), 1);
    properties["theory"] = theory_property;
    properties["reactions"] = with_default(described("boolean", "Also draw the support reactions."), false);
    properties["labels"] = with_default(described("boolean", "Draw node and member ID labels."), true);
    properties["theme"] = with_default(choice("", json::array({"color", "print"})), "color");
    // `minimum` and the default are JSON integers while `maximum` is a floating-point number, the
    // one place a number in these schemas is not an integer.
    json width = described("number", "Page width (px).");
    width["minimum"] = 240;
    width["maximum"] = page_max_px;
    properties["width"] = with_default(std::move(width), 1200);
    // For example with the defaults a drawing page is 1200 by 850 px, well under the preview's
    // 3000 px maximum.
    json height = described("number", "Page height (px).");
    height["minimum"] = 200;
    height["maximum"] = page_max_px;
    properties["height"] = with_default(std::move(height), 850);
    // Given only by `export_svg`, which also lists `output` as required; the preview writes
    // nothing and has no such argument.
    if (output_description) properties["output"] = described("string", *output_description);
    return properties;
}

json tool_definitions() {
    // Built anew on every call, so each `tools/list` reply gets its own JSON with the same
    // content.
    const Shared shared;
    const json svg_properties = drawing_tool_properties(shared.path, shared.theory, svg_page_max_px, "SVG file to write.");
    const json preview_properties =
        drawing_tool_properties(shared.path, shared.theory, preview_page_max_px, std::nullopt);
    // Writing a file replaces `output`, hence destructive; writing the same input again gives the
    // same file, hence idempotent.
    const json file_writing = hints(false, true, true);
    const json path_required = json::array({"path"});
    const json path_and_output = json::array({"path", "output"});

    // Added after `analysis_properties` so that only `analyze` advertises it.
    json summary = with_default(
        described("boolean",
                  "Report only the governing values per case and combination (largest displacement, member "
                  "deflection, reactions, |N|, |V|, |M| with member and x, equilibrium) instead of every node and "
                  "member."),
        false);
    json analyze_properties = analysis_properties(shared, true);
    analyze_properties["summary"] = std::move(summary);
    json buckling_properties = analysis_properties(shared, false);
    buckling_properties["modes"] = with_default(bounded_integer("Number of modes.", 1, 100), 1);

    // The push order below is the order in which `tools/list` announces the tools.
    json tools = json::array();
    tools.push_back(tool("validate_project", "Validate project", validate_project_description, path_only(shared),
                         path_required, shared.read_only));
    tools.push_back(tool("inspect_model", "Inspect model", inspect_model_description, path_only(shared),
                         path_required, shared.read_only));
    tools.push_back(tool("list_catalog", "Search material and profile catalogs", list_catalog_description,
                         list_catalog_properties(), json::array(), shared.read_only));
    tools.push_back(tool("analyze", "Static analysis", analyze_description, std::move(analyze_properties),
                         path_required, shared.read_only));
    tools.push_back(tool("buckling", "Elastic buckling", buckling_description(), std::move(buckling_properties),
                         path_required, shared.read_only));
    tools.push_back(tool("query_member", "Query one member", query_member_description,
                         query_member_properties(shared), json::array({"path", "member"}), shared.read_only));
    tools.push_back(tool("export_svg", "Export SVG drawing", export_svg_description, svg_properties,
                         path_and_output, file_writing));
    tools.push_back(tool("export_docx", "Export DOCX report", export_docx_description, export_docx_properties(shared),
                         path_and_output, file_writing));
    tools.push_back(tool("render_preview", "Preview drawing (PNG)", render_preview_description, preview_properties,
                         path_required, shared.read_only));
    // Not idempotent: repeating a batch that adds objects without IDs adds them again under new
    // IDs, each the largest existing ID + 1.
    tools.push_back(tool("edit_model", "Edit model (transactional)", edit_model_description,
                         edit_model_properties(shared), json::array({"path", "operations"}),
                         hints(false, true, false)));
    return tools;
}

}  // namespace kx::mcp
