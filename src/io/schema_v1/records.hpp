// io/schema_v1/records.hpp: the records of project file format version 1, as the reader fills them
// and the writer writes them. Fields stand in the file's key order (the order of the writer, of the
// array form and of the "expected ..." key lists). Values are stored exactly as read: SI, unscaled.
//
// An optional key without a default is a std::optional (absent, or null where null is allowed); an
// optional key with a default (0, false, "", empty list, default settings) is a plain field holding
// that default when the key is absent.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kx::io {

// Enumerations of the file, in declaration order; the file spells each value as its enumerator name.

enum class BeamTheoryV1 : std::uint8_t { euler_bernoulli, timoshenko };
enum class ElementKindV1 : std::uint8_t { frame2d, truss2d };
enum class ReleaseV1 : std::uint8_t { axial, shear, moment };
enum class LoadCategoryV1 : std::uint8_t { dead, live, snow, wind, custom };
enum class LoadCoordSystemV1 : std::uint8_t { local, global, global_projected };
enum class AnalysisOrderV1 : std::uint8_t { first_order, second_order };
/// A result kind pinned for the project; a set of these is kept in enumerator order.
enum class ResultPin : std::uint8_t { deflection, moment, shear, axial, reaction };

/// The spellings of the enumerators above, indexed by enumerator value.
inline constexpr std::array<std::string_view, 2> beam_theory_v1_names = {"euler_bernoulli", "timoshenko"};
inline constexpr std::array<std::string_view, 2> element_kind_v1_names = {"frame2d", "truss2d"};
inline constexpr std::array<std::string_view, 3> release_v1_names = {"axial", "shear", "moment"};
inline constexpr std::array<std::string_view, 5> load_category_v1_names = {"dead", "live", "snow", "wind",
                                                                             "custom"};
inline constexpr std::array<std::string_view, 3> load_coord_system_v1_names = {"local", "global",
                                                                                 "global_projected"};
inline constexpr std::array<std::string_view, 2> analysis_order_v1_names = {"first_order", "second_order"};
inline constexpr std::array<std::string_view, 5> result_pin_names = {"deflection", "moment", "shear", "axial",
                                                                       "reaction"};

struct ProjectV1 {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> author;
    friend bool operator==(const ProjectV1&, const ProjectV1&) = default;
};

/// Display-unit symbols as written; they are matched against the known symbols on conversion.
struct UnitsV1 {
    std::string length;
    std::string section_dimension;
    std::string force;
    std::string moment;
    std::string distributed_load;
    std::string stress;
    std::string displacement;
    std::string rotation;
    std::optional<std::string> area;     // absent or null: "cm²"
    std::optional<std::string> inertia;  // absent or null: "cm⁴"
    friend bool operator==(const UnitsV1&, const UnitsV1&) = default;
};

struct MaterialV1 {
    std::uint64_t id = 0;
    std::string name;
    double young_modulus = 0.0;      // Pa
    double poisson_ratio = 0.0;
    double density = 0.0;            // kg/m³
    double thermal_expansion = 0.0;  // 1/K; absent: 0, null refused
    std::optional<std::string> description;
    friend bool operator==(const MaterialV1&, const MaterialV1&) = default;
};

struct SectionPartV1;

