// fem/elements/frame.cpp: frame element stiffness and forces with the end releases applied.
#include "fem/elements/frame.hpp"

#include <variant>

#include "fem/elements/frame_matrices.hpp"
#include "fem/elements/releases.hpp"
#include "fem/elements/truss.hpp"

namespace kx::fem {

// Rotates the condensed local stiffness k back to global axes as Tᵀ k T. Since k is symmetrised,
// the result is symmetric up to rounding.
Mat6 frame_global_stiffness(const FrameSection& section) {
    const Mat6 t = frame_rotation(section.cos, section.sin);
    const Mat6 tk = matrix6_product(t.transpose(), condensed_local_stiffness(section));
    return matrix6_product(tk, t);
}

Vec6 frame_end_forces(const FrameSection& section, const Vec6& u) {
    // Released rows of the condensed stiffness are zero, so the forces at released positions come
    // out as 0.
    const Vec6 d = frame_rotation(section.cos, section.sin) * u;
    return condensed_local_stiffness(section) * d;
}

EndForceTerms frame_end_force_terms(const FrameSection& section, const Vec6& u) {
    const Vec6 d = frame_rotation(section.cos, section.sin) * u;
    const Mat6 k = condensed_local_stiffness(section);
    // The magnitudes give a scale for judging whether a small end force is only rounding noise.
    return EndForceTerms{k * d, k.cwiseAbs() * d.cwiseAbs()};
}

Vec6 element_fixed_end_forces(const Element& element, const MemberLoadDiagrams& diagrams) {
    if (const auto* frame = std::get_if<Element::Frame>(&element.kind))
        return release_fixed_end_forces(frame->section, diagrams);
    // The truss's four forces are spread over six positions, with zeros for both moments.
    const Vec4 q = truss_fixed_end_forces(std::get<Element::Truss>(element.kind).section, diagrams);
    return Vec6(q[0], q[1], 0.0, q[2], q[3], 0.0);
}

}  // namespace kx::fem
