// core/model/entities.hpp: the entities of a structural model, their kinds and references.
// All values are SI: m, N, N·m, Pa, kg/m³, 1/K, rad, K.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/shape.hpp"

namespace kx::core {

/// Entity kinds in their fixed order; wherever kinds are sorted, this order is used.
enum class EntityKind : std::uint8_t {
    node,
    member,
    material,
    section,
    member_profile,
    support,
    load_case,
    nodal_load,
    member_load,
    load_combination,
};

inline constexpr std::array<EntityKind, 10> all_entity_kinds = {
    EntityKind::node,      EntityKind::member,     EntityKind::material,    EntityKind::section,
    EntityKind::member_profile, EntityKind::support, EntityKind::load_case, EntityKind::nodal_load,
    EntityKind::member_load, EntityKind::load_combination};

/// The kind's name in JSON documents: "node", "member", ..., "member_profile", ..., "load_combination".
constexpr std::string_view entity_kind_json_name(EntityKind kind) {
    switch (kind) {
        case EntityKind::node: return "node";
        case EntityKind::member: return "member";
        case EntityKind::material: return "material";
        case EntityKind::section: return "section";
        case EntityKind::member_profile: return "member_profile";
        case EntityKind::support: return "support";
        case EntityKind::load_case: return "load_case";
        case EntityKind::nodal_load: return "nodal_load";
        case EntityKind::member_load: return "member_load";
        case EntityKind::load_combination: return "load_combination";
    }
    return "node";
}

/// One entity: its kind and ID (a support is referred to by its node's ID). Orders by kind, then ID.
struct EntityRef {
    EntityKind kind = EntityKind::node;
    EntityId id = 0;
    friend auto operator<=>(const EntityRef&, const EntityRef&) = default;
};

enum class ElementKind : std::uint8_t { frame2d, truss2d };
enum class BeamTheory : std::uint8_t { euler_bernoulli, timoshenko };
enum class LoadCategory : std::uint8_t { dead, live, snow, wind, custom };
enum class LoadCoordSystem : std::uint8_t { local, global, global_projected };
enum class AnalysisOrder : std::uint8_t { first_order, second_order };

/// Released end forces; a set flag means that component is not transmitted at that end.
struct EndReleases {
    bool start_axial = false;
    bool start_shear = false;
    bool start_moment = false;
    bool end_axial = false;
    bool end_shear = false;
    bool end_moment = false;
    friend bool operator==(const EndReleases&, const EndReleases&) = default;
};

struct Node {
    EntityId id = 0;
    double x = 0.0;  // m
    double y = 0.0;  // m, Y points up
    std::optional<std::string> label;
    std::map<std::string, std::string> metadata;
    friend bool operator==(const Node&, const Node&) = default;
};

struct Member {
    EntityId id = 0;
    ElementKind type = ElementKind::frame2d;
    EntityId start_node = 0;
    EntityId end_node = 0;
    EntityId material_id = 0;
    EntityId section_id = 0;
    BeamTheory theory = BeamTheory::euler_bernoulli;
    EndReleases releases;
    double bow_imperfection = 0.0;  // m
    std::optional<EntityId> profile_id;
    std::optional<std::string> label;
    friend bool operator==(const Member&, const Member&) = default;
};

struct Material {
    EntityId id = 0;
    std::string name;
    double young_modulus = 0.0;      // Pa
    double poisson_ratio = 0.0;      // –
    double density = 0.0;            // kg/m³
    double thermal_expansion = 0.0;  // 1/K
    std::optional<std::string> description;
    friend bool operator==(const Material&, const Material&) = default;
};

struct Section {
    EntityId id = 0;
    std::string name;
    SectionShape shape;
    bool rotated_90 = false;
    friend bool operator==(const Section&, const Section&) = default;
};

/// A named pairing of a section and a material that members can be given.
struct MemberProfile {
    EntityId id = 0;
    std::string name;
    EntityId section_id = 0;
    EntityId material_id = 0;
    BeamTheory default_theory = BeamTheory::euler_bernoulli;
    friend bool operator==(const MemberProfile&, const MemberProfile&) = default;
};

/// Stored under its node's ID; restraints and springs act along the axes turned by `angle`.
struct Support {
    bool ux = false;
    bool uy = false;
    bool rz = false;
    double kx = 0.0;     // N/m
    double ky = 0.0;     // N/m
    double krz = 0.0;    // N·m/rad
    double angle = 0.0;  // rad, counterclockwise
    friend bool operator==(const Support&, const Support&) = default;
};

struct SupportDisplacement {
    double ux = 0.0;  // m
    double uy = 0.0;  // m
    double rz = 0.0;  // rad
    friend bool operator==(const SupportDisplacement&, const SupportDisplacement&) = default;
};

inline constexpr double standard_gravity_m_per_s2 = 9.80665;

/// An acceleration (gx, gy) along global X and Y; (0, −9.80665) unless stated otherwise.
struct Gravity {
    double gx = 0.0;                         // m/s²
    double gy = -standard_gravity_m_per_s2;  // m/s²
    friend bool operator==(const Gravity&, const Gravity&) = default;
};

struct LoadCase {
    EntityId id = 0;
    std::string name;
    std::string description;
    std::optional<LoadCategory> category;
    bool active = true;
    bool include_self_weight = false;
    Gravity gravity;                                // m/s², produces the self-weight
    std::map<EntityId, SupportDisplacement> support_displacements;  // by node ID
    double sway_imperfection = 0.0;                 // rad
    friend bool operator==(const LoadCase&, const LoadCase&) = default;
};

struct NodalLoad {
    EntityId id = 0;
    EntityId load_case_id = 0;
    EntityId node_id = 0;
    double fx = 0.0;  // N, global X
    double fy = 0.0;  // N, global Y
    double mz = 0.0;  // N·m, counterclockwise
    friend bool operator==(const NodalLoad&, const NodalLoad&) = default;
};

// Member-load kinds; positions are metres from the member's start node.
struct Uniform {
    double qx = 0.0;  // N/m
    double qy = 0.0;  // N/m
    friend bool operator==(const Uniform&, const Uniform&) = default;
};
struct PartialUniform {
    double start = 0.0;  // m
    double end = 0.0;    // m
    double qx = 0.0;     // N/m
    double qy = 0.0;     // N/m
    friend bool operator==(const PartialUniform&, const PartialUniform&) = default;
};
struct LinearlyVarying {
    double start = 0.0;     // m
    double end = 0.0;       // m
    double qx_start = 0.0;  // N/m
    double qy_start = 0.0;  // N/m
    double qx_end = 0.0;    // N/m
    double qy_end = 0.0;    // N/m
    friend bool operator==(const LinearlyVarying&, const LinearlyVarying&) = default;
};
struct ConcentratedForce {
    double position = 0.0;  // m
    double fx = 0.0;        // N
    double fy = 0.0;        // N
    friend bool operator==(const ConcentratedForce&, const ConcentratedForce&) = default;
};
/// `delta_t_gradient` is the temperature of the +y face minus that of the −y face.
struct Thermal {
    double delta_t_uniform = 0.0;   // K
    double delta_t_gradient = 0.0;  // K
    friend bool operator==(const Thermal&, const Thermal&) = default;
};
struct ConcentratedMoment {
    double position = 0.0;  // m
    double mz = 0.0;        // N·m
    friend bool operator==(const ConcentratedMoment&, const ConcentratedMoment&) = default;
};

/// In model order: Thermal stands before ConcentratedMoment (the file lists them the other way round).
using MemberLoadKind =
    std::variant<Uniform, PartialUniform, LinearlyVarying, ConcentratedForce, Thermal, ConcentratedMoment>;

struct MemberLoad {
    EntityId id = 0;
    EntityId load_case_id = 0;
    EntityId member_id = 0;
    LoadCoordSystem coordinate_system = LoadCoordSystem::local;
    MemberLoadKind load;
    friend bool operator==(const MemberLoad&, const MemberLoad&) = default;
};

struct CombinationFactor {
    EntityId load_case_id = 0;
    double factor = 0.0;
    friend bool operator==(const CombinationFactor&, const CombinationFactor&) = default;
};

struct LoadCombination {
    EntityId id = 0;
    std::string name;
    std::string description;
    std::vector<CombinationFactor> factors;
    double sway_imperfection = 0.0;  // rad
    friend bool operator==(const LoadCombination&, const LoadCombination&) = default;
};

struct SecondOrderSettings {
    std::uint32_t max_iterations = 50;
    double displacement_tolerance = 1e-8;
    double residual_tolerance = 1e-8;
    std::uint32_t member_subdivisions = 4;
    friend bool operator==(const SecondOrderSettings&, const SecondOrderSettings&) = default;
};

struct AnalysisSettings {
    AnalysisOrder order = AnalysisOrder::first_order;
    SecondOrderSettings second_order;
    friend bool operator==(const AnalysisSettings&, const AnalysisSettings&) = default;
};

/// The structural model: ten ordered maps in `EntityKind` order, the settings and a change counter.
/// Changes go through the store operations (core/model/store.hpp), each raising `revision` by one.
struct Model {
    std::uint64_t revision = 0;
    std::map<EntityId, Node> nodes;
    std::map<EntityId, Member> members;
    std::map<EntityId, Material> materials;
    std::map<EntityId, Section> sections;
    std::map<EntityId, MemberProfile> member_profiles;
    std::map<EntityId, Support> supports;  // keyed by node ID
    std::map<EntityId, LoadCase> load_cases;
    std::map<EntityId, NodalLoad> nodal_loads;
    std::map<EntityId, MemberLoad> member_loads;
    std::map<EntityId, LoadCombination> load_combinations;
    AnalysisSettings analysis;
    friend bool operator==(const Model&, const Model&) = default;
};

}  // namespace kx::core
