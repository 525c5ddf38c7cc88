// cli/mcp/edit/loads.hpp: the edit operations on supports, load cases, nodal and member loads, load
// combinations and the analysis settings. Each checks every field before it changes the Model, so a
// failed operation leaves the Model as it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/mcp/edit/operation.hpp"
#include "core/model/entities.hpp"

namespace kx::mcp {

/// `load_case`: a required ID of an existing load case ("`load_case` (an ID) is required", or the
/// store's "load case {} does not exist").
std::expected<core::EntityId, std::string> required_load_case_reference(const core::Model& model,
                                                                        const nlohmann::json& object);

/// "dead", "live", "snow", "wind" or "custom" exactly, else "`category` `{}` must be dead, live, snow,
/// wind or custom".
ArgumentResult<core::LoadCategory> parse_load_category(std::string_view text);

/// The `load` object of add_member_load: its `type` and exactly that type's fields (positions in m from
/// the member's start, intensities in SI); no range is tested.
ArgumentResult<core::MemberLoadKind> parse_member_load(const nlohmann::json& load);

/// "`springs` is [kx, ky, krz] (N/m, N/m, N*m/rad)".
std::string springs_shape_error();
/// "load: {message}".
std::string load_field_error(std::string_view message);
/// "factors[{i}]: {message}".
std::string factor_item_error(std::size_t index, std::string_view message);

OperationResult apply_set_support(core::Model& model, const nlohmann::json& operation);
OperationResult apply_add_load_case(core::Model& model, const nlohmann::json& operation);
OperationResult apply_add_nodal_load(core::Model& model, const nlohmann::json& operation);
OperationResult apply_add_member_load(core::Model& model, const nlohmann::json& operation);
OperationResult apply_add_load_combination(core::Model& model, const nlohmann::json& operation);
OperationResult apply_set_analysis_settings(core::Model& model, const nlohmann::json& operation);

}  // namespace kx::mcp
