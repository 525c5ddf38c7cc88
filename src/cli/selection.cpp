// cli/selection.cpp: resolving load case and combination references.
#include "cli/selection.hpp"

#include <charconv>

#include "base/unicode.hpp"

namespace kx::cli {
namespace {

// The kind words are spliced into error messages. The plural message appends "s", which gives
// "several load cases" and "several load combinations".
constexpr std::string_view load_case_word = "load case";
constexpr std::string_view combination_word = "load combination";

/// The ID a reference spells: one or more ASCII digits after at most one "+", below 2^64.
std::optional<core::EntityId> reference_as_id(std::string_view reference) {
    std::string_view digits = reference;
    // Only one leading "+" is stripped, so "++3" fails the digit check below and is treated as a
    // name.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // A reference of "" or "+" alone is not an ID and falls through to the name comparison.
    if (digits.empty()) return std::nullopt;
    // This checks every character first, so spaces, signs or letters anywhere make the reference a
    // name rather than a partly parsed number.
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    core::EntityId value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // std::from_chars reports result_out_of_range for values of 2^64 and above, for example
    // "18446744073709551616". Such a reference is then looked up as a name.
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// The names are string_views into the map's entities, so the candidates are only valid while the
// model is alive and unchanged. Their order is the map's iteration order.
template <class Map>
std::vector<Candidate> candidates_of(const Map& entities) {
    std::vector<Candidate> candidates;
    candidates.reserve(entities.size());
    for (const auto& [id, entity] : entities) candidates.push_back(Candidate{id, entity.name});
    return candidates;
}

}  // namespace

std::vector<Candidate> load_case_candidates(const core::Model& model) { return candidates_of(model.load_cases); }

std::vector<Candidate> combination_candidates(const core::Model& model) {
    return candidates_of(model.load_combinations);
}

// Only the candidate names are lowered here, so the caller must pass a query already lowered with
// base::to_lower_unicode. Every match is kept, which lets the caller detect duplicate names.
std::vector<core::EntityId> ids_with_name(std::span<const Candidate> candidates, std::string_view lowered_query) {
    std::vector<core::EntityId> ids;
    for (const Candidate& candidate : candidates) {
        if (base::to_lower_unicode(candidate.name) == lowered_query) ids.push_back(candidate.id);
    }
    return ids;
}

std::expected<core::EntityId, std::string> resolve_id_or_name(std::span<const Candidate> candidates,
                                                              std::string_view reference, std::string_view kind_word) {
    // An ID only wins when a candidate actually has it. If the reference is "7" and there is no ID
    // 7, a load case named "7" is still found by name.
    if (const auto id = reference_as_id(reference)) {
        for (const Candidate& candidate : candidates) {
            if (candidate.id == *id) return *id;
        }
    }
    const std::vector<core::EntityId> ids = ids_with_name(candidates, base::to_lower_unicode(reference));
    // Duplicate names fail instead of picking one. For example, candidates 1 "Dead" and 2 "dead"
    // with reference "DEAD" give two IDs and the "use its ID" message.
    if (ids.size() == 1) return ids.front();
    const std::string quoted = "`" + std::string(reference) + "`";
    if (ids.empty()) return std::unexpected("no " + std::string(kind_word) + " matches " + quoted);
    return std::unexpected("several " + std::string(kind_word) + "s are named " + quoted + "; use its ID");
}

std::expected<AnalysisTargets, std::string> select_analysis_targets(const core::Model& model,
                                                                    const CaseSelection& selection) {
    AnalysisTargets targets;
    // With no reference at all, inactive load cases are skipped, but every combination is taken
    // regardless of its cases.
    if (!selection.case_ && !selection.combination) {
        for (const auto& [id, load_case] : model.load_cases) {
            if (load_case.active) targets.load_case_ids.push_back(id);
        }
        for (const auto& [id, combination] : model.load_combinations) targets.combination_ids.push_back(id);
        if (targets.load_case_ids.empty() && targets.combination_ids.empty()) {
            return std::unexpected(std::string("the project has no active load case and no load combination"));
        }
        return targets;
    }
    // A case and a combination may both be named. Each is resolved on its own, and a bad case
    // reference is reported before the combination is looked at.
    if (selection.case_) {
        const auto id = resolve_id_or_name(load_case_candidates(model), *selection.case_, load_case_word);
        if (!id) return std::unexpected(id.error());
        targets.load_case_ids.push_back(*id);
    }
    if (selection.combination) {
        const auto id = resolve_id_or_name(combination_candidates(model), *selection.combination, combination_word);
        if (!id) return std::unexpected(id.error());
        targets.combination_ids.push_back(*id);
    }
    return targets;
}

std::expected<analysis::ResultSource, std::string> resolve_result_source(const core::Model& model,
                                                                        const CaseSelection& selection) {
    using Kind = analysis::ResultSource::Kind;
    if (selection.case_ || selection.combination) {
        // References are resolved before the conflict check. With both given and the case unknown,
        // the message is "no load case matches …" rather than the "not both" message.
        const auto targets = select_analysis_targets(model, selection);
        if (!targets) return std::unexpected(targets.error());
        if (selection.case_ && selection.combination) {
            return std::unexpected(std::string("name either --case or --combination, not both"));
        }
        // front() is valid here because an explicit reference that resolves always pushes exactly
        // one ID.
        if (selection.case_) return analysis::ResultSource{Kind::load_case, targets->load_case_ids.front()};
        return analysis::ResultSource{Kind::load_combination, targets->combination_ids.front()};
    }
    // The default is the first active load case in map iteration order; combinations are never
    // chosen by default.
    for (const auto& [id, load_case] : model.load_cases) {
        if (load_case.active) return analysis::ResultSource{Kind::load_case, id};
    }
    return std::unexpected(std::string("the project has no active load case"));
}

}  // namespace kx::cli
