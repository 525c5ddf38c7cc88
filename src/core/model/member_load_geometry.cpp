// core/model/member_load_geometry.cpp: components, position test, global-axes transform and cutting of
// member loads over the parts of a subdivided member.
#include "core/model/member_load_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/model/overloaded.hpp"

namespace kx::core {

namespace {

/// floor(value) as a part number: negative or NaN gives 0, beyond the 64-bit range the largest integer.
std::uint64_t part_number_from(double value) {
    // Examples: 2.7 gives 2, and −0.3 floors to −1 and so gives 0.
    const double k = std::floor(value);
    // Written as a negated test so that NaN, for which every comparison is false, also gives 0.
    if (!(k >= 0.0)) return 0;
    // 2^64 is exactly representable; every double below it converts without overflow.
    constexpr double two_to_64 = 18446744073709551616.0;
    // Converting a double at or above 2^64 to an unsigned 64-bit integer is undefined, so such
    // values, infinity included, are capped first.
    if (k >= two_to_64) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(k);
}

double clamp_to(double value, double low, double high) { return std::min(std::max(value, low), high); }

/// Piece of a point load: the part that holds `position` and the position within it.
template <class PointLoad>
MemberLoadPiece point_load_piece(PointLoad load, double part_length, std::uint64_t parts) {
    // Adding the tolerance before dividing puts a load that lies on a boundary, or up to the
    // tolerance short of it, into the later part: with part length 2, position 4 − 1e−10 goes to
    // part 2.
    const std::uint64_t k = part_number_from((load.position + position_tolerance_m) / part_length);
    // A load at or past the member's end gives k = parts and is kept in the last part; with three
    // parts of 2 m, position 6 lands in part 2 at 2 m. distribute_member_load returns before this
    // for zero parts, so parts − 1 cannot wrap.
    const std::uint64_t index = std::min(k, parts - 1);
    // Clamping keeps the local position within the part after the tolerance shift, turning −1e−10
    // into 0.
    load.position = clamp_to(load.position - static_cast<double>(index) * part_length, 0.0, part_length);
    return MemberLoadPiece{index, load};
}

/// The overlap [lo, hi] of a loaded interval with part i, or nothing when it is 1e-9 m or shorter.
struct Overlap {
    // lo and hi are in member coordinates; part_start lets the caller shift them to positions
    // within the part.
    double lo = 0.0;
    double hi = 0.0;
    double part_start = 0.0;
};

// Part i spans i·L to (i+1)·L. Example: start 1.5, end 5 and part length 2 give 1.5–2 for part 0,
// 2–4 for part 1 and 4–5 for part 2.
std::optional<Overlap> overlap_with_part(double start, double end, std::uint64_t i, double part_length) {
    const double part_start = static_cast<double>(i) * part_length;
    const double part_end = static_cast<double>(i + 1) * part_length;
    const double lo = std::max(start, part_start);
    const double hi = std::min(end, part_end);
    // The negated test also drops NaN ends, and an interval whose end lies before its start gives
    // no overlap.
    if (!(hi - lo > position_tolerance_m)) return std::nullopt;
    return Overlap{lo, hi, part_start};
}

}  // namespace

GlobalComponents intensity_in_global_axes(LoadCoordSystem system, double qx, double qy, double cos, double sin) {
    switch (system) {
        // Rotation from member axes to global axes: a vertical member (cos 0, sin 1) with local qy
        // = −5 gives global (5, 0).
        case LoadCoordSystem::local: return {cos * qx - sin * qy, sin * qx + cos * qy};
        case LoadCoordSystem::global: return {qx, qy};
        // Each global component is scaled by the absolute sine or cosine: on a 45° member qy = −10
        // becomes about −7.07, while on a horizontal member it stays −10.
        case LoadCoordSystem::global_projected: return {qx * std::fabs(sin), qy * std::fabs(cos)};
    }
    return {qx, qy};
}

GlobalComponents point_force_in_global_axes(LoadCoordSystem system, double fx, double fy, double cos, double sin) {
    // Only local forces are rotated; global_projected is treated as global, with no scaling by
    // sine or cosine.
    if (system == LoadCoordSystem::local) return intensity_in_global_axes(system, fx, fy, cos, sin);
    return {fx, fy};
}

std::vector<MemberLoadComponent> member_load_components(const MemberLoadKind& load) {
    // Pairs each field of the active alternative with its name, in declaration order:
    // ConcentratedForce{1.5, 0, −2000} gives position 1.5, fx 0 and fy −2000.
    return std::visit(
        detail::Overloaded{
            [](const Uniform& l) -> std::vector<MemberLoadComponent> { return {{"qx", l.qx}, {"qy", l.qy}}; },
            [](const PartialUniform& l) -> std::vector<MemberLoadComponent> {
                return {{"start", l.start}, {"end", l.end}, {"qx", l.qx}, {"qy", l.qy}};
            },
            [](const LinearlyVarying& l) -> std::vector<MemberLoadComponent> {
                return {{"start", l.start},       {"end", l.end},       {"qx_start", l.qx_start},
                        {"qy_start", l.qy_start}, {"qx_end", l.qx_end}, {"qy_end", l.qy_end}};
            },
            [](const ConcentratedForce& l) -> std::vector<MemberLoadComponent> {
                return {{"position", l.position}, {"fx", l.fx}, {"fy", l.fy}};
            },
            [](const Thermal& l) -> std::vector<MemberLoadComponent> {
                return {{"delta_t_uniform", l.delta_t_uniform}, {"delta_t_gradient", l.delta_t_gradient}};
            },
            [](const ConcentratedMoment& l) -> std::vector<MemberLoadComponent> {
                return {{"position", l.position}, {"mz", l.mz}};
            },
        },
        load);
}

bool member_load_within_member(const MemberLoadKind& load, double length) {
    // Uniform and Thermal loads always pass; point and interval positions may stray past either
    // end by the tolerance. For L = 4, position −5e−10 passes, while an interval from 4 to 4 fails
    // because it has no length after clamping.
    const double low = -position_tolerance_m;
    const double high = length + position_tolerance_m;
    const auto point_within = [&](double position) { return position >= low && position <= high; };
    const auto interval_within = [&](double start, double end) {
        // Negated so that NaN ends fail; an interval with its end before its start fails at the
        // length test below, because its clamped length is zero or negative.
        if (!(start >= low && end <= high && end >= low && start <= high)) return false;
        return clamp_to(end, 0.0, length) - clamp_to(start, 0.0, length) > position_tolerance_m;
    };
    return std::visit(detail::Overloaded{
                          [](const Uniform&) { return true; },
                          [](const Thermal&) { return true; },
                          [&](const ConcentratedForce& l) { return point_within(l.position); },
                          [&](const ConcentratedMoment& l) { return point_within(l.position); },
                          [&](const PartialUniform& l) { return interval_within(l.start, l.end); },
                          [&](const LinearlyVarying& l) { return interval_within(l.start, l.end); },
                      },
                      load);
}

// Positions are divided by the length to give fractions of the member, and Uniform runs from 0 to
// 1: with L = 5, a PartialUniform from 1 to 3 becomes 0.2 to 0.6. Thermal and moment loads are
// passed through without rotation.
RelativeMemberLoad member_load_in_global_axes(const MemberLoad& load, double length, double cos, double sin) {
    const LoadCoordSystem system = load.coordinate_system;
    using R = RelativeMemberLoad;
    const auto distributed = [&](double start, double end, double qx0, double qy0, double qx1, double qy1) {
        const GlobalComponents q0 = intensity_in_global_axes(system, qx0, qy0, cos, sin);
        const GlobalComponents q1 = intensity_in_global_axes(system, qx1, qy1, cos, sin);
        return R{R::Distributed{start, end, q0.x, q0.y, q1.x, q1.y}};
    };
    return std::visit(
        detail::Overloaded{
            [&](const Uniform& l) { return distributed(0.0, 1.0, l.qx, l.qy, l.qx, l.qy); },
            [&](const PartialUniform& l) {
                return distributed(l.start / length, l.end / length, l.qx, l.qy, l.qx, l.qy);
            },
            [&](const LinearlyVarying& l) {
                return distributed(l.start / length, l.end / length, l.qx_start, l.qy_start, l.qx_end, l.qy_end);
            },
            [&](const ConcentratedForce& l) {
                const GlobalComponents f = point_force_in_global_axes(system, l.fx, l.fy, cos, sin);
                return R{R::Force{l.position / length, f.x, f.y}};
            },
            [](const Thermal& l) { return R{R::Thermal{l.delta_t_uniform, l.delta_t_gradient}}; },
            [&](const ConcentratedMoment& l) { return R{R::Moment{l.position / length, l.mz}}; },
        },
        load.load);
}

std::vector<MemberLoadPiece> distribute_member_load(const MemberLoadKind& load, double part_length,
                                                    std::uint64_t parts) {
    std::vector<MemberLoadPiece> pieces;
    // No parts, or a part length that is zero, negative, NaN or infinite, gives no pieces.
    if (parts == 0 || !(part_length > 0.0) || !std::isfinite(part_length)) return pieces;
    // Uniform and Thermal loads are the same on every part, so each part gets a copy of the whole
    // load.
    const auto every_part = [&](const MemberLoadKind& same) {
        pieces.reserve(parts);
        for (std::uint64_t i = 0; i < parts; ++i) pieces.push_back({i, same});
    };
    std::visit(
        detail::Overloaded{
            [&](const Uniform&) { every_part(load); },
            [&](const Thermal&) { every_part(load); },
            [&](const ConcentratedForce& l) { pieces.push_back(point_load_piece(l, part_length, parts)); },
            [&](const ConcentratedMoment& l) { pieces.push_back(point_load_piece(l, part_length, parts)); },
            [&](const PartialUniform& l) {
                for (std::uint64_t i = 0; i < parts; ++i) {
                    const auto overlap = overlap_with_part(l.start, l.end, i, part_length);
                    if (!overlap) continue;
                    const double new_start = overlap->lo - overlap->part_start;
                    const double new_end = overlap->hi - overlap->part_start;
                    // An overlap that covers its whole part within the tolerance becomes a Uniform
                    // load. With part length 2, a PartialUniform from 1.5 to 5 over three parts
                    // gives Partial 1.5–2, then Uniform, then Partial 0–1.
                    const bool whole_part = std::fabs(new_start) <= position_tolerance_m &&
                                            std::fabs(new_end - part_length) <= position_tolerance_m;
                    if (whole_part) {
                        pieces.push_back({i, Uniform{l.qx, l.qy}});
                    } else {
                        pieces.push_back({i, PartialUniform{new_start, new_end, l.qx, l.qy}});
                    }
                }
            },
            [&](const LinearlyVarying& l) {
                // Never zero where it is used: an overlap needs hi − lo above the tolerance inside
                // [start, end], so end − start exceeds the tolerance too.
                const double span = l.end - l.start;
                const auto at = [&](double q_start, double q_end, double p) {
                    // Gives the intensity at member position p by linear interpolation. Example:
                    // qy from 0 to −8 over 0 to 4 m, with parts of 2 m, gives 0 to −4 on part 0
                    // and −4 to −8 on part 1.
                    return q_start + (p - l.start) * (q_end - q_start) / span;
                };
                for (std::uint64_t i = 0; i < parts; ++i) {
                    const auto overlap = overlap_with_part(l.start, l.end, i, part_length);
                    if (!overlap) continue;
                    pieces.push_back({i, LinearlyVarying{overlap->lo - overlap->part_start,
                                                         overlap->hi - overlap->part_start,
                                                         at(l.qx_start, l.qx_end, overlap->lo),
                                                         at(l.qy_start, l.qy_end, overlap->lo),
                                                         at(l.qx_start, l.qx_end, overlap->hi),
                                                         at(l.qy_start, l.qy_end, overlap->hi)}});
                }
            },
        },
        load);
    // Pieces come in ascending part order, with at most one per part.
    return pieces;
}

}  // namespace kx::core
