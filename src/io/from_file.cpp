// io/from_file.cpp: the records of a parsed project file → a Project.
#include "io/from_file.hpp"

#include <array>
#include <string>
#include <type_traits>
#include <utility>

#include "core/model/overloaded.hpp"
#include "core/model/store.hpp"
#include "core/sections/built_up.hpp"

namespace kx::io {

namespace {

using core::EntityId;
using core::EntityKind;
using core::EntityRef;
using core::ModelError;

using core::detail::Overloaded;

// Wraps a store refusal unchanged in `InvalidModel`, so every entity error below leaves this file
// with the same outer alternative.
ProjectIoError invalid_model(ModelError error) { return ProjectIoError{ProjectIoError::InvalidModel{std::move(error)}}; }

// `part` is the 1-based position of the part in its built-up list, as counted by
// `collect_section_parts`, and `message` is stored as given.
ProjectIoError invalid_part(EntityId section, std::uint64_t part, const char* message) {
    return ProjectIoError{ProjectIoError::InvalidSectionPart{section, part, message}};
}

// The part list may be refused; every other shape is copied value by value, matched by name.
core::SectionShape plain_shape_from_file(const ShapeV1& shape) {
    // `std::visit` needs a lambda for every alternative, so the built-up one is present even
    // though both callers in this file deal with built-up shapes before they get here; it yields a
    // built-up shape with no parts.
    return std::visit(
        Overloaded{
            [](const ShapeV1::Rectangular& s) -> core::SectionShape { return core::Rectangular{s.width, s.height}; },
            [](const ShapeV1::Circular& s) -> core::SectionShape { return core::Circular{s.diameter}; },
            [](const ShapeV1::Generic& s) -> core::SectionShape { return core::Generic{s.area, s.inertia}; },
            [](const ShapeV1::IProfile& s) -> core::SectionShape {
                return core::IProfile{s.height, s.flange_width, s.web_thickness, s.flange_thickness, s.root_radius};
            },
            [](const ShapeV1::TaperedI& s) -> core::SectionShape {
                return core::TaperedI{s.height,      s.flange_width, s.web_thickness, s.flange_thickness,
                                      s.root_radius, s.toe_radius,   s.flange_slope};
            },
            [](const ShapeV1::Channel& s) -> core::SectionShape {
                return core::Channel{s.height, s.flange_width, s.web_thickness, s.flange_thickness, s.root_radius};
            },
            [](const ShapeV1::TSection& s) -> core::SectionShape {
                return core::TSection{s.height, s.flange_width, s.web_thickness, s.flange_thickness};
            },
            [](const ShapeV1::Angle& s) -> core::SectionShape {
                return core::Angle{s.height, s.width, s.thickness, s.root_radius};
            },
            [](const ShapeV1::AsymmetricI& s) -> core::SectionShape {
                return core::AsymmetricI{s.height,
                                         s.top_flange_width,
                                         s.top_flange_thickness,
                                         s.bottom_flange_width,
                                         s.bottom_flange_thickness,
                                         s.web_thickness};
            },
            [](const ShapeV1::HollowRectangular& s) -> core::SectionShape {
                return core::HollowRectangular{s.width, s.height, s.thickness};
            },
            [](const ShapeV1::HollowCircular& s) -> core::SectionShape {
                return core::HollowCircular{s.diameter, s.thickness};
            },
            [](const ShapeV1::BuiltUp&) -> core::SectionShape { return core::BuiltUp{}; },
        },
        shape.value);
}

// The part is taken by value so its label can be moved into the result; `number` is only carried
// into the error.
std::expected<core::SectionPart, ProjectIoError> section_part_from_file(EntityId section, std::uint64_t number,
                                                                       SectionPartV1 part) {
    // Decided before the part's own shape is looked at, so the parts inside a nested one never are.
    if (std::holds_alternative<ShapeV1::BuiltUp>(part.shape.value))
        return std::unexpected(invalid_part(section, number, "a built-up part cannot nest"));
    // A part goes through `core::part_to_shape`; an empty result is reported as a generic part
    // without geometry, and the part's offsets, flips, rotation and material are copied only when
    // a shape comes back.
    std::optional<core::SectionShape> shape = core::part_to_shape(plain_shape_from_file(part.shape));
    if (!shape) return std::unexpected(invalid_part(section, number, "a generic part has no geometry"));
    return core::SectionPart{std::move(*shape), std::move(part.label), part.offset_x,  part.offset_y,
                             part.rotated_90,    part.flipped_y,        part.flipped_x, part.material_id};
}

// Returns 0–15 for an ASCII hex digit in either case ('a' and 'A' both give 10), and -1 for any
// other character, including '+'.
int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Byte-for-byte match of `text` against the three symbols of a unit kind, in enumerator order.
template <class Unit>
std::expected<Unit, ProjectIoError> match_unit(std::string_view text, std::string_view field) {
    // Only the enumerator values 0, 1 and 2 are tried, in that order, and the first whose symbol
    // equals the text byte for byte wins, so "KN" does not match a lower-case symbol.
    for (std::uint8_t index = 0; index < 3; ++index) {
        const auto unit = static_cast<Unit>(index);
        if (core::symbol(unit) == text) return unit;
    }
    // The field name goes into the error so a caller can tell which of the unit keys held the
    // unknown text, since length, section dimension and displacement share one parser.
    return std::unexpected(ProjectIoError{ProjectIoError::UnknownUnit{std::string(text), std::string(field)}});
}

// Taken by value so the name and description strings are moved, not copied; the numbers are copied
// as read, with no range check.
core::Material material_from_file(MaterialV1 m) {
    return core::Material{m.id,      std::move(m.name),   m.young_modulus,          m.poisson_ratio,
                          m.density, m.thermal_expansion, std::move(m.description)};
}

core::BeamTheory theory_from_file(const std::optional<BeamTheoryV1>& theory) {
    // Comparing an empty optional with a value gives false, so an absent theory and an explicit
    // Euler–Bernoulli both become `euler_bernoulli`; only an explicit Timoshenko changes it.
    return theory == BeamTheoryV1::timoshenko ? core::BeamTheory::timoshenko : core::BeamTheory::euler_bernoulli;
}

core::Member member_from_file(MemberV1 m) {
    core::Member member;
    member.id = m.id;
    // Any kind other than `truss2d` becomes `frame2d`.
    member.type = m.type == ElementKindV1::truss2d ? core::ElementKind::truss2d : core::ElementKind::frame2d;
    member.start_node = m.start_node;
    member.end_node = m.end_node;
    member.material_id = m.material_id;
    member.section_id = m.section_id;
    member.theory = theory_from_file(m.theory);
    // An absent release block gives all six flags false.
    member.releases = end_releases_from_file(m.releases);
    member.bow_imperfection = m.bow_imperfection;
    member.profile_id = m.profile_id;
    member.label = std::move(m.label);
    return member;
}

// An absent category stays absent rather than being mapped to `custom`.
std::optional<core::LoadCategory> category_from_file(const std::optional<LoadCategoryV1>& category) {
    if (!category) return std::nullopt;
    switch (*category) {
        case LoadCategoryV1::dead: return core::LoadCategory::dead;
        case LoadCategoryV1::live: return core::LoadCategory::live;
        case LoadCategoryV1::snow: return core::LoadCategory::snow;
        case LoadCategoryV1::wind: return core::LoadCategory::wind;
        case LoadCategoryV1::custom: return core::LoadCategory::custom;
    }
    // Reached only for a value outside the listed enumerators; such a value is read as no
    // category.
    return std::nullopt;
}

core::LoadCoordSystem coord_system_from_file(LoadCoordSystemV1 system) {
    switch (system) {
        case LoadCoordSystemV1::local: return core::LoadCoordSystem::local;
        case LoadCoordSystemV1::global: return core::LoadCoordSystem::global;
        case LoadCoordSystemV1::global_projected: return core::LoadCoordSystem::global_projected;
    }
    // As with categories, a value outside the enumerators falls back to `local` instead of
    // failing.
    return core::LoadCoordSystem::local;
}

core::MemberLoadKind member_load_kind_from_file(const MemberLoadKindV1& kind) {
    using K = MemberLoadKindV1;
    return std::visit(
        Overloaded{
            [](const K::Uniform& k) -> core::MemberLoadKind { return core::Uniform{k.qx, k.qy}; },
            [](const K::PartialUniform& k) -> core::MemberLoadKind {
                return core::PartialUniform{k.start, k.end, k.qx, k.qy};
            },
            [](const K::LinearlyVarying& k) -> core::MemberLoadKind {
                return core::LinearlyVarying{k.start, k.end, k.qx_start, k.qy_start, k.qx_end, k.qy_end};
            },
            [](const K::ConcentratedForce& k) -> core::MemberLoadKind {
                return core::ConcentratedForce{k.position, k.fx, k.fy};
            },
            [](const K::ConcentratedMoment& k) -> core::MemberLoadKind {
                return core::ConcentratedMoment{k.position, k.mz};
            },
            [](const K::Thermal& k) -> core::MemberLoadKind {
                return core::Thermal{k.delta_t_uniform, k.delta_t_gradient};
            },
        },
        kind.value);
}

std::expected<void, ProjectIoError> add_sections(core::Model& model, std::map<EntityId, Rgb>& display_colors,
                                                 std::vector<SectionV1>& sections) {
    // Records are taken by reference so names and shapes can be moved out; the vector is left
    // holding moved-from records.
    for (SectionV1& record : sections) {
        // A bad colour is reported before a bad part, and both before a refused ID.
        if (record.display_color) {
            // The colour goes into the map before the section is added; if a later step fails, the
            // whole Project is dropped, so the extra entry never outlives the failed load.
            auto color = parse_display_color(*record.display_color, record.id);
            if (!color) return std::unexpected(std::move(color.error()));
            display_colors.insert_or_assign(record.id, *color);
        }
        // A bad part is reported here, after the colour but before the store sees the section ID.
        auto shape = shape_from_file(record.id, std::move(record.shape));
        if (!shape) return std::unexpected(std::move(shape.error()));
        core::Section section{record.id, std::move(record.name), std::move(*shape), record.rotated_90};
        if (auto added = core::add_section(model, std::move(section)); !added)
            return std::unexpected(invalid_model(added.error()));
    }
    return {};
}

std::expected<void, ProjectIoError> add_supports(core::Model& model, const std::vector<SupportV1>& supports) {
    for (const SupportV1& record : supports) {
        // The support's subject reference uses the node ID, since a support has no ID of its own.
        const EntityRef subject{EntityKind::support, record.node_id};
        // Support records go through `set_support` rather than an add call, so this function
        // itself refuses node 0 and a second support for a node already given one.
        if (record.node_id == 0) return std::unexpected(invalid_model(ModelError{ModelError::InvalidId{subject}}));
        if (core::get_support(model, record.node_id))
            return std::unexpected(invalid_model(ModelError{ModelError::AlreadyExists{subject}}));
        // Absent springs mean three zero stiffnesses, e.g. a record with ux fixed and no springs
        // gives springs {0, 0, 0}.
        const std::array<double, 3> springs = record.springs.value_or(std::array<double, 3>{0.0, 0.0, 0.0});
        core::set_support(model, record.node_id,
                          core::Support{record.ux, record.uy, record.rz, springs[0], springs[1], springs[2],
                                        record.angle});
    }
    return {};
}

std::expected<void, ProjectIoError> add_load_cases(core::Model& model, std::vector<LoadCaseV1>& load_cases) {
    for (LoadCaseV1& record : load_cases) {
        // The displacements come first: a case refused for them is reported so even with a bad ID.
        auto displacements = support_displacements_from_file(record.id, record.support_displacements);
        if (!displacements) return std::unexpected(std::move(displacements.error()));
        core::LoadCase load_case;
        load_case.id = record.id;
        load_case.name = std::move(record.name);
        load_case.description = std::move(record.description);
        load_case.category = category_from_file(record.category);
        load_case.active = record.active;
        load_case.include_self_weight = record.include_self_weight;
        // Without a gravity pair in the file the case keeps the default gravity of
        // `core::LoadCase`.
        if (record.gravity) load_case.gravity = core::Gravity{(*record.gravity)[0], (*record.gravity)[1]};
        load_case.support_displacements = std::move(*displacements);
        load_case.sway_imperfection = record.sway_imperfection;
        if (auto added = core::add_load_case(model, std::move(load_case)); !added)
            return std::unexpected(invalid_model(added.error()));
    }
    return {};
}

// Runs `add` on every converted record of a list; a store refusal becomes `InvalidModel`.
template <class Record, class Convert, class Add>
std::expected<void, ProjectIoError> add_all(core::Model& model, std::vector<Record>& records, Convert convert,
                                            Add add) {
    // Each record is moved into `convert`, so a converter may take it by value and move its
    // strings; the first refusal stops the loop with later records untouched.
    for (Record& record : records)
        if (auto added = add(model, convert(std::move(record))); !added)
            return std::unexpected(invalid_model(added.error()));
    return {};
}

}  // namespace

std::expected<std::uint8_t, ProjectIoError> parse_hex_byte(std::string_view text, EntityId section,
                                                           std::string_view digits, int pair) {
    // Every refusal carries the whole colour text, not just the bad pair.
    const auto refuse = [&] {
        return std::unexpected(ProjectIoError{ProjectIoError::InvalidDisplayColor{std::string(text), section}});
    };
    // `digits` must hold at least six characters; `parse_display_color` ensures this with its
    // length check before calling.
    const char high = digits[static_cast<std::size_t>(2 * pair)];
    const char low = digits[static_cast<std::size_t>(2 * pair + 1)];
    // The low character is checked first, so a '+' there is refused, and so is "++".
    const int low_value = hex_digit_value(low);
    if (low_value < 0) return refuse();
    // "+f" is read as a signed single digit; a "+" elsewhere is refused by the digit check.
    if (high == '+') return static_cast<std::uint8_t>(low_value);
    const int high_value = hex_digit_value(high);
    if (high_value < 0) return refuse();
    // E.g. "c8": 12 * 16 + 8 = 200.
    return static_cast<std::uint8_t>(high_value * 16 + low_value);
}

std::expected<Rgb, ProjectIoError> parse_display_color(std::string_view text, EntityId section) {
    const auto refuse = [&] {
        return std::unexpected(ProjectIoError{ProjectIoError::InvalidDisplayColor{std::string(text), section}});
    };
    // `size()` counts bytes, so exactly "#" plus six bytes passes; "#fff" and "#ff00aa " (trailing
    // space) are refused.
    if (text.size() != 7 || text[0] != '#') return refuse();
    const std::string_view digits = text.substr(1);
    // Every byte after "#" must be below 0x80 before any pair is read, so a multi-byte character
    // is refused even where the pairs might otherwise be read.
    for (char c : digits)
        if (static_cast<unsigned char>(c) >= 0x80) return refuse();
    std::array<std::uint8_t, 3> channels{};
    // Pairs are read red, green, blue; the first bad pair ends the parse. E.g. "#1A+f00" gives
    // {26, 15, 0}.
    for (int pair = 0; pair < 3; ++pair) {
        auto value = parse_hex_byte(text, section, digits, pair);
        if (!value) return std::unexpected(std::move(value.error()));
        channels[static_cast<std::size_t>(pair)] = *value;
    }
    return Rgb{channels[0], channels[1], channels[2]};
}

std::string format_display_color(Rgb color) {
    // The string literal includes its terminating zero, but indices from a 4-bit shift or mask
    // stay within 0–15.
    static constexpr char hex[] = "0123456789abcdef";
    std::string text = "#";
    // Each channel gives its high nibble then its low one, e.g. 200 → 0xC8 → "c8"; "#FFAA00" read
    // and written back becomes "#ffaa00".
    for (std::uint8_t channel : {color.red, color.green, color.blue}) {
        text += hex[channel >> 4];
        text += hex[channel & 0x0F];
    }
    return text;
}

std::expected<core::SectionShape, ProjectIoError> shape_from_file(EntityId section, ShapeV1 shape) {
    // Built-up shapes are taken out with `get_if` so their parts can be moved into
    // `collect_section_parts` without copying.
    if (auto* built_up = std::get_if<ShapeV1::BuiltUp>(&shape.value)) {
        // A failing part ends the whole shape; no partial part list is returned.
        auto parts = collect_section_parts(section, std::move(built_up->parts));
        if (!parts) return std::unexpected(std::move(parts.error()));
        // Built-up shapes come back with their converted parts, unlike the empty built-up shape
        // `plain_shape_from_file` would give.
        return core::BuiltUp{std::move(*parts)};
    }
    return plain_shape_from_file(shape);
}

std::expected<std::vector<core::SectionPart>, ProjectIoError> collect_section_parts(EntityId section,
                                                                                  std::vector<SectionPartV1> parts) {
    std::vector<core::SectionPart> converted;
    converted.reserve(parts.size());
    // Pre-incremented in the call, so the first part is number 1.
    std::uint64_t number = 0;
    for (SectionPartV1& part : parts) {
        auto next = section_part_from_file(section, ++number, std::move(part));
        if (!next) return std::unexpected(std::move(next.error()));
        converted.push_back(std::move(*next));
    }
    return converted;
}

core::EndReleases end_releases_from_file(const std::optional<EndReleasesV1>& releases) {
    core::EndReleases flags;
    // With no block at all every flag keeps its default.
    if (!releases) return flags;
    // Each list only sets flags, so order and repeats do not matter: [moment, moment, axial] sets
    // start_moment and start_axial.
    for (ReleaseV1 release : releases->start) {
        if (release == ReleaseV1::axial) flags.start_axial = true;
        if (release == ReleaseV1::shear) flags.start_shear = true;
        if (release == ReleaseV1::moment) flags.start_moment = true;
    }
    for (ReleaseV1 release : releases->end) {
        if (release == ReleaseV1::axial) flags.end_axial = true;
        if (release == ReleaseV1::shear) flags.end_shear = true;
        if (release == ReleaseV1::moment) flags.end_moment = true;
    }
    return flags;
}

std::expected<std::map<EntityId, core::SupportDisplacement>, ProjectIoError> support_displacements_from_file(
    EntityId load_case, const std::vector<SupportDisplacementV1>& displacements) {
    std::map<EntityId, core::SupportDisplacement> by_node;
    for (const SupportDisplacementV1& d : displacements) {
        // `try_emplace` keeps the first entry for a node and reports false for a repeat; for nodes
        // 3, 5, 3 the error names node 3.
        if (!by_node.try_emplace(d.node_id, core::SupportDisplacement{d.ux, d.uy, d.rz}).second)
            return std::unexpected(
                ProjectIoError{ProjectIoError::DuplicateSupportDisplacement{load_case, d.node_id}});
    }
    return by_node;
}

core::MemberLoad member_load_from_file(const MemberLoadV1& load) {
    // Built from two helpers that cannot fail, so a member load is never refused here; only the
    // store can refuse it.
    return core::MemberLoad{load.id, load.load_case_id, load.member_id, coord_system_from_file(load.coordinate_system),
                            member_load_kind_from_file(load.load)};
}

core::AnalysisSettings analysis_settings_from_file(const AnalysisV1& analysis) {
    core::AnalysisSettings settings;
    // Any order other than `second_order` is read as first order; the four second-order values are
    // copied whichever order is chosen.
    settings.order = analysis.order == AnalysisOrderV1::second_order ? core::AnalysisOrder::second_order
                                                                     : core::AnalysisOrder::first_order;
    settings.second_order.max_iterations = analysis.second_order.max_iterations;
    settings.second_order.displacement_tolerance = analysis.second_order.displacement_tolerance;
    settings.second_order.residual_tolerance = analysis.second_order.residual_tolerance;
    settings.second_order.member_subdivisions = analysis.second_order.member_subdivisions;
    return settings;
}

std::expected<core::LengthUnit, ProjectIoError> parse_length_unit(std::string_view text, std::string_view field) {
    return match_unit<core::LengthUnit>(text, field);
}
std::expected<core::ForceUnit, ProjectIoError> parse_force_unit(std::string_view text) {
    return match_unit<core::ForceUnit>(text, "force");
}
std::expected<core::MomentUnit, ProjectIoError> parse_moment_unit(std::string_view text) {
    return match_unit<core::MomentUnit>(text, "moment");
}
std::expected<core::DistributedLoadUnit, ProjectIoError> parse_distributed_load_unit(std::string_view text) {
    return match_unit<core::DistributedLoadUnit>(text, "distributed_load");
}
std::expected<core::StressUnit, ProjectIoError> parse_stress_unit(std::string_view text) {
    return match_unit<core::StressUnit>(text, "stress");
}
std::expected<core::RotationUnit, ProjectIoError> parse_rotation_unit(std::string_view text) {
    return match_unit<core::RotationUnit>(text, "rotation");
}
std::expected<core::AreaUnit, ProjectIoError> parse_area_unit(std::string_view text) {
    return match_unit<core::AreaUnit>(text, "area");
}
std::expected<core::InertiaUnit, ProjectIoError> parse_inertia_unit(std::string_view text) {
    return match_unit<core::InertiaUnit>(text, "inertia");
}

std::expected<UnitSystem, ProjectIoError> unit_system_from_file(const UnitsV1& units) {
    UnitSystem system;
    std::optional<ProjectIoError> failure;
    // Stores the matched unit; the first unknown symbol is kept and nothing after it is looked at.
    const auto take = [&failure](auto& slot, auto parse) {
        if (failure) return;
        auto parsed = parse();
        if (parsed) slot = *parsed;
        else failure = std::move(parsed.error());
    };
    take(system.length, [&] { return parse_length_unit(units.length, "length"); });
    take(system.section_dimension, [&] { return parse_length_unit(units.section_dimension, "section_dimension"); });
    take(system.force, [&] { return parse_force_unit(units.force); });
    take(system.moment, [&] { return parse_moment_unit(units.moment); });
    take(system.distributed_load, [&] { return parse_distributed_load_unit(units.distributed_load); });
    take(system.stress, [&] { return parse_stress_unit(units.stress); });
    take(system.displacement, [&] { return parse_length_unit(units.displacement, "displacement"); });
    take(system.rotation, [&] { return parse_rotation_unit(units.rotation); });
    // Absent or null: cm² and cm⁴.
    system.area = core::AreaUnit::cm2;
    system.inertia = core::InertiaUnit::cm4;
    if (units.area) take(system.area, [&] { return parse_area_unit(*units.area); });
    if (units.inertia) take(system.inertia, [&] { return parse_inertia_unit(*units.inertia); });
    // The error is the one for the earliest failing key in the order above, e.g. an unknown force
    // symbol is reported even if rotation is also unknown.
    if (failure) return std::unexpected(std::move(*failure));
    return system;
}

// The file is taken by value so its records can be moved into the model.
std::expected<Project, ProjectIoError> project_from_file(ProjectFileV1 file) {
    Project project;
    // Every add below works on this reference, so the Project returned holds the model built here;
    // on any failure the Project is discarded with it.
    core::Model& model = project.model;

    // Materials come first and sections second; the store is handed IDs only, and what it checks
    // of them is up to the store.
    if (auto r = add_all(model, file.materials, material_from_file, core::add_material); !r) return std::unexpected(r.error());
    if (auto r = add_sections(model, project.display_colors, file.sections); !r) return std::unexpected(r.error());
    if (auto r = add_all(
            model, file.member_profiles,
            [](MemberProfileV1 p) {
                return core::MemberProfile{p.id, std::move(p.name), p.section_id, p.material_id,
                                           theory_from_file(p.default_theory)};
            },
            core::add_member_profile);
        !r)
        return std::unexpected(r.error());
    // Nodes are added by hand instead of through `add_all` because the joint-through reference
    // goes into the Project, not the model.
    for (NodeV1& record : file.nodes) {
        // Read into a local before the record's label and metadata are moved into the node.
        const std::optional<EntityId> joint_through = record.joint_through;
        core::Node node{record.id, record.x, record.y, std::move(record.label), std::move(record.metadata)};
        if (auto added = core::add_node(model, std::move(node)); !added)
            return std::unexpected(invalid_model(added.error()));
        // Recorded only after the store accepts the node, so a refused node leaves no entry; a
        // repeat ID would already have failed at `add_node`.
        if (joint_through) project.joint_through.insert_or_assign(record.id, *joint_through);
    }
    // Members follow nodes, profiles, materials and sections in this order; supports and load
    // cases come next.
    if (auto r = add_all(model, file.members, member_from_file, core::add_member); !r) return std::unexpected(r.error());
    if (auto r = add_supports(model, file.supports); !r) return std::unexpected(r.error());
    if (auto r = add_load_cases(model, file.load_cases); !r) return std::unexpected(r.error());
    // Nodal and member loads come after load cases, and combinations after both.
    if (auto r = add_all(
            model, file.nodal_loads,
            [](NodalLoadV1 l) { return core::NodalLoad{l.id, l.load_case_id, l.node_id, l.fx, l.fy, l.mz}; },
            core::add_nodal_load);
        !r)
        return std::unexpected(r.error());
    if (auto r = add_all(
            model, file.member_loads, [](MemberLoadV1 l) { return member_load_from_file(l); },
            core::add_member_load);
        !r)
        return std::unexpected(r.error());
    if (auto r = add_all(
            model, file.load_combinations,
            [](LoadCombinationV1 c) {
                // The combination's terms are copied in file order; repeats of a load case are
                // passed on for the store to judge.
                core::LoadCombination combination;
                combination.id = c.id;
                combination.name = std::move(c.name);
                combination.description = std::move(c.description);
                combination.factors.reserve(c.factors.size());
                for (const CombinationFactorV1& term : c.factors)
                    combination.factors.push_back(core::CombinationFactor{term.load_case_id, term.factor});
                combination.sway_imperfection = c.sway_imperfection;
                return combination;
            },
            core::add_load_combination);
        !r)
        return std::unexpected(r.error());

    // Settings equal to the defaults leave the model (and its revision) as it is.
    if (file.analysis) {
        // The block's settings are compared against the defaults before anything is written.
        const core::AnalysisSettings settings = analysis_settings_from_file(*file.analysis);
        if (!core::analysis_settings_are_default(settings)) {
            model.analysis = settings;
            // The revision is raised only when the settings differ from the defaults.
            ++model.revision;
        }
    }

    // Units last: an entity's error wins over an unknown unit.
    auto units = unit_system_from_file(file.units);
    if (!units) return std::unexpected(std::move(units.error()));
    project.units = *units;

    // The project's name, description, author and pinned results are moved last; they cannot fail,
    // so nothing is moved out of the file before the load is known to succeed.
    project.name = std::move(file.project.name);
    project.description = std::move(file.project.description);
    project.author = std::move(file.project.author);
    project.pinned_results = std::move(file.pinned_results);
    return project;
}

}  // namespace kx::io
