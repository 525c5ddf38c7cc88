// io/to_file.cpp: Project → file records, with the finiteness checks in their fixed order.
#include "io/to_file.hpp"

#include <bit>
#include <cmath>
#include <string>
#include <string_view>
#include <variant>

#include "core/model/member_load_geometry.hpp"
#include "core/model/queries.hpp"
#include "core/model/store.hpp"
#include "core/units/units.hpp"
#include "io/from_file.hpp"

namespace kx::io {

namespace {

using core::EntityId;
using core::EntityKind;
using core::EntityRef;

// Wraps one non-finite number as the error that names the entity, the file key it belongs under
// and the offending value, so the caller can report exactly which number blocked the save.
ProjectIoError non_finite(const EntityRef& subject, std::string_view key, double value) {
    return ProjectIoError{ProjectIoError::NonFiniteValue{subject, std::string(key), value}};
}

/// NaN and ±inf cannot be written as JSON numbers.
std::optional<ProjectIoError> check_finite(const EntityRef& subject, std::string_view key, double value) {
    // Any finite value passes, including -0.0 and subnormals; only NaN, +inf and -inf fall through
    // to the error.
    if (std::isfinite(value)) return std::nullopt;
    return non_finite(subject, key, value);
}

/// The first non-finite value of `values` under one key, or none.
template <std::size_t N>
std::optional<ProjectIoError> check_all_finite(const EntityRef& subject, std::string_view key,
                                               const std::array<double, N>& values) {
    // Every element is reported under the same key, so the error names the array (for example
    // "springs") and not which slot held the bad value; the first bad slot wins.
    for (const double value : values)
        if (auto error = check_finite(subject, key, value)) return error;
    return std::nullopt;
}

/// Checks named values in order, stopping at the first that is not finite.
std::optional<ProjectIoError> check_named(const EntityRef& subject, std::initializer_list<NamedNumber> values) {
    // The initializer list fixes the checking order, so when two values are bad the earlier key is
    // the one reported, e.g. x=NaN and y=inf reports "x".
    for (const NamedNumber& v : values)
        if (auto error = check_finite(subject, v.key, v.value)) return error;
    return std::nullopt;
}

// Compares the raw 64-bit patterns, not the numeric values: bits_equal(-0.0, 0.0) is false because
// the sign bit differs, which is how -0.0 survives the omit-when-zero rule in the writer.
bool bits_equal(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

std::optional<BeamTheoryV1> theory_to_file(core::BeamTheory theory) {
    // Only timoshenko produces a value; every other theory maps to nothing, so the record's theory
    // key is left out.
    if (theory == core::BeamTheory::timoshenko) return BeamTheoryV1::timoshenko;
    return std::nullopt;  // Euler-Bernoulli is the default and never written
}

ElementKindV1 element_kind_to_file(core::ElementKind kind) {
    // Anything that is not truss2d, including any kind added later, is written as frame2d.
    return kind == core::ElementKind::truss2d ? ElementKindV1::truss2d : ElementKindV1::frame2d;
}

LoadCategoryV1 load_category_to_file(core::LoadCategory category) {
    // Each model category maps to the file category of the same name.
    switch (category) {
        case core::LoadCategory::dead: return LoadCategoryV1::dead;
        case core::LoadCategory::live: return LoadCategoryV1::live;
        case core::LoadCategory::snow: return LoadCategoryV1::snow;
        case core::LoadCategory::wind: return LoadCategoryV1::wind;
        case core::LoadCategory::custom: return LoadCategoryV1::custom;
    }
    // Reached only by a value outside the listed enumerators, which is then saved as custom rather
    // than failing.
    return LoadCategoryV1::custom;
}

LoadCoordSystemV1 coord_system_to_file(core::LoadCoordSystem system) {
    // Each model coordinate system maps to the file variant of the same name.
    switch (system) {
        case core::LoadCoordSystem::local: return LoadCoordSystemV1::local;
        case core::LoadCoordSystem::global: return LoadCoordSystemV1::global;
        case core::LoadCoordSystem::global_projected: return LoadCoordSystemV1::global_projected;
    }
    // Reached only by a value outside the listed enumerators, which is then saved as local.
    return LoadCoordSystemV1::local;
}

UnitsV1 units_to_file(const UnitSystem& units) {
    // Symbols are stored as strings; eight units are always written, while area and inertia are
    // written only when they differ from their defaults.
    UnitsV1 file;
    file.length = core::symbol(units.length);
    file.section_dimension = core::symbol(units.section_dimension);
    file.force = core::symbol(units.force);
    file.moment = core::symbol(units.moment);
    file.distributed_load = core::symbol(units.distributed_load);
    file.stress = core::symbol(units.stress);
    file.displacement = core::symbol(units.displacement);
    file.rotation = core::symbol(units.rotation);
    // With area in cm2 the field stays default-constructed, so a project using the default area
    // and inertia units carries neither key.
    if (units.area != core::AreaUnit::cm2) file.area = std::string(core::symbol(units.area));
    if (units.inertia != core::InertiaUnit::cm4) file.inertia = std::string(core::symbol(units.inertia));
    return file;
}

/// Walks `source` in order, appending `convert(element)`; at the first failure records it and stops.
template <typename Record, typename Source, typename Convert>
std::vector<Record> build_list(const Source& source, Convert convert, std::optional<ProjectIoError>& error) {
    // Returns the records converted before any failure; the caller decides whether to keep them,
    // and collected() drops them when an error was recorded.
    std::vector<Record> records;
    // One allocation for the full size even though a failure may stop the walk early.
    records.reserve(source.size());
    for (const auto& element : source) {
        auto record = convert(element);
        // The error slot is only written here, so an empty source or an all-successful walk leaves
        // it as the caller passed it.
        if (!record) {
            error = std::move(record.error());
            break;
        }
        records.push_back(std::move(*record));
    }
    // On failure this holds only the elements before the failing one, in source order.
    return records;
}

template <typename Record>
std::expected<std::vector<Record>, ProjectIoError> collected(std::vector<Record> records,
                                                             std::optional<ProjectIoError>& error) {
    // A recorded error wins over whatever records were gathered; the partial list is discarded
    // with the vector.
    if (error) return std::unexpected(std::move(*error));
    return records;
}

// The model's shapes to the file's, by name; a built-up shape converts its parts (and checks them).
struct ShapeToFile {
    // Held by reference, so the visitor must not outlive the subject it was built with;
    // shape_to_file keeps it within one call.
    const EntityRef& subject;
    using Result = std::expected<ShapeV1, ProjectIoError>;

    // Every plain shape copies its dimensions unchecked; shape_to_file checks them afterwards
    // against the file key order.
    Result operator()(const core::Rectangular& s) const { return ShapeV1{ShapeV1::Rectangular{s.width, s.height}}; }
    Result operator()(const core::Circular& s) const { return ShapeV1{ShapeV1::Circular{s.diameter}}; }
    Result operator()(const core::Generic& s) const { return ShapeV1{ShapeV1::Generic{s.area, s.inertia}}; }
    Result operator()(const core::IProfile& s) const {
        return ShapeV1{
            ShapeV1::IProfile{s.height, s.flange_width, s.web_thickness, s.flange_thickness, s.root_radius}};
    }
    Result operator()(const core::TaperedI& s) const {
        return ShapeV1{ShapeV1::TaperedI{s.height, s.flange_width, s.web_thickness, s.flange_thickness,
                                         s.root_radius, s.toe_radius, s.flange_slope}};
    }
    Result operator()(const core::Channel& s) const {
        return ShapeV1{
            ShapeV1::Channel{s.height, s.flange_width, s.web_thickness, s.flange_thickness, s.root_radius}};
    }
    Result operator()(const core::AsymmetricI& s) const {
        return ShapeV1{ShapeV1::AsymmetricI{s.height, s.top_flange_width, s.top_flange_thickness,
                                            s.bottom_flange_width, s.bottom_flange_thickness, s.web_thickness}};
    }
    Result operator()(const core::TSection& s) const {
        return ShapeV1{ShapeV1::TSection{s.height, s.flange_width, s.web_thickness, s.flange_thickness}};
    }
    Result operator()(const core::Angle& s) const {
        return ShapeV1{ShapeV1::Angle{s.height, s.width, s.thickness, s.root_radius}};
    }
    Result operator()(const core::HollowRectangular& s) const {
        return ShapeV1{ShapeV1::HollowRectangular{s.width, s.height, s.thickness}};
    }
    Result operator()(const core::HollowCircular& s) const {
        return ShapeV1{ShapeV1::HollowCircular{s.diameter, s.thickness}};
    }
    Result operator()(const core::BuiltUp& s) const {
        // Parts are reported under the owning section's reference, since a part has no id of its
        // own; the recursion goes through next_section_part_v1 and back into shape_to_file for
        // each part's shape.
        auto parts = collect_section_parts_v1(s.parts, subject);
        // The first failing part aborts the whole shape, so the section fails with that part's
        // error.
        if (!parts) return std::unexpected(std::move(parts.error()));
        return ShapeV1{ShapeV1::BuiltUp{std::move(*parts)}};
    }
};

MemberLoadKindV1 member_load_kind_to_file(const core::MemberLoadKind& kind) {
    // Pure field copies with no finiteness checks; check_member_load_finite checks the components
    // before calling this.
    struct Convert {
        MemberLoadKindV1 operator()(const core::Uniform& k) const { return {MemberLoadKindV1::Uniform{k.qx, k.qy}}; }
        MemberLoadKindV1 operator()(const core::PartialUniform& k) const {
            return {MemberLoadKindV1::PartialUniform{k.start, k.end, k.qx, k.qy}};
        }
        MemberLoadKindV1 operator()(const core::LinearlyVarying& k) const {
            return {MemberLoadKindV1::LinearlyVarying{k.start, k.end, k.qx_start, k.qy_start, k.qx_end, k.qy_end}};
        }
        MemberLoadKindV1 operator()(const core::ConcentratedForce& k) const {
            return {MemberLoadKindV1::ConcentratedForce{k.position, k.fx, k.fy}};
        }
        MemberLoadKindV1 operator()(const core::Thermal& k) const {
            return {MemberLoadKindV1::Thermal{k.delta_t_uniform, k.delta_t_gradient}};
        }
        MemberLoadKindV1 operator()(const core::ConcentratedMoment& k) const {
            return {MemberLoadKindV1::ConcentratedMoment{k.position, k.mz}};
        }
    };
    // The visitor must cover every alternative of MemberLoadKind, so a new load kind without a
    // branch here stops the build.
    return std::visit(Convert{}, kind);
}

}  // namespace

// ---- one entity ----

std::expected<MaterialV1, ProjectIoError> next_material_v1(const core::Material& material) {
    // A material's errors are reported under its own id.
    const EntityRef subject{EntityKind::material, material.id};
    // Checked in this order, so a material with young_modulus=inf and density=NaN reports
    // young_modulus.
    if (auto error = check_named(subject, {{"young_modulus", material.young_modulus},
                                           {"poisson_ratio", material.poisson_ratio},
                                           {"density", material.density},
                                           {"thermal_expansion", material.thermal_expansion}}))
        return std::unexpected(std::move(*error));
    return MaterialV1{.id = material.id,
                      .name = material.name,
                      .young_modulus = material.young_modulus,
                      .poisson_ratio = material.poisson_ratio,
                      .density = material.density,
                      .thermal_expansion = material.thermal_expansion,
                      .description = material.description};
}

std::expected<SectionV1, ProjectIoError> next_section_v1(const core::Section& section,
                                                         const std::map<EntityId, Rgb>& display_colors) {
    // The shape is checked first, so a bad dimension fails the section before its colour is looked
    // up.
    auto shape = shape_to_file(section.shape, EntityRef{EntityKind::section, section.id});
    if (!shape) return std::unexpected(std::move(shape.error()));
    std::optional<std::string> color;
    // A section with no entry in the colour map gets no display_color, and the key is left out.
    if (const auto found = display_colors.find(section.id); found != display_colors.end())
        color = format_display_color(found->second);
    return SectionV1{.id = section.id,
                     .name = section.name,
                     .shape = std::move(*shape),
                     .rotated_90 = section.rotated_90,
                     .display_color = std::move(color)};
}

std::expected<SectionPartV1, ProjectIoError> next_section_part_v1(const core::SectionPart& part,
                                                                  const EntityRef& subject) {
    // Shape dimensions are checked before the offsets, and both are reported under the section's
    // reference passed in as subject.
    auto shape = shape_to_file(part.shape, subject);
    if (!shape) return std::unexpected(std::move(shape.error()));
    if (auto error = check_named(subject, {{"offset_x", part.offset_x}, {"offset_y", part.offset_y}}))
        return std::unexpected(std::move(*error));
    return SectionPartV1{.label = part.label,
                         .shape = std::move(*shape),
                         .offset_x = part.offset_x,
                         .offset_y = part.offset_y,
                         .rotated_90 = part.rotated_90,
                         .flipped_y = part.flipped_y,
                         .flipped_x = part.flipped_x,
                         .material_id = part.material_id};
}

MemberProfileV1 next_member_profile_v1(const core::MemberProfile& profile) {
    // Nothing here can be non-finite, so this conversion cannot fail and its list builder takes no
    // error slot.
    return MemberProfileV1{.id = profile.id,
                           .name = profile.name,
                           .section_id = profile.section_id,
                           .material_id = profile.material_id,
                           .default_theory = theory_to_file(profile.default_theory)};
}

std::expected<NodeV1, ProjectIoError> next_node_v1(const core::Node& node, const core::Model& model,
                                                   const std::map<EntityId, EntityId>& joint_through) {
    // x is checked before y, and the error names the node's own id.
    if (auto error = check_named(EntityRef{EntityKind::node, node.id}, {{"x", node.x}, {"y", node.y}}))
        return std::unexpected(std::move(*error));
    // A mark naming a member that has since been removed is dropped, not an error.
    std::optional<std::uint64_t> through;
    // The map's value is a member id; it is kept only when get_member still finds that member in
    // the model.
    if (const auto found = joint_through.find(node.id);
        found != joint_through.end() && core::get_member(model, found->second))
        through = found->second;
    return NodeV1{.id = node.id,
                  .x = node.x,
                  .y = node.y,
                  .label = node.label,
                  .metadata = node.metadata,
                  .joint_through = through};
}

std::expected<MemberV1, ProjectIoError> member_to_file(const core::Member& member) {
    // Computed before the check, but it cannot fail; only bow_imperfection can reject a member.
    std::optional<EndReleasesV1> releases = end_releases_to_file(member.releases);
    // bow_imperfection is the member's only floating-point value checked here.
    if (auto error = check_finite(EntityRef{EntityKind::member, member.id}, "bow_imperfection",
                                  member.bow_imperfection))
        return std::unexpected(std::move(*error));
    return MemberV1{.id = member.id,
                    .type = element_kind_to_file(member.type),
                    .start_node = member.start_node,
                    .end_node = member.end_node,
                    .material_id = member.material_id,
                    .section_id = member.section_id,
                    .theory = theory_to_file(member.theory),
                    .releases = std::move(releases),
                    .bow_imperfection = member.bow_imperfection,
                    .profile_id = member.profile_id,
                    .label = member.label};
}

std::expected<SupportV1, ProjectIoError> next_support_v1(EntityId node_id, const core::Support& support) {
    // Supports are keyed by node id, so the error reference uses the node's id under the support
    // kind.
    const EntityRef subject{EntityKind::support, node_id};
    const std::array<double, 3> springs{support.kx, support.ky, support.krz};
    // The three spring stiffnesses are checked before the angle and all reported under "springs".
    if (auto error = check_all_finite(subject, "springs", springs)) return std::unexpected(std::move(*error));
    if (auto error = check_finite(subject, "angle", support.angle)) return std::unexpected(std::move(*error));
    // -0.0 in any of the three counts as given, so a saved file keeps it.
    const bool no_springs = bits_equal(support.kx, 0.0) && bits_equal(support.ky, 0.0) && bits_equal(support.krz, 0.0);
    return SupportV1{.node_id = node_id,
                     .ux = support.ux,
                     .uy = support.uy,
                     .rz = support.rz,
                     .springs = no_springs ? std::nullopt : std::optional(springs),
                     .angle = support.angle};
}

std::expected<LoadCaseV1, ProjectIoError> load_case_to_file(const core::LoadCase& load_case) {
    const EntityRef subject{EntityKind::load_case, load_case.id};
    // Gravity is checked first, then support displacements, then sway_imperfection; the first
    // failure in that order is the one returned.
    const std::array<double, 2> gravity{load_case.gravity.gx, load_case.gravity.gy};
    if (auto error = check_all_finite(subject, "gravity", gravity)) return std::unexpected(std::move(*error));
    // The key is omitted only when gx is +0.0 and gy is bitwise the negated standard gravity
    // constant; a gx of -0.0 or any other gy writes both components.
    const bool default_gravity =
        bits_equal(gravity[0], 0.0) && bits_equal(gravity[1], -core::standard_gravity_m_per_s2);

    // Each displacement is reported under the load case's reference, not under the support's node.
    auto displacements = collect_support_displacements_v1(load_case.support_displacements, subject);
    if (!displacements) return std::unexpected(std::move(displacements.error()));
    if (auto error = check_finite(subject, "sway_imperfection", load_case.sway_imperfection))
        return std::unexpected(std::move(*error));

    return LoadCaseV1{.id = load_case.id,
                      .name = load_case.name,
                      .description = load_case.description,
                      .category = load_case.category ? std::optional(load_category_to_file(*load_case.category))
                                                     : std::nullopt,
                      .active = load_case.active,
                      .include_self_weight = load_case.include_self_weight,
                      .gravity = default_gravity ? std::nullopt : std::optional(gravity),
                      .support_displacements = std::move(*displacements),
                      .sway_imperfection = load_case.sway_imperfection};
}

std::expected<SupportDisplacementV1, ProjectIoError> next_support_displacement_v1(
    EntityId node_id, const core::SupportDisplacement& displacement, const EntityRef& subject) {
    // ux, uy and rz are checked in that order and all reported under the single key
    // "support_displacements".
    const std::array<double, 3> values{displacement.ux, displacement.uy, displacement.rz};
    if (auto error = check_all_finite(subject, "support_displacements", values))
        return std::unexpected(std::move(*error));
    return SupportDisplacementV1{
        .node_id = node_id, .ux = displacement.ux, .uy = displacement.uy, .rz = displacement.rz};
}

std::expected<NodalLoadV1, ProjectIoError> next_nodal_load_v1(const core::NodalLoad& load) {
    // fx, fy and mz are checked in that order under the nodal load's own id.
    if (auto error = check_named(EntityRef{EntityKind::nodal_load, load.id},
                                 {{"fx", load.fx}, {"fy", load.fy}, {"mz", load.mz}}))
        return std::unexpected(std::move(*error));
    return NodalLoadV1{.id = load.id,
                       .load_case_id = load.load_case_id,
                       .node_id = load.node_id,
                       .fx = load.fx,
                       .fy = load.fy,
                       .mz = load.mz};
}

std::expected<MemberLoadV1, ProjectIoError> check_member_load_finite(const core::MemberLoad& load) {
    const EntityRef subject{EntityKind::member_load, load.id};
    // The components come from member_load_components in its own order, and each error carries
    // that component's name as the key, so the reported key depends on the load kind.
    for (const core::MemberLoadComponent& component : core::member_load_components(load.load))
        if (auto error = check_finite(subject, component.name, component.value))
            return std::unexpected(std::move(*error));
    // Reached only when every component is finite, so the unchecked copy in
    // member_load_kind_to_file sees finite values.
    return MemberLoadV1{.id = load.id,
                        .load_case_id = load.load_case_id,
                        .member_id = load.member_id,
                        .coordinate_system = coord_system_to_file(load.coordinate_system),
                        .load = member_load_kind_to_file(load.load)};
}

std::expected<LoadCombinationV1, ProjectIoError> load_combination_to_file(const core::LoadCombination& combination) {
    const EntityRef subject{EntityKind::load_combination, combination.id};
    // Factors are checked before sway_imperfection, each under the combination's reference with
    // the key "factor".
    auto factors = build_combination_factors_v1(combination.factors, subject);
    if (!factors) return std::unexpected(std::move(factors.error()));
    if (auto error = check_finite(subject, "sway_imperfection", combination.sway_imperfection))
        return std::unexpected(std::move(*error));
    return LoadCombinationV1{.id = combination.id,
                             .name = combination.name,
                             .description = combination.description,
                             .factors = std::move(*factors),
                             .sway_imperfection = combination.sway_imperfection};
}

std::expected<ShapeV1, ProjectIoError> shape_to_file(const core::SectionShape& shape, const EntityRef& subject) {
    // The visitor handles built-up parts itself; a failed part returns straight away without the
    // dimension loop.
    auto converted = std::visit(ShapeToFile{subject}, shape);
    if (!converted) return converted;
    // The dimensions in the file's key order, which is the order they are written in.
    for (const NamedNumber& dimension : shape_v1_dimensions(*converted))
        if (auto error = check_finite(subject, dimension.key, dimension.value))
            return std::unexpected(std::move(*error));
    return converted;
}

// Returns nothing when no release flag is set, so the member's releases key is left out.
std::optional<EndReleasesV1> end_releases_to_file(const core::EndReleases& releases) {
    if (!core::has_release(releases)) return std::nullopt;
    // Each end lists its set flags in axial, shear, moment order; start_moment alone gives start
    // [moment] and end as an empty list.
    return EndReleasesV1{
        .start = release_list_from_flags({{{releases.start_axial, ReleaseV1::axial},
                                           {releases.start_shear, ReleaseV1::shear},
                                           {releases.start_moment, ReleaseV1::moment}}}),
        .end = release_list_from_flags({{{releases.end_axial, ReleaseV1::axial},
                                         {releases.end_shear, ReleaseV1::shear},
                                         {releases.end_moment, ReleaseV1::moment}}}),
    };
}

std::vector<ReleaseV1> release_list_from_flags(const std::array<std::pair<bool, ReleaseV1>, 3>& flags) {
    std::vector<ReleaseV1> released;
    // Flags are kept in array order and unset ones are skipped, so three false flags give an empty
    // list.
    for (const auto& [set, component] : flags)
        if (set) released.push_back(component);
    return released;
}

std::expected<std::optional<AnalysisV1>, ProjectIoError> analysis_to_file(const core::AnalysisSettings& settings) {
    // Default settings give a successful but empty optional, so the analysis key is left out and
    // no tolerance is checked.
    if (core::analysis_settings_are_default(settings)) return std::optional<AnalysisV1>{};
    const core::SecondOrderSettings& second = settings.second_order;
    // Only the two tolerances are checked, displacement first; the key is a dotted path and the
    // error carries no entity, since the settings belong to the model as a whole.
    for (const NamedNumber& tolerance :
         {NamedNumber{"analysis.second_order.displacement_tolerance", second.displacement_tolerance},
          NamedNumber{"analysis.second_order.residual_tolerance", second.residual_tolerance}}) {
        if (!std::isfinite(tolerance.value))
            return std::unexpected(ProjectIoError{
                ProjectIoError::NonFiniteAnalysisSetting{std::string(tolerance.key), tolerance.value}});
    }
    return AnalysisV1{
        .order = settings.order == core::AnalysisOrder::second_order ? AnalysisOrderV1::second_order
                                                                     : AnalysisOrderV1::first_order,
        .second_order = SecondOrderV1{.max_iterations = second.max_iterations,
                                      .displacement_tolerance = second.displacement_tolerance,
                                      .residual_tolerance = second.residual_tolerance,
                                      .member_subdivisions = second.member_subdivisions},
    };
}

// ---- list builders ----

std::vector<MaterialV1> build_materials_v1(const core::Model& model, std::optional<ProjectIoError>& error) {
    // Each list builder walks its model container in iteration order and hands entry.second, or
    // entry.first as an id, to the one-entity converter.
    return build_list<MaterialV1>(
        model.materials, [](const auto& entry) { return next_material_v1(entry.second); }, error);
}

std::vector<SectionV1> build_sections_v1(const core::Model& model, const std::map<EntityId, Rgb>& display_colors,
                                         std::optional<ProjectIoError>& error) {
    return build_list<SectionV1>(
        model.sections, [&](const auto& entry) { return next_section_v1(entry.second, display_colors); }, error);
}

std::vector<MemberProfileV1> build_member_profiles_v1(const core::Model& model) {
    // Profiles cannot fail, so all of them are converted and no error slot is involved.
    std::vector<MemberProfileV1> profiles;
    profiles.reserve(model.member_profiles.size());
    for (const auto& [id, profile] : model.member_profiles) profiles.push_back(next_member_profile_v1(profile));
    return profiles;
}

std::vector<NodeV1> build_nodes_v1(const core::Model& model, const std::map<EntityId, EntityId>& joint_through,
                                   std::optional<ProjectIoError>& error) {
    return build_list<NodeV1>(
        model.nodes, [&](const auto& entry) { return next_node_v1(entry.second, model, joint_through); }, error);
}

std::vector<MemberV1> build_members_v1(const core::Model& model, std::optional<ProjectIoError>& error) {
    return build_list<MemberV1>(
        model.members, [](const auto& entry) { return member_to_file(entry.second); }, error);
}

std::vector<SupportV1> build_supports_v1(const core::Model& model, std::optional<ProjectIoError>& error) {
    // entry.first is the node id that the support belongs to.
    return build_list<SupportV1>(
        model.supports, [](const auto& entry) { return next_support_v1(entry.first, entry.second); }, error);
}

std::vector<LoadCaseV1> build_load_cases_v1(const core::Model& model, std::optional<ProjectIoError>& error) {
    return build_list<LoadCaseV1>(
        model.load_cases, [](const auto& entry) { return load_case_to_file(entry.second); }, error);
}

std::vector<NodalLoadV1> build_nodal_loads_v1(const core::Model& model, std::optional<ProjectIoError>& error) {
    return build_list<NodalLoadV1>(
        model.nodal_loads, [](const auto& entry) { return next_nodal_load_v1(entry.second); }, error);
}

std::vector<MemberLoadV1> build_member_loads_v1(const core::Model& model, std::optional<ProjectIoError>& error) {
    return build_list<MemberLoadV1>(
        model.member_loads, [](const auto& entry) { return check_member_load_finite(entry.second); }, error);
}

std::vector<LoadCombinationV1> build_load_combinations_v1(const core::Model& model,
                                                          std::optional<ProjectIoError>& error) {
    return build_list<LoadCombinationV1>(
        model.load_combinations, [](const auto& entry) { return load_combination_to_file(entry.second); }, error);
}

std::vector<SectionPartV1> build_section_parts_v1(const std::vector<core::SectionPart>& parts,
                                                  const EntityRef& subject, std::optional<ProjectIoError>& error) {
    // Every part is converted with the same section reference, so a failure inside any part names
    // the section.
    return build_list<SectionPartV1>(
        parts, [&](const core::SectionPart& part) { return next_section_part_v1(part, subject); }, error);
}

std::vector<SupportDisplacementV1> build_support_displacements_v1(
    const std::map<EntityId, core::SupportDisplacement>& displacements, const EntityRef& subject,
    std::optional<ProjectIoError>& error) {
    return build_list<SupportDisplacementV1>(
        displacements,
        [&](const auto& entry) { return next_support_displacement_v1(entry.first, entry.second, subject); }, error);
}

std::expected<std::vector<CombinationFactorV1>, ProjectIoError> build_combination_factors_v1(
    const std::vector<core::CombinationFactor>& terms, const EntityRef& subject) {
    std::optional<ProjectIoError> error;
    auto factors = build_list<CombinationFactorV1>(
        terms,
        [&](const core::CombinationFactor& term) -> std::expected<CombinationFactorV1, ProjectIoError> {
            // Copies the error out of the optional, since the lambda returns a fresh expected.
            if (auto failure = check_finite(subject, "factor", term.factor)) return std::unexpected(*failure);
            return CombinationFactorV1{.load_case_id = term.load_case_id, .factor = term.factor};
        },
        error);
    // Unlike the other builders this one wraps its own result, so the caller gets the list or the
    // first bad factor.
    return collected(std::move(factors), error);
}

// ---- list conversions ----

namespace {

/// Runs one list builder with an empty error slot; the list, or the error it recorded (the partial list
/// is dropped).
template <typename Build, typename... Args>
auto collect_with(Build build, const Args&... args) {
    // A fresh, empty slot per call, so an error recorded by an earlier list cannot leak into this
    // one.
    std::optional<ProjectIoError> error;
    // The slot is passed last, matching every build_*_v1 signature used with this helper.
    auto list = build(args..., error);
    return collected(std::move(list), error);
}

}  // namespace

std::expected<std::vector<MaterialV1>, ProjectIoError> collect_materials_v1(const core::Model& model) {
    return collect_with(build_materials_v1, model);
}

std::expected<std::vector<SectionV1>, ProjectIoError> collect_sections_v1(
    const core::Model& model, const std::map<EntityId, Rgb>& display_colors) {
    return collect_with(build_sections_v1, model, display_colors);
}

std::expected<std::vector<NodeV1>, ProjectIoError> collect_nodes_v1(
    const core::Model& model, const std::map<EntityId, EntityId>& joint_through) {
    return collect_with(build_nodes_v1, model, joint_through);
}

std::expected<std::vector<MemberV1>, ProjectIoError> collect_members_v1(const core::Model& model) {
    return collect_with(build_members_v1, model);
}

std::expected<std::vector<SupportV1>, ProjectIoError> collect_supports_v1(const core::Model& model) {
    return collect_with(build_supports_v1, model);
}

std::expected<std::vector<LoadCaseV1>, ProjectIoError> collect_load_cases_v1(const core::Model& model) {
    return collect_with(build_load_cases_v1, model);
}

std::expected<std::vector<NodalLoadV1>, ProjectIoError> collect_nodal_loads_v1(const core::Model& model) {
    return collect_with(build_nodal_loads_v1, model);
}

std::expected<std::vector<MemberLoadV1>, ProjectIoError> collect_member_loads_v1(const core::Model& model) {
    return collect_with(build_member_loads_v1, model);
}

std::expected<std::vector<LoadCombinationV1>, ProjectIoError> collect_load_combinations_v1(
    const core::Model& model) {
    return collect_with(build_load_combinations_v1, model);
}

std::expected<std::vector<SectionPartV1>, ProjectIoError> collect_section_parts_v1(
    const std::vector<core::SectionPart>& parts, const EntityRef& subject) {
    return collect_with(build_section_parts_v1, parts, subject);
}

std::expected<std::vector<SupportDisplacementV1>, ProjectIoError> collect_support_displacements_v1(
    const std::map<EntityId, core::SupportDisplacement>& displacements, const EntityRef& subject) {
    return collect_with(build_support_displacements_v1, displacements, subject);
}

// ---- the whole project ----

std::expected<ProjectFileV1, ProjectIoError> project_from_model(const Project& project) {
    // Project details and units are copied before any check, since none of them can fail.
    const core::Model& model = project.model;
    ProjectFileV1 file;
    file.project = ProjectV1{.name = project.name, .description = project.description, .author = project.author};
    file.units = units_to_file(project.units);

    // Kinds in this fixed order, so the same project always reports the same first failure; after a
    // failure nothing further is converted.
    std::optional<ProjectIoError> failure;
    // A slot is assigned only on success; once failure is set later converters are never invoked,
    // so later lists are neither built nor checked.
    const auto take = [&failure](auto& slot, auto convert) {
        if (failure) return;
        auto converted = convert();
        if (converted) slot = std::move(*converted);
        else failure = std::move(converted.error());
    };
    // Example: a material with density NaN and a node with x NaN reports the material, because
    // materials run first and nodes are skipped.
    take(file.materials, [&] { return collect_materials_v1(model); });
    take(file.sections, [&] { return collect_sections_v1(model, project.display_colors); });
    // Profiles cannot fail, but they are built only if materials and sections succeeded, keeping
    // the stop-at-first-failure order.
    if (!failure) file.member_profiles = build_member_profiles_v1(model);
    take(file.nodes, [&] { return collect_nodes_v1(model, project.joint_through); });
    take(file.members, [&] { return collect_members_v1(model); });
    take(file.supports, [&] { return collect_supports_v1(model); });
    take(file.load_cases, [&] { return collect_load_cases_v1(model); });
    take(file.nodal_loads, [&] { return collect_nodal_loads_v1(model); });
    take(file.member_loads, [&] { return collect_member_loads_v1(model); });
    take(file.load_combinations, [&] { return collect_load_combinations_v1(model); });
    // The slot is an optional, so a default analysis assigns an empty optional rather than
    // failing.
    take(file.analysis, [&] { return analysis_to_file(model.analysis); });
    if (failure) return std::unexpected(std::move(*failure));

    // Pinned results and the version are set only after every conversion succeeded.
    file.pinned_results = project.pinned_results;
    file.format_version = 1;
    return file;
}

}  // namespace kx::io
