// cli/mcp/edit/loads.cpp: supports, load cases, loads, combinations and analysis settings.
#include "cli/mcp/edit/loads.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "base/number_text.hpp"
#include "base/unicode.hpp"
#include "core/model/model_error.hpp"
#include "core/model/store.hpp"

namespace kx::mcp {
namespace {

using nlohmann::json;

// Builds the reply of an add operation: the common result for `op` plus the entity's ID under
// "id". The caller thus learns the ID even when the store's next-ID counter chose it rather than
// the request.
json id_result(std::string_view op, core::EntityId id) {
    json result = operation_result(op);
    result["id"] = id;
    return result;
}

// A required ID naming an existing node or member, looked up through the store's getter.
template <typename Getter>
std::expected<core::EntityId, std::string> required_reference(const core::Model& model, const json& object,
                                                              std::string_view name, Getter get) {
    // The ID is parsed first, so a missing or malformed ID is reported as an argument error and
    // only a well-formed ID ever reaches the getter.
    const auto id = required_id_argument(object, name);
    if (!id) return std::unexpected(id.error());
    // The getter's value is used only to prove the entity exists. A failed lookup is returned as
    // the store's formatted error, not as an argument error.
    if (auto found = get(model, *id); !found) return std::unexpected(core::format_model_error(found.error()));
    return *id;
}

// `name` of a load case or combination: required, stored trimmed.
std::expected<std::string, std::string> required_name(const json& operation) {
    // An absent name passes this step; it is caught together with blank names after trimming.
    const auto name = optional_string_argument(operation, "name");
    if (!name) return std::unexpected(name.error());
    // An absent name becomes an empty view, so absent, "" and "   " all reach the same error. A
    // present " Dead " is stored as "Dead".
    const std::string_view trimmed = *name ? base::trim_unicode_whitespace(**name) : std::string_view();
    if (trimmed.empty()) return std::unexpected("`name` is required");
    return std::string(trimmed);
}

// The member-load types in the order their texts are listed, each with its fields in reading order;
// the first `required` fields must be given, the others default to 0.
struct LoadType {
    std::string_view name;
    // How many leading entries of `fields` must be given. For example, 2 for partial_uniform makes
    // start and end required, while qx and qy default to 0.
    std::size_t required = 0;
    // Field names in the order their values are passed on to the constructors in member_load_kind.
    std::vector<std::string_view> fields;
};

// Built once on first use and shared by every call. Each entry's index is the type number that
// member_load_kind switches on, so this order and the switch cases must stay matched.
const std::array<LoadType, 6>& load_types() {
    static const std::array<LoadType, 6> types{{
        {"uniform", 0, {"qx", "qy"}},
        {"partial_uniform", 2, {"start", "end", "qx", "qy"}},
        {"linearly_varying", 2, {"start", "end", "qx_start", "qy_start", "qx_end", "qy_end"}},
        {"concentrated_force", 1, {"position", "fx", "fy"}},
        {"concentrated_moment", 1, {"position", "mz"}},
        {"thermal", 0, {"delta_t_uniform", "delta_t_gradient"}},
    }};
    return types;
}

// `v` holds one value per field of the chosen type, in table order. For example, type 3 with {2.0,
// 0, -10} gives ConcentratedForce{2.0, 0, -10}.
core::MemberLoadKind member_load_kind(std::size_t type, const std::vector<double>& v) {
    switch (type) {
        case 0: return core::Uniform{v[0], v[1]};
        case 1: return core::PartialUniform{v[0], v[1], v[2], v[3]};
        case 2: return core::LinearlyVarying{v[0], v[1], v[2], v[3], v[4], v[5]};
        case 3: return core::ConcentratedForce{v[0], v[1], v[2]};
        case 4: return core::ConcentratedMoment{v[0], v[1]};
        // Index 5 (thermal) is the only one that reaches the default. parse_member_load passes
        // only indices it found in the six-entry table.
        default: return core::Thermal{v[0], v[1]};
    }
}

// A tolerance of the second-order iteration lies strictly between 0 and 1; NaN fails too.
ArgumentResult<std::optional<double>> optional_tolerance(const json& operation, std::string_view name) {
    const auto value = optional_number_argument(operation, name);
    if (!value) return std::unexpected(value.error());
    // The test is a negated range check, so NaN fails both comparisons and is refused. The bounds
    // 0 and 1 are refused too, while 0.5 passes. An absent value skips the test.
    if (*value && !(**value > 0.0 && **value < 1.0)) return std::unexpected("`" + std::string(name) + "` must be in (0, 1)");
    // An absent tolerance comes back empty, so the caller keeps the current setting.
    return *value;
}

// Upper bounds for the integer settings; the lower bound passed alongside them is 1.
inline constexpr std::uint32_t max_iterations_limit = 10000;
inline constexpr std::uint32_t member_subdivisions_limit = 100;

}  // namespace

std::expected<core::EntityId, std::string> required_load_case_reference(const core::Model& model,
                                                                        const json& object) {
    // Passes the store's load-case getter, so an unknown ID yields the store's own error message.
    return required_reference(model, object, "load_case", core::get_load_case);
}

ArgumentResult<core::LoadCategory> parse_load_category(std::string_view text) {
    // Each name's index is cast to LoadCategory, so "snow" at index 2 becomes the enumerator with
    // value 2. This list has to follow the enumeration's order.
    constexpr std::array<std::string_view, 5> names{"dead", "live", "snow", "wind", "custom"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (text == names[i]) return static_cast<core::LoadCategory>(i);
    // The match is exact and case-sensitive, so "Dead" or " dead" ends here.
    return std::unexpected("`category` `" + std::string(text) + "` must be dead, live, snow, wind or custom");
}

std::string springs_shape_error() { return "`springs` is [kx, ky, krz] (N/m, N/m, N*m/rad)"; }

// Prefixes errors found inside the `load` object so the message points into it.
std::string load_field_error(std::string_view message) { return "load: " + std::string(message); }

// Prefixes an error with the zero-based index of the failing factor item, such as "factors[1]:
// ...".
std::string factor_item_error(std::size_t index, std::string_view message) {
    return "factors[" + base::format_unsigned(index) + "]: " + std::string(message);
}

ArgumentResult<core::MemberLoadKind> parse_member_load(const json& load) {
    // Stays null for a non-object load, a missing `type` or a non-string `type`. All three give
    // the same "`type` is required".
    const json* type_value = nullptr;
    if (load.is_object())
        if (const auto found = load.find("type"); found != load.end() && found->is_string()) type_value = &*found;
    if (type_value == nullptr) return std::unexpected("`type` is required");
    const std::string& type_text = type_value->get_ref<const std::string&>();
    std::size_t type = 0;
    while (type < load_types().size() && load_types()[type].name != type_text) ++type;
    // The linear search ran past all six names, so the text is no known type.
    if (type == load_types().size())
        return std::unexpected("`type` `" + type_text +
                               "` must be uniform, partial_uniform, linearly_varying, concentrated_force, "
                               "concentrated_moment or thermal");
    const LoadType& layout = load_types()[type];
    // The allowed keys are "type" plus exactly the chosen type's fields. A "position" key in a
    // uniform load, for example, is refused by check_arguments.
    std::vector<std::string_view> allowed{"type"};
    allowed.insert(allowed.end(), layout.fields.begin(), layout.fields.end());
    if (auto checked = check_arguments(load, allowed); !checked) return std::unexpected(checked.error());
    std::vector<double> values;
    // One value per field is always pushed, required or defaulted, so member_load_kind can index
    // `v` by field position.
    values.reserve(layout.fields.size());
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        // Required fields come first in each table entry, so an index below `required` marks a
        // field that must be present.
        if (i < layout.required) {
            const auto value = required_number_argument(load, layout.fields[i]);
            if (!value) return std::unexpected(value.error());
            values.push_back(*value);
        } else {
            const auto value = optional_number_argument(load, layout.fields[i]);
            if (!value) return std::unexpected(value.error());
            // An absent optional field becomes 0.0. For example, {"type":"uniform","qy":-5} gives
            // Uniform{0, -5}.
            values.push_back(value->value_or(0.0));
        }
    }
    return member_load_kind(type, values);
}

OperationResult apply_set_support(core::Model& model, const json& operation) {
    // Every field is validated before the Model is touched, so any error here returns with the
    // node's support unchanged.
    if (auto checked = check_op_fields(operation, {"node", "ux", "uy", "rz", "springs", "angle"}); !checked)
        return std::unexpected(checked.error());
    const auto node = required_reference(model, operation, "node", core::get_node);
    if (!node) return std::unexpected(node.error());
    const auto springs = optional_number_list_argument(operation, "springs");
    if (!springs) return std::unexpected(springs.error());
    // Only a list of exactly three numbers is accepted; two or four entries fail with the shape
    // message.
    if (*springs && (*springs)->size() != 3) return std::unexpected(springs_shape_error());
    const auto ux = optional_bool_argument(operation, "ux");
    if (!ux) return std::unexpected(ux.error());
    const auto uy = optional_bool_argument(operation, "uy");
    if (!uy) return std::unexpected(uy.error());
    const auto rz = optional_bool_argument(operation, "rz");
    if (!rz) return std::unexpected(rz.error());
    const auto angle = optional_number_argument(operation, "angle");
    if (!angle) return std::unexpected(angle.error());

    core::Support support;
    // Restraints not given are false. A given support is built whole from this request and is not
    // merged with the node's earlier one.
    support.ux = ux->value_or(false);
    support.uy = uy->value_or(false);
    support.rz = rz->value_or(false);
    if (*springs) {
        support.kx = (**springs)[0];
        support.ky = (**springs)[1];
        support.krz = (**springs)[2];
    }
    support.angle = angle->value_or(0.0);
    json result = operation_result("set_support");
    result["node"] = *node;
    // Nothing restrained and no spring is no support at all; the angle alone does not make one.
    const bool holds = support.ux || support.uy || support.rz || support.kx != 0.0 || support.ky != 0.0 ||
                       support.krz != 0.0;
    // Any restraint or non-zero spring makes the support built here the node's support.
    if (holds) {
        core::set_support(model, *node, support);
        return result;
    }
    // Removal runs only when a support exists, so clearing a free node is not an error. For
    // example, {"node":3,"angle":0.2} alone removes node 3's support if it has one and reports
    // whether it did under "removed".
    const bool had_support = core::get_support(model, *node).has_value();
    if (had_support)
        if (auto removed = core::remove_support(model, *node); !removed)
            return std::unexpected(core::format_model_error(removed.error()));
    result["removed"] = had_support;
    return result;
}

OperationResult apply_add_load_case(core::Model& model, const json& operation) {
    if (auto checked = check_op_fields(operation, {"id", "name", "category", "active", "self_weight", "description"});
        !checked)
        return std::unexpected(checked.error());
    auto name = required_name(operation);
    if (!name) return std::unexpected(name.error());
    const auto id = optional_id_argument(operation, "id");
    if (!id) return std::unexpected(id.error());
    const auto category_text = optional_string_argument(operation, "category");
    if (!category_text) return std::unexpected(category_text.error());
    // Stays empty when `category` is absent, so the load case is stored with no category rather
    // than a default one.
    std::optional<core::LoadCategory> category;
    if (*category_text) {
        const auto parsed = parse_load_category(**category_text);
        if (!parsed) return std::unexpected(parsed.error());
        category = *parsed;
    }
    const auto active = optional_bool_argument(operation, "active");
    if (!active) return std::unexpected(active.error());
    const auto self_weight = optional_bool_argument(operation, "self_weight");
    if (!self_weight) return std::unexpected(self_weight.error());
    auto description = optional_text_argument(operation, "description");
    if (!description) return std::unexpected(description.error());

    core::LoadCase load_case;
    // A given ID is passed on as is, so any clash is judged by add_load_case. Without one, the
    // store's next free load-case ID is used.
    load_case.id = id->value_or(core::next_load_case_id(model));
    load_case.name = std::move(*name);
    load_case.description = description->value_or(std::string());
    load_case.category = category;
    // A new load case is active unless `active` is false, and it leaves out self weight unless
    // `self_weight` is true.
    load_case.active = active->value_or(true);
    load_case.include_self_weight = self_weight->value_or(false);
    // The ID is copied before the load case is moved into the store, because the moved-from object
    // cannot be read afterwards.
    const core::EntityId load_case_id = load_case.id;
    if (auto added = core::add_load_case(model, std::move(load_case)); !added)
        return std::unexpected(core::format_model_error(added.error()));
    return id_result("add_load_case", load_case_id);
}

OperationResult apply_add_nodal_load(core::Model& model, const json& operation) {
    if (auto checked = check_op_fields(operation, {"id", "load_case", "node", "fx", "fy", "mz"}); !checked)
        return std::unexpected(checked.error());
    // The load case is checked before the node, so when both are wrong the load-case error is the
    // one reported.
    const auto load_case = required_load_case_reference(model, operation);
    if (!load_case) return std::unexpected(load_case.error());
    const auto node = required_reference(model, operation, "node", core::get_node);
    if (!node) return std::unexpected(node.error());
    const auto id = optional_id_argument(operation, "id");
    if (!id) return std::unexpected(id.error());
    // Zero-initialised, and each of fx, fy and mz defaults to 0. A nodal load with no components
    // is therefore accepted as an all-zero load.
    std::array<double, 3> components{};
    constexpr std::array<std::string_view, 3> names{"fx", "fy", "mz"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto value = optional_number_argument(operation, names[i]);
        if (!value) return std::unexpected(value.error());
        components[i] = value->value_or(0.0);
    }
    const core::NodalLoad load{id->value_or(core::next_nodal_load_id(model)), *load_case, *node,
                               components[0],  components[1], components[2]};
    if (auto added = core::add_nodal_load(model, load); !added) return std::unexpected(core::format_model_error(added.error()));
    // `load` is const and was not moved, so its ID can still be read for the reply.
    return id_result("add_nodal_load", load.id);
}

OperationResult apply_add_member_load(core::Model& model, const json& operation) {
    if (auto checked = check_op_fields(operation, {"id", "load_case", "member", "coordinate_system", "load"});
        !checked)
        return std::unexpected(checked.error());
    const auto load_case = required_load_case_reference(model, operation);
    if (!load_case) return std::unexpected(load_case.error());
    const auto member = required_reference(model, operation, "member", core::get_member);
    if (!member) return std::unexpected(member.error());
    const auto system_text = optional_string_argument(operation, "coordinate_system");
    if (!system_text) return std::unexpected(system_text.error());
    // Global unless `coordinate_system` names one of the other two exact texts; any other text is
    // refused.
    core::LoadCoordSystem system = core::LoadCoordSystem::global;
    if (*system_text) {
        if (**system_text == "local")
            system = core::LoadCoordSystem::local;
        else if (**system_text == "global_projected")
            system = core::LoadCoordSystem::global_projected;
        else if (**system_text != "global")
            return std::unexpected("`coordinate_system` `" + std::string(**system_text) +
                                   "` must be global, local or global_projected");
    }
    const auto load_value = operation.find("load");
    // A missing `load` and an explicit null give this message. Any other non-object reaches
    // parse_member_load and fails there as "load: `type` is required".
    if (load_value == operation.end() || load_value->is_null())
        return std::unexpected("`load` (an object with a `type`) is required");
    auto kind = parse_member_load(*load_value);
    // Errors from inside the load object get the "load: " prefix, which separates them from errors
    // in the operation's own fields.
    if (!kind) return std::unexpected(load_field_error(kind.error()));
    const auto id = optional_id_argument(operation, "id");
    if (!id) return std::unexpected(id.error());

    core::MemberLoad load;
    load.id = id->value_or(core::next_member_load_id(model));
    load.load_case_id = *load_case;
    load.member_id = *member;
    load.coordinate_system = system;
    load.load = std::move(*kind);
    // The ID is kept before the move into the store, for the reply.
    const core::EntityId load_id = load.id;
    if (auto added = core::add_member_load(model, std::move(load)); !added)
        return std::unexpected(core::format_model_error(added.error()));
    return id_result("add_member_load", load_id);
}

OperationResult apply_add_load_combination(core::Model& model, const json& operation) {
    if (auto checked = check_op_fields(operation, {"id", "name", "factors", "sway_imperfection", "description"});
        !checked)
        return std::unexpected(checked.error());
    auto name = required_name(operation);
    if (!name) return std::unexpected(name.error());
    const auto factors = optional_array_argument(operation, "factors");
    if (!factors) return std::unexpected(factors.error());
    // A null pointer means the key was absent. An empty array is refused the same way, so a
    // combination always has at least one factor.
    if (*factors == nullptr || (*factors)->empty())
        return std::unexpected("`factors` (a non-empty array of {load_case, factor}) is required");
    const auto id = optional_id_argument(operation, "id");
    if (!id) return std::unexpected(id.error());

    core::LoadCombination combination;
    combination.factors.reserve((*factors)->size());
    constexpr std::array<std::string_view, 2> item_fields{"load_case", "factor"};
    // Items are checked in order, and the first bad one returns with its index. The combination is
    // still local, so a partly filled one is dropped and the Model is untouched.
    for (std::size_t i = 0; i < (*factors)->size(); ++i) {
        const json& item = (**factors)[i];
        if (auto checked = check_arguments(item, item_fields); !checked)
            return std::unexpected(factor_item_error(i, checked.error()));
        // Each item's load case must already exist in the Model, so a combination can only refer
        // to load cases added by earlier operations or earlier batches.
        const auto load_case = required_load_case_reference(model, item);
        if (!load_case) return std::unexpected(factor_item_error(i, load_case.error()));
        const auto factor = required_number_argument(item, "factor");
        if (!factor) return std::unexpected(factor_item_error(i, factor.error()));
        combination.factors.push_back({*load_case, *factor});
    }
    const auto sway = optional_number_argument(operation, "sway_imperfection");
    if (!sway) return std::unexpected(sway.error());
    auto description = optional_text_argument(operation, "description");
    if (!description) return std::unexpected(description.error());

    // With no `id`, the store's next free combination ID is used. Any clash with a given one is
    // judged by add_load_combination.
    combination.id = id->value_or(core::next_load_combination_id(model));
    combination.name = std::move(*name);
    combination.description = description->value_or(std::string());
    // With no `sway_imperfection`, the value 0.0 is stored.
    combination.sway_imperfection = sway->value_or(0.0);
    const core::EntityId combination_id = combination.id;
    if (auto added = core::add_load_combination(model, std::move(combination)); !added)
        return std::unexpected(core::format_model_error(added.error()));
    return id_result("add_load_combination", combination_id);
}

OperationResult apply_set_analysis_settings(core::Model& model, const json& operation) {
    if (auto checked = check_op_fields(operation, {"order", "max_iterations", "displacement_tolerance",
                                                   "residual_tolerance", "member_subdivisions"});
        !checked)
        return std::unexpected(checked.error());
    // Starts from a copy of the current settings, so fields not given keep their values. The copy
    // is written back only after every field has passed.
    core::AnalysisSettings settings = model.analysis;
    const auto order = optional_string_argument(operation, "order");
    if (!order) return std::unexpected(order.error());
    if (*order) {
        // Only the hyphenated texts "first-order" and "second-order" are accepted.
        if (**order == "first-order")
            settings.order = core::AnalysisOrder::first_order;
        else if (**order == "second-order")
            settings.order = core::AnalysisOrder::second_order;
        else
            return std::unexpected("`order` `" + std::string(**order) + "` must be first-order or second-order");
    }
    // Must lie within 1 to max_iterations_limit, so 0 or 10001 is refused; member_subdivisions
    // likewise within 1 to 100.
    const auto iterations = optional_bounded_integer_argument(operation, "max_iterations", 1, max_iterations_limit);
    if (!iterations) return std::unexpected(iterations.error());
    const auto subdivisions =
        optional_bounded_integer_argument(operation, "member_subdivisions", 1, member_subdivisions_limit);
    if (!subdivisions) return std::unexpected(subdivisions.error());
    const auto displacement = optional_tolerance(operation, "displacement_tolerance");
    if (!displacement) return std::unexpected(displacement.error());
    const auto residual = optional_tolerance(operation, "residual_tolerance");
    if (!residual) return std::unexpected(residual.error());

    // Each absent field falls back to the value already in the copy, so {"order":"second-order"}
    // changes only the order.
    settings.second_order.max_iterations = iterations->value_or(settings.second_order.max_iterations);
    settings.second_order.member_subdivisions = subdivisions->value_or(settings.second_order.member_subdivisions);
    settings.second_order.displacement_tolerance =
        displacement->value_or(settings.second_order.displacement_tolerance);
    settings.second_order.residual_tolerance = residual->value_or(settings.second_order.residual_tolerance);
    // The settings are no entity of the store, so the counter is raised here, once per operation.
    model.analysis = settings;
    // The revision advances even when the operation gives no field at all, because every field is
    // optional.
    ++model.revision;
    return operation_result("set_analysis_settings");
}

}  // namespace kx::mcp
