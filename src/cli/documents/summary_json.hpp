// cli/documents/summary_json.hpp: the governing values of one result, reported in place of the full block with
// `--summary`.
#pragma once

#include <span>

#include <nlohmann/json.hpp>

#include "analysis/results.hpp"
#include "cli/documents/json_sink.hpp"

namespace kx::cli {

/// The seven keys "equilibrium", "governing", "max_displacement", "max_member_deflection",
/// "max_reactions", "max_rotation" and "second_order", with the `extra` members of an entry merged in.
/// Among candidates in ascending ID, a later one replaces the current one only when its magnitude is
/// strictly greater, so ties keep the lowest ID.
void write_result_summary(JsonSink& sink, const analysis::CaseResult& result, std::span<const ExtraMember> extra);
nlohmann::json result_summary_json(const analysis::CaseResult& result);

}  // namespace kx::cli
