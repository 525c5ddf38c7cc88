// fem/errors.cpp: every text of the kernel's errors.
#include "fem/errors.hpp"

#include <algorithm>

#include "base/number_text.hpp"
#include "core/model/model_error.hpp"
#include "core/model/overloaded.hpp"

namespace kx::fem {

namespace {

using base::format_plain;
using base::format_unsigned;
using core::format_entity_ref;
using core::format_id;
using core::detail::Overloaded;

// A `Singular` error lists at most this many suspects by name.
constexpr std::size_t listed_suspects = 8;

// Builds the shared FEM002 text around the caller's prefix. The suspects are named only when the
// solver localized them; otherwise a generic hint takes the place of the list.
std::string singular_text(std::string_view prefix, const std::vector<Dof>& suspects, bool localized) {
    std::string text = "FEM002: ";
    text += prefix;
    // An empty list is treated like an unlocalized one, so the text never ends in "involving ."
    // with no names after it.
    if (suspects.empty() || !localized)
        return text + ". The cause could not be localized; check supports, connectivity and possible mechanisms.";
    text += ". Likely an unrestrained or mechanism motion involving ";
    // Names at most listed_suspects DOFs, in the given order, and counts the rest: 11 suspects
    // print eight names followed by " and 3 more".
    const std::size_t shown = std::min(suspects.size(), listed_suspects);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += ", ";
        text += format_dof(suspects[i]);
    }
    if (suspects.size() > listed_suspects)
        text += " and " + format_unsigned(suspects.size() - listed_suspects) + " more";
    return text + ".";
}

}  // namespace

// std::visit needs a lambda for every alternative of the variant, so an ElementError kind added
// without a branch here fails to compile.
std::string format_element_error(const ElementError& error) {
    return std::visit(
        Overloaded{
            [](const ElementError::NonFiniteCoordinate&) -> std::string { return "a node coordinate is not finite"; },
            [](const ElementError::TooShort& e) {
                // The message shows the rejected length itself, not the minimum it failed to
                // exceed.
                return "element length " + format_plain(e.length) + " m is not above the minimum element length";
            },
            [](const ElementError::ReleaseMechanism&) -> std::string {
                // Lambdas that return a bare literal declare -> std::string so every branch of the
                // visit yields the same type; without it their return type would be const char*.
                return "the end releases make the member a mechanism by itself (FEM002)";
            },
            [](const ElementError::NonFiniteAxialForce& e) {
                return "axial force " + format_plain(e.axial_force) + " N is not finite";
            },
            [](const ElementError::ReleasedDofsLoseStiffness& e) {
                return "the released end DOFs lose their stiffness under the axial force " +
                       format_plain(e.axial_force) + " N";
            },
            [](const ElementError::InvalidProperty& e) {
                // std::string(e.name) is needed because operator+ cannot join a string_view with a
                // literal.
                return std::string(e.name) + " = " + format_plain(e.value) + " must be finite and positive";
            },
            [](const ElementError::NonFiniteResults&) -> std::string {
                return "the displacements or internal forces along the member are not finite: its stiffness (EA, EI "
                       "or GA_s) is too small to divide by";
            },
        },
        error.kind);
}

std::string format_solver_error(const SolverError& error) {
    return std::visit(
        Overloaded{
            [](const SolverError::DimensionMismatch& e) {
                return "matrix is " + format_unsigned(e.rows) + "\u00d7" + format_unsigned(e.cols) +
                       " but the right-hand side has " + format_unsigned(e.rhs_len) + " entries";
            },
            [](const SolverError::NonFiniteEntry& e) {
                return "stiffness entry (" + format_unsigned(e.row) + ", " + format_unsigned(e.col) +
                       ") is not finite";
            },
            [](const SolverError::NonFiniteRhs& e) {
                return "right-hand side entry " + format_unsigned(e.index) + " is not finite";
            },
            [](const SolverError::NotSymmetric& e) {
                return "stiffness matrix is not symmetric at (" + format_unsigned(e.row) + ", " +
                       format_unsigned(e.col) + ")";
            },
            [](const SolverError::Singular& e) {
                // detail is a string_view, so it is copied into a std::string before the
                // concatenation.
                return "stiffness matrix is singular or nearly singular (" + std::string(e.detail) + ")";
            },
            [](const SolverError::NonFiniteSolution& e) {
                return "solution entry " + format_unsigned(e.index) + " is not finite";
            },
            [](const SolverError::ResidualTooLarge& e) {
                return "relative residual " + base::format_exponent(e.residual) + " exceeds the solver gate " +
                       base::format_exponent(e.gate);
            },
            [](const SolverError::Backend& e) { return "sparse solver failure: " + e.message; },
            [](const SolverError::BasisLimit& e) {
                return "the buckling eigensolver reached its basis limit of " + format_unsigned(e.vectors) +
                       " vectors before the lowest modes converged";
            },
            [](const SolverError::UnconfirmedModes&) {
                // The explicit std::string(...) plays the part that the -> std::string return
                // types play in the other literal-only lambdas.
                return std::string("the buckling eigensolver could not confirm that no lower load factor was skipped");
            },
            [](const SolverError::RoundingLimit& e) {
                // share is printed with three digits through format_exponent_fixed, while limit
                // uses format_exponent; mode counts from 1 for the lowest buckling mode.
                return "the mesh is too fine: rounding in the stiffness of its many short elements may have moved "
                       "buckling load factor " +
                       format_unsigned(e.mode) + " by up to " + base::format_exponent_fixed(e.share, 3) +
                       " of its value, more than " + base::format_exponent(e.limit) +
                       "; use fewer member subdivisions, or fewer and longer members along the line";
            },
        },
        error.kind);
}

