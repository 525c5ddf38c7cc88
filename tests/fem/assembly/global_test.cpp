// The load vector of a case (nodal loads and equivalent member loads) and the element scatter.
#include "fem/assembly/global.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/builders.hpp"
#include "fem/elements/build.hpp"

namespace kx::fem {
namespace {

using namespace kx::core::testing;
using core::LoadCoordSystem;

// Keeps the elements and dof map beside the load result, so that tests can look up dof indices
// after assembly, even when the loads failed.
struct Assembled {
    std::vector<Element> elements;
    DofMap dof_map;
    std::expected<LoadVector, FemError> loads;
};

// Always assembles load case 1, on elements and a dof map built fresh from the model.
Assembled assemble(const core::Model& model) {
    Assembled a;
    a.elements = build_elements(model).value();
    a.dof_map = build_dof_map(a.elements);
    a.loads = assemble_load_vector(model, 1, a.elements, a.dof_map);
    return a;
}

// Dereferences both the load result and the dof lookup unchecked. Use it only for dofs that exist,
// after a successful assembly.
double force_at(const Assembled& a, core::EntityId node, DofKind kind) {
    return a.loads->forces[static_cast<Eigen::Index>(*a.dof_map.index(Dof{node, kind}))];
}

/// A truss bar from (0, 0) to (dx, dy) with EA.
core::Model truss_bar(double dx, double dy, double ea) {
    // Switching the type to truss2d leaves the nodes with translations only, as the Rz refusal
    // below shows.
    core::Model model = one_member(dx, dy, ea, 1.0);
    model.members[1].type = core::ElementKind::truss2d;
    return model;
}

// A frame with no loads gives 6 zero entries and no member loads. Turning on self-weight adds one
// member load entry for the single member.
TEST(LoadVector, EmptyCaseAndSelfWeightEntries) {
    core::Model model = one_member(2.0, 0.0);
    const Assembled none = assemble(model);
    ASSERT_TRUE(none.loads.has_value());
    EXPECT_EQ(none.loads->forces.size(), 6);
    EXPECT_TRUE(none.loads->forces.isZero(0.0));
    EXPECT_TRUE(none.loads->member_loads.empty());
    model.load_cases[1].include_self_weight = true;
    EXPECT_EQ(assemble(model).loads->member_loads.size(), 1u);
}

// Both nodal loads on node 2 add up: Uy = 5 + 2 = 7 and Ux = 0 + 1 = 1. The moment −0.0 on the
// truss node is accepted, so only a non-zero moment without an Rz dof is refused.
TEST(LoadVector, NodalLoadsOnTrussNodes) {
    core::Model model = truss_bar(2.0, 0.0, 10.0);
    model.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, 5.0, 0.0);
    model.nodal_loads[2] = nodal_load(2, 1, 2, 1.0, 2.0, -0.0);
    const Assembled a = assemble(model);
    ASSERT_TRUE(a.loads.has_value());
    EXPECT_EQ(force_at(a, 2, DofKind::Uy), 7.0);
    EXPECT_EQ(force_at(a, 2, DofKind::Ux), 1.0);

