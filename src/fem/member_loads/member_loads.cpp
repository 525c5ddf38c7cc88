// fem/member_loads/member_loads.cpp: breakpoints, jumps and the piecewise load functions of a member.
#include "fem/member_loads/member_loads.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include "core/model/overloaded.hpp"
#include "fem/polynomial/roots.hpp"

namespace kx::fem {

namespace {

using core::detail::Overloaded;

// Positions closer than this fraction of L to an end or to each other share a breakpoint.
constexpr double breakpoint_ratio = 1e-12;
// The double nearest to 1 − 1e-12.
constexpr double interior_upper_ratio = 0.999999999999;

// Scans every breakpoint and returns the index of the closest one; the strict comparison keeps the
// earlier index on a tie. It reads breakpoints[0] unchecked, but member_load_breakpoints always
// returns at least 0 and L. A point load at 0 maps to index 0, and one at L maps to the last
// index, whose jumps reach only the totals.
std::size_t nearest_breakpoint(const std::vector<double>& breakpoints, double position) {
    std::size_t best = 0;
    double best_distance = std::abs(breakpoints[0] - position);
    for (std::size_t k = 1; k < breakpoints.size(); ++k) {
        const double distance = std::abs(breakpoints[k] - position);
        if (distance < best_distance) {
            best = k;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace

// Both bounds are strict, so a position at an end or within 1e-12·L of it is not interior. For L =
// 5, only 5e-12 < x < 4.999999999995 passes. A NaN fails both comparisons and is never interior.
bool is_interior_position(double length, double x) {
    return breakpoint_ratio * length < x && x < interior_upper_ratio * length;
}

// A thermal load gives no positions, so it never splits a member into pieces.
std::vector<double> load_positions(const FemMemberLoad& load) {
    return std::visit(Overloaded{
                          [](const FemMemberLoad::Linear& l) { return std::vector<double>{l.start, l.end}; },
                          [](const FemMemberLoad::PointForce& p) { return std::vector<double>{p.position}; },
                          [](const FemMemberLoad::ThermalStrain&) { return std::vector<double>{}; },
                          [](const FemMemberLoad::PointMoment& p) { return std::vector<double>{p.position}; },
                      },
                      load.kind);
}

// Checks positions and values together, so any NaN or infinity in any field rejects the load.
bool member_load_is_finite(const FemMemberLoad& load) {
    auto all_finite = [](std::initializer_list<double> values) {
        return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
    };
    return std::visit(Overloaded{
                          [&](const FemMemberLoad::Linear& l) {
                              return all_finite({l.start, l.end, l.q1_start, l.q1_end, l.q2_start, l.q2_end});
                          },
                          [&](const FemMemberLoad::PointForce& p) { return all_finite({p.position, p.f1, p.f2}); },
                          [&](const FemMemberLoad::ThermalStrain& t) { return all_finite({t.strain, t.curvature}); },
                          [&](const FemMemberLoad::PointMoment& p) { return all_finite({p.position, p.m}); },
                      },
                      load.kind);
}

// Only the values are scaled, and the alternative and positions are kept, so the scaled load
// produces the same breakpoints as the original.
FemMemberLoad scale_member_load(const FemMemberLoad& load, double factor) {
    FemMemberLoad scaled = load;
    std::visit(Overloaded{
                   [&](FemMemberLoad::Linear& l) {
                       l.q1_start *= factor;
                       l.q1_end *= factor;
                       l.q2_start *= factor;
                       l.q2_end *= factor;
                   },
                   [&](FemMemberLoad::PointForce& p) {
                       p.f1 *= factor;
                       p.f2 *= factor;
                   },
                   [&](FemMemberLoad::ThermalStrain& t) {
                       t.strain *= factor;
                       t.curvature *= factor;
                   },
                   [&](FemMemberLoad::PointMoment& p) { p.m *= factor; },
               },
               scaled.kind);
    return scaled;
}

// Ends are filtered out before sorting, so 0 and L are always the first and last breakpoints. Each
// position is compared with the last kept breakpoint, not the previous position, so a cluster is
// represented by its smallest member. For L = 10 with positions 7, 3 and 3 + 1e-12, the merge
// distance is 1e-11 and the result is {0, 3, 7, 10}.
std::vector<double> member_load_breakpoints(double length, std::span<const FemMemberLoad> loads) {
    std::vector<double> positions;
    for (const FemMemberLoad& load : loads)
        for (double x : load_positions(load))
            if (is_interior_position(length, x)) positions.push_back(x);
    // std::strong_order is a total order over doubles, which std::stable_sort requires.
    std::stable_sort(positions.begin(), positions.end(),
                     [](double l, double r) { return std::strong_order(l, r) < 0; });
    std::vector<double> breakpoints{0.0};
    const double merge_distance = breakpoint_ratio * length;
    for (double x : positions)
        if (x - breakpoints.back() > merge_distance) breakpoints.push_back(x);
    breakpoints.push_back(length);
    return breakpoints;
}

// A load is chosen by whether the interval's midpoint lies strictly inside it. A load that starts
// or ends on a breakpoint therefore counts only for the intervals it covers. A load with start >=
// end never passes the test, which also keeps span nonzero. For a load from 2 to 6 with q2 going
// from 0 to 8, the interval at x0 = 4 gives slope 2 and value 0 + (4 − 2)·2 = 4, so transverse =
// [4, 2].
std::pair<std::vector<double>, std::vector<double>> interval_intensities(std::span<const FemMemberLoad> loads,
                                                                         double x0, double midpoint) {
    std::vector<double> axial{0.0, 0.0};
    std::vector<double> transverse{0.0, 0.0};
    for (const FemMemberLoad& load : loads) {
        const auto* linear = std::get_if<FemMemberLoad::Linear>(&load.kind);
        if (linear == nullptr || !(linear->start < midpoint && midpoint < linear->end)) continue;
        const double span = linear->end - linear->start;
        const double slope1 = (linear->q1_end - linear->q1_start) / span;
        const double slope2 = (linear->q2_end - linear->q2_start) / span;
        axial[0] += linear->q1_start + (x0 - linear->start) * slope1;
        axial[1] += slope1;
        transverse[0] += linear->q2_start + (x0 - linear->start) * slope2;
        transverse[1] += slope2;
    }
    return {std::move(axial), std::move(transverse)};
}

// The first pass places each point load's jump at its nearest breakpoint and sums the thermal
// values. A point moment is subtracted because D is the clockwise moment, while m is
// counterclockwise.
MemberLoadDiagrams member_load_diagrams(double length, std::span<const FemMemberLoad> loads) {
    const std::vector<double> breakpoints = member_load_breakpoints(length, loads);
    const std::size_t count = breakpoints.size();
    std::vector<double> axial_jump(count, 0.0);
    std::vector<double> transverse_jump(count, 0.0);
    std::vector<double> moment_jump(count, 0.0);
    MemberLoadDiagrams diagrams;
    diagrams.length = length;
    for (const FemMemberLoad& load : loads) {
        if (const auto* force = std::get_if<FemMemberLoad::PointForce>(&load.kind)) {
            const std::size_t k = nearest_breakpoint(breakpoints, force->position);
            axial_jump[k] += force->f1;
            transverse_jump[k] += force->f2;
        } else if (const auto* moment = std::get_if<FemMemberLoad::PointMoment>(&load.kind)) {
            moment_jump[nearest_breakpoint(breakpoints, moment->position)] -= moment->m;
        } else if (const auto* thermal = std::get_if<FemMemberLoad::ThermalStrain>(&load.kind)) {
            diagrams.thermal_strain += thermal->strain;
            diagrams.thermal_curvature += thermal->curvature;
        }
    }

    // a, v and d carry the function values from one interval to the next.
    double a = 0.0;
    double v = 0.0;
    double d = 0.0;
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const double b0 = breakpoints[k];
        const double b1 = breakpoints[k + 1];
        // The jump at breakpoint k is added before integrating the interval that starts there, so
        // each piece begins with the right-hand value at b0.
        a += axial_jump[k];
        v += transverse_jump[k];
        d += moment_jump[k];
        const auto [p1, p2] = interval_intensities(loads, b0, (b0 + b1) * 0.5);
        std::vector<double> axial = integrate_coefficients(p1, a);
        std::vector<double> transverse = integrate_coefficients(p2, v);
        // The moment piece is the integral of the transverse piece just built, which gives D' = B
        // within each interval.
        std::vector<double> moment = integrate_coefficients(transverse, d);
        const double t = b1 - b0;
        // Each piece's value at its own end becomes the starting constant of the next interval.
        a = horner(axial, t);
        v = horner(transverse, t);
        d = horner(moment, t);
        diagrams.axial.segments.push_back(Segment{std::move(axial), b0, b1});
        diagrams.transverse.segments.push_back(Segment{std::move(transverse), b0, b1});
        diagrams.moment.segments.push_back(Segment{std::move(moment), b0, b1});
    }
    // The last breakpoint has no interval after it, so its jumps enter only the totals. For
    // example, f2 = 10 at L on a member with L = 4 leaves every piece at zero and sets
    // transverse_total to 10.
    diagrams.axial_total = a + axial_jump[count - 1];
    diagrams.transverse_total = v + transverse_jump[count - 1];
    diagrams.moment_total = d + moment_jump[count - 1];
    return diagrams;
}

// Each integral is the end value of an antiderivative that starts at 0. moment_twice integrates
// the antiderivative of D once more.
MemberLoadIntegrals member_load_integrals(const MemberLoadDiagrams& diagrams) {
    return MemberLoadIntegrals{diagrams.axial.integral(),
                               diagrams.transverse.integral(),
                               diagrams.moment.integral(),
                               diagrams.moment.antiderivative(0.0).integral(),
                               diagrams.axial_total,
                               diagrams.transverse_total,
                               diagrams.moment_total,
                               diagrams.thermal_strain,
                               diagrams.thermal_curvature};
}

}  // namespace kx::fem
