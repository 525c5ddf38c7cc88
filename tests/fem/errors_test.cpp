// Texts of the kernel's errors, byte for byte, and the variant order the analysis relies on.
#include "fem/errors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kx::fem {
namespace {

using core::EntityKind;
using core::EntityRef;

// Builds `count` suspects, all of kind Uy, on nodes numbered from 1 up to `count`, so the expected
// texts can name them in order as "Uy of node 1", "Uy of node 2" and so on; a count of 3 gives
// nodes 1, 2 and 3.
std::vector<Dof> numbered_suspects(std::size_t count) {
    std::vector<Dof> dofs;
    for (std::size_t i = 0; i < count; ++i) dofs.push_back(Dof{i + 1, DofKind::Uy});
    return dofs;
}

// The suspect list is cut after eight names: 8 suspects end with a full stop, 9 add " and 1
// more.", and 20 add " and 12 more." because 20 − 8 = 12. Only the count of the dropped suspects
// is reported, not the suspects themselves.
TEST(FemErrorText, SingularListsAtMostEightSuspects) {
    const std::string prefix = "FEM002: the stiffness matrix is singular or nearly singular (zero stiffness on a degree "
                               "of freedom). Likely an unrestrained or mechanism motion involving ";
    const std::string eight = "Uy of node 1, Uy of node 2, Uy of node 3, Uy of node 4, Uy of node 5, Uy of node 6, "
                              "Uy of node 7, Uy of node 8";
    // Each expected text is the shared prefix plus the same eight names, so the three cases differ
    // only in their tail.
    EXPECT_EQ(format_fem_error(FemError{FemError::Singular{numbered_suspects(8), zero_stiffness_detail, true}}),
              prefix + eight + ".");
    EXPECT_EQ(format_fem_error(FemError{FemError::Singular{numbered_suspects(9), zero_stiffness_detail, true}}),
              prefix + eight + " and 1 more.");
    EXPECT_EQ(format_fem_error(FemError{FemError::Singular{numbered_suspects(20), zero_stiffness_detail, true}}),
              prefix + eight + " and 12 more.");
}

// The first case has suspects but a false flag; the second has the flag true but no suspects. Both
// give the same unlocalized text, which names no DOF and shows only the detail in parentheses.
// Either condition alone is enough to drop the localized form.
TEST(FemErrorText, SingularWithoutUsableSuspectsIsUnlocalized) {
    const std::string expected = "FEM002: the stiffness matrix is singular or nearly singular (Cholesky factorization "
                                 "failed). The cause could not be localized; check supports, connectivity and "
                                 "possible mechanisms.";
    EXPECT_EQ(format_fem_error(FemError{FemError::Singular{numbered_suspects(3), cholesky_failed_detail, false}}),
              expected);
    EXPECT_EQ(format_fem_error(FemError{FemError::Singular{{}, cholesky_failed_detail, true}}), expected);
}

TEST(FemErrorText, EveryVariantReadsAsWritten) {
    // A quiet NaN as the invalid property value checks that the text spells it "NaN".
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        FemError error;
        const char* text;
    };
    const Case cases[] = {
        {FemError{FemError::UnknownReference{7, EntityRef{EntityKind::material, 3}}},
         "member 7 refers to material 3, which does not exist"},
        {FemError{FemError::Element{4, ElementError{ElementError::TooShort{1e-10}}}},
         "member 4: element length 0.0000000001 m is not above the minimum element length"},
        {FemError{FemError::Element{4, ElementError{ElementError::ReleaseMechanism{}}}},
         "member 4: the end releases make the member a mechanism by itself (FEM002)"},
        {FemError{FemError::Element{3, ElementError{ElementError::InvalidProperty{"GA_s", nan}}}},
         "member 3: GA_s = NaN must be finite and positive"},
        {FemError{FemError::Element{2, ElementError{ElementError::NonFiniteAxialForce{
                                           -std::numeric_limits<double>::infinity()}}}},
         "member 2: axial force -inf N is not finite"},
        {FemError{FemError::Element{2, ElementError{ElementError::ReleasedDofsLoseStiffness{-30.0}}}},
         "member 2: the released end DOFs lose their stiffness under the axial force -30 N"},
        {FemError{FemError::Element{1, ElementError{ElementError::NonFiniteCoordinate{}}}},
         "member 1: a node coordinate is not finite"},
        {FemError{FemError::Element{2, ElementError{ElementError::NonFiniteResults{}}}},
         "member 2: the displacements or internal forces along the member are not finite: its stiffness (EA, EI or "
         "GA_s) is too small to divide by"},
        {FemError{FemError::MissingEntity{EntityRef{EntityKind::load_case, 2}}}, "load case 2 does not exist"},
        {FemError{FemError::UncarriedNodalLoad{5, Dof{3, DofKind::Rz}}},
         "nodal load 5 acts on Rz of node 3, which no element provides; the load cannot be carried"},
        {FemError{FemError::DofNotInMap{Dof{12, DofKind::Ux}}}, "Ux of node 12 is missing from the DOF map"},
        {FemError{FemError::DimensionMismatch{"K_ff rows", 4, 5}}, "K_ff rows is 5, expected 4"},
        {FemError{FemError::NonFiniteNodalLoad{6}}, "nodal load 6 has a non-finite value"},
        {FemError{FemError::NonFiniteMemberLoad{6}}, "member load 6 has a non-finite value"},
        {FemError{FemError::MemberLoadOutOfRange{8, 2.5}},
         "member load 8 does not fit on its member (length 2.5 m): a position lies outside it or the loaded "
         "interval is empty"},
        {FemError{FemError::ThermalLoad{9, no_depth_reason}},
         "thermal load 9 cannot act on its member: the section has no depth for a temperature gradient"},
        {FemError{FemError::PrescribedDisplacementNotRestrained{1, Dof{4, DofKind::Uy}}},
         "load case 1 prescribes a displacement of Uy of node 4, which is not a rigidly restrained degree of "
         "freedom of the structure"},
        {FemError{FemError::MemberLoadUnknownMember{3, 99}}, "member load 3 acts on member 99, which does not exist"},
        {FemError{FemError::NonFiniteSelfWeight{5}},
         "the self-weight of member 5 is not finite (check density, area and gravity)"},
        {FemError{FemError::ModelChanged{4, 5}}, "the model changed (revision 4 -> 5) since the problem was built"},
        {FemError{FemError::SparseAssembly{"entry (2, 0) is outside the 2\u00d72 matrix"}},
         "sparse matrix assembly failed: entry (2, 0) is outside the 2\u00d72 matrix"},
        {FemError{FemError::NotConverged{50, 0.0001234, 2.0}},
         "FEM011: second-order analysis did not converge in 50 iterations (relative displacement change 1.234e-4, "
         "out-of-balance 2.000e0)"},
        {FemError{FemError::LostPositiveDefiniteness{3, std::nullopt}},
         "FEM012: the tangent stiffness lost positive definiteness in second-order iteration 3: the loads reach or "
         "exceed the elastic buckling load"},
        {FemError{FemError::LostPositiveDefiniteness{3, 17}},
         "FEM012: the tangent stiffness lost positive definiteness in second-order iteration 3 at member 17: the "
         "loads reach or exceed the elastic buckling load"},
        {FemError{FemError::Numerical{SolverError{SolverError::NonFiniteRhs{0}}, std::nullopt}},
         "numerical failure: right-hand side entry 0 is not finite"},
        {FemError{FemError::Numerical{SolverError{SolverError::NonFiniteSolution{2}}, Dof{7, DofKind::Rz}}},
         "numerical failure at Rz of node 7: solution entry 2 is not finite"},
        {FemError{FemError::Numerical{SolverError{SolverError::ResidualTooLarge{2.5e-3, 1e-10}}, std::nullopt}},
         "numerical failure: relative residual 2.5e-3 exceeds the solver gate 1e-10"},
    };
    // The trace carries the expected text, so a failing case can be told from the others in the
    // output.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_fem_error(c.error), c.text);
    }
}

