// Recovery pieces on hand-made inputs: reactions at inclined supports, residual and load scales, and the
// magnitudes of the stiffness products behind the forces.
#include "fem/recovery.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "fem/problem.hpp"
#include "support/builders.hpp"

namespace kx::fem {
namespace {

using namespace kx::core::testing;

DofMap two_nodes() {
    DofMap map;
    map.dofs = {{1, DofKind::Ux}, {1, DofKind::Uy}, {1, DofKind::Rz}, {2, DofKind::Ux}, {2, DofKind::Uy}};
    return map;
}

TEST(SupportReactions, RotatedPairsTurnBackToGlobalAxes) {
    const DofMap map = two_nodes();
    // 90°: support-axis reactions (Rx, Ry) = (3, 4) become global (−4, 3); Rz of node 1 stays.
    const SupportRotation quarter[] = {{0, 1, 0.0, 1.0}};
    const Reaction in[] = {{4.0, 1, DofKind::Uy}, {3.0, 1, DofKind::Ux}, {7.0, 1, DofKind::Rz}};
    const auto out = support_reactions(map, quarter, in).value();
    const std::vector<Reaction> expected = {{-4.0, 1, DofKind::Ux}, {3.0, 1, DofKind::Uy}, {7.0, 1, DofKind::Rz}};
    EXPECT_EQ(out, expected);

    // Restrained only along the rotated x axis: c·R on Ux and s·R on Uy.
    const double c = std::cos(0.4);
    const double s = std::sin(0.4);
    const SupportRotation tilted[] = {{3, 4, c, s}};
    const Reaction along[] = {{2.0, 2, DofKind::Ux}};
    const auto split = support_reactions(map, tilted, along).value();
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0], (Reaction{c * 2.0, 2, DofKind::Ux}));
    EXPECT_EQ(split[1], (Reaction{s * 2.0, 2, DofKind::Uy}));

    // A pair with neither a restraint nor a spring gives nothing.
    EXPECT_TRUE(support_reactions(map, tilted, {}).value().empty());
}

TEST(MemberEndForces, ReleasedRotationNeedsNoEquation) {
    // A frame from node 1 to node 2 with its end moment released, in a map without Rz of node 2.
    FrameSection section;
    section.length = 2.0;
    section.ea = 4.0;
    section.ei = 8.0;
    section.releases[5] = true;
    const Element element{Element::Frame{frame_dofs(1, 2), 1, section}};
    DenseVector u = DenseVector::Zero(5);
    u[4] = -0.5;  // end Uy
    const MemberLoadDiagrams none = member_load_diagrams(2.0, std::span<const FemMemberLoad>{});
    const auto forces = member_end_forces(element, two_nodes(), u, none);
    ASSERT_TRUE(forces.has_value());
    // Propped member moved at the free end by δ: V = 3EIδ/L³ = 3·8·0.5/8 = 1.5, M1 = 3EIδ/L² = 3.
    EXPECT_NEAR(forces->end_forces[1], 1.5, 1e-12);
    EXPECT_NEAR(forces->end_forces[2], 3.0, 1e-12);
    EXPECT_NEAR(forces->end_forces[5], 0.0, 1e-12);
    // The released end turns by θ2 = 3δ/(2L) = −0.375.
    EXPECT_NEAR(forces->end_displacements[5], -1.5 * 0.5 / 2.0, 1e-12);
    EXPECT_EQ(forces->section_forces[2], -forces->end_forces[2]);
    EXPECT_EQ(forces->member, 1u);

    DofMap missing = two_nodes();
    missing.dofs.pop_back();
    EXPECT_EQ(member_end_forces(element, missing, u, none).error(), (FemError{FemError::DofNotInMap{{2, DofKind::Uy}}}));
}

