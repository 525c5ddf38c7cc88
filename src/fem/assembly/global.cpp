// fem/assembly/global.cpp: the load vector and the element scatter.
#include "fem/assembly/global.hpp"

#include <cmath>
#include <optional>
#include <utility>

#include "fem/assembly/element_loads.hpp"
#include "fem/elements/build.hpp"
#include "fem/elements/frame.hpp"
#include "fem/elements/truss.hpp"

namespace kx::fem {

namespace {

/// Adds one non-zero nodal load component at its equation.
std::expected<void, FemError> add_nodal_component(DenseVector& forces, const DofMap& dof_map,
                                                  core::EntityId load, Dof dof, double value) {
    // Because −0.0 == 0.0, zero components on a DOF missing from the map pass without error.
    if (value == 0.0) return {};  // −0 too: a zero component needs no degree of freedom
    const auto equation = dof_map.index(dof);
    // A non-zero component on a DOF absent from the map fails, naming the load and the DOF.
    if (!equation) return std::unexpected(FemError{FemError::UncarriedNodalLoad{load, dof}});
    forces[static_cast<Eigen::Index>(*equation)] += value;
    return {};
}

/// The nodal loads of an existing case in ascending ID.
std::expected<DenseVector, FemError> nodal_load_vector(const core::Model& model, core::EntityId load_case,
                                                       const DofMap& dof_map) {
    // Starts from zeros with one entry per equation.
    DenseVector forces = DenseVector::Zero(static_cast<Eigen::Index>(dof_map.size()));
    for (const auto& [id, load] : model.nodal_loads) {
        if (load.load_case_id != load_case) continue;
        // All three values are checked before any is added, so a non-finite load adds nothing.
        if (!std::isfinite(load.fx) || !std::isfinite(load.fy) || !std::isfinite(load.mz))
            return std::unexpected(FemError{FemError::NonFiniteNodalLoad{id}});
        // Components are added in the order Ux, Uy, Rz. The first one that fails stops the
        // assembly and returns its error.
        const std::pair<DofKind, double> components[] = {
            {DofKind::Ux, load.fx}, {DofKind::Uy, load.fy}, {DofKind::Rz, load.mz}};
        for (const auto& [kind, value] : components)
            if (auto added = add_nodal_component(forces, dof_map, id, Dof{load.node_id, kind}, value); !added)
                return std::unexpected(added.error());
    }
    return forces;
}

std::expected<LoadVector, FemError> with_member_loads(DenseVector forces, std::span<const Element> elements,
                                                      const DofMap& dof_map, std::vector<CaseMemberLoad> member_loads) {
    if (auto added = equivalent_nodal_loads(forces, elements, member_loads, dof_map); !added)
        return std::unexpected(added.error());
    return LoadVector{std::move(forces), std::move(member_loads)};
}

std::expected<void, FemError> check_load_case(const core::Model& model, core::EntityId load_case) {
    if (model.load_cases.contains(load_case)) return {};
    // A missing case becomes MissingEntity. Without this check, nodal_load_vector would simply
    // find no loads for the case.
    return std::unexpected(missing_entity(core::EntityKind::load_case, load_case));
}

}  // namespace

std::expected<LoadVector, FemError> assemble_load_vector(const core::Model& model, core::EntityId load_case,
                                                         std::span<const Element> elements, const DofMap& dof_map) {
    // The case check comes first, then nodal loads, then member loads, then their equivalent nodal
    // loads. The first error returns.
    if (auto known = check_load_case(model, load_case); !known) return std::unexpected(known.error());
    auto forces = nodal_load_vector(model, load_case, dof_map);
    if (!forces) return std::unexpected(std::move(forces.error()));
    auto member_loads = case_member_loads(model, load_case, elements);
    if (!member_loads) return std::unexpected(std::move(member_loads.error()));
    return with_member_loads(std::move(*forces), elements, dof_map, std::move(*member_loads));
}

// Takes the case's member loads ready-made and skips case_member_loads. Their integrals are still
// computed here.
std::expected<LoadVector, FemError> assemble_load_vector(const core::Model& model, core::EntityId load_case,
                                                         std::span<const Element> elements, const DofMap& dof_map,
                                                         std::vector<CaseMemberLoad> member_loads) {
    if (auto known = check_load_case(model, load_case); !known) return std::unexpected(known.error());
    auto forces = nodal_load_vector(model, load_case, dof_map);
    if (!forces) return std::unexpected(std::move(forces.error()));
    return with_member_loads(std::move(*forces), elements, dof_map, std::move(member_loads));
}

// Takes ready-made integrals for the equivalent loads. `member_loads` is only carried into the
// result and is not compared with `element_loads`.
std::expected<LoadVector, FemError> assemble_load_vector(const core::Model& model, core::EntityId load_case,
                                                         std::span<const Element> elements, const DofMap& dof_map,
                                                         std::vector<CaseMemberLoad> member_loads,
                                                         std::span<const ElementLoadIntegrals> element_loads) {
    if (auto known = check_load_case(model, load_case); !known) return std::unexpected(known.error());
    auto forces = nodal_load_vector(model, load_case, dof_map);
    if (!forces) return std::unexpected(std::move(forces.error()));
    if (auto added = equivalent_nodal_loads(*forces, elements, element_loads, dof_map); !added)
        return std::unexpected(added.error());
    return LoadVector{std::move(*forces), std::move(member_loads)};
}

std::expected<void, FemError> element_equations(const Element& element, const DofMap& dof_map,
                                                ElementEntries& entries) {
    const std::span<const Dof> dofs = element.dofs();
    // Resets the count, so one ElementEntries can be reused across elements.
    entries.count = 0;
    for (std::size_t p = 0; p < dofs.size(); ++p) {
        if (!element_has_local_dof(element, p)) continue;
        // After the first match, each lookup passes the previous equation + 1 as its second
        // argument.
        const auto equation = entries.count > 0 ? dof_map.index(dofs[p], entries.equations[entries.count - 1] + 1)
                                                : dof_map.index(dofs[p]);
        // On failure, `entries` holds only the DOFs found so far.
        if (!equation) return std::unexpected(FemError{FemError::DofNotInMap{dofs[p]}});
        entries.positions[entries.count] = p;
        entries.equations[entries.count] = *equation;
        ++entries.count;
    }
    return {};
}

void element_stiffness_entries(const Element& element, ElementEntries& entries) {
    if (const auto* truss = std::get_if<Element::Truss>(&element.kind)) {
        // A truss fills only the top-left 4×4 block, which covers its four DOFs.
        entries.stiffness.topLeftCorner<4, 4>() = truss_stiffness(truss->section);
    } else if (const auto* frame = std::get_if<Element::Frame>(&element.kind)) {
        entries.stiffness = frame_global_stiffness(frame->section);
    }
}

std::expected<void, FemError> element_entries(const Element& element, const DofMap& dof_map,
                                              ElementEntries& entries) {
    // The stiffness is written only after every carried DOF has an equation.
    if (auto found = element_equations(element, dof_map, entries); !found) return found;
    element_stiffness_entries(element, entries);
    return {};
}

std::expected<void, FemError> scatter_element_triplets(std::span<const Element> elements, const DofMap& dof_map,
                                                       std::vector<Triplet>& triplets) {
    return scatter_element_blocks(elements, dof_map, [&triplets](std::size_t row, std::size_t col, double value) {
        triplets.push_back(Triplet{row, col, value});
    });
}

std::expected<SparseMatrix, FemError> global_sparse_stiffness(std::span<const Element> elements,
                                                              const DofMap& dof_map) {
    std::vector<Triplet> triplets;
    // Reserves 36 = 6×6 triplets, the frame block size, per element.
    triplets.reserve(36 * elements.size());  // the scatter allocates nothing more
    if (auto scattered = scatter_element_triplets(elements, dof_map, triplets); !scattered)
        return std::unexpected(scattered.error());
    // The sparse matrix is square, with one row and one column per equation.
    return sparse_from_triplets(dof_map.size(), dof_map.size(), triplets);
}

std::expected<DenseMatrix, FemError> assemble_global_stiffness(std::span<const Element> elements,
                                                               const DofMap& dof_map) {
    const auto n = static_cast<Eigen::Index>(dof_map.size());
    // Uses += into a zero dense matrix, so elements sharing equations sum their terms.
    DenseMatrix k = DenseMatrix::Zero(n, n);
    auto scattered = scatter_element_blocks(elements, dof_map, [&k](std::size_t row, std::size_t col, double value) {
        k(static_cast<Eigen::Index>(row), static_cast<Eigen::Index>(col)) += value;
    });
    if (!scattered) return std::unexpected(scattered.error());
    return k;
}

std::expected<AssembledSystem, FemError> assemble_system(const core::Model& model, core::EntityId load_case) {
    // The DOF map is built from the elements, and the stiffness matrix and load vector are built
    // on that map. Only the forces of the LoadVector are kept in the returned system.
    auto elements = build_elements(model);
    if (!elements) return std::unexpected(std::move(elements.error()));
    DofMap dof_map = build_dof_map(*elements);
    auto stiffness = assemble_global_stiffness(*elements, dof_map);
    if (!stiffness) return std::unexpected(std::move(stiffness.error()));
    auto loads = assemble_load_vector(model, load_case, *elements, dof_map);
    if (!loads) return std::unexpected(std::move(loads.error()));
    return AssembledSystem{std::move(dof_map), std::move(*elements), std::move(*stiffness), std::move(loads->forces)};
}

}  // namespace kx::fem
