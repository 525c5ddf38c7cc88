// Elastic buckling analysis on the subdivided model, mapped back to the given model. EI = 1, L = 1, unit
// compression; reference values from the closed forms of one cubic element and from a hand-written dense
// model of four cubic elements.
#include "analysis/buckling.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <expected>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Eigenvalues>

#include "analysis/analysis_error.hpp"
#include "analysis/second_order.hpp"
#include "support/builders.hpp"

namespace kx::analysis {
namespace {

using namespace kx::core::testing;
using core::EntityId;

constexpr ResultSource case_1{ResultSource::Kind::load_case, 1};

/// Member 1 from (0, 0) to (1, 0), EA = 1e8, EI = 1, pinned at node 1, roller at node 2, tip load fx.
core::Model pinned_column(double fx = -1.0) {
    core::Model model = one_member(1.0, 0.0, 1e8, 1.0);
    model.supports[1] = support(true, true, false);
    model.supports[2] = support(false, true, false);
    model.nodal_loads[1] = nodal_load(1, 1, 2, fx, 0.0, 0.0);
    return model;
}

BucklingResult analysed(const core::Model& model, ResultSource source, std::uint64_t modes = 1,
                        std::uint32_t subdivisions = 4) {
    auto result = analyze_buckling_with_subdivisions(model, source, modes, subdivisions, true);
    EXPECT_TRUE(result.has_value()) << (result ? "" : format_analysis_error(result.error()));
    return result.value_or(BucklingResult{});
}

TEST(BucklingAnalysisDriver, PinnedMemberModeOnTheGivenNodesAndItsShapeBetweenThem) {
    const core::Model model = pinned_column();
    const auto result = analyze_buckling(model, case_1, 1);  // the default four pieces
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->modes.size(), 1u);
    const BucklingMode& mode = result->modes[0];
    EXPECT_NEAR(mode.load_factor, 9.874659, 9.874659 * 1e-6);
    EXPECT_EQ(result->member_subdivisions, 4u);
    EXPECT_EQ(result->model_revision, model.revision);
    EXPECT_EQ(result->status, ResultStatus::current);
    EXPECT_EQ(result->source, case_1);
    // Only the given nodes; the unit midspan translation sits at an inner node.
    ASSERT_EQ(mode.displacements.size(), 2u);
    for (const auto& [node_id, sign] : {std::pair{EntityId{1}, 1.0}, std::pair{EntityId{2}, -1.0}}) {
        const NodeDisplacement& d = mode.displacements.at(node_id);
        EXPECT_NEAR(d.uy.value_or(NAN), 0.0, 1e-12);
        EXPECT_NEAR(d.rz.value_or(NAN), sign * 3.14151153, 1e-7);
    }
    const MemberShape& shape = mode.member_shapes.at(1);
    EXPECT_NEAR(member_local_displacement_at(shape, 0.25).second, std::sqrt(0.5), 1e-8);
    EXPECT_NEAR(member_local_displacement_at(shape, 0.5).second, 1.0, 1e-12);
    EXPECT_NEAR(shape.end_displacements[2], 3.14151153, 1e-7);
    EXPECT_NEAR(shape.end_displacements[5], -3.14151153, 1e-7);
    EXPECT_DOUBLE_EQ(shape.length, 1.0);
    ASSERT_EQ(result->reference_axial_forces.size(), 1u);
    EXPECT_NEAR(result->reference_axial_forces.at(1), -1.0, 1e-9);
}

TEST(BucklingAnalysisDriver, OnePieceCantileverAndTrussMembers) {
    // One cubic cantilever element on (w2, θ2) with μ = λ/30: (12 − 36μ)(4 − 4μ) − (3μ − 6)² = 0, so
    // 135μ² − 156μ + 12 = 0.
    core::Model model = one_member(1.0, 0.0, 1e8, 1.0);
    model.supports[1] = support(true, true, true);
    model.nodal_loads[1] = nodal_load(1, 1, 2, -1.0, 0.0, 0.0);
    const double expected = 30.0 * (156.0 - std::sqrt(156.0 * 156.0 - 4.0 * 135.0 * 12.0)) / 270.0;
    const BucklingResult one = analysed(model, case_1, 1, 1);
    ASSERT_EQ(one.modes.size(), 1u);
    EXPECT_NEAR(one.modes[0].load_factor, expected, expected * 1e-9);
    EXPECT_NEAR(expected, 2.485962, 1e-6);
    // The single element's cubic: v(x) = θ2-free Hermite through v(0) = 0, v'(0) = 0 and the tip values.
    const MemberShape& shape = one.modes[0].member_shapes.at(1);
    const double v2 = shape.end_displacements[4];
    const double t2 = shape.end_displacements[5];
    const double x = 0.3;
    const double hermite = v2 * (3 * x * x - 2 * x * x * x) + t2 * (x * x * x - x * x);
    EXPECT_NEAR(member_local_displacement_at(shape, x).second, hermite, 1e-12);
    EXPECT_NEAR(std::abs(v2), 1.0, 1e-12);

    // A truss member hanging from the column's tip stays one piece at any setting; its shape is straight.
    core::Model braced = pinned_column();
    braced.nodes[3] = node(3, 1.0, 1.0);
    braced.members[2] = truss(2, 2, 3);
    braced.supports[3] = support(true, true, false);
    for (const std::uint32_t subdivisions : {1u, 4u, 7u}) {
        SCOPED_TRACE(subdivisions);
        const BucklingResult r = analysed(braced, case_1, 1, subdivisions);
        ASSERT_EQ(r.modes.size(), 1u);
        const MemberShape& bar = r.modes[0].member_shapes.at(2);
        EXPECT_TRUE(bar.truss);
        const auto [u_mid, v_mid] = member_local_displacement_at(bar, 0.5);
        EXPECT_NEAR(v_mid, 0.5 * (bar.end_displacements[1] + bar.end_displacements[4]), 1e-12);
        EXPECT_NEAR(u_mid, 0.5 * (bar.end_displacements[0] + bar.end_displacements[3]), 1e-12);
        EXPECT_FALSE(r.modes[0].displacements.at(3).rz.has_value());
    }
}

TEST(BucklingAnalysisDriver, PinnedBasePortalSwaysAtTheTabulatedLoad) {
    // Columns h = 1 pinned at their bases, beam L = 1, all EI = 1, a unit load on each column top. Sway
    // mode (Timoshenko & Gere): kh·tan(kh) = 6 (I_b h)/(I_c L) = 6, so kh = 1.349553 and P = 1.821293 EI/h².
    core::Model model;
    model.materials[1] = unit_material();
    model.sections[1] = generic(1, 1e8, 1.0);
    model.load_cases[1] = load_case(1, "Load");
    model.nodes[1] = node(1, 0.0, 0.0);
    model.nodes[2] = node(2, 0.0, 1.0);
    model.nodes[3] = node(3, 1.0, 1.0);
    model.nodes[4] = node(4, 1.0, 0.0);
    model.members[1] = frame(1, 1, 2);
    model.members[2] = frame(2, 2, 3);
    model.members[3] = frame(3, 4, 3);
    model.supports[1] = support(true, true, false);
    model.supports[4] = support(true, true, false);
    model.nodal_loads[1] = nodal_load(1, 1, 2, 0.0, -1.0, 0.0);
    model.nodal_loads[2] = nodal_load(2, 1, 3, 0.0, -1.0, 0.0);
    const BucklingResult r = analysed(model, case_1, 2, 8);
    ASSERT_EQ(r.modes.size(), 2u);
    EXPECT_NEAR(r.modes[0].load_factor, 1.821293, 1.821293 * 1e-4);
    // Sway: both tops move the same way (the bent beam's inner nodes move a little more).
    const NodeDisplacement& left = r.modes[0].displacements.at(2);
    const NodeDisplacement& right = r.modes[0].displacements.at(3);
    EXPECT_NEAR(left.ux.value_or(NAN), right.ux.value_or(NAN), 1e-6);
    EXPECT_GT(std::abs(left.ux.value_or(NAN)), 0.5);
    EXPECT_NEAR(r.reference_axial_forces.at(2), 0.0, 1e-9);
}

TEST(BucklingAnalysisDriver, CombinationsScaleTheLoadFactor) {
    struct Case {
        const char* name;
        std::vector<core::CombinationFactor> factors;
        double divisor;
    };
    const Case cases[] = {{"one_case_at_one", {{1, 1.0}}, 1.0},
                          {"one_case_at_one_and_a_half", {{1, 1.5}}, 1.5},
                          {"two_cases", {{1, 1.0}, {2, 0.5}}, 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::Model model = pinned_column();
        model.load_cases[2] = load_case(2, "Same again");
        model.nodal_loads[2] = nodal_load(2, 2, 2, -1.0, 0.0, 0.0);
        model.load_combinations[5] = combination(5, "C", c.factors);
        const ResultSource source{ResultSource::Kind::load_combination, 5};
        const BucklingResult r = analysed(model, source);
        ASSERT_EQ(r.modes.size(), 1u);
        EXPECT_NEAR(r.modes[0].load_factor, 9.874659 / c.divisor, 9.874659 * 1e-6);
        EXPECT_NEAR(r.reference_axial_forces.at(1), -c.divisor, 1e-9);
        EXPECT_EQ(r.source, source);
    }
}

TEST(BucklingAnalysisDriver, ACaseListedTwiceIsSolvedTwice) {
    // Validation refuses such a combination, so the components are solved here directly.
    const core::Model model = pinned_column();
    fem::FemProblem problem = fem::build_problem(model).value();
    const std::vector<core::CombinationFactor> factors{{1, 1.0}, {1, 2.0}};
    const auto components = solve_combination_components(problem, model, factors).value();
    ASSERT_EQ(components.size(), 2u);
    EXPECT_EQ(std::get<0>(components[1]), 1u);
    EXPECT_EQ(std::get<1>(components[1]), 2.0);
    EXPECT_EQ(std::get<2>(components[0]).displacements, std::get<2>(components[1]).displacements);
}

TEST(BucklingAnalysisDriver, TensionGivesForcesAndNoMode) {
    const BucklingResult r = analysed(pinned_column(+1.0), case_1, 3);
    EXPECT_TRUE(r.modes.empty());
    ASSERT_EQ(r.reference_axial_forces.size(), 1u);
    EXPECT_NEAR(r.reference_axial_forces.at(1), 1.0, 1e-9);
}

TEST(BucklingAnalysisDriver, MeanForceOverThePiecesOfAMemberWithALoadAlongIt) {
    // A uniform axial load q = +1 N/m along local x towards the fixed far end, start free along x:
    // N(x) = −q·x, mean −1/2 over the member whatever the pieces.
    core::Model model = one_member(1.0, 0.0, 1e8, 1.0);
    model.supports[1] = support(false, true, false);
    model.supports[2] = support(true, true, true);
    model.member_loads[1] = member_load(1, 1, 1, core::LoadCoordSystem::local,
                                        core::Uniform{.qx = 1.0, .qy = 0.0});
    const BucklingResult r = analysed(model, case_1, 1, 4);
    EXPECT_NEAR(r.reference_axial_forces.at(1), -0.5, 1e-9);
}

TEST(BucklingAnalysisDriver, FailuresCarryTheirSource) {
    core::Model invalid = pinned_column();
    invalid.supports.clear();
    invalid.nodal_loads[1].node_id = 2;
    invalid.nodes[3] = node(3, 5.0, 5.0);  // an unconnected node
    const auto refused = analyze_buckling(invalid, case_1, 1);
    ASSERT_FALSE(refused.has_value());
    const auto* validation = std::get_if<AnalysisError::Validation>(&refused.error().kind);
    ASSERT_NE(validation, nullptr);
    EXPECT_FALSE(validation->diagnostics.empty());

    const auto missing = analyze_buckling(pinned_column(), ResultSource{ResultSource::Kind::load_combination, 9}, 1);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(std::holds_alternative<AnalysisError::Validation>(missing.error().kind));
}

TEST(BucklingAnalysisDriver, ElementErrorsOnPiecesNameTheGivenMember) {
    // Member 1 cut into four: pieces 1, 2, 3, 4 (the new ones take the next free IDs). A failure of piece 3
    // is reported on member 1 in the text and in the diagnostic's subject.
    const core::Model model = pinned_column();
    const RefinedModel refined = refine_model(model, 4).value();
    ASSERT_EQ(refined.pieces.at(1).size(), 4u);
    const core::EntityId piece = refined.pieces.at(1)[2];
    ASSERT_FALSE(model.members.contains(piece));
    const fem::FemError error{fem::FemError::Element{piece, fem::ElementError{fem::ElementError::NonFiniteAxialForce{NAN}}}};
    const AnalysisError remapped = remap_refined_fem_error(case_1, refined, error);
    const std::string text = format_analysis_error(remapped);
    EXPECT_NE(text.find("member 1"), std::string::npos) << text;
    EXPECT_EQ(text.find("member " + std::to_string(piece)), std::string::npos) << text;
    const std::vector<core::Diagnostic> diagnostics = analysis_error_diagnostics(remapped);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].subject, (core::EntityRef{core::EntityKind::member, 1}));
}

