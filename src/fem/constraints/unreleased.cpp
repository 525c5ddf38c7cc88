// fem/constraints/unreleased.cpp: release variables, element maps and the extended element matrices.
#include "fem/constraints/unreleased.hpp"

#include <algorithm>

#include "fem/elements/frame_matrices.hpp"
#include "fem/elements/truss.hpp"

namespace kx::fem {

namespace {

/// The element's rotation T (6 × 6, or 4 × 4 in the top-left corner for a truss), its row count b and its
/// release flags (none for a truss).
struct ElementFrame {
    // Starts at zero, so for a truss the unused rows and columns 4 and 5 stay zero.
    Mat6 rotation = Mat6::Zero();
    // b, the number of local end positions: 4 for a truss, 6 for a frame.
    Eigen::Index rows = 6;
    // All false by default, so a truss never reports a release.
    std::array<bool, 6> releases{};
};

ElementFrame element_frame(const Element& element) {
    ElementFrame f;
    if (const auto* truss = std::get_if<Element::Truss>(&element.kind)) {
        f.rotation.topLeftCorner<4, 4>() = truss_rotation(truss->section.cos, truss->section.sin);
        f.rows = 4;
    } else {
        const auto& frame = std::get<Element::Frame>(element.kind);
        f.rotation = frame_rotation(frame.section.cos, frame.section.sin);
        f.releases = frame.section.releases;
    }
    return f;
}

/// The element's local k (top-left b × b): elastic at N = 0, or the geometric terms of `axial_force`.
Mat6 local_matrix(const Element& element, ExtendedStiffness which, double axial_force) {
    // Zero so a truss fills only its top-left 4 × 4 and the rest reads as zero.
    Mat6 k = Mat6::Zero();
    if (const auto* truss = std::get_if<Element::Truss>(&element.kind)) {
        // The elastic matrix is taken from a copy with N cleared, so whatever axial force the
        // section carries has no effect.
        if (which == ExtendedStiffness::elastic) {
            TrussSection unloaded = truss->section;
            unloaded.axial_force = 0.0;
            k.topLeftCorner<4, 4>() = truss_local_stiffness(unloaded);
        } else {
            // The truss geometric matrix is the string stiffness N / L on the transverse positions
            // 1 and 3. Example: N = 1000, L = 2 gives 500 on both diagonals and −500 off them.
            const double string = axial_force / truss->section.length;
            k(1, 1) = string;
            k(3, 3) = string;
            k(1, 3) = -string;
            k(3, 1) = -string;
        }
        return k;
    }
    const FrameSection& section = std::get<Element::Frame>(element.kind).section;
    // A frame uses `frame_geometric_stiffness` for N, or the local stiffness of a copy with N
    // cleared.
    if (which == ExtendedStiffness::geometric) return frame_geometric_stiffness(section, axial_force);
    FrameSection unloaded = section;
    unloaded.axial_force = 0.0;
    return frame_local_stiffness(unloaded);
}

// True only for a frame with at least one release flag set.
bool has_release(const Element& element) {
    const auto* frame = std::get_if<Element::Frame>(&element.kind);
    return frame != nullptr && std::ranges::any_of(frame->section.releases, [](bool r) { return r; });
}

}  // namespace

// The appended equations n, n + 1, ... exceed every existing equation, so `free` stays ascending.
// Example: free {0, 2}, constrained {1}, h = 2 gives free {0, 2, 3, 4}.
Partition hinge_dofs(const Partition& partition, std::size_t h) {
    Partition extended = partition;
    const std::size_t n = partition.free.size() + partition.constrained.size();
    extended.free.reserve(extended.free.size() + h);
    for (std::size_t i = 0; i < h; ++i) extended.free.push_back(n + i);
    return extended;
}

std::expected<ExtendedPartition, FemError> extended_partition(std::span<const Element> elements,
                                                              const DofMap& dof_map, const Partition& partition) {
    // Coverage is checked first, so `base` equals the DOF map size and the appended variables
    // cannot collide with map equations.
    const std::size_t n = dof_map.size();
    const std::size_t covered = partition.free.size() + partition.constrained.size();
    if (covered != n) return std::unexpected(FemError{FemError::DimensionMismatch{"partition size", n, covered}});
    ExtendedPartition extended;
    // Frames are scanned in element order with positions ascending, so `releases` is sorted; the
    // bisection in `extended_element_equations` depends on this. Release k becomes equation base +
    // k.
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const auto* frame = std::get_if<Element::Frame>(&elements[e].kind);
        if (frame == nullptr) continue;
        for (std::size_t p = 0; p < 6; ++p)
            if (frame->section.releases[p]) extended.releases.emplace_back(e, p);
    }
    extended.partition = hinge_dofs(partition, extended.releases.size());
    extended.base = n;
    return extended;
}

