// Structural checks of model validation: members, materials, sections, member settings, nodes,
// supports, connectivity, member profiles, the analysis entry point and the final order.
#include "core/validation/validate_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "validation_fixtures.hpp"

namespace kx::core {
namespace validate_model_test {
namespace {

using namespace kx::core::testing;
using Strings = std::vector<std::string>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The subject most model tests filter on.
const EntityRef member1{EntityKind::member, 1};

TEST(ValidateModel, EmptyModelHasOnlyTheNoMembersError) {
    // With no members, none of the other checks add findings. The one error has no subject and
    // makes has_errors true.
    const std::vector<Diagnostic> found = validate_model(Model{});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(format_diagnostic(found[0]), "ERROR FEM007: The model has no members, so there is no structure to analyse.");
    EXPECT_EQ(found[0].subject, std::nullopt);
    EXPECT_TRUE(has_errors(found));
}

TEST(ValidateModel, SoundCantileverHasNoFindings) {
    // The fixture validates clean, so each test's findings come only from its own changes.
    EXPECT_EQ(displays(validate_model(cantilever())), Strings{});
}

TEST(ValidateModel, NodesWithoutMembersFollowTheNoMembersError) {
    Model model;
    // Nodes are inserted as 2 then 1, yet they are reported as 1 then 2. The subject-less FEM007
    // error sorts ahead of the FEM101 warnings.
    model.nodes[2] = node(2, 1.0, 0.0);
    model.nodes[1] = node(1, 0.0, 0.0);
    EXPECT_EQ(displays(validate_model(model)),
              (Strings{"ERROR FEM007: The model has no members, so there is no structure to analyse.",
                       "WARNING FEM101: Node 1 is not connected to any member.",
                       "WARNING FEM101: Node 2 is not connected to any member."}));
}

TEST(ValidateModel, MemberReferences) {
    Model model = cantilever();
    model.members[1] = frame(1, 8, 9);
    model.members[1].material_id = 5;
    model.members[1].section_id = 6;
    model.members[2] = frame(2, 1, 2);
    // References are reported in a fixed order: start node, end node, material, section.
    EXPECT_EQ(displays_for(validate_model(model), member1),
              (Strings{"ERROR FEM003: Member 1 references node 8, which does not exist.",
                       "ERROR FEM003: Member 1 references node 9, which does not exist.",
                       "ERROR FEM003: Member 1 references material 5, which does not exist.",
                       "ERROR FEM003: Member 1 references section 6, which does not exist."}));
}

TEST(ValidateModel, MemberFromANodeToItself) {
    struct Case {
        const char* name;
        bool node_exists;
        Strings expected;
    };
    // A loop at a missing node draws one FEM003, although the node is both ends, and FEM006 still
    // follows.
    const Case cases[] = {
        {"existing node", true, {"ERROR FEM006: Member 3 starts and ends at the same node 3."}},
        {"missing node", false,
         {"ERROR FEM003: Member 3 references node 3, which does not exist.",
          "ERROR FEM006: Member 3 starts and ends at the same node 3."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = cantilever();
        if (c.node_exists) model.nodes[3] = node(3, 1.0, 1.0);
        model.members[3] = frame(3, 3, 3);
        model.members[4] = frame(4, 3, 3);  // a second loop at the same node is no duplicate pair
        EXPECT_EQ(displays_for(validate_model(model), EntityRef{EntityKind::member, 3}), c.expected);
    }
}

TEST(ValidateModel, DuplicateNodePairsNameTheFirstMember) {
    Model model = cantilever();
    model.nodes[4] = node(4, 0.0, 1.0);
    model.nodes[7] = node(7, 1.0, 1.0);
    model.members[11] = frame(11, 4, 7);
    model.members[12] = frame(12, 7, 4);
    model.members[13] = frame(13, 4, 7);
    // Member 14 joins nodes 4 and 7 to the cantilever, so no FEM007 free-structure error arises
    // for them.
    model.members[14] = frame(14, 4, 1);  // connects the two groups
    model.members[15] = frame(15, 99, 4);  // a missing node still registers its pair
    model.members[16] = frame(16, 4, 99);
    const std::vector<Diagnostic> found = validate_model(model);
    EXPECT_EQ(displays_for(found, EntityRef{EntityKind::member, 11}), Strings{});
    // The pair is unordered, so 7 to 4 matches 4 to 7. Each later copy names the first member, 11,
    // not the one just before it.
    EXPECT_EQ(displays_for(found, EntityRef{EntityKind::member, 12}),
              Strings{"WARNING FEM104: Member 12 connects the same nodes (4, 7) as member 11."});
    EXPECT_EQ(displays_for(found, EntityRef{EntityKind::member, 13}),
              Strings{"WARNING FEM104: Member 13 connects the same nodes (4, 7) as member 11."});
    // The pair prints smaller id first: member 15 runs from 99 to 4, yet the pair reads (4, 99).
    EXPECT_EQ(displays_for(found, EntityRef{EntityKind::member, 16}),
              (Strings{"ERROR FEM003: Member 16 references node 99, which does not exist.",
                       "WARNING FEM104: Member 16 connects the same nodes (4, 99) as member 15."}));
}

TEST(ValidateModel, MemberLengthAtTheZeroLengthTolerance) {
    struct Case {
        const char* name;
        double x_start, x_end;
        Strings expected;
    };
    // The limit is inclusive, so exactly 1e-9 fails. The difference 1e308 minus -1e308 overflows
    // to infinity and gives FEM005 in place of FEM001.
    const Case cases[] = {
        {"exactly 1e-9", 0.0, 1e-9,
         {"ERROR FEM001: Member 1 has length 0.000000001 m, at or below the zero-length tolerance of 1e-9 m."}},
        {"just above", 0.0, 1.0000001e-9, {}},
        {"coincident nodes", 2.0, 2.0,
         {"ERROR FEM001: Member 1 has length 0 m, at or below the zero-length tolerance of 1e-9 m."}},
        {"overflowing difference", -1e308, 1e308,
         {"ERROR FEM005: Member 1 has non-finite length (end-node coordinates are too far apart)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = cantilever();
        model.nodes[1].x = c.x_start;
        model.nodes[2].x = c.x_end;
        EXPECT_EQ(displays_for(validate_model(model), member1), c.expected);
    }
}

TEST(ValidateModel, NonFiniteCoordinateIsReportedOnTheNodeOnly) {
    Model model = cantilever();
    model.nodes[2].x = nan;
    model.nodes[1].y = -inf;
    const std::vector<Diagnostic> found = validate_model(model);
    // A non-finite coordinate stops the member's length check. Each node reports both of its
    // coordinates.
    EXPECT_EQ(displays_for(found, member1), Strings{});
    EXPECT_EQ(displays_for(found, EntityRef{EntityKind::node, 1}),
              Strings{"ERROR FEM005: Node 1 has a non-finite coordinate (x = 0, y = -inf)."});
    EXPECT_EQ(displays_for(found, EntityRef{EntityKind::node, 2}),
              Strings{"ERROR FEM005: Node 2 has a non-finite coordinate (x = NaN, y = 0)."});
}

TEST(ValidateModel, SlendernessAboveThreeHundredWarnsWithTheRoundedValue) {
    // A generic section of A = 1 m² and I = 1 m⁴ has r = 1 m, so L/r is the length itself.
    struct Case {
        const char* name;
        double length;
        Strings expected;
    };
    // The threshold compares the unrounded value, so 300.4 warns even though it shows as 300. The
    // shown value rounds half to even: 300.5 becomes 300 and 301.5 becomes 302.
    const Case cases[] = {
        {"exactly 300", 300.0, {}},
        {"300.4", 300.4, {"WARNING FEM102: Member 1 has slenderness L/r = 300, above 300."}},
        {"350.6", 350.6, {"WARNING FEM102: Member 1 has slenderness L/r = 351, above 300."}},
        {"tie to even below", 300.5, {"WARNING FEM102: Member 1 has slenderness L/r = 300, above 300."}},
        {"tie to even above", 301.5, {"WARNING FEM102: Member 1 has slenderness L/r = 302, above 300."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = cantilever(c.length);
        model.sections[1] = generic(1, 1.0, 1.0);
        EXPECT_EQ(displays_for(validate_model(model), member1), c.expected);
    }
    // A rectangle 0.2 wide and 0.4 deep turned by 90°: r = 0.2/√12, so 20 m gives L/r = 100·√12 ≈ 346.4.
    Model rotated = cantilever(20.0);
    rotated.sections[1].rotated_90 = true;
    EXPECT_EQ(displays_for(validate_model(rotated), member1),
              Strings{"WARNING FEM102: Member 1 has slenderness L/r = 346, above 300."});
    rotated.sections[1].rotated_90 = false;  // r = 0.4/√12: L/r ≈ 173
    EXPECT_EQ(displays_for(validate_model(rotated), member1), Strings{});
}

// E must be finite and positive, and ν must lie strictly between -1 and 0.5. ρ and α must be
// finite and not negative, where -0.0 counts as zero. Findings follow the order E, ν, ρ, α.
TEST(ValidateModel, MaterialValueRanges) {
    struct Case {
        const char* name;
        Material material;
        Strings expected;
    };
    // Keeps the material id at 1, so every case is checked through the same subject.
    const auto with = [](double e, double nu, double rho, double alpha) { return material(1, e, nu, rho, alpha); };
    const Case cases[] = {
        {"E 0 and nu 0.7: E first", with(0.0, 0.7, 0.0, 0.0),
         {"ERROR FEM004: Material 1 has Young's modulus E = 0 Pa; it must be finite and positive.",
          "ERROR FEM004: Material 1 has Poisson's ratio ν = 0.7; it must lie in (-1, 0.5)."}},
        {"nu 0.5", with(1.0, 0.5, 0.0, 0.0),
         {"ERROR FEM004: Material 1 has Poisson's ratio ν = 0.5; it must lie in (-1, 0.5)."}},
        {"nu -1", with(1.0, -1.0, 0.0, 0.0),
         {"ERROR FEM004: Material 1 has Poisson's ratio ν = -1; it must lie in (-1, 0.5)."}},
        {"nu 0.4999 and -0 density and expansion", with(1.0, 0.4999, -0.0, -0.0), {}},
        {"nu -0.9999", with(1.0, -0.9999, 0.0, 0.0), {}},
        {"all NaN", with(nan, nan, nan, nan),
         {"ERROR FEM004: Material 1 has Young's modulus E = NaN Pa; it must be finite and positive.",
          "ERROR FEM004: Material 1 has Poisson's ratio ν = NaN; it must lie in (-1, 0.5).",
          "ERROR FEM004: Material 1 has density ρ = NaN kg/m³; it must be finite and not negative.",
          "ERROR FEM004: Material 1 has thermal expansion α = NaN 1/K; it must be finite and not negative."}},
        {"negative density, infinite expansion, infinite E", with(inf, 0.3, -1.5, inf),
         {"ERROR FEM004: Material 1 has Young's modulus E = inf Pa; it must be finite and positive.",
          "ERROR FEM004: Material 1 has density ρ = -1.5 kg/m³; it must be finite and not negative.",
          "ERROR FEM004: Material 1 has thermal expansion α = inf 1/K; it must be finite and not negative."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = cantilever();
        model.materials[1] = c.material;
        EXPECT_EQ(displays_for(validate_model(model), EntityRef{EntityKind::material, 1}), c.expected);
    }
}

TEST(ValidateModel, SectionRules) {
    struct Case {
        const char* name;
        Section section;
        Strings expected;
    };
    Section rotated_generic = generic(1, 0.01, 1e-5);
    rotated_generic.rotated_90 = true;
    Section rotated_bad_generic = generic(1, 0.01, -1e-5);
    rotated_bad_generic.rotated_90 = true;
    // A section stops at its first failing rule. Area 0 hides the negative inertia, and a negative
    // inertia hides the rotation finding. Inertia -0.0 is accepted.
    const Case cases[] = {
        {"rotated generic", rotated_generic,
         {"ERROR FEM004: Section 1 has a generic section has no geometry to rotate."}},
        {"generic area 0 stops at the first rule", generic(1, 0.0, -1.0),
         {"ERROR FEM004: Section 1 has area A = 0 m²; it must be finite and positive."}},
        {"generic negative inertia before rotation", rotated_bad_generic,
         {"ERROR FEM004: Section 1 has inertia I = -0.00001 m⁴; it must be finite and not negative."}},
        {"generic inertia -0 is accepted", generic(1, 0.01, -0.0), {}},
        {"rectangle of width 0", rectangle(1, 0.0, 0.4),
         {"ERROR FEM004: Section 1 has width 0 m and height 0.4 m; both must be finite and positive."}},
        {"built-up without parts", Section{.id = 1, .name = "B", .shape = BuiltUp{}},
         {"ERROR FEM004: Section 1 has a built-up section with no parts."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = cantilever();
        model.members[1].releases = {.start_moment = true, .end_moment = true};  // no zero-inertia finding
        model.sections[1] = c.section;
        EXPECT_EQ(displays_for(validate_model(model), EntityRef{EntityKind::section, 1}), c.expected);
    }
}

TEST(ValidateModel, ZeroInertiaSectionNamesTheFirstFrameMemberThatBends) {
    Model model = cantilever();
    model.nodes[3] = node(3, 5.0, 3.0);
    model.nodes[4] = node(4, 0.0, 3.0);
    model.sections[2] = generic(2, 0.01, 0.0);
    Member bar = truss(2, 2, 3);
    bar.section_id = 2;
    Member pinned = frame(3, 3, 4);
    pinned.section_id = 2;
    pinned.releases = {.start_moment = true, .end_moment = true};
    model.members[2] = bar;
    model.members[3] = pinned;
    const EntityRef section2{EntityKind::section, 2};
    // A truss bar and a frame member pinned at both ends both do without bending stiffness, so
    // zero inertia draws nothing yet.
    EXPECT_EQ(displays_for(validate_model(model), section2), Strings{});

    Member bending = frame(5, 4, 1);
    bending.section_id = 2;
    model.members[5] = bending;
    model.members[6] = frame(6, 2, 4);  // a later one is not named
    model.members[6].section_id = 2;
    // Member 5 is named and member 6 is not: only one member is ever given.
    EXPECT_EQ(displays_for(validate_model(model), section2),
              Strings{"ERROR FEM004: Section 2 has zero inertia but frame member 5 needs bending stiffness (only "
                      "a member pinned at both ends can do without)."});
}

TEST(ValidateModel, TimoshenkoMemberNeedsAShearArea) {
    Model model = cantilever();
    model.members[1].theory = BeamTheory::timoshenko;
    // A rectangle has geometry and so a shear area. A generic section has neither.
    EXPECT_EQ(displays(validate_model(model)), Strings{});  // a rectangle has a shear area
    model.sections[1] = generic(1, 0.01, 1e-5);
    EXPECT_EQ(displays_for(validate_model(model), member1),
              Strings{"ERROR FEM004: Member 1 uses Timoshenko beam theory, but section 1 has no shear area; use a "
                      "section with geometry or Euler–Bernoulli."});
    model.members[1].section_id = 9;  // a missing section gives nothing here
    // A missing section gives only the reference error, and the shear-area rule is not tried.
    EXPECT_EQ(displays_for(validate_model(model), member1),
              Strings{"ERROR FEM003: Member 1 references section 9, which does not exist."});
}

TEST(ValidateModel, MemberSettingsThatBarsIgnoreAndMechanisms) {
    struct Case {
        const char* name;
        ElementKind type;
        BeamTheory theory;
        EndReleases releases;
        Strings expected;
    };
    const auto bt = BeamTheory::timoshenko;
    const auto eb = BeamTheory::euler_bernoulli;
    // A truss member gets one warning for each ignored setting. Once both axial ends are released,
    // only the axial mechanism is reported, even though both shear ends are released too. Two
    // moment releases alone are allowed.
    const Case cases[] = {
        {"truss with Timoshenko and a release", ElementKind::truss2d, bt, {.end_moment = true},
         {"WARNING FEM107: Member 1 is a pinned–pinned axial bar; its Timoshenko beam theory is ignored.",
          "WARNING FEM107: Member 1 is a pinned–pinned axial bar; its end releases setting (a truss member is "
          "always pinned at both ends) is ignored."}},
        {"axial and shear released at both ends", ElementKind::frame2d, eb,
         {.start_axial = true, .start_shear = true, .end_axial = true, .end_shear = true},
         {"ERROR FEM004: Member 1 is a mechanism by itself: the axial force is released at both ends."}},
        {"shear released at both ends", ElementKind::frame2d, eb, {.start_shear = true, .end_shear = true},
         {"ERROR FEM004: Member 1 is a mechanism by itself: the shear force is released at both ends."}},
        {"both moments and one shear", ElementKind::frame2d, eb,
         {.start_moment = true, .end_shear = true, .end_moment = true},
         {"ERROR FEM004: Member 1 is a mechanism by itself: both moments and one shear force are released."}},
        {"both moments only", ElementKind::frame2d, eb, {.start_moment = true, .end_moment = true}, {}},
        {"Timoshenko frame with a section that bends", ElementKind::frame2d, bt,
         {.start_moment = true, .end_moment = true}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = cantilever();
        model.members[1].type = c.type;
        model.members[1].theory = c.theory;
        model.members[1].releases = c.releases;
        EXPECT_EQ(displays_for(validate_model(model), member1), c.expected);
    }
}

TEST(ValidateModel, SupportsAndSprings) {
    struct Case {
        const char* name;
        Support support;
        Strings expected;
    };
    // A -0.0 spring counts as zero. A NaN kx on the restrained ux is only "not finite". The FEM005
    // rows sort after the FEM004 rows, and within a code the order is angle, then kx, ky, krz.
    const Case cases[] = {
        {"spring on a restrained direction", {.ux = true, .uy = true, .rz = true, .kx = 5.0},
         {"ERROR FEM004: The spring kx = 5 of the support at node 1 acts on a rigidly restrained DOF; use either "
          "the restraint or the spring."}},
        {"negative zero spring", {.ux = true, .uy = true, .rz = true, .kx = -0.0}, {}},
        {"angle, then springs in order kx, ky, krz",
         {.ux = true, .uy = true, .rz = true, .kx = nan, .ky = -2.0, .krz = 1e3, .angle = inf},
         {"ERROR FEM004: The spring ky = -2 of the support at node 1 is negative.",
          "ERROR FEM004: The spring krz = 1000 of the support at node 1 acts on a rigidly restrained DOF; use "
          "either the restraint or the spring.",
          "ERROR FEM005: The support at node 1 has a non-finite rotation angle (inf).",
          "ERROR FEM005: The spring kx = NaN of the support at node 1 is not finite."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = cantilever();
        model.supports[1] = c.support;
        EXPECT_EQ(displays_for(validate_model(model), EntityRef{EntityKind::support, 1}), c.expected);
    }
}

TEST(ValidateModel, SupportAtAMissingNodeIsStillExamined) {
    Model model = cantilever();
    model.supports[9] = Support{.ux = true, .kx = 1.0};
    // The missing node does not stop the spring check.
    EXPECT_EQ(displays_for(validate_model(model), EntityRef{EntityKind::support, 9}),
              (Strings{"ERROR FEM003: A support is attached to node 9, which does not exist.",
                       "ERROR FEM004: The spring kx = 1 of the support at node 9 acts on a rigidly restrained DOF; "
                       "use either the restraint or the spring."}));
}

TEST(ValidateModel, FreeStructures) {
    struct Case {
        const char* name;
        std::optional<Support> support_of_second_frame;
        Strings expected;
    };
    // The second frame is named by its smallest node, 10, with its 3 nodes. A positive spring or a
    // rotation flag alone restrains it, while a negative spring does not.
    const Case cases[] = {
        {"no support",
         std::nullopt,
         {"ERROR FEM007: The structure containing node 10 (3 nodes) has no restrained degree of freedom and can "
          "move freely."}},
        {"spring only", Support{.kx = 1000.0}, {}},
        {"negative spring only", Support{.kx = -5.0},
         {"ERROR FEM007: The structure containing node 10 (3 nodes) has no restrained degree of freedom and can "
          "move freely."}},
        {"rotation restrained only", Support{.rz = true}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = cantilever();
        model.nodes[12] = node(12, 10.0, 0.0);
        model.nodes[10] = node(10, 11.0, 0.0);
        model.nodes[11] = node(11, 12.0, 0.0);
        model.members[7] = frame(7, 12, 10);
        model.members[8] = frame(8, 11, 12);
        if (c.support_of_second_frame) model.supports[11] = *c.support_of_second_frame;
        Strings free;
        // Only FEM007 findings are kept, so the other checks cannot affect the comparison.
        for (const Diagnostic& d : validate_model(model))
            if (d.code == DiagnosticCode::FEM007) free.push_back(format_diagnostic(d));
        EXPECT_EQ(free, c.expected);
    }
}

TEST(ValidateModel, MemberProfilesAndBuiltUpParts) {
    Model model = cantilever();
    model.member_profiles[1] = MemberProfile{.id = 1, .name = "P", .section_id = 1, .material_id = 1};
    model.member_profiles[2] = MemberProfile{.id = 2, .name = "Q", .section_id = 8, .material_id = 9};
    model.members[1].profile_id = 1;
    // Profile 2 is used by no member, but its references are still checked.
    EXPECT_EQ(displays(validate_model(model)),
              (Strings{"ERROR FEM003: Member profile 2 refers to section 8, which does not exist.",
                       "ERROR FEM003: Member profile 2 refers to material 9, which does not exist."}));

    model.members[1].profile_id = 2;
    // A profile whose section and material differ from the member's draws FEM006 under the member.
    EXPECT_EQ(displays_for(validate_model(model), member1),
              Strings{"ERROR FEM006: Member 1 uses section 1 and material 1, but its member profile 2 gives "
                      "section 8 and material 9."});
    model.members[1].profile_id = 3;
    model.members[1].theory = BeamTheory::timoshenko;  // theory is never compared with the profile
    // A missing profile gives only the reference error, with no comparison.
    EXPECT_EQ(displays_for(validate_model(model), member1),
              Strings{"ERROR FEM003: Member 1 refers to member profile 3, which does not exist."});

    Model built = cantilever();
    const SectionPart plate = part(Rectangular{0.2, 0.02}, 0.21, 4);
    const SectionPart web = part(Rectangular{0.02, 0.4}, 0.0, std::nullopt);
    const SectionPart base = part(Rectangular{0.2, 0.02}, -0.21, 5);
    // Parts are numbered from 1. The web has no material and uses the member's, so only parts 1
    // and 3 draw findings.
    built.sections[1] = Section{.id = 1, .name = "B", .shape = BuiltUp{{plate, web, base}}};
    EXPECT_EQ(displays(validate_model(built)),
              (Strings{"ERROR FEM003: Part 1 of section 1 refers to material 4, which does not exist.",
                       "ERROR FEM003: Part 3 of section 1 refers to material 5, which does not exist."}));
}

TEST(ValidateForAnalysis, MissingRequestedCasesAndCombinations) {
    Model model = cantilever();
    model.load_cases[1].active = false;  // an inactive case may be requested
    const EntityId cases[] = {99, 1, 99};
    const EntityId combinations[] = {7};
    const std::vector<Diagnostic> found = validate_for_analysis(model, cases, combinations);
    // Each requested id is checked in turn, so the repeated 99 gives two equal diagnostics. Being
    // inactive does not block a request; the case keeps only its usual warning.
    EXPECT_EQ(displays(found),
              (Strings{"ERROR FEM006: Load case 99 was requested for analysis but does not exist.",
                       "ERROR FEM006: Load case 99 was requested for analysis but does not exist.",
                       "ERROR FEM006: Load combination 7 was requested for analysis but does not exist.",
                       "WARNING FEM103: Load case 1 (Dead) is inactive."}));
    EXPECT_EQ(found[0], found[1]);
    EXPECT_EQ(found[2].subject, (EntityRef{EntityKind::load_combination, 7}));
    // The single-case and case-list forms give what validate_for_analysis gives with no
    // combinations.
    EXPECT_EQ(validate_for_load_case(model, 99), validate_for_analysis(model, std::vector<EntityId>{99}, {}));
    EXPECT_EQ(validate_for_load_cases(model, cases), validate_for_analysis(model, cases, {}));
}

TEST(ValidateModel, FindingsAreOrderedByCodeThenSubject) {
    Model model = cantilever();
    model.nodes[3] = node(3, 5.0, 0.0);                 // FEM101 node 3 (step 6)
    model.materials[1].young_modulus = -1.0;            // FEM004 material 1 (step 2)
    model.members[1].type = ElementKind::truss2d;       // FEM107 ×2 member 1 (step 5)
    model.members[1].theory = BeamTheory::timoshenko;
    model.members[1].releases.start_axial = true;
    model.members[2] = frame(2, 2, 7);                  // FEM003 member 2 (step 1)
    model.members[2].releases = {.start_shear = true, .end_shear = true};  // FEM004 member 2 (step 5)
    model.nodal_loads[1].node_id = 8;                   // FEM003 nodal load 1 (step 7)
    model.analysis.second_order.max_iterations = 0;     // FEM004 without subject (step 10)
    model.load_combinations[1] = combination(1, "ULS");  // FEM103 (step 9)
    // Within FEM004, the finding without a subject comes first, then member 2, then material 1.
    // Subject-less findings lead, and members precede materials.
    EXPECT_EQ(displays(validate_model(model)),
              (Strings{
                  "ERROR FEM003: Member 2 references node 7, which does not exist.",
                  "ERROR FEM003: Nodal load 1 acts on node 8, which does not exist.",
                  "ERROR FEM004: The second-order iteration limit is 0; at least 1 iteration is needed.",
                  "ERROR FEM004: Member 2 is a mechanism by itself: the shear force is released at both ends.",
                  "ERROR FEM004: Material 1 has Young's modulus E = -1 Pa; it must be finite and positive.",
                  "WARNING FEM101: Node 3 is not connected to any member.",
                  "WARNING FEM103: Load combination 1 (ULS) has no load cases.",
                  "WARNING FEM107: Member 1 is a pinned–pinned axial bar; its Timoshenko beam theory is ignored.",
                  "WARNING FEM107: Member 1 is a pinned–pinned axial bar; its end releases setting (a truss member "
                  "is always pinned at both ends) is ignored.",
              }));
}

TEST(ValidateModel, SameModelGivesTheSameListAndIsNotChanged) {
    Model model = cantilever();
    // A far coordinate and a member to missing node 9 give the run several findings to repeat.
    model.nodes[3] = node(3, 1e300, 0.0);
    model.members[2] = frame(2, 2, 3);
    model.members[3] = frame(3, 3, 9);
    const Model before = model;
    const std::vector<Diagnostic> first = validate_model(model);
    // A second run yields an equal list.
    EXPECT_EQ(validate_model(model), first);
    // Validation leaves the revision, nodes and members as they were.
    EXPECT_EQ(model.revision, before.revision);
    EXPECT_EQ(model.nodes, before.nodes);
    EXPECT_EQ(model.members, before.members);
}

}  // namespace
}  // namespace validate_model_test
}  // namespace kx::core