// The lowest critical loads P (N) of a column pinned at both ends and cut into `elements` cubic elements, from a
// dense solve written out here: per element of length h, K = EI/h³ [[12, 6h, −12, 6h], [6h, 4h², −6h, 2h²],
// [−12, −6h, 12, −6h], [6h, 2h², −6h, 4h²]] and, per unit compression, G = 1/(30h) [[36, 3h, −36, 3h],
// [3h, 4h², −3h, −h²], [−36, −3h, 36, −3h], [3h, −h², −3h, 4h²]] on (w1, θ1, w2, θ2); w held at both ends.
// G x = (1/P) K x: the largest values give the lowest loads.
std::vector<double> pinned_column_critical_loads(double ei, double length, std::size_t elements, std::size_t count) {
    const double h = length / static_cast<double>(elements);
    const auto dofs = static_cast<Eigen::Index>(2 * elements + 2);
    Eigen::MatrixXd k = Eigen::MatrixXd::Zero(dofs, dofs), g = k;
    Eigen::Matrix4d ke, ge;
    ke << 12, 6 * h, -12, 6 * h, 6 * h, 4 * h * h, -6 * h, 2 * h * h, -12, -6 * h, 12, -6 * h, 6 * h, 2 * h * h, -6 * h,
        4 * h * h;
    ge << 36, 3 * h, -36, 3 * h, 3 * h, 4 * h * h, -3 * h, -h * h, -36, -3 * h, 36, -3 * h, 3 * h, -h * h, -3 * h,
        4 * h * h;
    for (std::size_t e = 0; e < elements; ++e) {
        const auto at = static_cast<Eigen::Index>(2 * e);
        k.block<4, 4>(at, at) += ei / (h * h * h) * ke;
        g.block<4, 4>(at, at) += 1.0 / (30.0 * h) * ge;
    }
    std::vector<Eigen::Index> free;
    for (Eigen::Index d = 0; d < dofs; ++d)
        if (d != 0 && d != dofs - 2) free.push_back(d);
    const Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> pencil(g(free, free), k(free, free),
                                                                         Eigen::EigenvaluesOnly);
    std::vector<double> loads;
    for (Eigen::Index i = pencil.eigenvalues().size() - 1; i >= 0 && loads.size() < count; --i)
        loads.push_back(1.0 / pencil.eigenvalues()[i]);
    return loads;
}

