// fem/member_loads/member_loads.hpp: member loads in member axes and the load functions of one member
// (running axial load, running transverse load and the moment of the loads) with their totals.
#pragma once

#include <span>
#include <variant>
#include <vector>

#include "core/model/entities.hpp"
#include "fem/polynomial/piecewise_polynomial.hpp"

namespace kx::fem {

/// A load in member axes: 1 along local x, 2 along local y; positions in m from the start node.
struct FemMemberLoad {
    /// Varies linearly from its start values at `start` to its end values at `end`; 0 outside.
    struct Linear {
        double start = 0.0;     // m
        double end = 0.0;       // m
        double q1_start = 0.0;  // N/m
        double q1_end = 0.0;    // N/m
        double q2_start = 0.0;  // N/m
        double q2_end = 0.0;    // N/m
        friend bool operator==(const Linear&, const Linear&) = default;
    };
    struct PointForce {
        double position = 0.0;  // m
        double f1 = 0.0;        // N
        double f2 = 0.0;        // N
        friend bool operator==(const PointForce&, const PointForce&) = default;
    };
    /// Acts on the whole member.
    struct ThermalStrain {
        double strain = 0.0;     // 1
        double curvature = 0.0;  // 1/m
        friend bool operator==(const ThermalStrain&, const ThermalStrain&) = default;
    };
    /// Counterclockwise positive.
    struct PointMoment {
        double position = 0.0;  // m
        double m = 0.0;         // N·m
        friend bool operator==(const PointMoment&, const PointMoment&) = default;
    };
    std::variant<Linear, PointForce, ThermalStrain, PointMoment> kind;
    friend bool operator==(const FemMemberLoad&, const FemMemberLoad&) = default;
};

/// Where a load of a case came from: a member load of the model, or the self-weight of a member.
struct MemberLoadSource {
    struct Load {
        core::EntityId id = 0;
        friend bool operator==(const Load&, const Load&) = default;
    };
    struct SelfWeight {
        friend bool operator==(const SelfWeight&, const SelfWeight&) = default;
    };
    std::variant<Load, SelfWeight> kind;
    friend bool operator==(const MemberLoadSource&, const MemberLoadSource&) = default;
};

/// One member load of a load case, in member axes.
struct CaseMemberLoad {
    MemberLoadSource source;
    FemMemberLoad load;
    core::EntityId member = 0;
    friend bool operator==(const CaseMemberLoad&, const CaseMemberLoad&) = default;
};

/// The load functions of one member, one piece per interval between breakpoints.
/// A(x) = Σ f1 at or before x + ∫₀ˣ q1; B(x) likewise with f2, q2; D(x) = ∫₀ˣ B − Σ m at or before x,
/// the clockwise moment about x of the loads on [0, x]. A point load at L counts only in the totals.
struct MemberLoadDiagrams {
    PiecewisePolynomial axial;       // N
    PiecewisePolynomial transverse;  // N
    PiecewisePolynomial moment;      // N·m
    double length = 0.0;             // m
    double axial_total = 0.0;        // N, Σ f1 + ∫₀ᴸ q1
    double transverse_total = 0.0;   // N, Σ f2 + ∫₀ᴸ q2
    double moment_total = 0.0;       // N·m, D(L) with moments at L
    double thermal_strain = 0.0;     // 1, sum over the thermal loads
    double thermal_curvature = 0.0;  // 1/m, sum over the thermal loads
};

/// The load functions and totals of the loads on a member of length `length`. Cannot fail.
MemberLoadDiagrams member_load_diagrams(double length, std::span<const FemMemberLoad> loads);

/// The few numbers of a member's load diagrams that its end forces read: integrals over [0, L], the
/// totals and the thermal sums. Small enough to keep per element where the loads serve many solves.
struct MemberLoadIntegrals {
    double axial = 0.0;              // N·m, ∫₀ᴸ A
    double transverse = 0.0;         // N·m, ∫₀ᴸ B
    double moment = 0.0;             // N·m², ∫₀ᴸ D
    double moment_twice = 0.0;       // N·m³, ∫₀ᴸ ∫₀ˣ D
    double axial_total = 0.0;        // N
    double transverse_total = 0.0;   // N
    double moment_total = 0.0;       // N·m
    double thermal_strain = 0.0;     // 1
    double thermal_curvature = 0.0;  // 1/m
};

MemberLoadIntegrals member_load_integrals(const MemberLoadDiagrams& diagrams);

/// Every intensity, force, moment, strain and curvature times `factor`; positions unchanged.
FemMemberLoad scale_member_load(const FemMemberLoad& load, double factor);

/// [start, end] of a linear load, [position] of a point load, nothing for a thermal load.
std::vector<double> load_positions(const FemMemberLoad& load);

/// Every number of the variant finite.
bool member_load_is_finite(const FemMemberLoad& load);

/// 0, the interior load positions in ascending order with those within 1e-12·L of the previous one
/// dropped, then L.
std::vector<double> member_load_breakpoints(double length, std::span<const FemMemberLoad> loads);

/// The running (axial, transverse) intensities of the linear loads over the interval starting at `x0`
/// whose midpoint is `midpoint`, each as [value at x0, slope] in t = x − x0.
std::pair<std::vector<double>, std::vector<double>> interval_intensities(std::span<const FemMemberLoad> loads,
                                                                         double x0, double midpoint);

/// 1e-12·L < x < (1 − 1e-12)·L.
bool is_interior_position(double length, double x);

}  // namespace kx::fem
