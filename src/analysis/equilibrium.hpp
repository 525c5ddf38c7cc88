// analysis/equilibrium.hpp: the global equilibrium check of a solved load case or combination. The
// applied loads are summed from the Model itself, apart from the kernel's load vector, so that a fault
// in turning loads into nodal forces shows up as an out-of-balance force or moment.
#pragma once

#include <optional>
#include <span>

#include "core/model/entities.hpp"
#include "core/model/queries.hpp"
#include "fem/recovery.hpp"

namespace kx::analysis {

/// The out-of-balance a result is allowed, relative to the magnitudes involved.
inline constexpr double equilibrium_tolerance = 1e-8;

/// The out-of-balance that rounding alone may cause, in units of u·Σ|k||d|: u = 2⁻⁵³ the unit roundoff,
/// Σ|k||d| the sums of the stiffness products that a Solution's reactions and end forces are made of. One
/// rounding per product (see `equilibrium_report`).
inline constexpr double rounding_multiple = 1.0;

/// The share of what the structure carries (`load_force_scale`, `load_moment_scale`: the loads as they act
/// on the nodes and the reactions) that a result may leave out of balance beyond the rounding of its sums
/// (`balanced_against_loads`). Rounding in the stiffness sums of short elements acts like springs to the
/// ground that carry part of the loads away, past the reactions: on cantilevers and pinned columns cut into
/// 1,000 to 20,000 elements the deflections were off by 1.5 to 4.5 times the share of the force so lost. A
/// result that loses 1e-3 of what it carries is refused, one within 1e-5 never; 1e-4 lies between the two.
inline constexpr double load_balance_share = 1e-4;

/// The rounding the check's own sums may carry, in units of u·Σ|terms| (u = 2⁻⁵³): a sum of p terms is off
/// by at most (p − 1)·u·Σ|terms|, so 16 covers at their worst the reaction rows of supports that up to four
/// frame members reach, and much longer sums at the √p·u they carry on average (see `equilibrium_report`).
inline constexpr double load_balance_rounding_multiple = 16.0;

/// The sums and relative values of one check; N, N·m and m, relative values without unit.
struct EquilibriumReport {
    core::Point moment_reference;      // m, centre of the bounding box of the solved nodes
    double force_x = 0.0;              // N, loads and reactions along X
    double force_y = 0.0;              // N, along Y
    double moment_z = 0.0;             // N·m, about `moment_reference`, counterclockwise
    double second_order_moment = 0.0;  // N·m, 0 for a first-order check
    double moment_scale = 0.0;         // N·m, the scale of `relative_moment`
    double relative_force = 0.0;
    double relative_moment = 0.0;
    double algebraic_relative = 0.0;   // the kernel's relative algebraic residual
    double tolerance = equilibrium_tolerance;
    // The scales of what the structure carries, F + M/L and L·F + M with F and M the loads as they act on
    // the nodes plus the reactions, on translations and rotations, and the rounding the check's sums may
    // carry (N, N·m); not written to JSON.
    double load_force_scale = 0.0;
    double load_moment_scale = 0.0;
    double force_allowance = 0.0;
    double moment_allowance = 0.0;
};

/// One load case and the factor its loads are taken with.
struct LoadCaseFactor {
    core::EntityId load_case_id = 0;
    double factor = 1.0;
};

/// Running sums of a check: forces, the moment about the reference and the magnitudes of the terms.
struct EquilibriumSums {
    double force_x = 0.0;           // N
    double force_y = 0.0;           // N
    double moment_z = 0.0;          // N·m
    double force_magnitude = 0.0;   // N, Σ |force components|
    double moment_magnitude = 0.0;  // N·m, Σ |moments|
    double reaction_force_magnitude = 0.0;   // N, the reactions' share of `force_magnitude`
    double reaction_moment_magnitude = 0.0;  // N·m, and of `moment_magnitude`
    double settlement_force_magnitude = 0.0;   // N, see `add_settlement_magnitudes`
    double settlement_moment_magnitude = 0.0;  // N·m
};

/// The reference point of the moments and the extent L of the structure, m.
struct EquilibriumFrame {
    core::Point reference;
    double extent = 0.0;
};

/// The box (min x, min y, max x, max y) of the listed nodes that the Model holds; nothing for an empty
/// list, a list of which no node is found, or as soon as a found node has a non-finite coordinate.
std::optional<core::NodeBounds> bounding_box_of_nodes(std::span<const core::EntityId> node_ids,
                                                      const core::Model& model);

/// The centre of the listed nodes' box and its larger side; the box of all nodes when the list gives
/// none; (0, 0) and L = 0 when neither has one.
EquilibriumFrame equilibrium_frame(std::span<const core::EntityId> node_ids, const core::Model& model);

/// Adds the global resultant of one member load, times `factor`, to the sums: its force, its moment
/// about `reference` and its magnitude. A temperature load has no resultant; its magnitudes are the
/// fixed-end forces |EA·εT| and |EI·κT| it would cause on its member held at both ends. A member whose end
/// points, stiffness or thermal response cannot be read makes the sums NaN.
void accumulate_member_load_resultant(EquilibriumSums& sums, const core::Model& model, core::Point reference,
                                      core::EntityId member_id, const core::MemberLoadKind& load,
                                      core::LoadCoordSystem system, double factor);

/// The nodal loads, member loads and self weight of every listed load case, each times its factor. A
/// load case the Model does not hold makes the force and moment sums NaN.
EquilibriumSums applied_load_sums(const core::Model& model, std::span<const LoadCaseFactor> load_cases,
                                  core::Point reference);

/// The magnitudes the kernel knows of a Solution: its load scales (N, N·m), the sums of the stiffness
/// products its reactions and end forces are made of (N, N·m), those of its reaction rows alone, and Σ|F|
/// of its load vector (the loads as they act on the nodes, N and N·m).
struct KernelMagnitudes {
    double force_scale = 0.0;
    double moment_scale = 0.0;
    double force_terms = 0.0;
    double moment_terms = 0.0;
    double reaction_force_terms = 0.0;
    double reaction_moment_terms = 0.0;
    double nodal_force_sum = 0.0;
    double nodal_moment_sum = 0.0;
};

/// Scales the sums into the report: force scale F* + M*/L, moment scale L·F* + M*, with
/// F* = max(Σ|F|, force_scale, c·force_terms) and M* = max(Σ|M|, moment_scale, c·moment_terms), where
/// c = `rounding_multiple`·u / tolerance lets the out-of-balance reach the rounding those products can
/// carry; a term that is not finite is left out. The scales of what the structure carries are F + M/L and
/// L·F + M with F = `nodal_force_sum` + Σ|reaction forces| + the settlement magnitude and M the same on
/// rotations. The allowances are `load_balance_rounding_multiple`·u times Σf + Σm/L (force) and L·Σf + Σm
/// (moment), with Σf = Σ|F| + force_scale + the translation reaction rows' terms and Σm the same on
/// rotations: the settlement terms K·u_c (in the kernel's load scales) and the fixed-end terms of each
/// element's loads count there, and only there.
EquilibriumReport equilibrium_report(const EquilibriumSums& sums, const EquilibriumFrame& frame,
                                     const KernelMagnitudes& kernel, double algebraic_relative);

/// Adds what the prescribed support displacements of the listed load cases, each times its factor, would
/// cause on the members at their nodes if each member were as long as the structure (`extent` L) and held
/// at both ends: per member, 12EI/L³ (EA/L for an axial bar) times |Δx| + |Δy| as force and 6EI/L² times
/// the same plus 4EI/L·|Δθ| as moment. A settlement moves a structure that is free to follow it without any
/// force, so that its loads and reactions are rounding alone; a force lost to rounding then harms the result
/// in proportion to the force that would displace the structure that far, of which this is the size. It is
/// set by the structure, not by its mesh. Nothing for L = 0; a member whose stiffness cannot be read makes
/// the magnitudes NaN.
void add_settlement_magnitudes(EquilibriumSums& sums, const core::Model& model,
                               std::span<const LoadCaseFactor> load_cases, double extent);

/// Adds the Solution's reactions, each once, to the sums: a reaction on Ux or Uy as a force at its node,
/// one on Rz as a moment; their magnitudes also to the reactions' own.
void add_reactions(EquilibriumSums& sums, const core::Model& model, const fem::Solution& solution,
                   core::Point reference);

/// The check of a Solution against the loads of the listed load cases, each times its factor, about the
/// centre of the solved nodes. Never fails: what cannot be evaluated becomes NaN and fails the pass test.
EquilibriumReport check_equilibrium(const core::Model& model, std::span<const LoadCaseFactor> load_cases,
                                    const fem::Solution& solution);

/// `check_equilibrium` with the one load case at factor 1.
EquilibriumReport check_load_case_equilibrium(const core::Model& model, core::EntityId load_case_id,
                                              const fem::Solution& solution);

/// True when the relative force, moment and algebraic residual are each finite and at most the
/// tolerance; any NaN gives false.
bool equilibrium_passed(const EquilibriumReport& report);

/// Takes the moment M2 of the axial forces on the deformed shape off the moment sum of a second-order
/// check, with `magnitude` = Σ|N·Δ| of its terms added to the moment scales and their rounding to the
/// allowance; the relative moment follows the new sum and scale.
void take_second_order_moment(EquilibriumReport& report, double moment, double magnitude);

/// The out-of-balance force and moment relative to the scales of what the structure carries
/// (`load_force_scale`, `load_moment_scale`); the bare values when a scale is 0.
double load_relative_force(const EquilibriumReport& report);
double load_relative_moment(const EquilibriumReport& report);

/// True when the out-of-balance force and moment are each at most `load_balance_share` of the scales of
/// what the structure carries plus the rounding allowance; any NaN gives false. A result can pass
/// `equilibrium_passed` and fail this: the floor of its scales grows with the very rounding that unbalanced it.
bool balanced_against_loads(const EquilibriumReport& report);

}  // namespace kx::analysis