// Two equal columns of 4 m side by side (EI = 2e7 N·m²), pinned at the foot and held sideways at the head, one
// loaded with 13.013 kN and the other with 13 kN: the load factors of each column's modes lie exactly 1e-3
// apart (948.54 and 949.49 at four pieces), the distance at which the proof first looks above the lowest.
TEST(BucklingAnalysisDriver, TwoColumnsWhoseLoadFactorsLieOneThousandthApart) {
    constexpr double loads[] = {13013.0, 13000.0};
    core::Model model;
    model.materials[1] = material(1, 200e9, 0.3, 0.0, 1.2e-5);
    model.sections[1] = generic(1, 0.01, 1e-4);
    model.load_cases[1] = load_case(1, "Axial load");
    for (EntityId column = 0; column < 2; ++column) {
        const EntityId foot = 2 * column + 1, head = foot + 1;
        model.nodes[foot] = node(foot, 2.0 * static_cast<double>(column), 0.0);
        model.nodes[head] = node(head, 2.0 * static_cast<double>(column), 4.0);
        model.members[column + 1] = frame(column + 1, foot, head);
        model.supports[foot] = support(true, true, false);
        model.supports[head] = support(true, false, false);
        model.nodal_loads[column + 1] = nodal_load(column + 1, 1, head, 0.0, -loads[column], 0.0);
    }
    for (const std::uint32_t subdivisions : {4u, 20u, 100u}) {
        std::vector<double> expected;
        for (const double load : loads)
            for (const double p : pinned_column_critical_loads(2e7, 4.0, subdivisions, 3)) expected.push_back(p / load);
        std::sort(expected.begin(), expected.end());
        for (const std::uint64_t modes : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << subdivisions << " pieces, " << modes << " modes");
            const auto result = analyze_buckling_with_subdivisions(model, case_1, modes, subdivisions, true);
            ASSERT_TRUE(result.has_value()) << format_analysis_error(result.error());
            ASSERT_EQ(result->modes.size(), modes);
            for (std::size_t m = 0; m < modes; ++m)
                EXPECT_NEAR(result->modes[m].load_factor, expected[m], 1e-8 * expected[m]);
        }
    }
}

