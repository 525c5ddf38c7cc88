// analysis/combined_case.cpp: building the combined load case of a load combination.
#include "analysis/combined_case.hpp"

#include <map>
#include <utility>
#include <vector>

#include "core/model/overloaded.hpp"
#include "core/model/store.hpp"

namespace kx::analysis {
namespace {

using core::EntityId;

/// The load with its forces, moments, intensities and temperatures times `factor`, positions unchanged.
core::MemberLoadKind scaled(const core::MemberLoadKind& load, double factor) {
    // Each alternative takes the load by value and returns the scaled copy, so the model's own
    // load is never touched. Only magnitudes are scaled: a PartialUniform with qy = −5 and factor
    // 1.35 comes back with qy = −6.75 and the same start and end.
    return std::visit(
        core::detail::Overloaded{
            [&](core::Uniform l) -> core::MemberLoadKind {
                l.qx *= factor;
                l.qy *= factor;
                return l;
            },
            [&](core::PartialUniform l) -> core::MemberLoadKind {
                l.qx *= factor;
                l.qy *= factor;
                return l;
            },
            [&](core::LinearlyVarying l) -> core::MemberLoadKind {
                l.qx_start *= factor;
                l.qy_start *= factor;
                l.qx_end *= factor;
                l.qy_end *= factor;
                return l;
            },
            [&](core::ConcentratedForce l) -> core::MemberLoadKind {
                l.fx *= factor;
                l.fy *= factor;
                return l;
            },
            [&](core::Thermal l) -> core::MemberLoadKind {
                // Temperature changes count as load intensities here, so a factor of 1.5 on a
                // uniform ΔT of 20 gives 30.
                l.delta_t_uniform *= factor;
                l.delta_t_gradient *= factor;
                return l;
            },
            [&](core::ConcentratedMoment l) -> core::MemberLoadKind {
                l.mz *= factor;
                return l;
            },
        },
        load);
}

/// The loads of the given cases, each kind by case in ascending load ID: one pass over each map.
struct LoadsByCase {
    std::map<EntityId, std::vector<const core::NodalLoad*>> nodal;
    std::map<EntityId, std::vector<const core::MemberLoad*>> member;
};

// `cases` serves only as a set of keys. A case without loads gets no entry in either map, which is
// why the lookups below use find.
LoadsByCase loads_of_cases(const core::Model& model, const std::map<EntityId, core::LoadCase>& cases) {
    LoadsByCase loads;
    for (const auto& [id, load] : model.nodal_loads)
        if (cases.contains(load.load_case_id)) loads.nodal[load.load_case_id].push_back(&load);
    for (const auto& [id, load] : model.member_loads)
        if (cases.contains(load.load_case_id)) loads.member[load.load_case_id].push_back(&load);
    return loads;
}

}  // namespace

// The combined case starts with zero gravity, so it sums only the components that have self
// weight. For example, 1.35·G (gy = −9.81, self weight on) plus 1.5·Q (self weight off) gives gy =
// −13.2435.
std::expected<EntityId, core::ModelError> make_combined_load_case(core::Model& model, EntityId combination_id) {
    const auto combination = core::get_load_combination(model, combination_id);
    if (!combination) return std::unexpected(combination.error());

    // Every component is looked up before the first add, so a missing one leaves the model as it was.
    std::map<EntityId, core::LoadCase> components;
    // emplace keeps the first copy of a case named in two terms, but the loop below walks the
    // terms again, so that case is still added twice with each factor.
    for (const core::CombinationFactor& term : combination->factors) {
        auto component = core::get_load_case(model, term.load_case_id);
        if (!component) return std::unexpected(component.error());
        components.emplace(term.load_case_id, std::move(*component));
    }

    core::LoadCase combined;
    combined.id = core::next_load_case_id(model);
    combined.name = combination->name + " (combined)";
    combined.gravity = core::Gravity{.gx = 0.0, .gy = 0.0};
    // The combination's own sway imperfection is applied to the combined case later, on its factored loads.
    combined.sway_imperfection = 0.0;

    // Loads are copied after the case is added, but gathered now: the copies belong to the new case and
    // must not be found again as loads of a component.
    std::vector<core::NodalLoad> nodal;
    std::vector<core::MemberLoad> member;
    // Gathered before the new case and its loads are added, so the pointers only ever see
    // component loads.
    const LoadsByCase loads = loads_of_cases(model, components);
    for (const core::CombinationFactor& term : combination->factors) {
        const double factor = term.factor;
        const core::LoadCase& component = components.at(term.load_case_id);
        // A component without self weight adds no gravity, even if its own gravity is nonzero.
        if (component.include_self_weight) {
            combined.include_self_weight = true;
            combined.gravity.gx += factor * component.gravity.gx;
            combined.gravity.gy += factor * component.gravity.gy;
        }
        for (const auto& [node, shift] : component.support_displacements) {
            // operator[] gives a node seen for the first time a value-initialised entry, and each
            // term then adds to it. A 10 mm settlement under factor 1.35 in one case and 1.0 in
            // another gives 23.5 mm.
            core::SupportDisplacement& sum = combined.support_displacements[node];
            sum.ux += factor * shift.ux;
            sum.uy += factor * shift.uy;
            sum.rz += factor * shift.rz;
        }
        if (const auto found = loads.nodal.find(term.load_case_id); found != loads.nodal.end())
            for (const core::NodalLoad* load : found->second)
                nodal.push_back(core::NodalLoad{.id = 0,
                                                .load_case_id = combined.id,
                                                .node_id = load->node_id,
                                                .fx = factor * load->fx,
                                                .fy = factor * load->fy,
                                                .mz = factor * load->mz});
        if (const auto found = loads.member.find(term.load_case_id); found != loads.member.end())
            for (const core::MemberLoad* load : found->second)
                member.push_back(core::MemberLoad{.id = 0,
                                                  .load_case_id = combined.id,
                                                  .member_id = load->member_id,
                                                  .coordinate_system = load->coordinate_system,
                                                  .load = scaled(load->load, factor)});
    }

    // The ID is kept now because `combined` is moved into the model on the next line.
    const EntityId id = combined.id;
    // The case is added before its loads, so each copied load's load_case_id already names an
    // existing case.
    if (auto added = core::add_load_case(model, std::move(combined)); !added) return std::unexpected(added.error());
    for (core::NodalLoad& load : nodal) {
        // The ID is drawn afresh for each load because every successful add takes up the next free
        // ID.
        load.id = core::next_nodal_load_id(model);
        if (auto added = core::add_nodal_load(model, std::move(load)); !added) return std::unexpected(added.error());
    }
    for (core::MemberLoad& load : member) {
        // Member loads follow all nodal loads, so their IDs are drawn only after every nodal load
        // is in.
        load.id = core::next_member_load_id(model);
        if (auto added = core::add_member_load(model, std::move(load)); !added)
            return std::unexpected(added.error());
    }
    // This is the new case's ID. Its loads are reached through their load_case_id.
    return id;
}

}  // namespace kx::analysis
