// fem/errors.hpp: the kernel's error values. `ElementError` is the failure of one element's
// formulation, `SolverError` that of a linear solver, `FemError` that of any kernel operation.
// Variants are declared in a fixed order: the analysis maps a `FemError` to a diagnostic by its index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/entities.hpp"
#include "fem/dof_map.hpp"

namespace kx::fem {

struct ElementError {
    struct NonFiniteCoordinate {
        friend bool operator==(const NonFiniteCoordinate&, const NonFiniteCoordinate&) = default;
    };
    struct TooShort {
        double length = 0.0;  // m
        friend bool operator==(const TooShort&, const TooShort&) = default;
    };
    struct ReleaseMechanism {
        friend bool operator==(const ReleaseMechanism&, const ReleaseMechanism&) = default;
    };
    struct NonFiniteAxialForce {
        double axial_force = 0.0;  // N
        friend bool operator==(const NonFiniteAxialForce&, const NonFiniteAxialForce&) = default;
    };
    struct ReleasedDofsLoseStiffness {
        double axial_force = 0.0;  // N
        friend bool operator==(const ReleasedDofsLoseStiffness&, const ReleasedDofsLoseStiffness&) = default;
    };
    /// `name` is one of "EA", "EI", "GA_s".
    struct InvalidProperty {
        std::string_view name;
        double value = 0.0;
        friend bool operator==(const InvalidProperty&, const InvalidProperty&) = default;
    };
    /// The member's diagrams or displacement functions came out not finite, a stiffness being too small to divide
    /// by (a positive EI below about 5.6e-309, whose reciprocal overflows).
    struct NonFiniteResults {
        friend bool operator==(const NonFiniteResults&, const NonFiniteResults&) = default;
    };
    std::variant<NonFiniteCoordinate, TooShort, ReleaseMechanism, NonFiniteAxialForce, ReleasedDofsLoseStiffness,
                 InvalidProperty, NonFiniteResults>
        kind;
    friend bool operator==(const ElementError&, const ElementError&) = default;
};

struct SolverError {
    struct DimensionMismatch {
        std::size_t rows = 0;
        std::size_t cols = 0;
        std::size_t rhs_len = 0;
        friend bool operator==(const DimensionMismatch&, const DimensionMismatch&) = default;
    };
    struct NonFiniteEntry {
        std::size_t row = 0;
        std::size_t col = 0;
        friend bool operator==(const NonFiniteEntry&, const NonFiniteEntry&) = default;
    };
    struct NonFiniteRhs {
        std::size_t index = 0;
        friend bool operator==(const NonFiniteRhs&, const NonFiniteRhs&) = default;
    };
    /// row < col.
    struct NotSymmetric {
        std::size_t row = 0;
        std::size_t col = 0;
        friend bool operator==(const NotSymmetric&, const NotSymmetric&) = default;
    };
    /// `suspects`: ascending equations of the factorized matrix; `localized` exactly when there are some.
    struct Singular {
        std::vector<std::size_t> suspects;
        std::string_view detail;
        bool localized = false;
        friend bool operator==(const Singular&, const Singular&) = default;
    };
    struct NonFiniteSolution {
        std::size_t index = 0;
        friend bool operator==(const NonFiniteSolution&, const NonFiniteSolution&) = default;
    };
    struct ResidualTooLarge {
        double residual = 0.0;
        double gate = 0.0;
        friend bool operator==(const ResidualTooLarge&, const ResidualTooLarge&) = default;
    };
    struct Backend {
        std::string message;
        friend bool operator==(const Backend&, const Backend&) = default;
    };
    /// The buckling eigensolver's basis held `vectors` directions, all its memory allows, without a proven result.
    struct BasisLimit {
        std::size_t vectors = 0;
        friend bool operator==(const BasisLimit&, const BasisLimit&) = default;
    };
    /// The buckling eigensolver's modes converged, but no shift it may use gave a count of load factors that
    /// shows none below them skipped.
    struct UnconfirmedModes {
        friend bool operator==(const UnconfirmedModes&, const UnconfirmedModes&) = default;
    };
    /// Rounding of the stiffness of a mesh too fine may have moved the load factor of buckling mode `mode`
    /// (1 for the lowest) by up to `share` of itself, more than `limit`.
    struct RoundingLimit {
        std::size_t mode = 0;
        double share = 0.0;
        double limit = 0.0;
        friend bool operator==(const RoundingLimit&, const RoundingLimit&) = default;
    };
    std::variant<DimensionMismatch, NonFiniteEntry, NonFiniteRhs, NotSymmetric, Singular, NonFiniteSolution,
                 ResidualTooLarge, Backend, BasisLimit, UnconfirmedModes, RoundingLimit>
        kind;
    friend bool operator==(const SolverError&, const SolverError&) = default;
};

struct FemError {
    struct UnknownReference {
        core::EntityId member = 0;
        core::EntityRef missing;
        friend bool operator==(const UnknownReference&, const UnknownReference&) = default;
    };
    struct Element {
        core::EntityId member = 0;
        ElementError error;
        friend bool operator==(const Element&, const Element&) = default;
    };
    struct MissingEntity {
        core::EntityRef entity;
        friend bool operator==(const MissingEntity&, const MissingEntity&) = default;
    };
    struct UncarriedNodalLoad {
        core::EntityId nodal_load = 0;
        Dof dof;
        friend bool operator==(const UncarriedNodalLoad&, const UncarriedNodalLoad&) = default;
    };
    struct DofNotInMap {
        Dof dof;
        friend bool operator==(const DofNotInMap&, const DofNotInMap&) = default;
    };
    /// `what` names the quantity whose size or index failed ("K_ff rows", "F length", ...).
    struct DimensionMismatch {
        std::string_view what;
        std::size_t expected = 0;
        std::size_t actual = 0;
        friend bool operator==(const DimensionMismatch&, const DimensionMismatch&) = default;
    };
    struct NonFiniteNodalLoad {
        core::EntityId nodal_load = 0;
        friend bool operator==(const NonFiniteNodalLoad&, const NonFiniteNodalLoad&) = default;
    };
    struct NonFiniteMemberLoad {
        core::EntityId member_load = 0;
        friend bool operator==(const NonFiniteMemberLoad&, const NonFiniteMemberLoad&) = default;
    };
    struct MemberLoadOutOfRange {
        core::EntityId member_load = 0;
        double length = 0.0;  // m
        friend bool operator==(const MemberLoadOutOfRange&, const MemberLoadOutOfRange&) = default;
    };
    /// `reason` is one of the three fixed texts of `thermal_load_reason`.
    struct ThermalLoad {
        core::EntityId member_load = 0;
        std::string_view reason;
        friend bool operator==(const ThermalLoad&, const ThermalLoad&) = default;
    };
    struct PrescribedDisplacementNotRestrained {
        core::EntityId load_case = 0;
        Dof dof;
        friend bool operator==(const PrescribedDisplacementNotRestrained&,
                               const PrescribedDisplacementNotRestrained&) = default;
    };
    struct MemberLoadUnknownMember {
        core::EntityId member_load = 0;
        core::EntityId member = 0;
        friend bool operator==(const MemberLoadUnknownMember&, const MemberLoadUnknownMember&) = default;
    };
    struct NonFiniteSelfWeight {
        core::EntityId member = 0;
        friend bool operator==(const NonFiniteSelfWeight&, const NonFiniteSelfWeight&) = default;
    };
    struct ModelChanged {
        std::uint64_t revision_at_build = 0;
        std::uint64_t current_revision = 0;
        friend bool operator==(const ModelChanged&, const ModelChanged&) = default;
    };
    struct SparseAssembly {
        std::string message;
        friend bool operator==(const SparseAssembly&, const SparseAssembly&) = default;
    };
    struct Singular {
        std::vector<Dof> suspects;
        std::string_view detail;
        bool localized = false;
        friend bool operator==(const Singular&, const Singular&) = default;
    };
    struct NotConverged {
        std::uint32_t iterations = 0;
        double displacement_change = 0.0;
        double out_of_balance = 0.0;
        friend bool operator==(const NotConverged&, const NotConverged&) = default;
    };
    struct LostPositiveDefiniteness {
        std::uint32_t iteration = 0;
        std::optional<core::EntityId> member;
        friend bool operator==(const LostPositiveDefiniteness&, const LostPositiveDefiniteness&) = default;
    };
    struct Numerical {
        SolverError error;
        std::optional<Dof> dof;
        friend bool operator==(const Numerical&, const Numerical&) = default;
    };
    std::variant<UnknownReference, Element, MissingEntity, UncarriedNodalLoad, DofNotInMap, DimensionMismatch,
                 NonFiniteNodalLoad, NonFiniteMemberLoad, MemberLoadOutOfRange, ThermalLoad,
                 PrescribedDisplacementNotRestrained, MemberLoadUnknownMember, NonFiniteSelfWeight, ModelChanged,
                 SparseAssembly, Singular, NotConverged, LostPositiveDefiniteness, Numerical>
        kind;
    friend bool operator==(const FemError&, const FemError&) = default;
};

// The fixed reasons of `FemError::ThermalLoad`.
inline constexpr std::string_view truss_gradient_reason = "a truss member cannot carry a temperature gradient";
inline constexpr std::string_view no_expansion_reason = "the material has no thermal expansion coefficient";
inline constexpr std::string_view no_depth_reason = "the section has no depth for a temperature gradient";

// The fixed details of a singular factorization.
inline constexpr std::string_view zero_stiffness_detail = "zero stiffness on a degree of freedom";
inline constexpr std::string_view near_zero_pivot_detail = "near-zero pivot during factorization";
inline constexpr std::string_view cholesky_failed_detail = "Cholesky factorization failed";

/// The one place the texts of element failures live ("element length 0.0000000001 m is not above ...").
std::string format_element_error(const ElementError& error);
/// The one place the texts of solver failures live ("right-hand side entry 3 is not finite", ...).
std::string format_solver_error(const SolverError& error);
/// The one place the texts of kernel failures live; three begin with their diagnostic code.
std::string format_fem_error(const FemError& error);

/// `FemError::MissingEntity` for an entity the model does not have.
FemError missing_entity(core::EntityKind kind, core::EntityId id);
/// `FemError::MissingEntity` for a member the model does not have.
FemError missing_member(core::EntityId member);

/// A solver failure of the given kind as an unexpected value.
template <class Kind>
std::unexpected<SolverError> solver_failure(Kind kind) {
    return std::unexpected(SolverError{std::move(kind)});
}

/// `FemError::Numerical` for a non-finite solution entry, as recovery reports it.
FemError non_finite_solution_error(std::size_t index, std::optional<Dof> dof);
/// `FemError::Numerical` for a non-finite right-hand side entry, without a Dof.
FemError non_finite_rhs_error(std::size_t index);

}  // namespace kx::fem