// The finest meshes the settings allow (100 pieces a member). On these, the column's 2,000 elements of 2 mm and the
// frame's of 3.5 and 6 cm, double precision resolves the load factors to about 1e-5 and the residual estimates no
// further than a few 1e-6, yet the analysis ends with every mode. That holds up to a few thousand elements along a
// column: at 10,000 (the same column in 100 members, elements of 0.4 mm) rounding moves λ₁ 1.1 % above Euler's,
// whatever the eigensolver. About 10 s each under the sanitizers, hence `Slow`.

// A pinned column of steel (E = 200 GPa, A = 0.01 m²) held sideways at its head, with the load down on its head.
struct PinnedColumn {
    double length_m = 0.0;
    double inertia_m4 = 0.0;
    double load_n = 0.0;
    double euler() const {
        return std::numbers::pi * std::numbers::pi * 200e9 * inertia_m4 / (length_m * length_m * load_n);
    }
};
constexpr PinnedColumn four_metres{4.0, 1e-4, 1e6};   // λ₁ = 12.3370055
constexpr PinnedColumn ten_metres{10.0, 5e-6, 1e3};   // λ₁ = 98.6960440

// The column in `members` members in a row, each cut into `subdivisions` pieces.
core::Model column_in_members(std::size_t members, std::uint32_t subdivisions, PinnedColumn column = four_metres) {
    core::Model model;
    model.materials[1] = material(1, 200e9, 0.3, 0.0, 1.2e-5);
    model.sections[1] = generic(1, 0.01, column.inertia_m4);
    model.load_cases[1] = load_case(1, "Axial load");
    for (std::size_t i = 0; i <= members; ++i)
        model.nodes[i + 1] = node(i + 1, 0.0, column.length_m * static_cast<double>(i) / static_cast<double>(members));
    for (std::size_t i = 1; i <= members; ++i) model.members[i] = frame(i, i, i + 1);
    model.supports[1] = support(true, true, false);
    model.supports[members + 1] = support(true, false, false);
    model.nodal_loads[1] = nodal_load(1, 1, members + 1, 0.0, -column.load_n, 0.0);
    model.analysis.second_order.member_subdivisions = subdivisions;
    return model;
}

