// analysis/buckling.hpp: the result of a linearised elastic buckling analysis of one load case or
// combination: critical load factors, their mode shapes on the analysed model, and the reference axial
// forces.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "analysis/member_shape.hpp"
#include "analysis/result_source.hpp"
#include "analysis/results.hpp"
#include "core/validation/diagnostic.hpp"

namespace kx::analysis {

/// One buckling mode. Displacements are dimensionless: the mode vector is normalised over every node of
/// the subdivided model, so the largest translation listed here is at most 1.
struct BucklingMode {
    double load_factor = 0.0;  // the reference loads times this reach the elastic buckling load
    std::map<core::EntityId, NodeDisplacement> displacements;  // nodes of the analysed model, global axes
    std::map<core::EntityId, MemberShape> member_shapes;       // every member of the analysed model
    double residual = 0.0;  // relative residual of the eigenpair
};

/// The buckling analysis of one load case or combination, built whole or not at all.
struct BucklingResult {
    ResultSource source;
    std::vector<BucklingMode> modes;  // ascending load factor, at most the number asked for; empty when
                                      // no member is in compression
    std::vector<core::Diagnostic> diagnostics;  // the validation's warnings, in its order
    std::uint64_t model_revision = 0;           // of the analysed model, not of its subdivided copy
    std::map<core::EntityId, double> reference_axial_forces;  // N, tension positive, mean over the pieces
    std::uint32_t member_subdivisions = 0;  // pieces per member asked of the subdivision
    ResultStatus status = ResultStatus::current;
};

}  // namespace kx::analysis
