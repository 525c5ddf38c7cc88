// cli/mcp/edit/structure.hpp: the edit operations on the frame's geometry (nodes, members, releases)
// and on what members are made of (catalogue sections and materials, member profiles). Each checks its
// fields first, changes the Model only through the store operations and returns its result object or
// the message that ends the batch.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/mcp/edit/operation.hpp"
#include "core/model/entities.hpp"
#include "core/model/model_error.hpp"

namespace kx::mcp {

/// The three release flags of one member end.
struct EndReleaseSet {
    bool axial = false;
    bool shear = false;
    bool moment = false;
    friend bool operator==(const EndReleaseSet&, const EndReleaseSet&) = default;
};

/// `theory`: nothing when absent, "euler_bernoulli" or "timoshenko" exactly, else
/// "`theory` `{}` must be euler_bernoulli or timoshenko".
ArgumentResult<std::optional<core::BeamTheory>> parse_beam_theory(const nlohmann::json& object);

/// The array under `name` of "axial", "shear" and "moment" (any order, repeats allowed; absent: none
/// released); the first other element gives "`{name}` lists axial, shear or moment, not {element}".
ArgumentResult<EndReleaseSet> parse_release_list(const nlohmann::json& object, std::string_view name);

/// "nodes[{i}]: {message}".
std::string node_item_error(std::size_t index, std::string_view message);
/// "members[{i}]: {message}".
std::string member_item_error(std::size_t index, std::string_view message);
/// "members[{i}]: {model error text}".
std::string member_model_error(std::size_t index, const core::ModelError& error);
/// "members[{i}]: releases: {message}".
std::string releases_error(std::size_t index, std::string_view message);

OperationResult apply_add_nodes(core::Model& model, const nlohmann::json& operation);
OperationResult apply_add_members(core::Model& model, const nlohmann::json& operation);
OperationResult apply_remove_nodes(core::Model& model, const nlohmann::json& operation);
OperationResult apply_remove_members(core::Model& model, const nlohmann::json& operation);
OperationResult apply_set_member_releases(core::Model& model, const nlohmann::json& operation);

OperationResult apply_add_section_from_catalog(core::Model& model, const nlohmann::json& operation);
OperationResult apply_add_material_from_catalog(core::Model& model, const nlohmann::json& operation);
OperationResult apply_add_member_profile(core::Model& model, const nlohmann::json& operation);
OperationResult apply_set_member_profile(core::Model& model, const nlohmann::json& operation);

}  // namespace kx::mcp