TEST(BucklingFineMeshSlow, ColumnAtTheFinestMeshEndsAtEulersLoads) {
    // λ_m = m² π² E I / (L² P): 12.3370055, 49.348022, 111.033050.
    const double euler = std::numbers::pi * std::numbers::pi * 200e9 * 1e-4 / (16.0 * 1e6);
    const core::Model model = column_in_members(20, 100);
    for (const std::uint64_t modes : {1u, 3u}) {
        SCOPED_TRACE(modes);
        const auto result = analyze_buckling(model, case_1, modes);
        ASSERT_TRUE(result.has_value()) << format_analysis_error(result.error());
        ASSERT_EQ(result->modes.size(), modes);
        EXPECT_EQ(result->member_subdivisions, 100u);
        for (std::size_t m = 0; m < modes; ++m) {
            const double expected = static_cast<double>((m + 1) * (m + 1)) * euler;
            EXPECT_NEAR(result->modes[m].load_factor, expected, 1e-5 * expected);
        }
    }
}

TEST(BucklingFineMeshSlow, FrameAtTheFinestMeshEndsAtTheScriptsLoads) {
    // Four storeys of 3.5 m, two bays of 6 m, E = 200 GPa; columns A = 0.0149 m², I = 1.43e-4 m⁴, beams
    // A = 0.0116 m², I = 2.31e-4 m⁴; fixed feet, 200 kN down on every upper node and 1 kN sideways on the left
    // column's; 100 pieces a member, 5976 equations. The load factors are those of
    // shared/bench/buckling_scipy.py (scipy.sparse and ARPACK) on the same mesh, `--sub 100 --modes 3`.
    const double expected[] = {18.755732972458944, 27.260674150178374, 38.97248987670607};
    core::Model model;
    model.materials[1] = material(1, 200e9, 0.3, 0.0, 1.2e-5);
    model.sections[1] = generic(1, 0.0149, 1.43e-4);
    model.sections[2] = generic(2, 0.0116, 2.31e-4);
    model.load_cases[1] = load_case(1, "Gravity and sway");
    const auto id = [](std::size_t storey, std::size_t bay) { return EntityId{storey * 3 + bay + 1}; };
    EntityId member = 0, load = 0;
    for (std::size_t storey = 0; storey <= 4; ++storey) {
        for (std::size_t bay = 0; bay <= 2; ++bay) {
            const EntityId at = id(storey, bay);
            model.nodes[at] = node(at, 6.0 * static_cast<double>(bay), 3.5 * static_cast<double>(storey));
            if (storey == 0) {
                model.supports[id(storey, bay)] = fixed();
                continue;
            }
            ++member;
            model.members[member] = frame(member, id(storey - 1, bay), id(storey, bay), 1);
            ++load;
            model.nodal_loads[load] = nodal_load(load, 1, id(storey, bay), bay == 0 ? 1000.0 : 0.0, -200000.0, 0.0);
        }
        for (std::size_t bay = 0; storey > 0 && bay < 2; ++bay) {
            ++member;
            model.members[member] = frame(member, id(storey, bay), id(storey, bay + 1), 2);
        }
    }
    model.analysis.second_order.member_subdivisions = 100;
    for (const std::uint64_t modes : {1u, 3u}) {
        SCOPED_TRACE(modes);
        const auto result = analyze_buckling(model, case_1, modes);
        ASSERT_TRUE(result.has_value()) << format_analysis_error(result.error());
        ASSERT_EQ(result->modes.size(), modes);
        for (std::size_t m = 0; m < modes; ++m)
            EXPECT_NEAR(result->modes[m].load_factor, expected[m], 1e-5 * expected[m]);
    }
}