// Only the Singular, NotConverged and LostPositiveDefiniteness texts start with a code (FEM002,
// FEM011, FEM012). ReleaseMechanism only ends with FEM002, inside an Element message.
std::string format_fem_error(const FemError& error) {
    return std::visit(
        Overloaded{
            [](const FemError::UnknownReference& e) {
                return "member " + format_id(e.member) + " refers to " + format_entity_ref(e.missing) +
                       ", which does not exist";
            },
            [](const FemError::Element& e) {
                // Element failures nest: the member's formatted id is put in front of
                // format_element_error's text, separated by ": ".
                return "member " + format_id(e.member) + ": " + format_element_error(e.error);
            },
            [](const FemError::MissingEntity& e) { return format_entity_ref(e.entity) + " does not exist"; },
            [](const FemError::UncarriedNodalLoad& e) {
                return "nodal load " + format_id(e.nodal_load) + " acts on " + format_dof(e.dof) +
                       ", which no element provides; the load cannot be carried";
            },
            [](const FemError::DofNotInMap& e) { return format_dof(e.dof) + " is missing from the DOF map"; },
            [](const FemError::DimensionMismatch& e) {
                return std::string(e.what) + " is " + format_unsigned(e.actual) + ", expected " +
                       format_unsigned(e.expected);
            },
            [](const FemError::NonFiniteNodalLoad& e) {
                return "nodal load " + format_id(e.nodal_load) + " has a non-finite value";
            },
            [](const FemError::NonFiniteMemberLoad& e) {
                return "member load " + format_id(e.member_load) + " has a non-finite value";
            },
            [](const FemError::MemberLoadOutOfRange& e) {
                return "member load " + format_id(e.member_load) + " does not fit on its member (length " +
                       format_plain(e.length) +
                       " m): a position lies outside it or the loaded interval is empty";
            },
            [](const FemError::ThermalLoad& e) {
                return "thermal load " + format_id(e.member_load) + " cannot act on its member: " +
                       std::string(e.reason);
            },
            [](const FemError::PrescribedDisplacementNotRestrained& e) {
                return "load case " + format_id(e.load_case) + " prescribes a displacement of " + format_dof(e.dof) +
                       ", which is not a rigidly restrained degree of freedom of the structure";
            },
            [](const FemError::MemberLoadUnknownMember& e) {
                return "member load " + format_id(e.member_load) + " acts on member " + format_id(e.member) +
                       ", which does not exist";
            },
            [](const FemError::NonFiniteSelfWeight& e) {
                return "the self-weight of member " + format_id(e.member) +
                       " is not finite (check density, area and gravity)";
            },
            [](const FemError::ModelChanged& e) {
                // Both revisions are unsigned 64-bit counts, shown as "(revision a -> b)" with the
                // build revision first.
                return "the model changed (revision " + format_unsigned(e.revision_at_build) + " -> " +
                       format_unsigned(e.current_revision) + ") since the problem was built";
            },
            [](const FemError::SparseAssembly& e) { return "sparse matrix assembly failed: " + e.message; },
            [](const FemError::Singular& e) {
                // The prefix carries the detail; singular_text then puts "FEM002: " in front of it
                // and appends either the suspect list or the generic hint.
                const std::string prefix =
                    "the stiffness matrix is singular or nearly singular (" + std::string(e.detail) + ")";
                return singular_text(prefix, e.suspects, e.localized);
            },
            [](const FemError::NotConverged& e) {
                return "FEM011: second-order analysis did not converge in " + format_unsigned(e.iterations) +
                       " iterations (relative displacement change " +
                       base::format_exponent_fixed(e.displacement_change, 3) + ", out-of-balance " +
                       base::format_exponent_fixed(e.out_of_balance, 3) + ")";
            },
            [](const FemError::LostPositiveDefiniteness& e) {
                // The optional member adds its phrase only when set, so no stray " at member"
                // appears when it is empty.
                const std::string at = e.member ? " at member " + format_id(*e.member) : std::string();
                return "FEM012: the tangent stiffness lost positive definiteness in second-order iteration " +
                       format_unsigned(e.iteration) + at +
                       ": the loads reach or exceed the elastic buckling load";
            },
            [](const FemError::Numerical& e) {
                const std::string at = e.dof ? " at " + format_dof(*e.dof) : std::string();
                // Solver failures nest through format_solver_error, so a Numerical error reads
                // "numerical failure at <dof>: <solver text>", or without " at <dof>" when the dof
                // is empty.
                return "numerical failure" + at + ": " + format_solver_error(e.error);
            },
        },
        error.kind);
}

// Wraps the solver kind in Numerical so it travels as a FemError; the optional dof passes through
// unchanged, and the text names it only when it is given.
FemError non_finite_solution_error(std::size_t index, std::optional<Dof> dof) {
    return FemError{FemError::Numerical{SolverError{SolverError::NonFiniteSolution{index}}, dof}};
}

// Same wrapping, but always without a dof, so the text has no " at" phrase.
FemError non_finite_rhs_error(std::size_t index) {
    return FemError{FemError::Numerical{SolverError{SolverError::NonFiniteRhs{index}}, std::nullopt}};
}

// The inner braces build the core::EntityRef from kind and id.
FemError missing_entity(core::EntityKind kind, core::EntityId id) {
    return FemError{FemError::MissingEntity{{kind, id}}};
}

FemError missing_member(core::EntityId member) { return missing_entity(core::EntityKind::member, member); }

}  // namespace kx::fem