/// The alternatives of `ShapeV1`, reachable as `ShapeV1::Rectangular` and so on.
namespace shape_v1 {

struct Rectangular {
    double width = 0.0;
    double height = 0.0;
    friend bool operator==(const Rectangular&, const Rectangular&) = default;
};
struct Circular {
    double diameter = 0.0;
    friend bool operator==(const Circular&, const Circular&) = default;
};
struct Generic {
    double area = 0.0;
    double inertia = 0.0;
    friend bool operator==(const Generic&, const Generic&) = default;
};
struct IProfile {
    double height = 0.0;
    double flange_width = 0.0;
    double web_thickness = 0.0;
    double flange_thickness = 0.0;
    double root_radius = 0.0;
    friend bool operator==(const IProfile&, const IProfile&) = default;
};
struct TaperedI {
    double height = 0.0;
    double flange_width = 0.0;
    double web_thickness = 0.0;
    double flange_thickness = 0.0;
    double root_radius = 0.0;
    double toe_radius = 0.0;
    double flange_slope = 0.0;
    friend bool operator==(const TaperedI&, const TaperedI&) = default;
};
struct Channel {
    double height = 0.0;
    double flange_width = 0.0;
    double web_thickness = 0.0;
    double flange_thickness = 0.0;
    double root_radius = 0.0;
    friend bool operator==(const Channel&, const Channel&) = default;
};
struct TSection {
    double height = 0.0;
    double flange_width = 0.0;
    double web_thickness = 0.0;
    double flange_thickness = 0.0;
    friend bool operator==(const TSection&, const TSection&) = default;
};
struct Angle {
    double height = 0.0;
    double width = 0.0;
    double thickness = 0.0;
    double root_radius = 0.0;
    friend bool operator==(const Angle&, const Angle&) = default;
};
struct AsymmetricI {
    double height = 0.0;
    double top_flange_width = 0.0;
    double top_flange_thickness = 0.0;
    double bottom_flange_width = 0.0;
    double bottom_flange_thickness = 0.0;
    double web_thickness = 0.0;
    friend bool operator==(const AsymmetricI&, const AsymmetricI&) = default;
};
struct HollowRectangular {
    double width = 0.0;
    double height = 0.0;
    double thickness = 0.0;
    friend bool operator==(const HollowRectangular&, const HollowRectangular&) = default;
};
struct HollowCircular {
    double diameter = 0.0;
    double thickness = 0.0;
    friend bool operator==(const HollowCircular&, const HollowCircular&) = default;
};
struct BuiltUp {
    std::vector<SectionPartV1> parts;  // may be empty
};
// Defined once `SectionPartV1` is complete.
inline bool operator==(const BuiltUp& a, const BuiltUp& b);

}  // namespace shape_v1

/// A section shape: the key `type` names the variant, the other keys are its dimensions (m, or m² and
/// m⁴ for `generic`). The alternatives stand in the file's order: `rectangular` (0) to `built_up` (11).
struct ShapeV1 {
    using Rectangular = shape_v1::Rectangular;
    using Circular = shape_v1::Circular;
    using Generic = shape_v1::Generic;
    using IProfile = shape_v1::IProfile;
    using TaperedI = shape_v1::TaperedI;
    using Channel = shape_v1::Channel;
    using TSection = shape_v1::TSection;
    using Angle = shape_v1::Angle;
    using AsymmetricI = shape_v1::AsymmetricI;
    using HollowRectangular = shape_v1::HollowRectangular;
    using HollowCircular = shape_v1::HollowCircular;
    using BuiltUp = shape_v1::BuiltUp;

    using Variant = std::variant<Rectangular, Circular, Generic, IProfile, TaperedI, Channel, TSection, Angle,
                                 AsymmetricI, HollowRectangular, HollowCircular, BuiltUp>;
    Variant value;
    friend bool operator==(const ShapeV1&, const ShapeV1&) = default;
};

/// The tag names of `ShapeV1`, indexed like its alternatives.
inline constexpr std::array<std::string_view, 12> shape_v1_names = {
    "rectangular", "circular", "generic",      "i_profile",          "tapered_i",       "channel",
    "t_section",   "angle",    "asymmetric_i", "hollow_rectangular", "hollow_circular", "built_up"};

/// One number of a record under its key.
struct NamedNumber {
    std::string_view key;
    double value = 0.0;
};

/// The dimensions of a shape under their keys, in key order; none for `built_up`, whose one key holds
/// the parts. The writer writes them and the saver checks them in this order.
struct ShapeDimensions {
    std::array<NamedNumber, 7> items{};
    std::size_t count = 0;
    const NamedNumber* begin() const { return items.data(); }
    const NamedNumber* end() const { return items.data() + count; }
};
ShapeDimensions shape_v1_dimensions(const ShapeV1& shape);

/// One part of a `built_up` shape.
struct SectionPartV1 {
    std::optional<std::string> label;
    ShapeV1 shape;
    double offset_x = 0.0;  // m
    double offset_y = 0.0;  // m
    bool rotated_90 = false;
    bool flipped_y = false;
    bool flipped_x = false;
    std::optional<std::uint64_t> material_id;
    friend bool operator==(const SectionPartV1&, const SectionPartV1&) = default;
};

inline bool shape_v1::operator==(const BuiltUp& a, const BuiltUp& b) { return a.parts == b.parts; }

