// core/model/member_load_geometry.hpp: member-load components, the position test, the transform into
// global axes for drawing, and the cutting of a load over the equal parts of a subdivided member.
// None of these operations fails.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/entities.hpp"

namespace kx::core {

/// Positions on a member closer than this are the same point, m: a load position is accepted this far
/// outside the member, and a partial load must cover more than this.
inline constexpr double position_tolerance_m = 1e-9;

/// One numeric field of a member load: its project-file key ("qx", "start", ...) and its value.
struct MemberLoadComponent {
    std::string_view name;
    double value = 0.0;
    friend bool operator==(const MemberLoadComponent&, const MemberLoadComponent&) = default;
};

/// A member load with positions as fractions of the member length (0 at the start node, 1 at the end
/// node) and force components along global X and Y.
struct RelativeMemberLoad {
    struct Distributed {
        double start = 0.0;     // fraction
        double end = 1.0;       // fraction
        double qx_start = 0.0;  // N/m
        double qy_start = 0.0;  // N/m
        double qx_end = 0.0;    // N/m
        double qy_end = 0.0;    // N/m
        friend bool operator==(const Distributed&, const Distributed&) = default;
    };
    struct Force {
        double position = 0.0;  // fraction
        double fx = 0.0;        // N
        double fy = 0.0;        // N
        friend bool operator==(const Force&, const Force&) = default;
    };
    struct Thermal {
        double delta_t_uniform = 0.0;   // K
        double delta_t_gradient = 0.0;  // K
        friend bool operator==(const Thermal&, const Thermal&) = default;
    };
    struct Moment {
        double position = 0.0;  // fraction
        double mz = 0.0;        // N·m
        friend bool operator==(const Moment&, const Moment&) = default;
    };
    std::variant<Distributed, Force, Thermal, Moment> kind;
    friend bool operator==(const RelativeMemberLoad&, const RelativeMemberLoad&) = default;
};

/// The share of a load that falls on one part of a subdivided member: the part's index (0 at the start
/// node) and the load with positions measured from the start of that part.
struct MemberLoadPiece {
    std::uint64_t part = 0;
    MemberLoadKind load;
    friend bool operator==(const MemberLoadPiece&, const MemberLoadPiece&) = default;
};

/// The variant's fields as (key, value) pairs in declaration order (`Uniform`: qx, qy; `PartialUniform`:
/// start, end, qx, qy; ...), so a caller can name a bad value by its project-file key.
std::vector<MemberLoadComponent> member_load_components(const MemberLoadKind& load);

/// Whether the load's positions lie on a member of length `length` (≥ 0), with a tolerance of 1e-9 m;
/// a partial or linearly varying load must also cover more than 1e-9 m after clamping to [0, L].
bool member_load_within_member(const MemberLoadKind& load, double length);

/// Two components along global X and Y.
struct GlobalComponents {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const GlobalComponents&, const GlobalComponents&) = default;
};

/// A distributed intensity (qx, qy) in `system` turned into global components: a local pair turns with
/// the member direction (cos, sin), a global pair stays, a projected pair becomes (qx·|sin|, qy·|cos|).
GlobalComponents intensity_in_global_axes(LoadCoordSystem system, double qx, double qy, double cos, double sin);

/// A point force (fx, fy) in `system` turned into global components: only a local force turns; a
/// projected force acts as a global one.
GlobalComponents point_force_in_global_axes(LoadCoordSystem system, double fx, double fy, double cos, double sin);

/// The load for drawing: positions divided by `length` (> 0), force components turned into global axes
/// according to the load's coordinate system (`cos`, `sin`: the member direction).
RelativeMemberLoad member_load_in_global_axes(const MemberLoad& load, double length, double cos, double sin);

/// Cuts a load over `parts` equal parts of length `part_length` (positive, finite; `parts` ≥ 1), part i
/// covering [i·Lp, (i+1)·Lp]. Uniform and thermal loads go to every part; a concentrated load to one
/// part; partial and linearly varying loads to every part they overlap by more than 1e-9 m, in ascending
/// part order (possibly none). Intensities stay per metre; linearly varying values are interpolated.
/// Without parts, or with a part length that is not positive and finite, the result is empty.
std::vector<MemberLoadPiece> distribute_member_load(const MemberLoadKind& load, double part_length,
                                                    std::uint64_t parts);

}  // namespace kx::core
