// cli/selection.hpp: load cases and combinations named by ID or by name, and what one analyze request
// computes. Every operation only reads the model; a failure is one message without "error: ".
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/result_source.hpp"
#include "cli/enums.hpp"
#include "core/model/entities.hpp"

namespace kx::cli {

/// The references of a request as the user typed them (an empty text is a present reference) and the
/// requested theory, which only the analyze runner reads.
struct CaseSelection {
    std::optional<std::string> case_ = std::nullopt;
    std::optional<std::string> combination = std::nullopt;
    std::optional<Theory> theory = std::nullopt;
};

/// What one analyze request computes: explicit references give at most one ID per list; by default
/// the lists are in ascending ID order.
struct AnalysisTargets {
    std::vector<core::EntityId> load_case_ids;
    std::vector<core::EntityId> combination_ids;
    friend bool operator==(const AnalysisTargets&, const AnalysisTargets&) = default;
};

/// One entity a reference may denote.
struct Candidate {
    core::EntityId id = 0;
    std::string_view name;
};

/// Every load case (active or not), ascending ID; the names point into the model.
std::vector<Candidate> load_case_candidates(const core::Model& model);
/// Every load combination, ascending ID; the names point into the model.
std::vector<Candidate> combination_candidates(const core::Model& model);

/// The IDs, in candidate order, whose lower-cased name equals `lowered_query`.
std::vector<core::EntityId> ids_with_name(std::span<const Candidate> candidates, std::string_view lowered_query);

/// The ID the reference denotes: digits with one optional "+" below 2^64 name an ID first; otherwise,
/// or when no candidate has that ID, the reference is a name compared without regard to case.
/// Fails with "no {kind} matches `{reference}`" or "several {kind}s are named `{reference}`; use its ID".
std::expected<core::EntityId, std::string> resolve_id_or_name(std::span<const Candidate> candidates,
                                                              std::string_view reference, std::string_view kind_word);

/// The named case and combination, or every active load case and every combination when neither is
/// named; "the project has no active load case and no load combination" when that leaves nothing.
std::expected<AnalysisTargets, std::string> select_analysis_targets(const core::Model& model,
                                                                    const CaseSelection& selection);

/// The one result a command works on: the named case or combination, or the first active load case.
std::expected<analysis::ResultSource, std::string> resolve_result_source(const core::Model& model,
                                                                        const CaseSelection& selection);

}  // namespace kx::cli