struct SectionV1 {
    std::uint64_t id = 0;
    std::string name;
    ShapeV1 shape;
    bool rotated_90 = false;
    std::optional<std::string> display_color;  // "#rrggbb"
    friend bool operator==(const SectionV1&, const SectionV1&) = default;
};

struct MemberProfileV1 {
    std::uint64_t id = 0;
    std::string name;
    std::uint64_t section_id = 0;
    std::uint64_t material_id = 0;
    std::optional<BeamTheoryV1> default_theory;
    friend bool operator==(const MemberProfileV1&, const MemberProfileV1&) = default;
};

struct NodeV1 {
    std::uint64_t id = 0;
    double x = 0.0;  // m
    double y = 0.0;  // m
    std::optional<std::string> label;
    std::map<std::string, std::string> metadata;  // absent: empty, null refused
    std::optional<std::uint64_t> joint_through;   // member ID
    friend bool operator==(const NodeV1&, const NodeV1&) = default;
};

/// Released force components per member end, in any order, repeats allowed.
struct EndReleasesV1 {
    std::vector<ReleaseV1> start;
    std::vector<ReleaseV1> end;
    friend bool operator==(const EndReleasesV1&, const EndReleasesV1&) = default;
};

struct MemberV1 {
    std::uint64_t id = 0;
    ElementKindV1 type = ElementKindV1::frame2d;
    std::uint64_t start_node = 0;
    std::uint64_t end_node = 0;
    std::uint64_t material_id = 0;
    std::uint64_t section_id = 0;
    std::optional<BeamTheoryV1> theory;
    std::optional<EndReleasesV1> releases;
    double bow_imperfection = 0.0;  // m; absent: 0, null refused
    std::optional<std::uint64_t> profile_id;
    std::optional<std::string> label;
    friend bool operator==(const MemberV1&, const MemberV1&) = default;
};

struct SupportV1 {
    std::uint64_t node_id = 0;
    bool ux = false;
    bool uy = false;
    bool rz = false;
    std::optional<std::array<double, 3>> springs;  // kx, ky (N/m), krz (N·m/rad)
    double angle = 0.0;                            // rad; absent: 0, null refused
    friend bool operator==(const SupportV1&, const SupportV1&) = default;
};

struct SupportDisplacementV1 {
    std::uint64_t node_id = 0;
    double ux = 0.0;  // m
    double uy = 0.0;  // m
    double rz = 0.0;  // rad
    friend bool operator==(const SupportDisplacementV1&, const SupportDisplacementV1&) = default;
};

struct LoadCaseV1 {
    std::uint64_t id = 0;
    std::string name;
    std::string description;  // absent: "", null refused
    std::optional<LoadCategoryV1> category;
    bool active = true;
    bool include_self_weight = false;
    std::optional<std::array<double, 2>> gravity;  // gx, gy (m/s²); absent or null: (0, -9.80665)
    std::vector<SupportDisplacementV1> support_displacements;
    double sway_imperfection = 0.0;  // rad
    friend bool operator==(const LoadCaseV1&, const LoadCaseV1&) = default;
};

struct NodalLoadV1 {
    std::uint64_t id = 0;
    std::uint64_t load_case_id = 0;
    std::uint64_t node_id = 0;
    double fx = 0.0;  // N
    double fy = 0.0;  // N
    double mz = 0.0;  // N·m
    friend bool operator==(const NodalLoadV1&, const NodalLoadV1&) = default;
};

/// The alternatives of `MemberLoadKindV1`, reachable as `MemberLoadKindV1::Uniform` and so on.
namespace member_load_kind_v1 {

struct Uniform {
    double qx = 0.0;
    double qy = 0.0;
    friend bool operator==(const Uniform&, const Uniform&) = default;
};
struct PartialUniform {
    double start = 0.0;
    double end = 0.0;
    double qx = 0.0;
    double qy = 0.0;
    friend bool operator==(const PartialUniform&, const PartialUniform&) = default;
};
struct LinearlyVarying {
    double start = 0.0;
    double end = 0.0;
    double qx_start = 0.0;
    double qy_start = 0.0;
    double qx_end = 0.0;
    double qy_end = 0.0;
    friend bool operator==(const LinearlyVarying&, const LinearlyVarying&) = default;
};
struct ConcentratedForce {
    double position = 0.0;
    double fx = 0.0;
    double fy = 0.0;
    friend bool operator==(const ConcentratedForce&, const ConcentratedForce&) = default;
};
struct ConcentratedMoment {
    double position = 0.0;
    double mz = 0.0;
    friend bool operator==(const ConcentratedMoment&, const ConcentratedMoment&) = default;
};
struct Thermal {
    double delta_t_uniform = 0.0;
    double delta_t_gradient = 0.0;
    friend bool operator==(const Thermal&, const Thermal&) = default;
};

}  // namespace member_load_kind_v1

