// analysis/case_result.cpp: building one result from a solved system.
#include "analysis/case_result.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/model/queries.hpp"
#include "fem/member_loads/member_loads.hpp"

namespace kx::analysis {

ElementTerms element_terms(const fem::Element& element) {
    if (const auto* truss = std::get_if<fem::Element::Truss>(&element.kind)) {
        const fem::TrussSection& s = truss->section;
        // A truss carries no bending: `ei`, the shear flexibility and the initial displacements
        // are zero or empty, and `truss` is true.
        return ElementTerms{s.length, {s.cos, s.sin}, s.ea, 0.0, 0.0, s.axial_force, {}, true};
    }
    const fem::FrameSection& s = std::get<fem::Element::Frame>(element.kind).section;
    return ElementTerms{s.length, {s.cos, s.sin}, s.ea, s.ei, s.shear_flexibility, s.axial_force,
                        s.initial_displacements, false};
}

MemberStiffnessTerms stiffness_terms(const ElementTerms& terms, const fem::MemberLoadDiagrams& loads) {
    return MemberStiffnessTerms{
        .ea = terms.ea,
        .ei = terms.ei,
        .thermal_strain = loads.thermal_strain,
        .thermal_curvature = loads.thermal_curvature,
        .shear_term = terms.truss ? 0.0 : terms.shear_flexibility / terms.ei,
        .truss = terms.truss,
    };
}

std::unordered_map<core::EntityId, const fem::ElementEndForces*> end_force_records(const fem::Solution& solution) {
    std::unordered_map<core::EntityId, const fem::ElementEndForces*> records;
    records.reserve(solution.end_forces.size());
    // Records are keyed by member, and a later record for the same member overwrites an earlier
    // one. The pointers refer into `solution.end_forces`, so the map is usable only while that
    // solution lives unchanged.
    for (const fem::ElementEndForces& record : solution.end_forces) records[record.member] = &record;
    return records;
}

std::map<core::EntityId, NodeDisplacement> displacements_by_node(std::span<const fem::Dof> dofs,
                                                                  std::span<const double> values) {
    std::map<core::EntityId, NodeDisplacement> by_node;
    // Only as many entries as both spans hold are used, so extra DOFs or extra values are ignored.
    const std::size_t count = std::min(dofs.size(), values.size());
    for (std::size_t i = 0; i < count; ++i) {
        // `operator[]` creates a zeroed entry for a node on first sight, and each DOF then fills
        // one component.
        NodeDisplacement& entry = by_node[dofs[i].node];
        switch (dofs[i].kind) {
            case fem::DofKind::Ux: entry.ux = values[i]; break;
            case fem::DofKind::Uy: entry.uy = values[i]; break;
            case fem::DofKind::Rz: entry.rz = values[i]; break;
        }
    }
    return by_node;
}

std::map<core::EntityId, NodeDisplacement> solution_displacements_by_node(const fem::Solution& solution) {
    // A span view over the displacement vector, so the values are not copied.
    const std::span<const double> values(solution.displacements.data(),
                                         static_cast<std::size_t>(solution.displacements.size()));
    return displacements_by_node(solution.dof_map.dofs, values);
}

std::map<core::EntityId, NodeReaction> reactions_by_node(const fem::Solution& solution) {
    std::map<core::EntityId, NodeReaction> by_node;
    for (const fem::Reaction& reaction : solution.reactions) {
        // Reactions are grouped per node the same way: Ux fills `rx`, Uy fills `ry` and Rz fills
        // `mz`.
        NodeReaction& entry = by_node[reaction.node];
        switch (reaction.kind) {
            case fem::DofKind::Ux: entry.rx = reaction.value; break;
            case fem::DofKind::Uy: entry.ry = reaction.value; break;
            case fem::DofKind::Rz: entry.mz = reaction.value; break;
        }
    }
    return by_node;
}

namespace {

bool is_finite(const fem::PiecewisePolynomial& function) {
    const auto finite = [](double value) { return std::isfinite(value); };
    return std::ranges::all_of(function.segments, [&](const fem::Segment& segment) {
        // Both segment bounds and every coefficient must be finite.
        return finite(segment.x0) && finite(segment.x1) && std::ranges::all_of(segment.coefficients, finite);
    });
}

}  // namespace

std::expected<void, fem::FemError> check_member_functions(core::EntityId member, const MemberDiagrams& diagrams,
                                                          const MemberShape& shape) {
    // The first non-finite function among the three diagrams and the two displacement functions
    // reports `NonFiniteResults` for the member.
    for (const fem::PiecewisePolynomial* function :
         {&diagrams.n, &diagrams.v, &diagrams.m, &shape.axial, &shape.transverse})
        if (!is_finite(*function))
            return std::unexpected(
                fem::FemError{fem::FemError::Element{member, {fem::ElementError::NonFiniteResults{}}}});
    return {};
}

std::expected<MemberResults, fem::FemError> member_results_for_case(const core::Model& model,
                                                                    std::span<const fem::Element> elements,
                                                                    const fem::Solution& solution) {
    const std::map<core::EntityId, std::vector<fem::FemMemberLoad>> loads_by_member =
        fem::group_member_loads(solution.member_loads);
    const auto records = end_force_records(solution);

    MemberResults results;
    // Members without span loads use this empty list, so their diagrams come from the end forces
    // alone.
    const std::vector<fem::FemMemberLoad> no_loads;
    for (const fem::Element& element : elements) {
        const core::EntityId member = element.member();
        const ElementTerms terms = element_terms(element);
        const auto record = records.find(member);
        // Every element must have an end-force record, or the member is reported missing.
        if (record == records.end()) return std::unexpected(fem::missing_member(member));
        const auto loads = loads_by_member.find(member);
        const fem::MemberLoadDiagrams load_terms =
            fem::member_load_diagrams(terms.length, loads == loads_by_member.end() ? no_loads : loads->second);
        const auto ends = core::member_end_points(model, member);
        if (!ends) return std::unexpected(fem::missing_member(member));

        const std::array<double, 6>& local = record->second->end_forces;
        const double fx1 = local[0];
        const double fy1 = local[1];
        const double mz1 = local[2];
        // The diagrams are built from the start end only: the span-load diagrams with `fx1` and
        // `mz1` entering with reversed sign, and `fy1` entering both the shear and the moment
        // diagrams. The record's far-end forces are not used here.
        MemberDiagrams diagrams{load_terms.axial.scale(-1.0).add_linear(-fx1, 0.0),
                                load_terms.transverse.add_linear(fy1, 0.0),
                                load_terms.moment.add_linear(-mz1, fy1), terms.length};

        const MemberStiffnessTerms stiffness = stiffness_terms(terms, load_terms);
        const std::array<double, 6>& end_displacements = record->second->end_displacements;
        // The displacement functions come from the diagrams and the section stiffness, tied to the
        // recorded end displacements over the element length.
        auto [axial, transverse] = member_displacement_functions(diagrams.n, diagrams.v, diagrams.m, stiffness,
                                                                 end_displacements, terms.length);
        MemberShape shape{std::move(axial), std::move(transverse), ends->start, terms.length, terms.direction,
                          end_displacements, terms.truss};
        // Finiteness is checked before anything is stored, so a failing member leaves no partial
        // entry that would be returned.
        if (auto finite = check_member_functions(member, diagrams, shape); !finite)
            return std::unexpected(std::move(finite.error()));

        const std::array<double, 6>& section = record->second->section_forces;
        // `insert_or_assign` keeps the last element seen for a member if two share an ID.
        results.end_forces.insert_or_assign(
            member, MemberEndForces{local, {section[0], section[1], section[2]}, {section[3], section[4], section[5]}});
        results.diagrams.insert_or_assign(member, std::move(diagrams));
        results.shapes.insert_or_assign(member, std::move(shape));
    }
    return results;
}

std::expected<CaseResult, fem::FemError> build_case_result(const core::Model& model, const fem::FemProblem& problem,
                                                           ResultSource source,
                                                           const fem::Solution& solution,
                                                           const EquilibriumReport& report,
                                                           std::span<const core::Diagnostic> warnings) {
    // Member results are built first, so a member failure returns before any part of the case
    // result is filled.
    auto members = member_results_for_case(model, problem.elements, solution);
    if (!members) return std::unexpected(std::move(members.error()));
    CaseResult result;
    result.source = source;
    result.diagnostics.assign(warnings.begin(), warnings.end());
    result.model_revision = model.revision;
    result.displacements = solution_displacements_by_node(solution);
    result.reactions = reactions_by_node(solution);
    result.member_end_forces = std::move(members->end_forces);
    result.member_diagrams = std::move(members->diagrams);
    result.member_shapes = std::move(members->shapes);
    result.equilibrium = report;
    // Results built here are always marked as first order.
    result.order = core::AnalysisOrder::first_order;
    result.status = ResultStatus::current;
    return result;
}

}  // namespace kx::analysis