// Σⱼ |kᵢⱼ|·|dⱼ| over the end-force rows, by hand. A cantilever of length L with a tip load (N along, P
// across) has u₂ = NL/EA, v₂ = PL³/3EI and θ₂ = PL²/2EI, which one cubic element gives exactly. Its axial rows
// hold EA/L·u₂ = N each; its transverse rows 12EI/L³·v₂ + 6EI/L²·θ₂ = 4P + 3P each; its rotation rows
// 6EI/L²·v₂ + 2EI/L·θ₂ = 3PL at the start and 6EI/L²·v₂ + 4EI/L·θ₂ = 4PL at the tip. So the translation
// rows sum to 2N + 14P and the rotation rows to 7PL, in member axes whatever the member's direction. A truss
// bar pulled by N has N on each axial row and, without axial force in the stiffness, nothing across.
TEST(SolutionTerms, StiffnessProductsOfACantileverByHand) {
    struct Case {
        const char* name;
        double dx, dy;  // member direction, L = 2
        bool truss;
        double force_terms, moment_terms;
    };
    constexpr double n = 5.0, p = 3.0, length = 2.0;
    const Case cases[] = {
        {"horizontal frame", 2.0, 0.0, false, 2.0 * n + 14.0 * p, 7.0 * p * length},
        {"inclined frame", 1.2, 1.6, false, 2.0 * n + 14.0 * p, 7.0 * p * length},
        {"truss bar", 1.2, 1.6, true, 2.0 * n, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::Model model = one_member(c.dx, c.dy, 1e3, 10.0);
        const double cos = c.dx / length, sin = c.dy / length;
        const double across = c.truss ? 0.0 : p;
        model.nodal_loads[1] = nodal_load(1, 1, 2, n * cos - across * sin, n * sin + across * cos, 0.0);
        if (c.truss) {
            model.members[1] = truss(1, 1, 2);
            model.supports[1] = support(true, true, false);
            model.supports[2] = support(false, false, false);
            model.supports[2].angle = std::atan2(c.dy, c.dx);  // a roller along the bar
            model.supports[2].uy = true;
        } else {
            model.supports[1] = fixed();
        }
        FemProblem problem = build_problem(model).value();
        const auto solution = solve_load_case(problem, model, 1);
        ASSERT_TRUE(solution.has_value()) << format_fem_error(solution.error());
        EXPECT_NEAR(solution->force_terms, c.force_terms, 1e-12 * c.force_terms);
        EXPECT_NEAR(solution->moment_terms, c.moment_terms, 1e-12 * (c.moment_terms + 1.0));
    }
}

// Σⱼ |K_cj|·|u_j| + |F_c| over the reaction rows, by hand, for a cantilever of L = 2 (EA = 1e3, EI = 10)
// fixed at its start. A tip load (N along, P across) leaves u₂ = NL/EA, v₂ = PL³/3EI, θ₂ = PL²/2EI: the
// rows hold N, 12EI/L³·v₂ + 6EI/L²·θ₂ = 7P and 6EI/L²·v₂ + 2EI/L·θ₂ = 3PL. A uniform load q across leaves
// v₂ = qL⁴/8EI, θ₂ = qL³/6EI and fixed-end forces qL/2 and qL²/12 at the support: 3qL and 7qL²/6. A
// settlement δ of the support moves the member rigidly (v₂ = δ, θ₂ = 0): 12EI/L³·δ from K_cc and from K_cf
// each, and 6EI/L²·δ from each on the rotation row. A spring k = 3EI/L³ under the tip takes P/2 (v₂ =
// PL³/6EI): the rows hold 7·P/2 and 3·PL/2, the spring |k·v₂| = P/2.
TEST(SolutionTerms, ReactionRowsOfACantileverByHand) {
    constexpr double n = 5.0, p = 3.0, q = 2.0, delta = 1e-3, length = 2.0, ei = 10.0;
    struct Case {
        const char* name;
        core::Model model;
        double force_terms, moment_terms;
    };
    core::Model base = one_member(length, 0.0, 1e3, ei);
    base.supports[1] = fixed();
    core::Model tip = base;
    tip.nodal_loads[1] = nodal_load(1, 1, 2, n, p, 0.0);
    core::Model uniform = base;
    uniform.member_loads[1] = member_load(1, 1, 1, core::LoadCoordSystem::local, core::Uniform{0.0, q});
    core::Model settled = base;
    settled.load_cases[1].support_displacements[1] = core::SupportDisplacement{0.0, delta, 0.0};
    core::Model sprung = tip;
    sprung.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, p, 0.0);
    sprung.supports[2] = support(false, false, false);
    sprung.supports[2].ky = 3.0 * ei / (length * length * length);
    const double k12 = 12.0 * ei / (length * length * length), k6 = 6.0 * ei / (length * length);
    const Case cases[] = {
        {"tip load", tip, n + 7.0 * p, 3.0 * p * length},
        {"uniform load", uniform, 3.0 * q * length, 7.0 * q * length * length / 6.0},
        {"settlement", settled, 2.0 * k12 * delta, 2.0 * k6 * delta},
        {"spring", sprung, 3.5 * p + 0.5 * p, 1.5 * p * length},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FemProblem problem = build_problem(c.model).value();
        const auto solution = solve_load_case(problem, c.model, 1);
        ASSERT_TRUE(solution.has_value()) << format_fem_error(solution.error());
        EXPECT_NEAR(solution->reaction_force_terms, c.force_terms, 1e-12 * c.force_terms);
        EXPECT_NEAR(solution->reaction_moment_terms, c.moment_terms, 1e-12 * c.moment_terms);
    }
}

