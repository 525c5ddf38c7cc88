// A load case's member loads in member axes (checks, coordinate systems, thermal loads, self-weight).
#include "fem/assembly/element_loads.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/builders.hpp"
#include "fem/elements/build.hpp"

namespace kx::fem {
namespace {

using namespace kx::core::testing;
using core::LoadCoordSystem;
using Linear = FemMemberLoad::Linear;

// Builds the elements for the model and gathers the member loads of load case 1 in member axes.
// `value()` assumes element building succeeds, so the model's own errors must only show up in
// `case_member_loads`. The result is returned unopened so that tests can read either the loads or
// the error.
std::expected<std::vector<CaseMemberLoad>, FemError> loads_of(const core::Model& model) {
    const std::vector<Element> elements = build_elements(model).value();
    return case_member_loads(model, 1, elements);
}

// Expects exactly one load from case 1 and returns it. The checks are non-fatal, so a wrong count
// is reported and the test then continues through `at(0)`.
FemMemberLoad only_load(const core::Model& model) {
    const auto loads = loads_of(model);
    EXPECT_TRUE(loads.has_value());
    EXPECT_EQ(loads->size(), 1u);
    return loads->at(0).load;
}

// The member runs from (0, 0) to (0, 4). Along the member, q1 = qx·cos + qy·sin, so global qy = 3
// becomes q1 = 3. Across it, q2 = qy·cos − qx·sin. A projected load is first scaled by |sin| for
// qx and |cos| for qy. So projected qx keeps its full value (−2 across), while projected qy
// vanishes.
TEST(CaseMemberLoads, CoordinateSystemsOnAVerticalMember) {
    // Vertical member (cos 0, sin 1): global qx = 2 acts across it, q2 = qy·cos − qx·sin = −2.
    struct Case {
        const char* name;
        LoadCoordSystem system;
        double qx, qy;
        // These are the expected start intensities along and across the member. The loads are
        // uniform, so the start values stand for the whole span.
        double q1, q2;
    };
    const Case cases[] = {
        {"local", LoadCoordSystem::local, 2.0, 3.0, 2.0, 3.0},
        {"global qx", LoadCoordSystem::global, 2.0, 0.0, 0.0, -2.0},
        {"projected qx (|sin| = 1)", LoadCoordSystem::global_projected, 2.0, 0.0, 0.0, -2.0},
        {"projected qy (|cos| = 0)", LoadCoordSystem::global_projected, 0.0, 3.0, 0.0, 0.0},
        {"global qy along the member", LoadCoordSystem::global, 0.0, 3.0, 3.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::Model model = one_member(0.0, 4.0);
        model.member_loads[1] = member_load(1, 1, 1, c.system, core::Uniform{c.qx, c.qy});
        const FemMemberLoad load = only_load(model);
        const auto& linear = std::get<Linear>(load.kind);
        EXPECT_NEAR(linear.q1_start, c.q1, 1e-15);
        EXPECT_NEAR(linear.q2_start, c.q2, 1e-15);
        // A uniform load is spread over the whole member, from 0 to its length of 4.
        EXPECT_EQ(linear.start, 0.0);
        EXPECT_EQ(linear.end, 4.0);
    }
}

// On the member from (0, 0) to (3, 3), cos = sin = √0.5. The force (fx 0, fy −2) at position 1
// turns into f1 = −2·sin and f2 = −2·cos. Scaling by |cos| would have halved the fy part to −1
// instead.
TEST(CaseMemberLoads, ProjectedPointForceIsNotScaled) {
    // On a 45° member a projected point force turns like a global one, without |sin| or |cos|.
    core::Model model = one_member(3.0, 3.0);
    model.member_loads[1] =
        member_load(1, 1, 1, LoadCoordSystem::global_projected, core::ConcentratedForce{1.0, 0.0, -2.0});
    const FemMemberLoad load = only_load(model);
    const auto& force = std::get<FemMemberLoad::PointForce>(load.kind);
    EXPECT_NEAR(force.f1, -2.0 * std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(force.f2, -2.0 * std::sqrt(0.5), 1e-15);
}

// On this 2 m member, positions just outside [0, 2] are snapped to the ends. Here −5e-10 becomes 0
// and 2 + 5e-10 becomes 2. A start of −2e-9 is already refused, so the tolerance lies between
// these two offsets.
TEST(CaseMemberLoads, PositionsWithinTheTolerance) {
    core::Model model = one_member(2.0, 0.0);
    model.member_loads[1] = member_load(1, 1, 1, LoadCoordSystem::local, core::PartialUniform{-5e-10, 2.0, 0.0, 1.0});
    EXPECT_EQ(std::get<Linear>(only_load(model).kind).start, 0.0);
    model.member_loads[1] = member_load(1, 1, 1, LoadCoordSystem::local, core::ConcentratedForce{2.0 + 5e-10, 0, 1});
    EXPECT_EQ(std::get<FemMemberLoad::PointForce>(only_load(model).kind).position, 2.0);

    // The loop below refuses four loads: a start below the tolerance, a zero-length span (1 to 1),
    // a start past its end (1.5 to 1), and a moment beyond the end. All four give the same error,
    // holding load id 1 and the value 2.0, which equals the member length here.
    const FemError out_of_range{FemError::MemberLoadOutOfRange{1, 2.0}};
    for (const core::MemberLoadKind& kind : std::initializer_list<core::MemberLoadKind>{
             core::PartialUniform{-2e-9, 2.0, 0.0, 1.0}, core::PartialUniform{1.0, 1.0, 0.0, 1.0},
             core::PartialUniform{1.5, 1.0, 0.0, 1.0}, core::ConcentratedMoment{2.1, 1.0}}) {
        model.member_loads[1] = member_load(1, 1, 1, LoadCoordSystem::local, kind);
        EXPECT_EQ(loads_of(model).error(), out_of_range);
    }
}

// Load 4 names member 7, which has no element, so the error carries both ids. An infinite
// intensity is refused next by load id.
TEST(CaseMemberLoads, RefusedLoads) {
    core::Model model = one_member(2.0, 0.0);
    model.member_loads[4] = member_load(4, 1, 7, LoadCoordSystem::local, core::Uniform{0, 1});
    EXPECT_EQ(loads_of(model).error(), (FemError{FemError::MemberLoadUnknownMember{4, 7}}));
    model.member_loads[4] =
        member_load(4, 1, 1, LoadCoordSystem::local, core::Uniform{0, std::numeric_limits<double>::infinity()});
    EXPECT_EQ(loads_of(model).error(), (FemError{FemError::NonFiniteMemberLoad{4}}));
    // Elements still build while load 4 is infinite. This lets the lookup of the absent case 9 be
    // checked on its own.
    const std::vector<Element> elements = build_elements(model).value();
    EXPECT_EQ(case_member_loads(model, 9, elements).error(),
              (FemError{FemError::MissingEntity{{core::EntityKind::load_case, 9}}}));
    // Loads of other cases are not looked at.
    model.load_cases[2] = load_case(2, "Other");
    // Once load 4 belongs to case 2, case 1 has no member loads left, and the result is empty
    // rather than an error.
    model.member_loads[4].load_case_id = 2;
    EXPECT_TRUE(loads_of(model)->empty());
}

/// One member of a rectangle 0.1 × 0.2 (depth 0.2) or a generic section (no depth), α given.
core::Model thermal_model(bool truss, bool with_depth, double alpha, double gradient) {
    // All variants use α as given, a uniform ΔT of 10 and a gradient as given, on a 2 m member.
    // With a depth, the section becomes a 0.1 × 0.2 rectangle of depth 0.2.
    core::Model model = one_member(2.0, 0.0);
    model.materials[1].thermal_expansion = alpha;
    if (with_depth) model.sections[1] = core::Section{.id = 1, .name = "R", .shape = core::Rectangular{0.1, 0.2}};
    if (truss) model.members[1].type = core::ElementKind::truss2d;
    model.member_loads[1] = member_load(1, 1, 1, LoadCoordSystem::local, core::Thermal{10.0, gradient});
    return model;
}

// A truss with a gradient and no α reports the missing α, not the gradient. So the expansion check
// comes before the truss check.
TEST(CaseMemberLoads, ThermalLoads) {
    struct Refusal {
        const char* name;
        core::Model model;
        std::string_view reason;
    };
    const Refusal refusals[] = {
        {"truss with a gradient", thermal_model(true, true, 1e-5, 1.0), truss_gradient_reason},
        {"truss with a gradient and no α", thermal_model(true, true, 0.0, 1.0), no_expansion_reason},
        {"frame without α", thermal_model(false, true, 0.0, 0.0), no_expansion_reason},
        {"frame gradient without depth", thermal_model(false, false, 1e-5, 1.0), no_depth_reason},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(loads_of(r.model).error(), (FemError{FemError::ThermalLoad{1, r.reason}}));
    }
    // Accepted: ε = α·ΔT_u; κ = −α·ΔT_g / h, or 0 without a gradient.
    EXPECT_EQ(only_load(thermal_model(true, true, 1e-5, 0.0)), (FemMemberLoad{FemMemberLoad::ThermalStrain{1e-4, 0.0}}));
    // A frame whose section has no depth is still accepted when the gradient is zero. Depth is
    // only needed to turn a gradient into a curvature.
    EXPECT_EQ(only_load(thermal_model(false, false, 1e-5, 0.0)),
              (FemMemberLoad{FemMemberLoad::ThermalStrain{1e-4, 0.0}}));
    // With α = 1e-5, ΔT_g = 4 and h = 0.2, the curvature is −1e-5·4/0.2 = −2e-4.
    const auto gradient = std::get<FemMemberLoad::ThermalStrain>(only_load(thermal_model(false, true, 1e-5, 4.0)).kind);
    EXPECT_NEAR(gradient.curvature, -1e-5 * 4.0 / 0.2, 1e-20);
}

// Self-weight enters as one load per element, tagged with the SelfWeight source. By the expected
// values, Linear reads (start, end, q1 start, q1 end, q2 start, q2 end). On the vertical member,
// gravity runs along it (q1 = w). On the horizontal one, it runs across (q2 = w).
TEST(CaseMemberLoads, SelfWeightPerElement) {
    // ρA = 10 (density 10 on a unit area), g = (0, −9.80665): w = 10·(−9.80665) per metre.
    const double w = 10.0 * -9.80665;
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        core::Model model = vertical ? one_member(0.0, 3.0) : one_member(3.0, 0.0);
        model.materials[1].density = 10.0;
        model.load_cases[1].include_self_weight = true;
        const auto loads = loads_of(model);
        ASSERT_TRUE(loads.has_value());
        ASSERT_EQ(loads->size(), 1u);
        EXPECT_EQ((*loads)[0].source, MemberLoadSource{MemberLoadSource::SelfWeight{}});
        EXPECT_EQ((*loads)[0].member, 1u);
        const Linear expected = vertical ? Linear{0, 3, w, w, 0, 0} : Linear{0, 3, 0, 0, w, w};
        EXPECT_EQ((*loads)[0].load, FemMemberLoad{expected});
    }
    // An infinite gravity component makes ρA·g non-finite, and this is reported instead of
    // producing a load.
    core::Model model = one_member(3.0, 0.0);
    model.load_cases[1].include_self_weight = true;
    model.load_cases[1].gravity.gy = std::numeric_limits<double>::infinity();
    model.materials[1].density = 1.0;
    EXPECT_EQ(loads_of(model).error(), (FemError{FemError::NonFiniteSelfWeight{1}}));
}

// The second load names member 4, which has no element, and it fails. The vector must stay all
// zero even though the first load is valid. So every load is checked before anything is added.
TEST(EquivalentNodalLoads, LoadsOfAMemberWithoutElementFailBeforeAnythingIsAdded) {
    core::Model model = one_member(2.0, 0.0);
    const std::vector<Element> elements = build_elements(model).value();
    const DofMap dof_map = build_dof_map(elements);
    // One frame member has two nodes with Ux, Uy and Rz each, giving 6 dofs.
    DenseVector forces = DenseVector::Zero(6);
    const CaseMemberLoad loads[] = {
        {MemberLoadSource{MemberLoadSource::Load{1}}, FemMemberLoad{FemMemberLoad::PointForce{1.0, 0, 1}}, 1},
        {MemberLoadSource{MemberLoadSource::Load{2}}, FemMemberLoad{FemMemberLoad::PointForce{1.0, 0, 1}}, 4}};
    EXPECT_EQ(equivalent_nodal_loads(forces, elements, loads, dof_map).error(),
              (FemError{FemError::MissingEntity{{core::EntityKind::member, 4}}}));
    EXPECT_TRUE(forces.isZero(0.0));
    EXPECT_EQ(element_load_integrals(elements, loads).error(),
              (FemError{FemError::MissingEntity{{core::EntityKind::member, 4}}}));
}

// Three frame nodes give 9 dofs. Node 1 gets (0, −6, −2), node 2 gets (0, −6, +2) and node 3 stays
// zero, since qL/2 = −6·2/2 = −6 and qL²/12 = 6·4/12 = 2.
TEST(EquivalentNodalLoads, FromKeptIntegralsAsFromTheLoads) {
    // A fixed-fixed beam L = 2 under q = −6 downwards: each end takes qL/2 = −6 and end moments ∓qL²/12 = ±2.
    // A second, unloaded member adds nothing; the kept integrals give the same vector bit for bit.
    core::Model model = one_member(2.0, 0.0);
    model.nodes[3] = node(3, 2.0, 2.0);
    model.members[2] = frame(2, 2, 3);
    model.member_loads[1] = member_load(1, 1, 1, LoadCoordSystem::global, core::Uniform{0.0, -6.0});
    const std::vector<Element> elements = build_elements(model).value();
    const DofMap dof_map = build_dof_map(elements);
    const std::vector<CaseMemberLoad> loads = case_member_loads(model, 1, elements).value();
    // There is one integral per element, in element order. Only the loaded member is flagged.
    const std::vector<ElementLoadIntegrals> integrals = element_load_integrals(elements, loads).value();
    ASSERT_EQ(integrals.size(), 2u);
    EXPECT_TRUE(integrals[0].loaded);
    EXPECT_FALSE(integrals[1].loaded);

    DenseVector from_loads = DenseVector::Zero(9);
    DenseVector from_integrals = DenseVector::Zero(9);
    ASSERT_TRUE(equivalent_nodal_loads(from_loads, elements, loads, dof_map).has_value());
    ASSERT_TRUE(equivalent_nodal_loads(from_integrals, elements, integrals, dof_map).has_value());
    const double expected[] = {0.0, -6.0, -2.0, 0.0, -6.0, 2.0, 0.0, 0.0, 0.0};
    for (Eigen::Index i = 0; i < 9; ++i) EXPECT_NEAR(from_integrals[i], expected[i], 1e-12) << i;
    EXPECT_EQ(from_integrals, from_loads);

    DenseVector untouched = DenseVector::Zero(9);
    // Passing one integral for two elements is refused with the expected count of 2 and the given
    // count of 1. The vector is not filled.
    EXPECT_EQ(equivalent_nodal_loads(untouched, elements, std::span(integrals).first(1), dof_map).error(),
              (FemError{FemError::DimensionMismatch{"element load count", 2, 1}}));
}

}  // namespace
}  // namespace kx::fem
