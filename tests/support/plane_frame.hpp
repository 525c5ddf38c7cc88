// The free-free stiffness K_ff of a generated plane frame, for solver benchmarks
// and tests. S storeys × B bays of Euler-Bernoulli members, each cut into k elements, columns fixed at
// the base. Assembled here with its own element matrices, independent of the kernel's.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "fem/assembly/sparse.hpp"

namespace kx::testing {

struct PlaneFrameSize {
    std::size_t storeys = 1;
    std::size_t bays = 1;
    std::size_t elements_per_member = 1;
};

/// K_ff of the frame (both triangles stored), storey height 3 m, bay width 6 m, steel columns and beams.
inline fem::SparseMatrix plane_frame_stiffness(const PlaneFrameSize& size) {
    constexpr double e = 210e9, area = 5.4e-3, inertia = 8.4e-5;  // Pa, m², m⁴
    constexpr double storey_m = 3.0, bay_m = 6.0;
    constexpr std::size_t fixed = static_cast<std::size_t>(-1);
    const std::size_t k = size.elements_per_member;

    struct Node {
        double x, y;
        std::size_t first_equation;  // `fixed` for a base node
    };
    std::vector<Node> nodes;
    std::size_t equations = 0;
    const auto add_node = [&](double x, double y, bool base) {
        nodes.push_back({x, y, base ? fixed : equations});
        if (!base) equations += 3;
        return nodes.size() - 1;
    };
    // Grid nodes first: grid[s][b] at storey level s, column line b.
    std::vector<std::vector<std::size_t>> grid(size.storeys + 1, std::vector<std::size_t>(size.bays + 1));
    for (std::size_t s = 0; s <= size.storeys; ++s)
        for (std::size_t b = 0; b <= size.bays; ++b) grid[s][b] = add_node(b * bay_m, s * storey_m, s == 0);

    std::vector<fem::Triplet> triplets;
    const auto add_element = [&](std::size_t a, std::size_t z) {
        const double dx = nodes[z].x - nodes[a].x, dy = nodes[z].y - nodes[a].y;
        const double l = std::hypot(dx, dy), c = dx / l, s = dy / l;
        const double ea = e * area / l, b12 = 12 * e * inertia / (l * l * l), b6 = 6 * e * inertia / (l * l);
        const double b4 = 4 * e * inertia / l, b2 = 2 * e * inertia / l;
        const double local[6][6] = {{ea, 0, 0, -ea, 0, 0},          {0, b12, b6, 0, -b12, b6},
                                    {0, b6, b4, 0, -b6, b2},        {-ea, 0, 0, ea, 0, 0},
                                    {0, -b12, -b6, 0, b12, -b6},    {0, b6, b2, 0, -b6, b4}};
        const double t[6][6] = {{c, s, 0, 0, 0, 0}, {-s, c, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0},
                                {0, 0, 0, c, s, 0}, {0, 0, 0, -s, c, 0}, {0, 0, 0, 0, 0, 1}};
        double global[6][6] = {};
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                for (int p = 0; p < 6; ++p)
                    for (int q = 0; q < 6; ++q) global[i][j] += t[p][i] * local[p][q] * t[q][j];
        const std::size_t ends[2] = {a, z};
        for (int i = 0; i < 6; ++i) {
            const std::size_t row0 = nodes[ends[i / 3]].first_equation;
            if (row0 == fixed) continue;
            for (int j = 0; j < 6; ++j) {
                const std::size_t col0 = nodes[ends[j / 3]].first_equation;
                if (col0 != fixed) triplets.push_back({row0 + i % 3, col0 + j % 3, global[i][j]});
            }
        }
    };
    const auto add_member = [&](std::size_t a, std::size_t z) {
        std::size_t previous = a;
        for (std::size_t i = 1; i < k; ++i) {
            const double f = static_cast<double>(i) / static_cast<double>(k);
            const std::size_t inner =
                add_node(nodes[a].x + f * (nodes[z].x - nodes[a].x), nodes[a].y + f * (nodes[z].y - nodes[a].y), false);
            add_element(previous, inner);
            previous = inner;
        }
        add_element(previous, z);
    };
    for (std::size_t s = 1; s <= size.storeys; ++s) {
        for (std::size_t b = 0; b <= size.bays; ++b) add_member(grid[s - 1][b], grid[s][b]);
        for (std::size_t b = 0; b < size.bays; ++b) add_member(grid[s][b], grid[s][b + 1]);
    }
    return fem::sparse_from_triplets(equations, equations, triplets).value();
}

}  // namespace kx::testing