std::expected<ExtendedElementMap, FemError> extended_element_equations(const ExtendedPartition& extended,
                                                                       const Element& element, std::size_t index,
                                                                       const DofMap& dof_map) {
    const ElementFrame f = element_frame(element);
    const std::span<const Dof> dofs = element.dofs();
    ExtendedElementMap result;
    // Allocated at the 12-column maximum, then cut to the m columns actually used.
    result.map.setZero(f.rows, static_cast<Eigen::Index>(max_extended_columns));
    std::size_t m = 0;
    // A node's Dofs are numbered one after another: the next equation is tried before the bisection.
    std::size_t next = 0;
    // Column i of T is kept only when some unreleased row has a nonzero there. A released row is
    // driven by its release variable instead.
    for (Eigen::Index i = 0; i < f.rows; ++i) {
        bool used = false;
        for (Eigen::Index r = 0; r < f.rows; ++r)
            // Written as !(T == 0) so that NaN uses the column.
            if (!f.releases[static_cast<std::size_t>(r)] && !(f.rotation(r, i) == 0.0)) used = true;
        if (!used) continue;
        const Dof dof = dofs[static_cast<std::size_t>(i)];
        // The hint `next` is the equation after the last one found, since a node's Dofs are
        // numbered consecutively.
        const auto equation = dof_map.index(dof, next);
        if (!equation) return std::unexpected(FemError{FemError::DofNotInMap{dof}});
        next = *equation + 1;
        for (Eigen::Index r = 0; r < f.rows; ++r)
            result.map(r, static_cast<Eigen::Index>(m)) =
                f.releases[static_cast<std::size_t>(r)] ? 0.0 : f.rotation(r, i);
        result.equations[m++] = *equation;
    }
    // The release list is ordered by element, so this element's entries are one run found by bisection.
    const auto first = std::lower_bound(extended.releases.begin(), extended.releases.end(),
                                        std::pair<std::size_t, std::size_t>{index, 0});
    for (auto it = first; it != extended.releases.end() && it->first == index; ++it) {
        result.map(static_cast<Eigen::Index>(it->second), static_cast<Eigen::Index>(m)) = 1.0;
        // The release's variable number is base plus its place in the whole release list, matching
        // the order used by `hinge_dofs`.
        result.equations[m++] =
            extended.base + static_cast<std::size_t>(std::distance(extended.releases.begin(), it));
    }
    // conservativeResize keeps the values already written in the first m columns.
    result.map.conservativeResize(f.rows, static_cast<Eigen::Index>(m));
    result.count = m;
    return result;
}

std::expected<void, FemError> extended_element_entries(const ExtendedPartition& extended, const Element& element,
                                                       std::size_t index, const DofMap& dof_map,
                                                       ExtendedStiffness which, double axial_force,
                                                       ExtendedElementEntries& entries) {
    auto map = extended_element_equations(extended, element, index, dof_map);
    if (!map) return std::unexpected(std::move(map.error()));
    entries.map = *map;
    const Mat6 k = local_matrix(element, which, axial_force);
    const Eigen::Index b = entries.map.map.rows();
    const auto m = static_cast<Eigen::Index>(entries.map.count);
    // With m = b and no releases, M is exactly T. For example, a frame with all six columns used
    // takes the fixed-size path.
    if (m == b && !has_release(element)) {
        // No release and every node column used: M = T, and Tᵀ k T is formed exactly as the ordinary
        // assembly forms it, so an unreleased structure gives K_e bit for bit equal to K_ff.
        if (b == 6) {
            const Mat6 t = entries.map.map;
            entries.matrix = matrix6_product(matrix6_product(t.transpose(), k), t);
        } else {
            const Mat4 t = entries.map.map;
            const Mat4 k4 = k.topLeftCorner<4, 4>();
            entries.matrix = matrix4_product(matrix4_product(t.transpose(), k4), t);
        }
        return {};
    }
    // General case: Mᵀ (k M), with k cut to b × b, giving the m × m matrix over the element's
    // extended equations.
    const ExtendedMapMatrix km = k.topLeftCorner(b, b) * entries.map.map;
    entries.matrix.noalias() = entries.map.map.transpose() * km;
    return {};
}

std::expected<Vec6, FemError> element_end_displacements_extended(const ExtendedPartition& extended,
                                                                 std::span<const Element> elements,
                                                                 const DofMap& dof_map, std::size_t index,
                                                                 const DenseVector& x) {
    const std::size_t equations = extended.partition.free.size() + extended.partition.constrained.size();
    const auto length = static_cast<std::size_t>(x.size());
    // x must cover the map equations plus one per release, which is the extended partition's free
    // and constrained total.
    if (length != equations)
        return std::unexpected(FemError{FemError::DimensionMismatch{"extended displacement vector", equations, length}});
    if (index >= elements.size())
        return std::unexpected(FemError{FemError::DimensionMismatch{"element index", elements.size(), index}});
    const auto map = extended_element_equations(extended, elements[index], index, dof_map);
    if (!map) return std::unexpected(map.error());
    const DenseVector values = gather_equations(x, map->equation_list());
    const DenseVector d = map->map * values;
    // A frame gives six values. A truss gives four, (u1, w1, u2, w2), which are spread with zero
    // rotations at both ends.
    if (d.size() == 6) return Vec6(d);
    Vec6 truss;
    truss << d[0], d[1], 0.0, d[2], d[3], 0.0;
    return truss;
}

// Output entry i is `vector[equations[i]]`; duplicate equations are simply read twice.
DenseVector gather_equations(const DenseVector& vector, std::span<const std::size_t> equations) {
    DenseVector values(static_cast<Eigen::Index>(equations.size()));
    for (std::size_t i = 0; i < equations.size(); ++i)
        values[static_cast<Eigen::Index>(i)] = vector[static_cast<Eigen::Index>(equations[i])];
    return values;
}

}  // namespace kx::fem