// DimensionMismatch{3, 4, 5} reads as a 3×4 matrix against 5 right-hand-side entries. The Singular
// case carries suspects {1, 2}, yet its text shows only the detail. The largest double prints with
// all seventeen significant digits, and infinity prints as "inf". RoundingLimit rounds 0.027951 to
// 2.795e-2 but prints the gate 1e-2 as given.
TEST(SolverErrorText, EveryVariantReadsAsWritten) {
    struct Case {
        SolverError error;
        const char* text;
    };
    const Case cases[] = {
        {SolverError{SolverError::DimensionMismatch{3, 4, 5}}, "matrix is 3\u00d74 but the right-hand side has 5 entries"},
        {SolverError{SolverError::NonFiniteEntry{1, 2}}, "stiffness entry (1, 2) is not finite"},
        {SolverError{SolverError::NonFiniteRhs{4}}, "right-hand side entry 4 is not finite"},
        {SolverError{SolverError::NotSymmetric{0, 3}}, "stiffness matrix is not symmetric at (0, 3)"},
        {SolverError{SolverError::Singular{{1, 2}, near_zero_pivot_detail, true}},
         "stiffness matrix is singular or nearly singular (near-zero pivot during factorization)"},
        {SolverError{SolverError::NonFiniteSolution{9}}, "solution entry 9 is not finite"},
        {SolverError{SolverError::ResidualTooLarge{1.7976931348623157e308, std::numeric_limits<double>::infinity()}},
         "relative residual 1.7976931348623157e308 exceeds the solver gate inf"},
        {SolverError{SolverError::Backend{"symbolic factorization: OutOfMemory"}},
         "sparse solver failure: symbolic factorization: OutOfMemory"},
        {SolverError{SolverError::BasisLimit{285}},
         "the buckling eigensolver reached its basis limit of 285 vectors before the lowest modes converged"},
        {SolverError{SolverError::UnconfirmedModes{}},
         "the buckling eigensolver could not confirm that no lower load factor was skipped"},
        {SolverError{SolverError::RoundingLimit{2, 0.027951, 1e-2}},
         "the mesh is too fine: rounding in the stiffness of its many short elements may have moved buckling load "
         "factor 2 by up to 2.795e-2 of its value, more than 1e-2; use fewer member subdivisions, or fewer and longer "
         "members along the line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_solver_error(c.error), c.text);
    }
}

// Each check pins an alternative's position in its variant. Inserting or reordering an alternative
// before one of these shifts its index and fails here, even when every text above still matches.
TEST(FemErrorOrder, VariantIndicesAreFixed) {
    EXPECT_EQ(FemError{FemError::UnknownReference{}}.kind.index(), 0u);
    EXPECT_EQ(FemError{FemError::DimensionMismatch{}}.kind.index(), 5u);
    EXPECT_EQ(FemError{FemError::ModelChanged{}}.kind.index(), 13u);
    EXPECT_EQ(FemError{FemError::Singular{}}.kind.index(), 15u);
    // The extra parentheses keep the comma inside the braced initializer from being read as a
    // second argument to EXPECT_EQ, since braces do not group macro arguments.
    EXPECT_EQ((FemError{FemError::Numerical{SolverError{SolverError::Backend{}}, std::nullopt}}.kind.index()), 18u);
    EXPECT_EQ(ElementError{ElementError::InvalidProperty{}}.kind.index(), 5u);
    // Backend at 7 and the three buckling-solver alternatives at 8, 9 and 10 fix the tail of
    // SolverError in this order.
    EXPECT_EQ(SolverError{SolverError::Backend{}}.kind.index(), 7u);
    EXPECT_EQ(SolverError{SolverError::BasisLimit{}}.kind.index(), 8u);
    EXPECT_EQ(SolverError{SolverError::UnconfirmedModes{}}.kind.index(), 9u);
    EXPECT_EQ(SolverError{SolverError::RoundingLimit{}}.kind.index(), 10u);
}

// A DOF prints as its kind label, then "of node", then the node number. The FemError texts above
// embed this same form, for example "Rz of node 7" and "Ux of node 12".
TEST(DofText, KindLabelAndNode) {
    EXPECT_EQ(format_dof(Dof{12, DofKind::Ux}), "Ux of node 12");
    EXPECT_EQ(format_dof(Dof{1, DofKind::Uy}), "Uy of node 1");
    EXPECT_EQ(format_dof(Dof{3, DofKind::Rz}), "Rz of node 3");
}

}  // namespace
}  // namespace kx::fem
