// cli/mcp/edit/structure.cpp: nodes, members, releases, catalogue sections and materials, profiles.
#include "cli/mcp/edit/structure.hpp"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "base/number_text.hpp"
#include "cli/documents/json_text.hpp"
#include "core/catalog/profiles.hpp"
#include "core/catalog/search.hpp"
#include "core/model/model_error.hpp"
#include "core/model/queries.hpp"
#include "core/model/store.hpp"

namespace kx::mcp {
namespace {

using nlohmann::json;

// Builds "{array}[{index}]: {message}" with the zero-based index of the loop; for example
// ("members", 2, "x") gives "members[2]: x".
std::string position_prefixed(std::string_view array, std::size_t index, std::string_view message) {
    return std::string(array) + "[" + base::format_unsigned(index) + "]: " + std::string(message);
}

// Keeps the order of `ids`, so a result lists ids in the order the request gave or created them.
json id_array(const std::vector<core::EntityId>& ids) {
    json array = json::array();
    for (core::EntityId id : ids) array.push_back(id);
    return array;
}

// One element of add_nodes, its errors without the position prefix.
std::expected<core::EntityId, std::string> add_node_element(core::Model& model, const json& element) {
    // "op" is not among these keys, because an element is one entry of the `nodes` array and not
    // an operation.
    constexpr std::array<std::string_view, 4> fields{"id", "x", "y", "label"};
    if (auto checked = check_arguments(element, fields); !checked) return std::unexpected(checked.error());
    const auto x = required_number_argument(element, "x");
    if (!x) return std::unexpected(x.error());
    const auto y = required_number_argument(element, "y");
    if (!y) return std::unexpected(y.error());
    // NaN and infinite coordinates are rejected before any id is chosen or anything is added, so a
    // bad element leaves the model unchanged.
    if (!std::isfinite(*x) || !std::isfinite(*y)) return std::unexpected("coordinates must be finite");
    const auto id = optional_id_argument(element, "id");
    if (!id) return std::unexpected(id.error());
    const auto label = optional_text_argument(element, "label");
    if (!label) return std::unexpected(label.error());
    core::Node node;
    // The free id is read from the model after the earlier elements of the same array were added,
    // so it takes those nodes into account.
    node.id = id->value_or(core::next_node_id(model));
    node.x = *x;
    node.y = *y;
    node.label = *label;
    // Model rules such as a clashing id are enforced by add_node; its text has no position yet,
    // because apply_add_nodes adds the prefix.
    if (auto added = core::add_node(model, node); !added) return std::unexpected(core::format_model_error(added.error()));
    return node.id;
}

// One element of add_members, its errors already prefixed with the element's position.
std::expected<core::EntityId, std::string> add_member_element(core::Model& model, const json& element,
                                                              std::size_t i) {
    // Every error leaving this function goes through here or through releases_error or
    // member_model_error, so apply_add_members passes the text on unchanged.
    const auto fail = [i](std::string_view message) { return std::unexpected(member_item_error(i, message)); };
    constexpr std::array<std::string_view, 10> fields{"id",          "start",      "end",   "type",     "profile_id",
                                                      "material_id", "section_id", "theory", "releases", "label"};
    if (auto checked = check_arguments(element, fields); !checked) return fail(checked.error());
    const auto start = required_id_argument(element, "start");
    if (!start) return fail(start.error());
    const auto end = required_id_argument(element, "end");
    if (!end) return fail(end.error());
    // Both end nodes must already be in the model; nodes added by an earlier operation of the same
    // batch count, because they are already stored.
    if (auto node = core::get_node(model, *start); !node) return fail(core::format_model_error(node.error()));
    if (auto node = core::get_node(model, *end); !node) return fail(core::format_model_error(node.error()));

    const auto type_text = optional_string_argument(element, "type");
    if (!type_text) return fail(type_text.error());
    // An absent or null `type` gives frame2d; any other text than the two names fails and is
    // quoted, for example "`type` `beam` must be frame2d or truss2d".
    core::ElementKind type = core::ElementKind::frame2d;
    if (*type_text) {
        if (**type_text == "truss2d")
            type = core::ElementKind::truss2d;
        else if (**type_text != "frame2d")
            return fail("`type` `" + std::string(**type_text) + "` must be frame2d or truss2d");
    }

    const auto material_id = optional_id_argument(element, "material_id");
    if (!material_id) return fail(material_id.error());
    const auto section_id = optional_id_argument(element, "section_id");
    if (!section_id) return fail(section_id.error());
    const auto profile_id = optional_id_argument(element, "profile_id");
    if (!profile_id) return fail(profile_id.error());

    core::Member member;
    member.type = type;
    member.start_node = *start;
    member.end_node = *end;
    core::BeamTheory default_theory = core::BeamTheory::euler_bernoulli;
    // Exactly one source is accepted: {profile_id: 3, material_id: 1} fails here, and
    // {material_id: 1} alone fails in the else branch.
    if (*profile_id) {
        if (*material_id || *section_id) return fail("give `profile_id` or `material_id` + `section_id`, not both");
        const auto profile = core::get_member_profile(model, **profile_id);
        if (!profile) return fail(core::format_model_error(profile.error()));
        // The profile's section and material are taken as they are; validation reports dangling ones.
        member.material_id = profile->material_id;
        member.section_id = profile->section_id;
        member.profile_id = profile->id;
        // The profile's default theory is only a fallback; an explicit `theory` in the element
        // still wins below.
        default_theory = profile->default_theory;
    } else {
        // Without a profile the member has no profile_id, and the material and section must both
        // exist in the model now.
        if (!*material_id || !*section_id) return fail("give `profile_id`, or both `material_id` and `section_id`");
        if (auto material = core::get_material(model, **material_id); !material)
            return fail(core::format_model_error(material.error()));
        if (auto section = core::get_section(model, **section_id); !section)
            return fail(core::format_model_error(section.error()));
        member.material_id = **material_id;
        member.section_id = **section_id;
    }

    const auto id = optional_id_argument(element, "id");
    if (!id) return fail(id.error());
    // The id is read after every reference check, and the next free member id is taken from the
    // model as it stands at this element.
    member.id = id->value_or(core::next_member_id(model));
    const auto theory = parse_beam_theory(element);
    if (!theory) return fail(theory.error());
    member.theory = theory->value_or(default_theory);
    const auto label = optional_text_argument(element, "label");
    if (!label) return fail(label.error());
    member.label = *label;

    const auto releases = element.find("releases");
    // A null `releases` is the same as an absent one and leaves the member's default releases in
    // place.
    if (releases != element.end() && !releases->is_null()) {
        constexpr std::array<std::string_view, 2> ends{"start", "end"};
        // Only "start" and "end" are allowed inside `releases`; a wrong key gives "members[i]:
        // releases: ...", while a bad list entry below gets only the member prefix.
        if (auto checked = check_arguments(*releases, ends); !checked)
            return std::unexpected(releases_error(i, checked.error()));
        const auto at_start = parse_release_list(*releases, "start");
        if (!at_start) return fail(at_start.error());
        const auto at_end = parse_release_list(*releases, "end");
        if (!at_end) return fail(at_end.error());
        // The six flags go in a fixed order: start axial, shear and moment, then end axial, shear
        // and moment; set_member_releases uses the same order.
        member.releases = {at_start->axial, at_start->shear, at_start->moment,
                           at_end->axial,   at_end->shear,   at_end->moment};
    }

    // add_member's own checks come last, after all parsing, and its error gets the element's
    // position through member_model_error.
    if (auto added = core::add_member(model, member); !added)
        return std::unexpected(member_model_error(i, added.error()));
    return member.id;
}

}  // namespace

// The match is exact, so "Timoshenko" or "timoshenko " fails with the text quoted.
ArgumentResult<std::optional<core::BeamTheory>> parse_beam_theory(const json& object) {
    const auto text = optional_string_argument(object, "theory");
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::nullopt;
    if (**text == "euler_bernoulli") return core::BeamTheory::euler_bernoulli;
    if (**text == "timoshenko") return core::BeamTheory::timoshenko;
    return std::unexpected("`theory` `" + std::string(**text) + "` must be euler_bernoulli or timoshenko");
}

ArgumentResult<EndReleaseSet> parse_release_list(const json& object, std::string_view name) {
    const auto list = optional_array_argument(object, name);
    if (!list) return std::unexpected(list.error());
    EndReleaseSet set;
    // An absent or null list gives a set with all three flags false, meaning that end is fully
    // fixed.
    if (*list == nullptr) return set;
    // Repeats only set the same flag again, so ["moment", "moment"] releases just the moment; a
    // non-string element also ends up in the error, printed as compact JSON.
    for (const json& element : **list) {
        if (element == "axial")
            set.axial = true;
        else if (element == "shear")
            set.shear = true;
        else if (element == "moment")
            set.moment = true;
        else
            return std::unexpected("`" + std::string(name) + "` lists axial, shear or moment, not " +
                                   cli::json_compact(element));
    }
    return set;
}

std::string node_item_error(std::size_t index, std::string_view message) {
    return position_prefixed("nodes", index, message);
}

std::string member_item_error(std::size_t index, std::string_view message) {
    return position_prefixed("members", index, message);
}

std::string member_model_error(std::size_t index, const core::ModelError& error) {
    return position_prefixed("members", index, core::format_model_error(error));
}

std::string releases_error(std::size_t index, std::string_view message) {
    return position_prefixed("members", index, "releases: " + std::string(message));
}

OperationResult apply_add_nodes(core::Model& model, const json& operation) {
    if (auto checked = check_op_fields(operation, {"nodes"}); !checked) return std::unexpected(checked.error());
    const auto nodes = optional_array_argument(operation, "nodes");
    if (!nodes) return std::unexpected(nodes.error());
    // The array is required, but an empty array passes and gives "ids": [].
    if (*nodes == nullptr) return std::unexpected("`nodes` (an array of {x, y}) is required");
    std::vector<core::EntityId> ids;
    ids.reserve((*nodes)->size());
    // The first failing element ends the operation with its position; nodes added from earlier
    // elements are already in the model.
    for (std::size_t i = 0; i < (*nodes)->size(); ++i) {
        const auto id = add_node_element(model, (**nodes)[i]);
        // Element errors come back without a prefix and are given "nodes[i]: " here.
        if (!id) return std::unexpected(node_item_error(i, id.error()));
        ids.push_back(*id);
    }
    json result = operation_result("add_nodes");
    result["ids"] = id_array(ids);
    return result;
}

OperationResult apply_add_members(core::Model& model, const json& operation) {
    if (auto checked = check_op_fields(operation, {"members"}); !checked) return std::unexpected(checked.error());
    const auto members = optional_array_argument(operation, "members");
    if (!members) return std::unexpected(members.error());
    if (*members == nullptr) return std::unexpected("`members` (an array of {start, end, ...}) is required");
    std::vector<core::EntityId> ids;
    ids.reserve((*members)->size());
    // As with nodes, the first failing element ends the loop, and members added before it stay in
    // the model.
    for (std::size_t i = 0; i < (*members)->size(); ++i) {
        const auto id = add_member_element(model, (**members)[i], i);
        // The error already carries "members[i]: ", so it is passed on as is.
        if (!id) return std::unexpected(id.error());
        ids.push_back(*id);
    }
    json result = operation_result("add_members");
    result["ids"] = id_array(ids);
    return result;
}

OperationResult apply_remove_nodes(core::Model& model, const json& operation) {
    if (auto checked = check_op_fields(operation, {"nodes"}); !checked) return std::unexpected(checked.error());
    const auto nodes = required_id_list_argument(operation, "nodes");
    if (!nodes) return std::unexpected(nodes.error());
    // Nodes are removed one at a time in the given order, and the first failure stops the
    // operation; the error text from the model has no position prefix.
    for (core::EntityId id : *nodes)
        if (auto removed = core::remove_node(model, id); !removed)
            return std::unexpected(core::format_model_error(removed.error()));
    json result = operation_result("remove_nodes");
    // The result repeats the requested ids rather than reading anything back from the model.
    result["nodes"] = id_array(*nodes);
    return result;
}

OperationResult apply_remove_members(core::Model& model, const json& operation) {
    if (auto checked = check_op_fields(operation, {"members", "with_loads"}); !checked)
        return std::unexpected(checked.error());
    const auto members = required_id_list_argument(operation, "members");
    if (!members) return std::unexpected(members.error());
    const auto with_loads = optional_bool_argument(operation, "with_loads");
    if (!with_loads) return std::unexpected(with_loads.error());
    std::vector<core::EntityId> removed_loads;
    for (core::EntityId member_id : *members) {
        // `with_loads` defaults to false; when set, the ids of the loads acting on the member are
        // gathered first and removed afterwards, because removing from member_loads while looping
        // over it would break the loop.
        if (with_loads->value_or(false)) {
            std::vector<core::EntityId> acting;
            for (const auto& [load_id, load] : model.member_loads)
                if (load.member_id == member_id) acting.push_back(load_id);
            for (core::EntityId load_id : acting) {
                if (auto removed = core::remove_member_load(model, load_id); !removed)
                    return std::unexpected(core::format_model_error(removed.error()));
                removed_loads.push_back(load_id);
            }
        }
        // Without `with_loads`, whatever remove_member does with loads on that member decides the
        // outcome.
        if (auto removed = core::remove_member(model, member_id); !removed)
            return std::unexpected(core::format_model_error(removed.error()));
    }
    json result = operation_result("remove_members");
    result["members"] = id_array(*members);
    // The list is always present: it stays empty when `with_loads` is false or the members had no
    // loads.
    result["removed_member_loads"] = id_array(removed_loads);
    return result;
}

OperationResult apply_set_member_releases(core::Model& model, const json& operation) {
    if (auto checked = check_op_fields(operation, {"members", "start", "end"}); !checked)
        return std::unexpected(checked.error());
    const auto members = required_id_list_argument(operation, "members");
    if (!members) return std::unexpected(members.error());
    // Both ends are parsed once and applied to every listed member, and they replace all six
    // flags; for example giving only "start": ["moment"] releases the start moment and clears
    // every end release.
    const auto at_start = parse_release_list(operation, "start");
    if (!at_start) return std::unexpected(at_start.error());
    const auto at_end = parse_release_list(operation, "end");
    if (!at_end) return std::unexpected(at_end.error());
    for (core::EntityId id : *members) {
        // Each member is fetched, has its releases set and is written back with replace_member; a
        // missing id stops the loop, leaving earlier members already changed.
        auto member = core::get_member(model, id);
        if (!member) return std::unexpected(core::format_model_error(member.error()));
        member->releases = {at_start->axial, at_start->shear, at_start->moment,
                            at_end->axial,   at_end->shear,   at_end->moment};
        if (auto replaced = core::replace_member(model, *member); !replaced)
            return std::unexpected(core::format_model_error(replaced.error()));
    }
    json result = operation_result("set_member_releases");
    result["members"] = id_array(*members);
    return result;
}

OperationResult apply_add_section_from_catalog(core::Model& model, const json& operation) {
    if (auto checked = check_op_fields(operation, {"name", "id", "rotated_90"}); !checked)
        return std::unexpected(checked.error());
    const auto name = optional_string_argument(operation, "name");
    if (!name) return std::unexpected(name.error());
    // The name is required and must be the exact text that catalog_profile recognises; otherwise
    // the error points to list_catalog.
    if (!*name) return std::unexpected("`name` (a catalog profile, e.g. IPE 300) is required");
    const auto profile = core::catalog_profile(**name);
    if (!profile)
        return std::unexpected("no catalog profile is named `" + std::string(**name) + "`; see list_catalog");
    const auto id = optional_id_argument(operation, "id");
    if (!id) return std::unexpected(id.error());
    const auto rotated = optional_bool_argument(operation, "rotated_90");
    if (!rotated) return std::unexpected(rotated.error());
    // The section takes its name and shape from the catalog entry, and the id falls back to the
    // next free section id when none is given.
    core::Section section = core::new_section(id->value_or(core::next_section_id(model)), profile->name, profile->shape);
    section.rotated_90 = rotated->value_or(false);
    // The id is kept before the section is moved into add_section, because the moved-from object
    // must not be read afterwards.
    const core::EntityId section_id = section.id;
    if (auto added = core::add_section(model, std::move(section)); !added)
        return std::unexpected(core::format_model_error(added.error()));
    json result = operation_result("add_section_from_catalog");
    result["id"] = section_id;
    // The reported name comes from the catalog entry, not from the text of the request.
    result["name"] = profile->name;
    return result;
}

OperationResult apply_add_material_from_catalog(core::Model& model, const json& operation) {
    if (auto checked = check_op_fields(operation, {"name", "id"}); !checked) return std::unexpected(checked.error());
    const auto name = optional_string_argument(operation, "name");
    if (!name) return std::unexpected(name.error());
    if (!*name) return std::unexpected("`name` (a catalog grade, e.g. S355) is required");
    const auto grade = core::catalog_material(**name);
    if (!grade)
        return std::unexpected("no catalog material is named `" + std::string(**name) + "`; see list_catalog");
    const auto id = optional_id_argument(operation, "id");
    if (!id) return std::unexpected(id.error());
    // The material is built from the catalog grade; the id falls back to the next free material
    // id.
    const core::Material material = core::material_from_catalog(*grade, id->value_or(core::next_material_id(model)));
    if (auto added = core::add_material(model, material); !added)
        return std::unexpected(core::format_model_error(added.error()));
    json result = operation_result("add_material_from_catalog");
    result["id"] = material.id;
    result["name"] = grade->name;
    return result;
}

OperationResult apply_add_member_profile(core::Model& model, const json& operation) {
    if (auto checked = check_op_fields(operation, {"section_id", "material_id", "name", "id", "theory"}); !checked)
        return std::unexpected(checked.error());
    const auto section_id = required_id_argument(operation, "section_id");
    if (!section_id) return std::unexpected(section_id.error());
    const auto material_id = required_id_argument(operation, "material_id");
    if (!material_id) return std::unexpected(material_id.error());
    // Both the section and the material must exist now; a profile is never created with dangling
    // references.
    const auto section = core::get_section(model, *section_id);
    if (!section) return std::unexpected(core::format_model_error(section.error()));
    const auto material = core::get_material(model, *material_id);
    if (!material) return std::unexpected(core::format_model_error(material.error()));
    const auto name = optional_text_argument(operation, "name");
    if (!name) return std::unexpected(name.error());
    const auto id = optional_id_argument(operation, "id");
    if (!id) return std::unexpected(id.error());
    const auto theory = parse_beam_theory(operation);
    if (!theory) return std::unexpected(theory.error());

    core::MemberProfile profile;
    profile.id = id->value_or(core::next_member_profile_id(model));
    // With no usable `name` (absent, null or blank) the name is built by profile_name from the
    // section's and material's names.
    profile.name = name->value_or(core::profile_name(section->name, material->name));
    profile.section_id = *section_id;
    profile.material_id = *material_id;
    // Without `theory` the default is euler_bernoulli; members created from the profile without
    // their own theory inherit this value.
    profile.default_theory = theory->value_or(core::BeamTheory::euler_bernoulli);
    // The result is filled before the profile is moved into add_member_profile, so the id and name
    // are read while the object is still valid; on failure the result is discarded.
    json result = operation_result("add_member_profile");
    result["id"] = profile.id;
    result["name"] = profile.name;
    if (auto added = core::add_member_profile(model, std::move(profile)); !added)
        return std::unexpected(core::format_model_error(added.error()));
    return result;
}

OperationResult apply_set_member_profile(core::Model& model, const json& operation) {
    if (auto checked = check_op_fields(operation, {"members", "profile_id"}); !checked)
        return std::unexpected(checked.error());
    const auto members = required_id_list_argument(operation, "members");
    if (!members) return std::unexpected(members.error());
    const auto profile_id = required_id_argument(operation, "profile_id");
    if (!profile_id) return std::unexpected(profile_id.error());
    // The profile is looked up once before the loop, so a missing profile changes no member.
    const auto profile = core::get_member_profile(model, *profile_id);
    if (!profile) return std::unexpected(core::format_model_error(profile.error()));
    for (core::EntityId id : *members) {
        auto member = core::get_member(model, id);
        if (!member) return std::unexpected(core::format_model_error(member.error()));
        // The member keeps its theory: the profile's default only applies to members created with it.
        member->profile_id = profile->id;
        member->material_id = profile->material_id;
        member->section_id = profile->section_id;
        // As with releases, a failure part way leaves the earlier members already switched to the
        // profile.
        if (auto replaced = core::replace_member(model, *member); !replaced)
            return std::unexpected(core::format_model_error(replaced.error()));
    }
    json result = operation_result("set_member_profile");
    result["members"] = id_array(*members);
    result["profile_id"] = profile->id;
    return result;
}

}  // namespace kx::mcp