/// The `load` of a member load: the key `type` names the kind, the other keys are its values
/// (positions in m from the start node, intensities N/m, forces N, moments N·m, temperatures K).
/// The alternatives stand in the file's order, which puts the moment before the thermal load.
struct MemberLoadKindV1 {
    using Uniform = member_load_kind_v1::Uniform;
    using PartialUniform = member_load_kind_v1::PartialUniform;
    using LinearlyVarying = member_load_kind_v1::LinearlyVarying;
    using ConcentratedForce = member_load_kind_v1::ConcentratedForce;
    using ConcentratedMoment = member_load_kind_v1::ConcentratedMoment;
    using Thermal = member_load_kind_v1::Thermal;

    using Variant =
        std::variant<Uniform, PartialUniform, LinearlyVarying, ConcentratedForce, ConcentratedMoment, Thermal>;
    Variant value;
    friend bool operator==(const MemberLoadKindV1&, const MemberLoadKindV1&) = default;
};

/// The tag names of `MemberLoadKindV1`, indexed like its alternatives.
inline constexpr std::array<std::string_view, 6> member_load_kind_v1_names = {
    "uniform", "partial_uniform", "linearly_varying", "concentrated_force", "concentrated_moment", "thermal"};

struct MemberLoadV1 {
    std::uint64_t id = 0;
    std::uint64_t load_case_id = 0;
    std::uint64_t member_id = 0;
    LoadCoordSystemV1 coordinate_system = LoadCoordSystemV1::local;
    MemberLoadKindV1 load;
    friend bool operator==(const MemberLoadV1&, const MemberLoadV1&) = default;
};

struct CombinationFactorV1 {
    std::uint64_t load_case_id = 0;
    double factor = 0.0;
    friend bool operator==(const CombinationFactorV1&, const CombinationFactorV1&) = default;
};

struct LoadCombinationV1 {
    std::uint64_t id = 0;
    std::string name;
    std::string description;                   // absent: "", null refused
    std::vector<CombinationFactorV1> factors;  // required, may be empty; repeats kept in order
    double sway_imperfection = 0.0;            // rad
    friend bool operator==(const LoadCombinationV1&, const LoadCombinationV1&) = default;
};

/// Every key optional; absent keys take these defaults.
struct SecondOrderV1 {
    std::uint32_t max_iterations = 50;
    double displacement_tolerance = 1e-8;
    double residual_tolerance = 1e-8;
    std::uint32_t member_subdivisions = 4;
    friend bool operator==(const SecondOrderV1&, const SecondOrderV1&) = default;
};

struct AnalysisV1 {
    AnalysisOrderV1 order = AnalysisOrderV1::first_order;
    SecondOrderV1 second_order;
    friend bool operator==(const AnalysisV1&, const AnalysisV1&) = default;
};

/// The whole document. Absent optional arrays read as empty; absent or null `analysis` as none.
struct ProjectFileV1 {
    std::uint32_t format_version = 1;
    ProjectV1 project;
    UnitsV1 units;
    std::vector<MaterialV1> materials;
    std::vector<SectionV1> sections;
    std::vector<MemberProfileV1> member_profiles;
    std::vector<NodeV1> nodes;
    std::vector<MemberV1> members;
    std::vector<SupportV1> supports;
    std::vector<LoadCaseV1> load_cases;
    std::vector<NodalLoadV1> nodal_loads;
    std::vector<MemberLoadV1> member_loads;
    std::vector<LoadCombinationV1> load_combinations;
    std::optional<AnalysisV1> analysis;
    std::set<ResultPin> pinned_results;  // repeats in the file collapse
    friend bool operator==(const ProjectFileV1&, const ProjectFileV1&) = default;
};

}  // namespace kx::io