// A column of `members` members in a row of `subdivisions` pieces each.
struct ColumnMesh {
    const char* name;
    PinnedColumn column;
    std::size_t members;
    std::uint32_t subdivisions;
};

// η ≈ 48 ε n⁴/π⁴ of the sine mode of a pinned column in n elements (below).
double sine_mode_share(std::size_t elements) {
    const double n = static_cast<double>(elements);
    return 48.0 * 0x1p-52 * std::pow(n, 4.0) / std::pow(std::numbers::pi, 4.0);
}

// The analysis failed with FEM009 on load case 1, naming rounding as the cause for load factor 1; `share` is the
// estimate the message gives.
void expect_rounding_named(const std::expected<BucklingResult, AnalysisError>& result, double& share) {
    const std::string prefix =
        "load case 1: numerical failure: the mesh is too fine: rounding in the stiffness of its many short elements "
        "may have moved buckling load factor 1 by up to ";
    const std::string suffix =
        " of its value, more than 1e-2; use fewer member subdivisions, or fewer and longer members along the line";
    ASSERT_FALSE(result.has_value()) << result->modes.at(0).load_factor;
    const std::string message = format_analysis_error(result.error());
    ASSERT_EQ(message.substr(0, prefix.size()), prefix);
    ASSERT_GT(message.size(), prefix.size() + suffix.size());
    EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix);
    share = std::stod(message.substr(prefix.size(), message.size() - prefix.size() - suffix.size()));
    const std::vector<core::Diagnostic> diagnostics = analysis_error_diagnostics(result.error());
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].code, core::DiagnosticCode::FEM009);
    EXPECT_EQ(diagnostics[0].severity, core::Severity::error);
    EXPECT_EQ(diagnostics[0].subject, (core::EntityRef{core::EntityKind::load_case, 1}));
    EXPECT_EQ(diagnostics[0].message, message);
}

// Past a few thousand elements along a column, rounding of the stiffness sums moves its load factors by more than
// 1e-3: the analysis names that cause instead of printing them, or instead of failing to confirm that none was
// skipped. The estimate of the move for the sine mode of a pinned column in n elements of length h: each row of
// the lateral displacements carries |K| terms of 4 · 12EI/h³, so |φ|ᵀ|K||φ| ≈ 48EI/h³ · n/2 against the bending
// energy φᵀKφ = EI (π/L)⁴ L/2, and η ≈ 48 ε n⁴/π⁴: 1.75e-3 at 2,000 elements, 2.80e-2 at 4,000, 0.142 at 6,000
// and 0.448 at 8,000. Measured against Euler's load, the load factors printed before were 3.4e-5 off at 2,000,
// 2.8e-3 at 4,000 and 1.2e-2 at 6,000 (99.883 for the 10 m column); the 4 m column in 2,000 members of 4 pieces
// ended without confirming its modes.
TEST(BucklingFineMeshSlow, RoundingOnTooFineAMeshIsTheAnswer) {
    const ColumnMesh cases[] = {{"10 m, 20 x 100", ten_metres, 20, 100},
                                {"10 m, 40 x 100", ten_metres, 40, 100},
                                {"10 m, 60 x 100", ten_metres, 60, 100},
                                {"4 m, 2000 x 4", four_metres, 2000, 4}};
    for (const ColumnMesh& c : cases) {
        SCOPED_TRACE(c.name);
        const double share = sine_mode_share(c.members * c.subdivisions);
        const auto result = analyze_buckling(column_in_members(c.members, c.subdivisions, c.column), case_1, 1);
        if (share <= 1e-2) {
            ASSERT_TRUE(result.has_value()) << format_analysis_error(result.error());
            ASSERT_EQ(result->modes.size(), 1u);
            EXPECT_NEAR(result->modes[0].load_factor, c.column.euler(), 1e-4 * c.column.euler());
            continue;
        }
        double shown = 0.0;
        ASSERT_NO_FATAL_FAILURE(expect_rounding_named(result, shown));
        EXPECT_NEAR(shown, share, 0.05 * share);
    }
}

