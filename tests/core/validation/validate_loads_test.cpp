// Load and settings checks of model validation: nodal and member loads, thermal loads, load cases,
// prescribed support displacements, combinations, second-order settings and imperfections.
#include "core/validation/validate_model.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/validation/validate_loads.hpp"
#include "validation_fixtures.hpp"

namespace kx::core {
namespace validate_loads_test {
namespace {

using namespace kx::core::testing;
using Strings = std::vector<std::string>;

// Shared non-finite inputs; the expected texts print them as "NaN", "inf" and "-inf".
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

const EntityRef member_load1{EntityKind::member_load, 1};
const EntityRef load_case1{EntityKind::load_case, 1};

// Builds member load 1 in load case 1, the case that the cantilever fixture holds, so only the
// member and the kind vary between tests.
MemberLoad member_load(EntityId member_id, MemberLoadKind kind) {
    return MemberLoad{1, 1, member_id, LoadCoordSystem::local, kind};
}

// Runs full validation and keeps only the display strings whose subject is member load 1.
Strings member_load_findings(const Model& model) { return displays_for(validate_model(model), member_load1); }

TEST(ValidateLoads, NodalLoadRowsAllApply) {
    Model model = cantilever();
    // The arguments are load id 1, load case 4, node 9 and the values Fx, Fy, Mz. A missing node
    // stops neither the case check nor the value check. The two FEM003 rows keep their production
    // order, node before case, and FEM005 sorts after them.
    model.nodal_loads[1] = nodal_load(1, 4, 9, nan, 0.0, -inf);
    EXPECT_EQ(displays_for(validate_model(model), EntityRef{EntityKind::nodal_load, 1}),
              (Strings{"ERROR FEM003: Nodal load 1 acts on node 9, which does not exist.",
                       "ERROR FEM003: Nodal load 1 belongs to load case 4, which does not exist.",
                       "ERROR FEM005: Nodal load 1 has a non-finite value (Fx = NaN N, Fy = 0 N, Mz = -inf N·m)."}));
}

TEST(ValidateLoads, NonFiniteMemberLoadGetsNoPositionFinding) {
    Model model = cantilever();
    // Member 7 does not exist, and the NaN in qx is still reported.
    model.member_loads[1] = member_load(7, Uniform{nan, 0.0});
    EXPECT_EQ(member_load_findings(model),
              (Strings{"ERROR FEM003: Member load 1 acts on member 7, which does not exist.",
                       "ERROR FEM005: Member load 1 has a non-finite value (qx = NaN)."}));
    // On an existing member, a partial load with a NaN start and an infinite intensity lists both.
    model.member_loads[1] = MemberLoad{1, 3, 1, LoadCoordSystem::global, PartialUniform{nan, 9.0, 0.0, inf}};
    // The end at 9 m lies beyond the 5 m member, yet no FEM010 appears, because a non-finite start
    // skips the position check. Both bad fields are listed, start before qy.
    EXPECT_EQ(member_load_findings(model),
              (Strings{"ERROR FEM003: Member load 1 belongs to load case 3, which does not exist.",
                       "ERROR FEM005: Member load 1 has a non-finite value (start = NaN, qy = inf)."}));
}

TEST(ValidateLoads, PositionsOnAFiveMetreMember) {
    struct Case {
        const char* name;
        MemberLoadKind load;
        Strings expected;
    };
    // The tolerance is 1e-9 m at each end. An order fault is reported instead of the range fault.
    // Ends within the tolerance are clamped onto the member, so 5 to 5.000000001 becomes 5 to 5, a
    // zero length, and is reported too short. Positions print in plain decimals, as in
    // -0.000000002.
    const Case cases[] = {
        {"end before start", PartialUniform{2.0, 1.0, 0.0, -1.0},
         {"ERROR FEM010: Member load 1 covers 2 m to 1 m: the end must lie beyond the start."}},
        {"equal ends", LinearlyVarying{3.0, 3.0, 0.0, 1.0, 0.0, 2.0},
         {"ERROR FEM010: Member load 1 covers 3 m to 3 m: the end must lie beyond the start."}},
        {"starts before the member", PartialUniform{-0.5, 1.0, 0.0, -1.0},
         {"ERROR FEM010: Member load 1 covers -0.5 m to 1 m, outside member 1 (length 5 m)."}},
        {"ends beyond the member", LinearlyVarying{4.0, 5.000000002, 0.0, 1.0, 0.0, 2.0},
         {"ERROR FEM010: Member load 1 covers 4 m to 5.000000002 m, outside member 1 (length 5 m)."}},
        {"too short", PartialUniform{2.0, 2.0000000005, 0.0, -1.0},
         {"ERROR FEM010: Member load 1 covers 2 m to 2.0000000005 m: the loaded length on member 1 is too "
          "short (must exceed 0.000000001 m)."}},
        {"too short after clamping", PartialUniform{5.0, 5.000000001, 0.0, -1.0},
         {"ERROR FEM010: Member load 1 covers 5 m to 5.000000001 m: the loaded length on member 1 is too "
          "short (must exceed 0.000000001 m)."}},
        {"within the tolerance at both ends", PartialUniform{-1e-9, 5.000000001, 0.0, -1.0}, {}},
        {"force beyond the end", ConcentratedForce{5.000000002, 0.0, -1.0},
         {"ERROR FEM010: Member load 1 acts at 5.000000002 m, outside member 1 (length 5 m)."}},
        {"force within the tolerance", ConcentratedForce{5.0000000005, 0.0, -1.0}, {}},
        {"moment before the start", ConcentratedMoment{-2e-9, 1.0},
         {"ERROR FEM010: Member load 1 acts at -0.000000002 m, outside member 1 (length 5 m)."}},
        {"uniform", Uniform{0.0, -1.0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = cantilever();
        model.member_loads[1] = member_load(1, c.load);
        EXPECT_EQ(member_load_findings(model), c.expected);
    }
}

TEST(ValidateLoads, PositionIsNotTriedWithoutAMemberLength) {
    Model model = cantilever();
    // A NaN coordinate makes the length non-finite. The force at 50 m on a member meant to be 5 m
    // long then draws no position finding under the load.
    model.nodes[2].y = nan;
    model.member_loads[1] = member_load(1, ConcentratedForce{50.0, 0.0, 1.0});
    EXPECT_EQ(member_load_findings(model), Strings{});
}

TEST(ValidateLoads, ThermalLoadRules) {
    struct Case {
        const char* name;
        // Each case changes the model through a captureless lambda, which converts to this
        // function pointer.
        void (*change)(Model&);
        Thermal load;
        Strings expected;
    };
    const Case cases[] = {
        {"gradient on a truss member", [](Model& m) { m.members[1].type = ElementKind::truss2d; }, {0.0, 10.0},
         {"ERROR FEM010: Thermal load 1: a temperature gradient cannot act on axial bar 1, which has no bending "
          "stiffness."}},
        {"uniform change on a truss member", [](Model& m) { m.members[1].type = ElementKind::truss2d; },
         {20.0, 0.0}, {}},
        {"gradient on a generic section", [](Model& m) { m.sections[1] = generic(1, 0.01, 1e-5); }, {0.0, 10.0},
         {"ERROR FEM010: Thermal load 1: a temperature gradient needs the depth of section 1, which a generic "
          "section does not have."}},
        {"no expansion: one finding only",
         [](Model& m) {
             // Zero expansion on a truss member gives only the α finding. The gradient-on-a-bar
             // finding is then not reported.
             m.members[1].type = ElementKind::truss2d;
             m.materials[1].thermal_expansion = -0.0;
         },
         {0.0, 10.0},
         {"ERROR FEM010: Thermal load 1: material 1 of member 1 has no thermal expansion coefficient α."}},
        {"axial strain overflows", [](Model& m) { m.materials[1].thermal_expansion = 1e300; }, {1e10, 0.0},
         {"ERROR FEM010: Thermal load 1: imposed axial strain α·ΔT on member 1 overflows."}},
        {"curvature overflows", [](Model& m) { m.materials[1].thermal_expansion = 1e300; }, {0.0, 1e10},
         {"ERROR FEM010: Thermal load 1: imposed thermal curvature α·ΔT_g/h on member 1 overflows."}},
        {"missing material and section pass the rules over",
         [](Model& m) {
             // The missing material 8 and section 9 are reported under the member, not under the
             // thermal load, and they stop the thermal rules.
             m.members[1].material_id = 8;
             m.members[1].section_id = 9;
         },
         {0.0, 10.0}, {}},
        {"ordinary load", [](Model&) {}, {30.0, -10.0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = cantilever();
        // Every case starts from a fresh cantilever, so the changes of one case never reach the
        // next.
        c.change(model);
        model.member_loads[1] = member_load(1, c.load);
        EXPECT_EQ(member_load_findings(model), c.expected);
    }
}

TEST(ValidateLoads, ThermalLoadOnBuiltUpSections) {
    Model model = cantilever();
    model.materials[2] = material(2, 11e9, 0.3, 500.0, 0.0);  // a timber plate without expansion
    const SectionShape plate = Rectangular{0.2, 0.05};
    const SectionShape web = Rectangular{0.02, 0.3};
    // The web has no material of its own and falls back to the member's material 1. The plate,
    // part 2, uses material 2, which has α = 0, so the finding names part 2.
    model.sections[1] = Section{1, "B", BuiltUp{{part(web, 0.0, std::nullopt), part(plate, 0.175, 2)}}, false};
    model.member_loads[1] = member_load(1, Thermal{10.0, 0.0});
    EXPECT_EQ(member_load_findings(model),
              Strings{"ERROR FEM010: Thermal load 1: material 2 of part 2 of section 1 (member 1) has no thermal "
                      "expansion coefficient α."});

    // Every part has its own material, so the member's material without expansion is never used.
    model.materials[1].thermal_expansion = 0.0;
    model.materials[3] = steel(3);
    // Both parts now use steel material 3, so the member's material 1 with α = 0 is never
    // consulted.
    model.sections[1] = Section{1, "B", BuiltUp{{part(web, 0.0, 3), part(plate, 0.175, 3)}}, false};
    EXPECT_EQ(member_load_findings(model), Strings{});
    // A part without its own material brings the member's material back into use, and the finding
    // then names material 1 of member 1.
    model.sections[1] = Section{1, "B", BuiltUp{{part(web, 0.0, std::nullopt), part(plate, 0.175, 3)}}, false};
    EXPECT_EQ(member_load_findings(model),
              Strings{"ERROR FEM010: Thermal load 1: material 1 of member 1 has no thermal expansion coefficient α."});
}

TEST(ValidateLoads, LoadCaseContent) {
    struct Case {
        const char* name;
        LoadCase load_case;
        bool with_load;
        Strings expected;
    };
    // Self-weight alone counts as content, so this case draws no "no loads" warning.
    LoadCase self_weight = load_case(2, "Self");
    self_weight.include_self_weight = true;
    LoadCase inactive = load_case(2, "Wind");
    inactive.active = false;
    LoadCase inactive_loaded = inactive;
    LoadCase bad_gravity = self_weight;
    // Gravity has a NaN y component, and the case is also made inactive, so both findings are
    // expected.
    bad_gravity.gravity = Gravity{0.0, nan};
    bad_gravity.active = false;
    // A prescribed support displacement also counts as content.
    LoadCase displaced = load_case(2, "Settlement");
    displaced.support_displacements[1] = SupportDisplacement{0.0, -0.01, 0.0};
    // An inactive case is reported as inactive whether or not it has loads, and never also as
    // empty. The braces in a name are printed as they are, not read as format fields.
    const Case cases[] = {
        {"active with self-weight only", self_weight, false, {}},
        {"inactive", inactive, false, {"WARNING FEM103: Load case 2 (Wind) is inactive."}},
        {"inactive with a load", inactive_loaded, true, {"WARNING FEM103: Load case 2 (Wind) is inactive."}},
        {"active with nothing", load_case(2, ""), false, {"WARNING FEM103: Load case 2 () has no loads."}},
        {"active with an invalid load", load_case(2, "Live"), true, {}},
        {"braces in the name are kept as they are", load_case(2, "{} and {}"), false,
         {"WARNING FEM103: Load case 2 ({} and {}) has no loads."}},
        {"non-finite gravity", bad_gravity, false,
         {"ERROR FEM005: Load case 2 (Self) includes self-weight with a non-finite gravity (gx = 0 m/s², gy = NaN "
          "m/s²).",
          "WARNING FEM103: Load case 2 (Self) is inactive."}},
        {"only prescribed displacements", displaced, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = cantilever();
        model.load_cases[2] = c.load_case;
        // A load on a missing member still gives its case content.
        if (c.with_load) model.member_loads[5] = MemberLoad{5, 2, 99, LoadCoordSystem::local, Uniform{0.0, -1.0}};
        // FEM005 sorts before FEM103, so the gravity error comes ahead of the inactive warning.
        EXPECT_EQ(displays_for(validate_model(model), EntityRef{EntityKind::load_case, 2}), c.expected);
    }
}

TEST(ValidateLoads, PrescribedSupportDisplacements) {
    // Node 1 fixed with a frame member; node 3 restrained in rz, reached only by a truss member;
    // node 4 held in uy only and reached by a frame member; node 5 reached by no member; node 9 missing.
    Model model = cantilever();
    model.nodes[3] = node(3, 0.0, 3.0);
    model.nodes[4] = node(4, 5.0, 3.0);
    model.members[2] = truss(2, 3, 2);
    model.members[3] = frame(3, 3, 4);
    // Member 3 also reaches node 3, but its start moment is released there. No member at node 3
    // therefore carries rotation.
    model.members[3].releases.start_moment = true;
    model.supports[3] = Support{.ux = true, .uy = true, .rz = true};
    // This is a reference, so the displacements land in the fixture's load case 1.
    LoadCase& settlement = model.load_cases[1];
    // Node 1 is fixed in every direction with a frame member, so all three non-zero values pass.
    settlement.support_displacements[1] = SupportDisplacement{0.001, -0.02, 0.003};
    // The zero Δx and Δy need nothing. Only the non-zero Δθ is tested, and it fails because no
    // member provides rotation at node 3.
    settlement.support_displacements[3] = SupportDisplacement{0.0, 0.0, 0.01};
    // Zero values, including -0.0, are not checked against restraints, so node 4 passes in case 1.
    settlement.support_displacements[4] = SupportDisplacement{0.0, -0.0, 0.0};
    settlement.support_displacements[9] = SupportDisplacement{1.0, 0.0, 0.0};
    model.load_cases[2] = load_case(2, "Odd");
    model.load_cases[2].active = false;  // inactive cases are examined as well
    // Node 2 has no support, yet only FEM005 is reported. A non-finite triple is not checked
    // further, and -0.0 prints with its sign.
    model.load_cases[2].support_displacements[2] = SupportDisplacement{nan, 0.00001, -0.0};
    // Δy = 2.5e16 is finite and uy is restrained, so it passes. Δx and Δθ are unrestrained, and
    // each draws its own finding.
    model.load_cases[2].support_displacements[4] = SupportDisplacement{0.5, 2.5e16, 1.5};
    model.supports[4] = Support{.uy = true};
    model.nodes[5] = node(5, 9.0, 9.0);  // supported, but no member reaches it
    model.supports[5] = Support{.uy = true};
    // For a node that no member reaches, the "no connected member" text is given, even though uy
    // is restrained.
    model.load_cases[2].support_displacements[5] = SupportDisplacement{0.0, -0.25, 0.0};
    const std::vector<Diagnostic> found = validate_model(model);
    EXPECT_EQ(displays_for(found, load_case1),
              (Strings{"ERROR FEM003: Load case 1 prescribes a displacement of node 9, which does not exist.",
                       "ERROR FEM010: Load case 1 prescribes Δθ = 0.01 at node 3, but no connected member provides "
                       "that degree of freedom there."}));
    // The FEM010 rows keep their production order: node 4 x, node 4 θ, then node 5. The inactive
    // warning sorts last as FEM103.
    EXPECT_EQ(displays_for(found, EntityRef{EntityKind::load_case, 2}),
              (Strings{"ERROR FEM005: Load case 2 prescribes a non-finite displacement of node 2 ([NaN, 1e-5, -0.0]).",
                       "ERROR FEM010: Load case 2 prescribes Δx = 0.5 at node 4, but that degree of freedom is not "
                       "rigidly restrained there.",
                       "ERROR FEM010: Load case 2 prescribes Δθ = 1.5 at node 4, but that degree of freedom is not "
                       "rigidly restrained there.",
                       "ERROR FEM010: Load case 2 prescribes Δy = -0.25 at node 5, but no connected member provides "
                       "that degree of freedom there.",
                       "WARNING FEM103: Load case 2 (Odd) is inactive."}));
}

TEST(ValidateLoads, DebugFormOfNonFiniteDisplacements) {
    struct Case {
        SupportDisplacement value;
        const char* expected;
    };
    // As the cases show, integral values gain ".0". Magnitudes of 1e16 and above switch to
    // exponent form, while 9999999999999998.0 stays in full. 0.0001 prints plainly, but 0.00009
    // becomes -9e-5.
    const Case cases[] = {
        {{inf, 0.0, 1.5}, "[inf, 0.0, 1.5]"},
        {{-inf, 2.5e16, 0.0001}, "[-inf, 2.5e16, 0.0001]"},
        {{nan, 1e16, 9999999999999998.0}, "[NaN, 1e16, 9999999999999998.0]"},
        {{nan, -0.00009, 300.0}, "[NaN, -9e-5, 300.0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Model model = cantilever();
        model.load_cases[1].support_displacements[1] = c.value;
        EXPECT_EQ(displays_for(validate_model(model), load_case1),
                  Strings{std::string("ERROR FEM005: Load case 1 prescribes a non-finite displacement of node 1 (") +
                          c.expected + ")."});
    }
}

TEST(ValidateLoads, LoadCombinations) {
    Model model = cantilever();
    model.load_cases[2] = load_case(2, "Live");
    model.load_combinations[1] = combination(1, "ULS");
    // The entries are (case, factor) pairs: a zero factor is accepted. The missing case 7 draws
    // FEM003 for each of its two entries. Each repeat after the first entry of a case draws
    // FEM006, which gives two for case 2 and one for case 7.
    model.load_combinations[4] = combination(4, "", {{2, 1.0}, {2, 1.5}, {7, inf}, {2, 0.0}, {7, 1.0}});
    const std::vector<Diagnostic> found = validate_model(model);
    // An empty combination is a warning, not an error.
    EXPECT_EQ(displays_for(found, EntityRef{EntityKind::load_combination, 1}),
              Strings{"WARNING FEM103: Load combination 1 (ULS) has no load cases."});
    EXPECT_EQ(displays_for(found, EntityRef{EntityKind::load_combination, 4}),
              (Strings{"ERROR FEM003: Load combination 4 () uses load case 7, which does not exist.",
                       "ERROR FEM003: Load combination 4 () uses load case 7, which does not exist.",
                       "ERROR FEM005: Load combination 4 () has a non-finite factor inf for load case 7.",
                       "ERROR FEM006: Load combination 4 () lists load case 2 more than once.",
                       "ERROR FEM006: Load combination 4 () lists load case 2 more than once.",
                       "ERROR FEM006: Load combination 4 () lists load case 7 more than once."}));
}

TEST(ValidateLoads, SecondOrderSettings) {
    struct Case {
        const char* name;
        SecondOrderSettings settings;
        Strings expected;
    };
    // The lambda takes the tolerances first but builds the struct in its field order: iterations,
    // displacement tolerance, residual tolerance, subdivisions.
    const auto with = [](double displacement, double residual, std::uint32_t iterations, std::uint32_t parts) {
        return SecondOrderSettings{iterations, displacement, residual, parts};
    };
    // Subdivisions must lie in 1 to 100 inclusive, and the tolerances strictly between 0 and 1. A
    // NaN or infinite tolerance draws FEM005 in place of the range error. A residual tolerance of
    // 1e-300 is accepted.
    const Case cases[] = {
        {"defaults", SecondOrderSettings{}, {}},
        {"100 subdivisions pass", with(1e-8, 1e-8, 50, 100), {}},
        {"101 subdivisions", with(1e-8, 1e-8, 50, 101),
         {"ERROR FEM004: Second-order analysis is set to divide every member into 101 parts; use 1 to 100."}},
        {"0 subdivisions", with(1e-8, 1e-8, 50, 0),
         {"ERROR FEM004: Second-order analysis is set to divide every member into 0 parts; use 1 to 100."}},
        {"tolerances 1 and 0", with(1.0, 0.0, 50, 4),
         {"ERROR FEM004: The second-order displacement tolerance is 1; it must lie between 0 and 1 (exclusive).",
          "ERROR FEM004: The second-order residual tolerance is 0; it must lie between 0 and 1 (exclusive)."}},
        {"NaN tolerance gives FEM005 only", with(nan, -inf, 1, 1),
         {"ERROR FEM005: The second-order displacement tolerance is NaN; it must be a finite number.",
          "ERROR FEM005: The second-order residual tolerance is -inf; it must be a finite number."}},
        {"no iterations", with(0.5, 1e-300, 0, 1),
         {"ERROR FEM004: The second-order iteration limit is 0; at least 1 iteration is needed."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = cantilever();
        model.analysis.second_order = c.settings;  // examined whatever the analysis order
        EXPECT_EQ(displays(validate_model(model)), c.expected);
        std::vector<Diagnostic> direct;
        // Calling the check directly appends to the given vector. Every finding it gives, for
        // every case, has no subject.
        check_second_order_settings(model, direct);
        for (const Diagnostic& d : direct) EXPECT_EQ(d.subject, std::nullopt);
    }
}

TEST(ValidateLoads, BowImperfections) {
    struct Case {
        const char* name;
        ElementKind type;
        double bow;
        Strings expected;
    };
    // The member is 4 m long: L/50 = 0.08 m exactly.
    const Case cases[] = {
        {"exactly L/50", ElementKind::frame2d, -0.08, {}},
        {"above L/50", ElementKind::frame2d, 0.0800001,
         {"WARNING FEM106: Member 1 has a bow imperfection of 0.0800001 m, more than L/50 of its 4 m."}},
        {"any bow on a truss", ElementKind::truss2d, 0.001,
         {"WARNING FEM106: Member 1 is an axial bar; its bow imperfection of 0.001 m is ignored."}},
        {"non-finite", ElementKind::truss2d, nan,
         {"ERROR FEM005: Member 1 has a non-finite bow imperfection (NaN)."}},
        {"negative zero", ElementKind::truss2d, -0.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = cantilever(4.0);
        model.members[1].type = c.type;
        model.members[1].bow_imperfection = c.bow;
        EXPECT_EQ(displays_for(validate_model(model), EntityRef{EntityKind::member, 1}), c.expected);
    }
}

TEST(ValidateLoads, SwayImperfections) {
    struct Case {
        const char* name;
        double sway;
        Strings expected;
    };
    // The magnitude must be strictly below 0.5, so both ±0.5 fail and 0.4999 passes. An infinite
    // value gives FEM005 only. The case's finding sorts before the combination's.
    const Case cases[] = {
        {"0.5", 0.5,
         {"ERROR FEM004: load case 3 has a sway imperfection of 0.5 rad; it must be smaller than 0.5 rad in "
          "magnitude.",
          "ERROR FEM004: load combination 2 has a sway imperfection of 0.5 rad; it must be smaller than 0.5 rad in "
          "magnitude."}},
        {"-0.5", -0.5,
         {"ERROR FEM004: load case 3 has a sway imperfection of -0.5 rad; it must be smaller than 0.5 rad in "
          "magnitude.",
          "ERROR FEM004: load combination 2 has a sway imperfection of -0.5 rad; it must be smaller than 0.5 rad "
          "in magnitude."}},
        {"0.4999", 0.4999, {}},
        {"infinite", -inf,
         {"ERROR FEM005: load case 3 has a non-finite sway imperfection (-inf).",
          "ERROR FEM005: load combination 2 has a non-finite sway imperfection (-inf)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = cantilever();
        model.load_cases[3] = load_case(3, "Sway");
        // Self-weight gives case 3 content. Combination 2 uses existing cases 1 and 3, so the list
        // holds only sway findings.
        model.load_cases[3].include_self_weight = true;
        model.load_cases[3].sway_imperfection = c.sway;
        model.load_combinations[2] = combination(2, "C", {{1, 1.0}, {3, 1.0}});
        model.load_combinations[2].sway_imperfection = c.sway;
        EXPECT_EQ(displays(validate_model(model)), c.expected);
    }
}

}  // namespace
}  // namespace validate_loads_test
}  // namespace kx::core
