// Converting a project to file records: the finiteness checks in their fixed order, and what is left out.
#include "io/to_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "io/project_io_error.hpp"
#include "project_fixture.hpp"

namespace to_file_test {
namespace {

using namespace kx;
using io::Project;
using namespace kx::io::testing;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Flattens a conversion result into one comparable string. Success gives a fixed marker and
// failure gives the displayed error, so a failing EXPECT_EQ prints the actual message either way.
std::string error_text(const std::expected<io::ProjectFileV1, io::ProjectIoError>& result) {
    return result ? std::string("(converted)") : io::display_project_io_error(result.error());
}

// Builds the expected message for a failure tied to one entity. For example, message("material 1",
// "young_modulus", "NaN") yields "cannot save material 1: `young_modulus` is NaN, which JSON
// cannot represent". The analysis-settings cases spell their text out instead, because that
// subject carries "the" and a dotted key.
std::string message(const char* subject, const char* key, const char* value) {
    return std::string("cannot save ") + subject + ": `" + key + "` is " + value + ", which JSON cannot represent";
}

// The first non-finite value in the fixed order of kinds and fields wins.
TEST(ProjectFromModel, ReportsTheFirstNonFiniteValueInTheFixedOrder) {
    // Each case holds a name for the trace, a mutation applied to a fresh sample project, and the
    // exact message the conversion must fail with.
    struct Case {
        const char* name;
        // A plain function pointer, so the spoilers below must be captureless lambdas, which
        // convert to it.
        void (*spoil)(Project&);
        std::string expected;
    };
    // In every multi-value case, a later value that is also non-finite must lose. The last case
    // never sets the analysis order, yet the residual tolerance is still reported.
    const Case cases[] = {
        {"materials come before nodes",
         [](Project& p) {
             // Material 1 and node 2 are both spoiled, and the material is named, so the material
             // pass runs before the node pass.
             p.model.materials[1].young_modulus = nan;
             p.model.nodes[2].x = inf;
         },
         message("material 1", "young_modulus", "NaN")},
        {"poisson ratio before density",
         [](Project& p) {
             // Both fields of the same material are NaN, and poisson_ratio is the one named.
             p.model.materials[1].poisson_ratio = nan;
             p.model.materials[1].density = nan;
         },
         message("material 1", "poisson_ratio", "NaN")},
        {"sections come before nodes",
         [](Project& p) {
             // The width 0.1 is finite, so height is the first bad value; its sign is kept in the
             // message as "-inf".
             p.model.sections[1].shape = core::Rectangular{0.1, -inf};
             // This NaN node coordinate must stay unreported because sections come first.
             p.model.nodes[1].y = nan;
         },
         message("section 1", "height", "-inf")},
        {"node y",
         [](Project& p) { p.model.nodes[3].y = inf; },
         message("node 3", "y", "inf")},
        {"member bow imperfection",
         [](Project& p) { p.model.members[2].bow_imperfection = -inf; },
         message("member 2", "bow_imperfection", "-inf")},
        {"support springs, first non-finite of kx, ky, krz",
         [](Project& p) {
             // kx stays finite and ky is the first non-finite spring. It is reported under the
             // shared key "springs", and the NaN krz after it is ignored.
             p.model.supports[1].ky = inf;
             p.model.supports[1].krz = nan;
         },
         message("support at node 1", "springs", "inf")},
        {"support angle after springs",
         [](Project& p) { p.model.supports[1].angle = nan; },
         message("support at node 1", "angle", "NaN")},
        {"gravity x before y",
         [](Project& p) { p.model.load_cases[1].gravity = core::Gravity{nan, inf}; },
         message("load case 1", "gravity", "NaN")},
        {"support displacements in ascending node order",
         [](Project& p) {
             // Node 4 is inserted before node 2, but node 2's -inf is the one reported, so
             // displacements are walked by ascending node id rather than by insertion. The NaN
             // sway imperfection after them loses as well.
             p.model.load_cases[1].support_displacements[4] = core::SupportDisplacement{inf, 0.0, 0.0};
             p.model.load_cases[1].support_displacements[2] = core::SupportDisplacement{0.0, 0.0, -inf};
             p.model.load_cases[1].sway_imperfection = nan;
         },
         message("load case 1", "support_displacements", "-inf")},
        {"sway imperfection of a load case",
         [](Project& p) { p.model.load_cases[1].sway_imperfection = nan; },
         message("load case 1", "sway_imperfection", "NaN")},
        {"nodal load mz",
         [](Project& p) { p.model.nodal_loads[1].mz = inf; },
         message("nodal load 1", "mz", "inf")},
        {"member load value by its field name",
         [](Project& p) { p.model.member_loads[1].load = core::PartialUniform{0.0, 2.0, nan, inf}; },
         message("member load 1", "qx", "NaN")},
        {"combination factor before its sway imperfection",
         [](Project& p) {
             // Adds a factor entry for combination member 1 with an infinite value. It beats the
             // NaN sway imperfection set next, so factors are checked first.
             p.model.load_combinations[1].factors.push_back({1, inf});
             p.model.load_combinations[1].sway_imperfection = nan;
         },
         message("load combination 1", "factor", "inf")},
        {"analysis tolerances, displacement first",
         [](Project& p) {
             // With second order selected, both tolerances are NaN, and the displacement tolerance
             // is reported first.
             p.model.analysis.order = core::AnalysisOrder::second_order;
             p.model.analysis.second_order.displacement_tolerance = nan;
             p.model.analysis.second_order.residual_tolerance = nan;
         },
         "cannot save the analysis settings: `analysis.second_order.displacement_tolerance` is NaN, which JSON "
         "cannot represent"},
        {"a NaN tolerance is never the default",
         [](Project& p) { p.model.analysis.second_order.residual_tolerance = nan; },
         "cannot save the analysis settings: `analysis.second_order.residual_tolerance` is NaN, which JSON "
         "cannot represent"},
    };
    // Each case starts from a fresh sample project, so one case's spoiled values never leak into
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = sample_project();
        c.spoil(project);
        EXPECT_EQ(error_text(io::project_from_model(project)), c.expected);
    }
}

// Every shape and every member-load kind: with its values from the i-th on not finite, the i-th value's
// key is reported, so the check runs in field order under the field's own name.
TEST(ProjectFromModel, EveryShapeAndLoadKindIsCheckedInFieldOrder) {
    using V = std::vector<double>;
    // keys lists the shape's or load's fields in constructor order, as the converter names them;
    // spoil puts v[i] into the field named keys[i].
    struct Case {
        const char* name;
        std::vector<const char*> keys;
        // The vector passed in always has as many values as keys, because the lambdas index it
        // directly.
        void (*spoil)(Project&, const V&);
        const char* subject;
    };
    // Shapes replace section 1's shape and loads replace member load 1's load in the sample
    // project; the rest of the model stays as sampled.
    const Case cases[] = {
        {"rectangular", {"width", "height"},
         [](Project& p, const V& v) { p.model.sections[1].shape = core::Rectangular{v[0], v[1]}; }, "section 1"},
        {"circular", {"diameter"}, [](Project& p, const V& v) { p.model.sections[1].shape = core::Circular{v[0]}; },
         "section 1"},
        {"generic", {"area", "inertia"},
         [](Project& p, const V& v) { p.model.sections[1].shape = core::Generic{v[0], v[1]}; }, "section 1"},
        {"i_profile", {"height", "flange_width", "web_thickness", "flange_thickness", "root_radius"},
         [](Project& p, const V& v) { p.model.sections[1].shape = core::IProfile{v[0], v[1], v[2], v[3], v[4]}; },
         "section 1"},
        {"tapered_i",
         {"height", "flange_width", "web_thickness", "flange_thickness", "root_radius", "toe_radius", "flange_slope"},
         [](Project& p, const V& v) {
             // Seven values for the seven keys; the key list and the constructor arguments must
             // stay the same length and order.
             p.model.sections[1].shape = core::TaperedI{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
         },
         "section 1"},
        {"channel", {"height", "flange_width", "web_thickness", "flange_thickness", "root_radius"},
         [](Project& p, const V& v) { p.model.sections[1].shape = core::Channel{v[0], v[1], v[2], v[3], v[4]}; },
         "section 1"},
        {"t_section", {"height", "flange_width", "web_thickness", "flange_thickness"},
         [](Project& p, const V& v) { p.model.sections[1].shape = core::TSection{v[0], v[1], v[2], v[3]}; },
         "section 1"},
        {"angle", {"height", "width", "thickness", "root_radius"},
         [](Project& p, const V& v) { p.model.sections[1].shape = core::Angle{v[0], v[1], v[2], v[3]}; },
         "section 1"},
        {"asymmetric_i",
         {"height", "top_flange_width", "top_flange_thickness", "bottom_flange_width", "bottom_flange_thickness",
          "web_thickness"},
         [](Project& p, const V& v) {
             p.model.sections[1].shape = core::AsymmetricI{v[0], v[1], v[2], v[3], v[4], v[5]};
         },
         "section 1"},
        {"hollow_rectangular", {"width", "height", "thickness"},
         [](Project& p, const V& v) { p.model.sections[1].shape = core::HollowRectangular{v[0], v[1], v[2]}; },
         "section 1"},
        {"hollow_circular", {"diameter", "thickness"},
         [](Project& p, const V& v) { p.model.sections[1].shape = core::HollowCircular{v[0], v[1]}; }, "section 1"},
        {"uniform", {"qx", "qy"},
         [](Project& p, const V& v) { p.model.member_loads[1].load = core::Uniform{v[0], v[1]}; }, "member load 1"},
        {"partial_uniform", {"start", "end", "qx", "qy"},
         [](Project& p, const V& v) { p.model.member_loads[1].load = core::PartialUniform{v[0], v[1], v[2], v[3]}; },
         "member load 1"},
        {"linearly_varying", {"start", "end", "qx_start", "qy_start", "qx_end", "qy_end"},
         [](Project& p, const V& v) {
             p.model.member_loads[1].load = core::LinearlyVarying{v[0], v[1], v[2], v[3], v[4], v[5]};
         },
         "member load 1"},
        {"concentrated_force", {"position", "fx", "fy"},
         [](Project& p, const V& v) { p.model.member_loads[1].load = core::ConcentratedForce{v[0], v[1], v[2]}; },
         "member load 1"},
        {"concentrated_moment", {"position", "mz"},
         [](Project& p, const V& v) { p.model.member_loads[1].load = core::ConcentratedMoment{v[0], v[1]}; },
         "member load 1"},
        {"thermal", {"delta_t_uniform", "delta_t_gradient"},
         [](Project& p, const V& v) { p.model.member_loads[1].load = core::Thermal{v[0], v[1]}; }, "member load 1"},
    };
    // Every field position of every variant is tried as the first bad value.
    for (const Case& c : cases) {
        for (std::size_t first = 0; first < c.keys.size(); ++first) {
            SCOPED_TRACE(std::string(c.name) + ", " + c.keys[first]);
            // Fields before `first` stay at the finite 0.25.
            V values(c.keys.size(), 0.25);
            // Field `first` gets -inf and every later field NaN. For rectangular, first = 0 gives
            // {-inf, NaN} and expects width; first = 1 gives {0.25, -inf} and expects height.
            // Since "-inf" must always be the value reported, the checker stops at the earliest
            // non-finite field.
            for (std::size_t i = first; i < values.size(); ++i) values[i] = i == first ? -inf : nan;
            Project project = sample_project();
            c.spoil(project, values);
            EXPECT_EQ(error_text(io::project_from_model(project)), message(c.subject, c.keys[first], "-inf"));
        }
        // The same variant with all values at 0.25 must convert, so the failures above come from
        // the spoiled values and not from the kind itself.
        Project finite = sample_project();
        c.spoil(finite, V(c.keys.size(), 0.25));
        EXPECT_TRUE(io::project_from_model(finite)) << c.name;
    }
}

// Parts of a built-up section are checked too, but the message names the enclosing section id, not
// the part.
TEST(ProjectFromModel, BuiltUpPartsReportTheEnclosingSection) {
    core::SectionPart flange;
    flange.shape = core::Rectangular{0.2, 0.02};
    core::SectionPart web;
    web.shape = core::IProfile{0.3, 0.15, 0.007, 0.01, 0.015};
    // The web's shape values are finite here; only its offset is NaN.
    web.offset_y = nan;

    Project project = sample_project();
    // Adds section 5 to the sample project, leaving the other Section fields at their defaults.
    project.model.sections[5] = core::Section{.id = 5, .name = "B", .shape = core::BuiltUp{{flange, web}}};
    EXPECT_EQ(error_text(io::project_from_model(project)), message("section 5", "offset_y", "NaN"));

    // web is a local copy, so the project changes only when the BuiltUp is rebuilt on the next
    // line. offset_y is still NaN, yet flange_width is expected, so a part's shape fields are
    // checked before its offset.
    std::get<core::IProfile>(web.shape).flange_width = nan;
    project.model.sections[5].shape = core::BuiltUp{{flange, web}};
    EXPECT_EQ(error_text(io::project_from_model(project)), message("section 5", "flange_width", "NaN"));
}

// Optional file fields are dropped only when they equal the default exactly; -0.0 and a gravity
// off by 1e-10 are both kept.
TEST(ProjectFromModel, DefaultsBecomeAbsentOnlyByExactComparison) {
    Project p = sample_project();
    core::Model& m = p.model;
    m.supports[2] = core::Support{.ux = true, .kx = 0.0, .ky = -0.0, .krz = 0.0};
    // Gives node 3 only a uy restraint; its springs stay at their defaults and are omitted.
    m.supports[3] = core::Support{.uy = true};
    m.load_cases[2] = load_case(2, "G");
    // This x of -0.0, and case 3's y of -9.8066500001 below, both keep gravity in the file, while
    // case 1's gravity is dropped.
    m.load_cases[2].gravity = core::Gravity{-0.0, -9.80665};
    m.load_cases[3] = load_case(3, "G");
    m.load_cases[3].gravity = core::Gravity{0.0, -9.8066500001};
    // Release flags become per-end lists: start_shear gives start {shear}, and end_axial with
    // end_moment gives end {axial, moment} in that order.
    m.members[1].releases = core::EndReleases{.start_shear = true, .end_axial = true, .end_moment = true};
    // With only an end moment, releases are still written, with an empty start list.
    m.members[2].releases = core::EndReleases{.end_moment = true};
    // A non-default theory is written for member 2, while member 1's theory is left absent.
    m.members[2].theory = core::BeamTheory::timoshenko;
    // Profile 1 leaves default_theory unset and gets none in the file; profile 2's timoshenko is
    // kept.
    m.member_profiles[1] = core::MemberProfile{.id = 1, .name = "EB", .section_id = 1, .material_id = 1};
    m.member_profiles[2] = core::MemberProfile{
        .id = 2, .name = "T", .section_id = 1, .material_id = 1, .default_theory = core::BeamTheory::timoshenko};
    // Maps node id to member id. Node 2 to member 1 becomes nodes[1].joint_through == 1, and node
    // 3's dangling member id is silently dropped.
    p.joint_through = {{2, 1}, {3, 99}};  // member 99 does not exist
    // Keyed by section id. Section 1's color is written as lowercase "#0a0bff", and key 7 adds
    // nothing, since the file still holds one section.
    p.display_colors = {{1, io::Rgb{10, 11, 255}}, {7, io::Rgb{1, 2, 3}}};

    const auto file = io::project_from_model(p);
    ASSERT_TRUE(file) << error_text(file);
    EXPECT_EQ(file->format_version, 1u);
    EXPECT_FALSE(file->supports[0].springs);  // node 1: all +0.0
    ASSERT_TRUE(file->supports[1].springs);   // node 2: -0.0 counts as given
    EXPECT_TRUE(std::signbit((*file->supports[1].springs)[1]));
    EXPECT_FALSE(file->supports[2].springs);
    EXPECT_FALSE(file->load_cases[0].gravity);
    EXPECT_TRUE(file->load_cases[1].gravity);
    EXPECT_TRUE(file->load_cases[2].gravity);

    const std::vector<io::ReleaseV1> shear{io::ReleaseV1::shear};
    const std::vector<io::ReleaseV1> axial_moment{io::ReleaseV1::axial, io::ReleaseV1::moment};
    const std::vector<io::ReleaseV1> moment{io::ReleaseV1::moment};
    ASSERT_TRUE(file->members[0].releases);
    EXPECT_EQ(file->members[0].releases->start, shear);
    EXPECT_EQ(file->members[0].releases->end, axial_moment);
    ASSERT_TRUE(file->members[1].releases);
    EXPECT_TRUE(file->members[1].releases->start.empty());
    EXPECT_EQ(file->members[1].releases->end, moment);
    EXPECT_EQ(file->members[1].theory, io::BeamTheoryV1::timoshenko);
    EXPECT_FALSE(file->members[0].theory);

    EXPECT_FALSE(file->member_profiles[0].default_theory);
    EXPECT_EQ(file->member_profiles[1].default_theory, io::BeamTheoryV1::timoshenko);
    EXPECT_FALSE(file->nodes[0].joint_through);
    EXPECT_EQ(file->nodes[1].joint_through, 1u);
    EXPECT_FALSE(file->nodes[2].joint_through);  // names a removed member: dropped, no error
    ASSERT_EQ(file->sections.size(), 1u);
    EXPECT_EQ(file->sections[0].display_color, "#0a0bff");
    // Analysis settings and the area and inertia units left as sampled are all omitted from the
    // file.
    EXPECT_FALSE(file->analysis);
    EXPECT_FALSE(file->units.area);
    EXPECT_FALSE(file->units.inertia);
}

// Starts from a new project rather than the sample, so only the values set here differ from the
// new-project state.
TEST(ProjectFromModel, UnitsAndAnalysisSettings) {
    Project p = io::new_project("U");
    p.units.area = core::AreaUnit::m2;
    p.units.inertia = core::InertiaUnit::mm4;
    p.units.rotation = core::RotationUnit::deg;
    // Changing only member_subdivisions makes the analysis block appear. Its other fields keep
    // their defaults: first order and 50 iterations.
    p.model.analysis.second_order.member_subdivisions = 6;
    const auto file = io::project_from_model(p);
    ASSERT_TRUE(file);
    // Units are written as display symbols with Unicode superscripts and a middle dot. The moment
    // unit is written too, although it was never set.
    EXPECT_EQ(file->units.area, "m\u00B2");
    EXPECT_EQ(file->units.inertia, "mm\u2074");
    EXPECT_EQ(file->units.rotation, "deg");
    EXPECT_EQ(file->units.moment, "kN\u00B7m");
    ASSERT_TRUE(file->analysis);
    EXPECT_EQ(file->analysis->order, io::AnalysisOrderV1::first_order);
    EXPECT_EQ(file->analysis->second_order.member_subdivisions, 6u);
    EXPECT_EQ(file->analysis->second_order.max_iterations, 50u);
}

}  // namespace
}  // namespace to_file_test
