// analysis/second_order_members.cpp: member results of a second-order solution, sub-element by
// sub-element, then joined per member of the given Model.
#include "analysis/second_order_members.hpp"

#include <unordered_map>
#include <utility>
#include <vector>

#include "core/model/queries.hpp"
#include "core/model/store.hpp"
#include "core/sections/stiffness.hpp"
#include "fem/member_loads/member_loads.hpp"

namespace kx::analysis {
namespace {

using core::EntityId;
using fem::PiecewisePolynomial;

/// The functions of one sub-element on [0, ℓ] and its end values.
struct SubElementResult {
    PiecewisePolynomial n, v, m;  // N, N, N·m
    PiecewisePolynomial u, w;     // m, in the sub-element's axes
    std::array<double, 6> end_forces{};
    std::array<double, 6> end_displacements{};
};

SubElementResult sub_element_result(const fem::Element& element, const fem::ElementEndForces& record,
                                    std::span<const fem::FemMemberLoad> loads) {
    const ElementTerms terms = element_terms(element);
    const double length = terms.length;
    const double ne = terms.axial_force;
    const fem::MemberLoadDiagrams load_terms = fem::member_load_diagrams(length, loads);
    const MemberStiffnessTerms stiffness = stiffness_terms(terms, load_terms);
    const std::array<double, 6>& f = record.end_forces;
    const std::array<double, 6>& d = record.end_displacements;
    const std::array<double, 6>& d0 = terms.initial_displacements;

    PiecewisePolynomial n = load_terms.axial.scale(-1.0).add_linear(-f[0], 0.0);
    // The chord turns by Δ/ℓ; the axial force on that turn adds N_e·Δ/ℓ to the shear of the chord moment.
    const double drift = (d[4] - d[1]) + (d0[4] - d0[1]);
    const PiecewisePolynomial chord_moment = load_terms.moment.add_linear(-f[2], f[1] + ne * drift / length);
    const PiecewisePolynomial w1 =
        member_displacement_functions(n, chord_moment.derivative(), chord_moment, stiffness, d, length).second;
    const PiecewisePolynomial w0 = element_displacement_polynomials(terms.truss, d0, length).second;
    // δ is the deflection less the straight line through its own end values, so it vanishes at both ends
    // and M meets the element's end moments: Mc(0) = −Mz1 and, by the element's moment balance
    // Mz1 + Mz2 − Fy1·ℓ − P_M(ℓ) = N_e·Δ, Mc(ℓ) = Mz2. w1 comes from Mc alone, without N_e·δ, so it starts at
    // v_s but does not end at v_e; measured from the chord Δ/ℓ·x instead, δ(ℓ) would be that shortfall and
    // put N_e·δ(ℓ) into a hinge.
    const PiecewisePolynomial deflection = w1.add_scaled(w0, 1.0);
    const double start = deflection.value_at_start();
    const double rise = deflection.value_at_end() - start;
    const PiecewisePolynomial from_chord = deflection.add_linear(-start, -rise / length);
    PiecewisePolynomial m = chord_moment.add_scaled(from_chord, ne);
    PiecewisePolynomial v = m.derivative();
    auto [u, w] = member_displacement_functions(n, v, m, stiffness, d, length);
    return SubElementResult{std::move(n), std::move(v), std::move(m), std::move(u), std::move(w), f, d};
}

/// The functions of the listed sub-elements, joined over [0, L].
struct JoinedFunctions {
    PiecewisePolynomial n, v, m, u, w;
};

JoinedFunctions join(double length, std::span<const SubElementResult* const> parts) {
    std::vector<PiecewisePolynomial> pieces(parts.size());
    const auto joined = [&](PiecewisePolynomial SubElementResult::*function) {
        for (std::size_t k = 0; k < parts.size(); ++k) pieces[k] = parts[k]->*function;
        return join_subelement_polynomials(length, pieces);
    };
    return JoinedFunctions{joined(&SubElementResult::n), joined(&SubElementResult::v), joined(&SubElementResult::m),
                           joined(&SubElementResult::u), joined(&SubElementResult::w)};
}

}  // namespace

std::expected<MemberResults, fem::FemError> second_order_member_results(const core::Model& given,
                                                                        const RefinedModel& refined,
                                                                        std::span<const fem::Element> elements,
                                                                        const fem::Solution& solution) {
    const std::map<EntityId, std::vector<fem::FemMemberLoad>> loads_by_member =
        fem::group_member_loads(solution.member_loads);
    const auto records = end_force_records(solution);

    std::unordered_map<EntityId, SubElementResult> sub_results;
    sub_results.reserve(elements.size());
    for (const fem::Element& element : elements) {
        const EntityId id = element.member();
        const auto record = records.find(id);
        if (record == records.end()) return std::unexpected(fem::missing_member(id));
        const auto loads = loads_by_member.find(id);
        std::span<const fem::FemMemberLoad> own_loads;
        if (loads != loads_by_member.end()) own_loads = loads->second;
        sub_results.insert_or_assign(id, sub_element_result(element, *record->second, own_loads));
    }

    MemberResults results;
    std::vector<const SubElementResult*> parts;
    for (const auto& [id, member] : given.members) {
        const auto listed = refined.pieces.find(id);
        if (listed == refined.pieces.end() || listed->second.empty()) return std::unexpected(fem::missing_member(id));
        parts.clear();
        for (const EntityId piece : listed->second) {
            const auto found = sub_results.find(piece);
            if (found == sub_results.end()) return std::unexpected(fem::missing_member(id));
            parts.push_back(&found->second);
        }
        const auto ends = core::member_end_points(given, id);
        if (!ends || !core::get_member(given, id)) return std::unexpected(fem::missing_member(id));
        const double length = core::point_distance(ends->start.x, ends->start.y, ends->end.x, ends->end.y);

        JoinedFunctions f = join(length, parts);
        const SubElementResult& first = *parts.front();
        const SubElementResult& last = *parts.back();
        const std::array<double, 6> local{first.end_forces[0], first.end_forces[1], first.end_forces[2],
                                          last.end_forces[3],  last.end_forces[4],  last.end_forces[5]};
        const MemberEndForces end_forces{
            local,
            {f.n.value_at_start(), f.v.value_at_start(), f.m.value_at_start()},
            {f.n.value_at_end(), f.v.value_at_end(), f.m.value_at_end()}};
        const std::array<double, 6> end_displacements{
            first.end_displacements[0], first.end_displacements[1], first.end_displacements[2],
            last.end_displacements[3],  last.end_displacements[4],  last.end_displacements[5]};
        const core::MemberDirection direction{(ends->end.x - ends->start.x) / length,
                                              (ends->end.y - ends->start.y) / length};
        MemberShape shape{std::move(f.u), std::move(f.w),    ends->start,  length,
                          direction,      end_displacements, core::is_axial_bar(given, member)};
        MemberDiagrams diagrams{std::move(f.n), std::move(f.v), std::move(f.m), length};
        if (auto finite = check_member_functions(id, diagrams, shape); !finite)
            return std::unexpected(std::move(finite.error()));
        results.end_forces.insert_or_assign(id, end_forces);
        results.diagrams.insert_or_assign(id, std::move(diagrams));
        results.shapes.insert_or_assign(id, std::move(shape));
    }
    return results;
}

}  // namespace kx::analysis