// At 20,000 elements along a column (η ≈ 17.5 for the sine mode) the eigensolver's basis lost its independence
// before its pair converged, and the analysis failed with that, which names no cause. The pair it held then is no
// sine mode and gives an estimate of its own, far above the limit all the same: rounding is named instead. About
// a minute each under the sanitizers.
TEST(BucklingFineMeshSlow, RoundingIsNamedWhereTheEigensolverFailsOnTheFinestColumns) {
    const ColumnMesh cases[] = {{"10 m, 200 x 100", ten_metres, 200, 100}, {"4 m, 5000 x 4", four_metres, 5000, 4}};
    for (const ColumnMesh& c : cases) {
        SCOPED_TRACE(c.name);
        double shown = 0.0;
        ASSERT_NO_FATAL_FAILURE(expect_rounding_named(
            analyze_buckling(column_in_members(c.members, c.subdivisions, c.column), case_1, 1), shown));
        EXPECT_TRUE(std::isfinite(shown));
        EXPECT_GT(shown, 1e-2);
    }
}

// The coarser meshes that check a load factor the estimate holds in doubt: 2c the largest even count not above
// s·(1e-5/η)^¼, and c. By hand: 100·(1e-5/1.04e-2)^¼ = 17.6 → 8 and 16; 100·(1e-5/2.01e-2)^¼ = 14.9 → 7 and 14;
// 50·(1e-5/1.5e-2)^¼ = 8.03 → 4 and 8; 100·(1e-5/20)^¼ = 2.66 → 1 and 2. 100·(1e-5/100)^¼ = 1.78,
// 10·(1e-5/1.5e-2)^¼ = 1.61 and 4·(1e-5/2e-2)^¼ = 0.60 leave no even count of 2 or more.
TEST(BucklingConfirmation, CoarserMeshesFollowFromTheEstimate) {
    struct Case {
        std::uint32_t subdivisions;
        double share;
        std::optional<std::array<std::uint32_t, 2>> meshes;
    };
    using Meshes = std::array<std::uint32_t, 2>;
    const Case cases[] = {{100, 1.04e-2, Meshes{8, 16}},
                          {100, 2.01e-2, Meshes{7, 14}},
                          {50, 1.5e-2, Meshes{4, 8}},
                          {100, 20.0, Meshes{1, 2}},
                          {100, 100.0, std::nullopt},
                          {10, 1.5e-2, std::nullopt},
                          {4, 2e-2, std::nullopt},
                          {1, 2e-2, std::nullopt},
                          {100, 1e-4, std::nullopt},
                          {100, std::numeric_limits<double>::infinity(), std::nullopt},
                          {100, std::numeric_limits<double>::quiet_NaN(), std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.subdivisions << " pieces, share " << c.share);
        EXPECT_EQ(confirming_subdivisions(c.subdivisions, c.share), c.meshes);
    }
}

// A load factor stands when its distance from the coarse mesh's, plus the distance between the two coarse meshes,
// is within 1e-3 of the coarse mesh's; every one of them must, and each coarse mesh must have found as many.
TEST(BucklingConfirmation, LoadFactorsStandWithinTheToleranceLessTheCoarseError) {
    struct Case {
        const char* name;
        std::vector<double> fine, coarse, coarser;
        bool confirmed;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"a tall frame's, 2.6e-6 off", {2.3744474}, {2.3744411}, {2.3744413}, true},
        {"9e-4 off, coarse error 5e-5", {1.0009}, {1.0}, {1.00005}, true},
        {"9e-4 off, coarse error 2e-4", {1.0009}, {1.0}, {1.0002}, false},
        {"below by 9.5e-4", {0.99905}, {1.0}, {1.0}, true},
        {"2.8e-3 off", {1.0028}, {1.0}, {1.0}, false},
        {"the second off", {1.0, 2.01}, {1.0, 2.0}, {1.0, 2.0}, false},
        {"both within", {1.0, 2.001}, {1.0, 2.0}, {1.0, 2.0}, true},
        {"more coarse than fine", {1.0}, {1.0, 2.0}, {1.0, 2.0}, true},
        {"a coarse mesh found fewer", {1.0, 2.0}, {1.0, 2.0}, {1.0}, false},
        {"not a number", {nan}, {1.0}, {1.0}, false},
        {"a coarse one not a number", {1.0}, {1.0}, {nan}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load_factors_confirmed(c.fine, c.coarse, c.coarser), c.confirmed);
    }
}