// The loads as they act on the nodes, Σ|F| over every equation by hand. A beam of L = 4 in two members,
// pinned and on a roller, under q = 3 across each member: the nodes take qL/4, qL/2 and qL/4 across, ∓qh²/12
// at the free end rotations and nothing at the middle, where the two members' end moments cancel (h = 2).
// Under a temperature gradient the members' fixed-end moments ±EIκ cancel at the middle as well and leave
// EIκ at each end. A settlement loads no node (its K·u_c is no load). A tip load P and moment C on a
// cantilever: P and C at the tip, and nothing on the support rows, which no member load reaches.
TEST(SolutionTerms, NodalLoadSumsCancelAtSharedNodes) {
    constexpr double q = 3.0, p = 5.0, c = 7.0, delta = 1e-3, h = 2.0;
    core::Model base;
    for (const auto& [id, x] : {std::pair<core::EntityId, double>{1, 0.0}, {2, h}, {3, 2.0 * h}})
        base.nodes[id] = node(id, x, 0.0);
    base.members[1] = frame(1, 1, 2);
    base.members[2] = frame(2, 2, 3);
    base.materials[1] = material(1, 200e9, 0.3, 0.0, 1.2e-5);
    base.sections[1] = rectangle(1, 0.2, 0.3);
    base.load_cases[1] = load_case(1, "Load");
    base.supports[1] = support(true, true, false);
    base.supports[3] = support(false, true, false);
    const double ei = 200e9 * 0.2 * 0.027 / 12.0, kappa = 1.2e-5 * 10.0 / 0.3;
    struct Case {
        const char* name;
        core::Model model;
        double force_sum, moment_sum;
    };
    core::Model uniform = base;
    for (const core::EntityId m : {1, 2})
        uniform.member_loads[m] = member_load(m, 1, m, core::LoadCoordSystem::local, core::Uniform{0.0, -q});
    core::Model gradient = base;
    for (const core::EntityId m : {1, 2})
        gradient.member_loads[m] = member_load(m, 1, m, core::LoadCoordSystem::local, core::Thermal{0.0, 10.0});
    core::Model settled = base;
    settled.load_cases[1].support_displacements[3] = core::SupportDisplacement{0.0, -delta, 0.0};
    core::Model tip = base;
    tip.supports[1] = fixed();
    tip.supports.erase(3);
    tip.nodal_loads[1] = nodal_load(1, 1, 3, 0.0, p, c);
    const Case cases[] = {
        {"uniform load", uniform, q * 2.0 * h, 2.0 * q * h * h / 12.0},
        {"gradient", gradient, 0.0, 2.0 * ei * kappa},
        {"settlement", settled, 0.0, 0.0},
        {"tip load", tip, p, c},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FemProblem problem = build_problem(k.model).value();
        const auto solution = solve_load_case(problem, k.model, 1);
        ASSERT_TRUE(solution.has_value()) << format_fem_error(solution.error());
        EXPECT_NEAR(solution->nodal_force_sum, k.force_sum, 1e-9 * (k.force_sum + 1.0));
        EXPECT_NEAR(solution->nodal_moment_sum, k.moment_sum, 1e-9 * (k.moment_sum + 1.0));
    }
}

}  // namespace
}  // namespace kx::fem