    model.nodal_loads[2].mz = 1.0;
    const auto refused = assemble(model).loads;
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(format_fem_error(refused.error()),
              "nodal load 2 acts on Rz of node 2, which no element provides; the load cannot be carried");
    // A NaN moment gives the non-finite error rather than the Rz message, so finiteness is checked
    // first.
    model.nodal_loads[2].mz = std::nan("");
    EXPECT_EQ(assemble(model).loads.error(), (FemError{FemError::NonFiniteNodalLoad{2}}));
}

// Local end forces are turned to global ones as Ux = c·along − s·across and Uy = s·along +
// c·across. Uniform axial q = 3 over L = 2 puts 3 at each end. The thermal case gives EA·α·ΔT =
// 2e8·1e-3 = 2e5, pulling the ends apart (−/+). A transverse P = 8 at L/4 splits as 6 and 2, like
// a simply supported beam.
TEST(LoadVector, TrussEquivalentLoads) {
    // At 30°, "along the member" is (cos, sin) and "across" (−sin, cos).
    const double c = std::cos(M_PI / 6);
    const double s = std::sin(M_PI / 6);
    const double length = 2.0;
    struct Case {
        const char* name;
        double ea;
        core::MemberLoadKind load;
        double along_start, across_start, along_end, across_end;
    };
    const double q = 3.0;
    const double p = 8.0;
    const Case cases[] = {
        {"uniform axial q: qL/2 at each end", 10.0, core::Uniform{q, 0.0}, q * length / 2, 0, q * length / 2, 0},
        {"thermal strain with EA = 2e8", 2e8, core::Thermal{100.0, 0.0}, -2e5, 0, 2e5, 0},
        {"transverse P at L/4", 10.0, core::ConcentratedForce{length / 4, 0.0, p}, 0, 3 * p / 4, 0, p / 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        core::Model model = truss_bar(length * c, length * s, k.ea);
        model.materials[1].thermal_expansion = 1e-5;  // ΔT = 100 gives ε = 1e-3
        model.member_loads[1] = member_load(1, 1, 1, LoadCoordSystem::local, k.load);
        const Assembled a = assemble(model);
        ASSERT_TRUE(a.loads.has_value());
        // The tolerance grows with the expected start value, since the thermal forces reach 2e5.
        const double tolerance = 1e-9 * (std::abs(k.along_start) + std::abs(k.across_start) + 1.0);
        EXPECT_NEAR(force_at(a, 1, DofKind::Ux), c * k.along_start - s * k.across_start, tolerance);
        EXPECT_NEAR(force_at(a, 1, DofKind::Uy), s * k.along_start + c * k.across_start, tolerance);
        EXPECT_NEAR(force_at(a, 2, DofKind::Ux), c * k.along_end - s * k.across_end, tolerance);
        EXPECT_NEAR(force_at(a, 2, DofKind::Uy), s * k.along_end + c * k.across_end, tolerance);
    }
}

// For q = −6 and L = 2, the fixed ends give Uy = −6, Rz at node 1 = −2 and Rz at node 2 = +2.
TEST(LoadVector, FrameEquivalentLoadsAndReleasedEnds) {
    // Fixed-end loads of a uniform q on a horizontal frame: qL/2 and ±qL²/12 at the nodes.
    const double q = -6.0;
    const double length = 2.0;
    core::Model model = one_member(length, 0.0);
    model.nodes[3] = node(3, 4.0, 0.0);
    model.members[2] = frame(2, 2, 3);
    model.member_loads[1] = member_load(1, 1, 1, LoadCoordSystem::local, core::Uniform{0.0, q});
    const Assembled fixed = assemble(model);
    EXPECT_NEAR(force_at(fixed, 1, DofKind::Uy), q * length / 2, 1e-12);
    EXPECT_NEAR(force_at(fixed, 1, DofKind::Rz), q * length * length / 12, 1e-12);
    EXPECT_NEAR(force_at(fixed, 2, DofKind::Rz), -q * length * length / 12, 1e-12);

    // Released end moment at node 2: member 1 adds nothing to Rz of node 2 (member 2 still gives it one),
    // and the propped member sends 3qL/8 and 5qL/8 to the nodes.
    model.members[1].releases.end_moment = true;
    const Assembled released = assemble(model);
    ASSERT_TRUE(released.dof_map.index(Dof{2, DofKind::Rz}).has_value());
    EXPECT_EQ(force_at(released, 2, DofKind::Rz), 0.0);
    EXPECT_NEAR(force_at(released, 1, DofKind::Uy), 5 * q * length / 8, 1e-12);
    EXPECT_NEAR(force_at(released, 2, DofKind::Uy), 3 * q * length / 8, 1e-12);
    EXPECT_NEAR(force_at(released, 1, DofKind::Rz), q * length * length / 8, 1e-12);
}

// The elements are reissued with axial forces −3 and 2 and keep the first dof map.
TEST(LoadVector, MemberLoadsOfEarlierElementsServeElementsReissuedWithAxialForces) {
    // A propped member (end moment released) under a uniform load and a point force, beside a nodal load:
    // under compression its released end condenses with the tangent stiffness, so the equivalent loads
    // change while the member loads in member axes do not.
    core::Model model = one_member(2.0, 0.0);
    model.nodes[3] = node(3, 4.0, 1.0);
    model.members[2] = frame(2, 2, 3);
    model.members[1].releases.end_moment = true;
    model.member_loads[1] = member_load(1, 1, 1, LoadCoordSystem::local, core::Uniform{1.0, -6.0});
    model.member_loads[2] = member_load(2, 1, 2, LoadCoordSystem::global, core::ConcentratedForce{0.5, 2.0, -3.0});
    model.nodal_loads[1] = nodal_load(1, 1, 2, 4.0, 0.0, 1.0);
    const Assembled first = assemble(model);
    ASSERT_TRUE(first.loads.has_value());

    const double axial_forces[] = {-3.0, 2.0};
    const std::vector<Element> reissued = with_axial_forces(first.elements, axial_forces).value();
    const auto fresh = assemble_load_vector(model, 1, reissued, first.dof_map);
    // The member loads of the first assembly are passed in. The vector must match a fresh assembly
    // exactly, while differing from the first one because of the new stiffness.
    const auto reused = assemble_load_vector(model, 1, reissued, first.dof_map, first.loads->member_loads);
    ASSERT_TRUE(fresh.has_value());
    ASSERT_TRUE(reused.has_value());
    EXPECT_EQ(reused->member_loads, fresh->member_loads);
    EXPECT_EQ(fresh->member_loads, first.loads->member_loads);
    EXPECT_TRUE((reused->forces.array() == fresh->forces.array()).all());
    EXPECT_FALSE((fresh->forces.array() == first.loads->forces.array()).all());

    // Even with member loads supplied, the case is still looked up and the nodal loads are still
    // checked.
    EXPECT_EQ(assemble_load_vector(model, 9, reissued, first.dof_map, first.loads->member_loads).error(),
              (FemError{FemError::MissingEntity{{core::EntityKind::load_case, 9}}}));
    model.nodal_loads[1].fx = std::nan("");
    EXPECT_EQ(assemble_load_vector(model, 1, reissued, first.dof_map, first.loads->member_loads).error(),
              (FemError{FemError::NonFiniteNodalLoad{1}}));
}

// Each stiffness entry is counted once through the callback. A full frame gives 6 × 6 = 36
// entries. One released rotation gives 5 × 5 = 25. Two released rotations, or a truss, leave 4 × 4
// = 16.
TEST(ElementScatter, EntryCountsFollowTheReleases) {
    struct Case {
        const char* name;
        bool start_moment, end_moment, truss;
        std::size_t entries;
    };
    const Case cases[] = {{"frame", false, false, false, 36},
                          {"start rotation released", true, false, false, 25},
                          {"both rotations released", true, true, false, 16},
                          {"truss", false, false, true, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::Model model = one_member(2.0, 0.0);
        model.members[1].releases.start_moment = c.start_moment;
        model.members[1].releases.end_moment = c.end_moment;
        if (c.truss) model.members[1].type = core::ElementKind::truss2d;
        const std::vector<Element> elements = build_elements(model).value();
        std::size_t count = 0;
        ASSERT_TRUE(scatter_element_blocks(elements, build_dof_map(elements),
                                           [&count](std::size_t, std::size_t, double) { ++count; }));
        EXPECT_EQ(count, c.entries);
    }
}

// The map holds only node 1's translations, so the first missing dof in local order is (2, Ux). An
// empty map already misses (1, Ux).
TEST(ElementScatter, MissingDofStopsAtTheFirstInLocalOrder) {
    core::Model model = truss_bar(2.0, 0.0, 1.0);
    const std::vector<Element> elements = build_elements(model).value();
    DofMap partial;
    partial.dofs = {Dof{1, DofKind::Ux}, Dof{1, DofKind::Uy}};
    EXPECT_EQ(assemble_global_stiffness(elements, partial).error(), (FemError{FemError::DofNotInMap{{2, DofKind::Ux}}}));
    EXPECT_EQ(assemble_global_stiffness(elements, DofMap{}).error(), (FemError{FemError::DofNotInMap{{1, DofKind::Ux}}}));
}

// Each bar adds EA/L = 4/2 = 2 to the shared Ux of node 2. Member 2 is made by `frame` and then
// switched to a truss. The nodal load of 5 lands on Ux of node 3. An unknown case 7 fails the
// whole system.
TEST(AssembleSystem, DenseStiffnessOfTwoElementsSharesTheMiddleNode) {
    // Two trusses EA = 4, L = 2 in a line: the middle node's Ux diagonal is 2 + 2.
    core::Model model = truss_bar(2.0, 0.0, 4.0);
    model.nodes[3] = node(3, 4.0, 0.0);
    model.members[2] = frame(2, 2, 3);
    model.members[2].type = core::ElementKind::truss2d;
    model.nodal_loads[1] = nodal_load(1, 1, 3, 5.0, 0.0, 0.0);
    const auto system = assemble_system(model, 1);
    ASSERT_TRUE(system.has_value());
    const std::size_t middle = *system->dof_map.index(Dof{2, DofKind::Ux});
    EXPECT_EQ(system->stiffness(static_cast<Eigen::Index>(middle), static_cast<Eigen::Index>(middle)), 4.0);
    EXPECT_EQ(system->loads[static_cast<Eigen::Index>(*system->dof_map.index(Dof{3, DofKind::Ux}))], 5.0);
    EXPECT_EQ(assemble_system(model, 7).error(), (FemError{FemError::MissingEntity{{core::EntityKind::load_case, 7}}}));
}

}  // namespace
}  // namespace kx::fem