// Regular frames of storeys of 3.5 m and bays of 6 m with every member cut into `members_per_member` members (fixed
// feet; E = 210 GPa; columns A = 1.49e-2 m², I = 2.52e-4 m⁴; beams A = 7.27e-3 m², I = 2.31e-4 m⁴; 25 kN/m down on
// every beam and 10 kN sideways at every storey of the left column), `subdivisions` pieces a member.
core::Model regular_frame(std::size_t storeys, std::size_t bays, std::size_t members_per_member,
                          std::uint32_t subdivisions) {
    core::Model model;
    model.materials[1] = material(1, 210e9, 0.3, 7850.0, 1.2e-5);
    model.sections[1] = generic(1, 1.49e-2, 2.52e-4);
    model.sections[2] = generic(2, 7.27e-3, 2.31e-4);
    model.load_cases[1] = load_case(1, "Beam load and lateral load");
    EntityId next_node = 0, next_member = 0, next_load = 0;
    const auto add_node = [&](double x, double y) {
        ++next_node;
        model.nodes[next_node] = node(next_node, x, y);
        return next_node;
    };
    // `members_per_member` members in a row from node `from` to node `to`.
    const auto add_line = [&](EntityId from, EntityId to, EntityId section) {
        const core::Node a = model.nodes.at(from), b = model.nodes.at(to);
        for (std::size_t i = 1; i <= members_per_member; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(members_per_member);
            const EntityId end = i == members_per_member ? to : add_node(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
            ++next_member;
            model.members[next_member] = frame(next_member, from, end, section);
            if (section == 2) {
                ++next_load;
                model.member_loads[next_load] = member_load(next_load, 1, next_member, core::LoadCoordSystem::global,
                                                            core::Uniform{0.0, -25e3});
            }
            from = end;
        }
    };
    std::vector<EntityId> below;
    for (std::size_t bay = 0; bay <= bays; ++bay) {
        below.push_back(add_node(6.0 * static_cast<double>(bay), 0.0));
        model.supports[below.back()] = fixed();
    }
    for (std::size_t storey = 1; storey <= storeys; ++storey) {
        std::vector<EntityId> level;
        for (std::size_t bay = 0; bay <= bays; ++bay)
            level.push_back(add_node(6.0 * static_cast<double>(bay), 3.5 * static_cast<double>(storey)));
        for (std::size_t bay = 0; bay <= bays; ++bay) add_line(below[bay], level[bay], 1);
        for (std::size_t bay = 0; bay < bays; ++bay) add_line(level[bay], level[bay + 1], 2);
        ++next_load;
        model.nodal_loads[next_load] = nodal_load(next_load, 1, level[0], 10e3, 0.0, 0.0);
        below = level;
    }
    model.analysis.second_order.member_subdivisions = subdivisions;
    return model;
}

// A tower of 40 storeys, one bay, every member in two, at 100 pieces a member (24,000 elements): the estimate holds
// rounding able to move λ₁ by 1.04e-2, and the analysis used to fail with that. The load factor lies within 2e-5 of
// the same frame's at 10 elements a storey column, as computed with shared/bench/buckling_scipy.py (scipy.sparse and
// ARPACK, `--sub 5`): 2.374441176208658. About a minute under the sanitizers, hence `Slow`.
TEST(BucklingTallFrameSlow, LoadFactorOfATowerAtTheFinestMeshStands) {
    constexpr double converged = 2.374441176208658;
    const auto result = analyze_buckling(regular_frame(40, 1, 2, 100), case_1, 1);
    ASSERT_TRUE(result.has_value()) << format_analysis_error(result.error());
    ASSERT_EQ(result->modes.size(), 1u);
    EXPECT_EQ(result->member_subdivisions, 100u);
    EXPECT_NEAR(result->modes[0].load_factor, converged, 1e-4 * converged);
}

}  // namespace
}  // namespace kx::analysis
