// fem/dof_map.hpp: nodal degrees of freedom and their equation numbers.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx::fem {

enum class DofKind : std::uint8_t { Ux, Uy, Rz };

/// One nodal degree of freedom; orders by node first, then Ux < Uy < Rz.
struct Dof {
    std::uint64_t node = 0;
    DofKind kind = DofKind::Ux;
    friend auto operator<=>(const Dof&, const Dof&) = default;
};

/// "Ux", "Uy" or "Rz".
std::string dof_kind_label(DofKind kind);
/// "Ux of node 12".
std::string format_dof(const Dof& dof);

/// The equation numbering: equation i is `dofs[i]`. `dofs` is sorted and free of duplicates, so the
/// inverse lookup is a search over it, started where the Dof's node puts it.
struct DofMap {
    std::vector<Dof> dofs;

    /// The equation of `dof`, or nothing when no element provides it.
    std::optional<std::size_t> index(const Dof& dof) const;
    /// The same, with `guess` tried before the bisection: an element's Dofs at one node are neighbours in
    /// the map, so the equation after the previous one is usually right.
    std::optional<std::size_t> index(const Dof& dof, std::size_t guess) const;
    std::size_t size() const { return dofs.size(); }
    friend bool operator==(const DofMap&, const DofMap&) = default;
};

}  // namespace kx::fem
