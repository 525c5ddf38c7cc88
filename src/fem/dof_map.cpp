// fem/dof_map.cpp: texts and lookup of degrees of freedom.
#include "fem/dof_map.hpp"

#include <algorithm>

#include "core/model/model_error.hpp"

namespace kx::fem {

std::string dof_kind_label(DofKind kind) {
    switch (kind) {
        case DofKind::Ux: return "Ux";
        case DofKind::Uy: return "Uy";
        case DofKind::Rz: return "Rz";
    }
    return "Ux";
}

std::string format_dof(const Dof& dof) {
    return dof_kind_label(dof.kind) + " of node " + core::format_id(dof.node);
}

std::optional<std::size_t> DofMap::index(const Dof& dof) const {
    const auto found = std::lower_bound(dofs.begin(), dofs.end(), dof);
    if (found == dofs.end() || *found != dof) return std::nullopt;
    return static_cast<std::size_t>(found - dofs.begin());
}

std::optional<std::size_t> DofMap::index(const Dof& dof, std::size_t guess) const {
    if (guess < dofs.size() && dofs[guess] == dof) return guess;
    return index(dof);
}

}  // namespace kx::fem
