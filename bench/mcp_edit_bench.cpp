// One edit_model batch that builds a 100-bay, 100-storey frame from nothing: one add_nodes of 10,201
// nodes, one add_members of 20,100 members, 101 supports, then one add_member_load per member, applied,
// validated and saved to a new file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "cli/mcp/dispatch.hpp"
#include "cli/mcp/edit/edit.hpp"

namespace {

using nlohmann::json;

// One batch of operations: catalog material, section and load case, then nodes, members, supports
// and loads. For 100 × 100 that is 3 + 1 + 1 + 101 + 20,100 = 20,206 operations.
json frame_batch(std::uint64_t bays, std::uint64_t storeys) {
    json operations = json::array();
    operations.push_back({{"op", "add_material_from_catalog"}, {"name", "S355"}});
    operations.push_back({{"op", "add_section_from_catalog"}, {"name", "IPE 300"}});
    operations.push_back({{"op", "add_load_case"}, {"name", "Live"}});
    // Numbers nodes row by row from 1, in the order add_nodes receives them, so the batch has to
    // give new nodes the ids 1, 2, … in that order. In the 100-bay frame, node (3, 2) is 2·101 + 3
    // + 1 = 206.
    const auto node_id = [&](std::uint64_t column, std::uint64_t level) { return level * (bays + 1) + column + 1; };
    json nodes = json::array();
    for (std::uint64_t level = 0; level <= storeys; ++level)
        for (std::uint64_t column = 0; column <= bays; ++column)
            nodes.push_back({{"x", 6.0 * static_cast<double>(column)}, {"y", 3.5 * static_cast<double>(level)}});
    operations.push_back({{"op", "add_nodes"}, {"nodes", std::move(nodes)}});
    json members = json::array();
    // Each storey adds 101 columns, then 100 beams: 201 × 100 = 20,100 members. The member loads
    // below refer to them by their place in this array, counting from 1.
    for (std::uint64_t level = 1; level <= storeys; ++level) {
        for (std::uint64_t column = 0; column <= bays; ++column)
            members.push_back({{"start", node_id(column, level - 1)}, {"end", node_id(column, level)},
                               {"material_id", 1u}, {"section_id", 1u}});
        for (std::uint64_t column = 0; column < bays; ++column)
            members.push_back({{"start", node_id(column, level)}, {"end", node_id(column + 1, level)},
                               {"material_id", 1u}, {"section_id", 1u}});
    }
    // Taken before the array is moved into the operation.
    const std::size_t member_count = members.size();
    operations.push_back({{"op", "add_members"}, {"members", std::move(members)}});
    for (std::uint64_t column = 0; column <= bays; ++column)
        operations.push_back(
            {{"op", "set_support"}, {"node", node_id(column, 0)}, {"ux", true}, {"uy", true}, {"rz", true}});
    // Load case 1, material 1 and section 1 are the first ones the batch creates.
    for (std::size_t member = 1; member <= member_count; ++member)
        operations.push_back({{"op", "add_member_load"},
                              {"load_case", 1u},
                              {"member", member},
                              {"load", {{"type", "uniform"}, {"qy", -5000.0}}}});
    return operations;
}

void edit_builds_frame(benchmark::State& state) {
    // The process id in the name keeps runs in parallel from sharing a file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kx-edit-bench-" + std::to_string(::getpid()) + ".json");
    const json arguments = {{"path", path.string()},
                            {"create_if_missing", true},
                            {"operations", frame_batch(static_cast<std::uint64_t>(state.range(0)),
                                                       static_cast<std::uint64_t>(state.range(1)))}};
    for (auto _ : state) {
        // Removing the file is left out of the timing, so every timed iteration creates the file
        // from nothing through create_if_missing.
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
        const auto reply = kx::mcp::run_edit_model(arguments, kx::mcp::tool_server_reading());
        benchmark::DoNotOptimize(reply);
        // Either a failed call or an error reply flags the run and stops the loop.
        if (!reply || reply->is_error) {
            state.SkipWithError((reply ? reply->text : reply.error()).c_str());
            break;
        }
    }
    state.counters["operations"] = static_cast<double>(arguments["operations"].size());
    std::error_code ignored;
    // This is the size of the file saved by the last iteration. The error_code overloads keep a
    // missing file from throwing.
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path, ignored));
    std::filesystem::remove(path, ignored);
}

// The two arguments are bays and storeys.
BENCHMARK(edit_builds_frame)->Args({100, 100})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
