// core/validation/diagnostic.hpp: one validation finding, its codes and severities, and their display.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/entities.hpp"

namespace kx::core {

/// In this order: the final sort and every consumer rely on error before warning.
enum class Severity : std::uint8_t { error, warning };

/// The finding codes in their fixed order, which is also the primary key of the final sort.
/// FEM002, FEM008, FEM009, FEM011, FEM012 and FEM105 (and FEM010 from the kernel) are raised
/// by the analysis drivers; the others by model validation.
enum class DiagnosticCode : std::uint8_t {
    FEM001,  // a member at or below the zero-length tolerance
    FEM002,  // singular stiffness: mechanism or unrestrained motion
    FEM003,  // a reference to an entity that does not exist
    FEM004,  // a value out of range, or a definition that cannot be analysed
    FEM005,  // a value that is not finite
    FEM006,  // definitions that contradict each other
    FEM007,  // nothing to analyse: no members, or a structure that can move freely
    FEM008,  // a result failed its equilibrium check
    FEM009,  // the model cannot be prepared for analysis (subdivision)
    FEM010,  // a load or prescribed displacement the structure cannot carry where it is placed
    FEM011,  // the second-order iteration did not converge
    FEM012,  // the tangent stiffness lost positive definiteness during the second-order iteration
    FEM101,  // a node connected to no member
    FEM102,  // a slender member, L/r above 300
    FEM103,  // a load case or combination that contributes nothing
    FEM104,  // two members joining the same pair of nodes
    FEM105,  // rotations beyond the range of second-order theory
    FEM106,  // a bow imperfection that is ignored or larger than L/50
    FEM107,  // a member setting that an axial bar ignores
};

/// One finding. `subject` is absent for findings about the model as a whole or its settings;
/// a support is referred to by kind support and its node's ID.
struct Diagnostic {
    std::optional<EntityRef> subject;
    std::string message;
    Severity severity = Severity::error;
    DiagnosticCode code = DiagnosticCode::FEM001;
    friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

/// "ERROR" or "WARNING".
std::string_view severity_word(Severity severity);

/// The six-character text of a code: "FEM001" … "FEM107".
std::string_view diagnostic_code_text(DiagnosticCode code);

/// "{severity word} {code}: {message}", e.g. "ERROR FEM003: Member 4 references node 9, which does not exist."
/// The subject is not part of the display.
std::string format_diagnostic(const Diagnostic& diagnostic);

/// True when any finding has severity error; false for an empty list.
bool has_errors(std::span<const Diagnostic> diagnostics);

/// Sorts stably by code, then by subject (no subject first, then entity kind, then ID);
/// findings with equal code and subject keep their order.
void sort_diagnostics(std::vector<Diagnostic>& diagnostics);

}  // namespace kx::core
