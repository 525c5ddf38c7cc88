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
    const std::size_t n = dofs.size();
    if (n == 0) return std::nullopt;
    // Node IDs mostly run without gaps and every node has two or three Dofs, so the place in proportion to
    // (node, kind) between the first and the last Dof is usually the one or near it. The search starts
    // there and doubles its steps away from it until the Dof is bracketed, then bisects the bracket: the
    // first Dof not less than `dof`, as a bisection of the whole map finds it.
    const auto key = [](const Dof& d) { return 3.0 * static_cast<double>(d.node) + static_cast<double>(d.kind); };
    const double low = key(dofs.front());
    const double high = key(dofs.back());
    std::size_t start = 0;
    if (high > low) {
        const double place = (key(dof) - low) / (high - low) * static_cast<double>(n - 1);
        start = place <= 0.0 ? 0 : place >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::size_t>(place);
    }
    if (dofs[start] == dof) return start;
    std::size_t first = 0;  // the answer lies in [first, last]; n for none
    std::size_t last = n;
    if (dofs[start] < dof) {
        first = start + 1;
        for (std::size_t step = 1; start + step < n; step *= 2) {
            const std::size_t probe = start + step;
            if (!(dofs[probe] < dof)) {
                last = probe;
                break;
            }
            first = probe + 1;
        }
    } else {
        last = start;
        for (std::size_t step = 1; step <= start; step *= 2) {
            const std::size_t probe = start - step;
            if (dofs[probe] < dof) {
                first = probe + 1;
                break;
            }
            last = probe;
        }
    }
    const auto found = std::lower_bound(dofs.begin() + static_cast<std::ptrdiff_t>(first),
                                        dofs.begin() + static_cast<std::ptrdiff_t>(last), dof);
    if (found == dofs.end() || *found != dof) return std::nullopt;
    return static_cast<std::size_t>(found - dofs.begin());
}

std::optional<std::size_t> DofMap::index(const Dof& dof, std::size_t guess) const {
    if (guess < dofs.size() && dofs[guess] == dof) return guess;
    return index(dof);
}

}  // namespace kx::fem
