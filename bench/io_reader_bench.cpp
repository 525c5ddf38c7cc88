// The strict project reader against nlohmann::json::parse on the same generated 20 MB project file:
// our typed read (records filled, every rule checked) must not be slower than building a value tree.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "io/schema_v1/reader.hpp"

namespace {

// A pretty-printed project of about `target_bytes`, with every kind of record: a frame of nodes and
// members with loads on them, a few sections of each shape family, and load cases with combinations.
std::string generate_project(std::size_t target_bytes) {
    std::string out;
    // One MiB of headroom above the target, so appends seldom reallocate even when the output runs
    // a little past the target.
    out.reserve(target_bytes + (1u << 20));
    char line[2048];
    // Formats one record into the fixed buffer and appends the n bytes that snprintf reports.
    // Every record formatted here has to fit in the 2,048-byte line.
    auto add = [&](const char* format, auto... values) {
        const int n = std::snprintf(line, sizeof line, format, values...);
        out.append(line, static_cast<std::size_t>(n));
    };
    // The document is written as text in a single pass, with commas placed by hand: every record
    // after the first starts with ",\n".
    out += "{\n  \"format_version\": 1,\n  \"project\": {\n    \"name\": \"Generated frame\",\n"
           "    \"description\": \"A large frame for measuring the reader\"\n  },\n"
           "  \"units\": {\n    \"length\": \"m\",\n    \"section_dimension\": \"mm\",\n    \"force\": \"kN\",\n"
           "    \"moment\": \"kN\u00b7m\",\n    \"distributed_load\": \"kN/m\",\n    \"stress\": \"MPa\",\n"
           "    \"displacement\": \"mm\",\n    \"rotation\": \"mrad\"\n  },\n";
    out += "  \"materials\": [\n    {\n      \"id\": 1,\n      \"name\": \"S355\",\n      \"young_modulus\": 210000000000.0,\n"
           "      \"poisson_ratio\": 0.3,\n      \"density\": 7850.0,\n      \"thermal_expansion\": 1.2e-5\n    }\n  ],\n";
    out += "  \"sections\": [\n";
    // 200 sections. Every tenth is built up from a plate and an I-profile; the rest are I-profiles
    // whose height and flange width grow with i. For example, i = 37 gives "IPE 137" with height
    // 0.1370 and flange width 0.0685.
    for (int i = 1; i <= 200; ++i) {
        if (i > 1) out += ",\n";
        if (i % 10 == 0) {
            add("    {\n      \"id\": %d,\n      \"name\": \"Built-up %d\",\n      \"shape\": {\n        \"type\": \"built_up\",\n"
                "        \"parts\": [\n          {\n            \"label\": \"plate\",\n            \"shape\": {\n"
                "              \"type\": \"rectangular\",\n              \"width\": 0.3,\n              \"height\": 0.02\n"
                "            },\n            \"offset_x\": 0.0,\n            \"offset_y\": 0.31\n          },\n"
                "          {\n            \"shape\": {\n              \"type\": \"i_profile\",\n              \"height\": 0.3,\n"
                "              \"flange_width\": 0.15,\n              \"web_thickness\": 0.0071,\n"
                "              \"flange_thickness\": 0.0107,\n              \"root_radius\": 0.015\n            },\n"
                "            \"offset_x\": 0.075,\n            \"offset_y\": 0.0,\n            \"material_id\": 1\n"
                "          }\n        ]\n      },\n      \"display_color\": \"#ff8000\"\n    }",
                i, i);
        } else {
            add("    {\n      \"id\": %d,\n      \"name\": \"IPE %d\",\n      \"shape\": {\n        \"type\": \"i_profile\",\n"
                "        \"height\": %.4f,\n        \"flange_width\": %.4f,\n        \"web_thickness\": 0.0071,\n"
                "        \"flange_thickness\": 0.0107,\n        \"root_radius\": 0.015\n      }\n    }",
                i, 100 + i, 0.1 + 0.001 * i, 0.05 + 0.0005 * i);
        }
    }
    out += "\n  ],\n";
    // The bulk: a grid of nodes and members with nodal and member loads, sized by the target.
    const std::size_t per_node = 560;  // about the bytes each node brings with its member and loads
    // For the 20 MiB target this is 20,971,520 / 560 = 37,449 nodes, by integer division.
    const int count = static_cast<int>(target_bytes / per_node);
    out += "  \"nodes\": [\n";
    for (int i = 1; i <= count; ++i) {
        // The nodes lie on rows of 100, with x = 0.37·(i % 100) and y = 3.1·(i / 100) in integer
        // division: node 250 is at (18.5, 6.2). %.17g prints enough digits to round-trip a double,
        // so the reader gets full-length numbers.
        add("%s    {\n      \"id\": %d,\n      \"x\": %.17g,\n      \"y\": %.17g,\n      \"label\": \"N%d\"\n    }",
            i > 1 ? ",\n" : "", i, 0.37 * (i % 100), 3.1 * (i / 100), i);
    }
    out += "\n  ],\n  \"members\": [\n";
    // count − 1 members chain node i to node i + 1. Every seventh is a truss, every fifth has a
    // moment release at its start, and the section id cycles as 1 + i % 200, so it stays within
    // the 200 sections above.
    for (int i = 1; i < count; ++i) {
        add("%s    {\n      \"id\": %d,\n      \"type\": \"%s\",\n      \"start_node\": %d,\n      \"end_node\": %d,\n"
            "      \"material_id\": 1,\n      \"section_id\": %d%s\n    }",
            i > 1 ? ",\n" : "", i, i % 7 == 0 ? "truss2d" : "frame2d", i, i + 1, 1 + i % 200,
            i % 5 == 0 ? ",\n      \"releases\": {\n        \"start\": [\n          \"moment\"\n        ]\n      }" : "");
    }
    out += "\n  ],\n  \"supports\": [\n";
    // Supports go on nodes 1 to 100, with rz fixed only on the even ones.
    for (int i = 1; i <= 100; ++i) {
        add("%s    {\n      \"node_id\": %d,\n      \"ux\": true,\n      \"uy\": true,\n      \"rz\": %s\n    }",
            i > 1 ? ",\n" : "", i, i % 2 == 0 ? "true" : "false");
    }
    out += "\n  ],\n  \"load_cases\": [\n    {\n      \"id\": 1,\n      \"name\": \"Dead\",\n      \"category\": \"dead\",\n"
           "      \"active\": true,\n      \"include_self_weight\": true\n    },\n    {\n      \"id\": 2,\n"
           "      \"name\": \"Wind\",\n      \"category\": \"wind\",\n      \"active\": true\n    }\n  ],\n";
    out += "  \"nodal_loads\": [\n";
    // The loads go on the even nodes up to 2·(count / 2), which is at most count, so every node
    // they reference exists. All of them belong to load case 2.
    for (int i = 1; i <= count / 2; ++i) {
        add("%s    {\n      \"id\": %d,\n      \"load_case_id\": 2,\n      \"node_id\": %d,\n      \"fx\": %.17g,\n"
            "      \"fy\": 0.0,\n      \"mz\": -125.5\n    }",
            i > 1 ? ",\n" : "", i, 2 * i, 1000.0 + 0.1 * i);
    }
    out += "\n  ],\n  \"member_loads\": [\n";
    // One load per member, all in case 1: every third member gets a concentrated force at 1.5 in
    // local axes, the others a uniform global load that grows with i.
    for (int i = 1; i < count; ++i) {
        if (i % 3 == 0) {
            add("%s    {\n      \"id\": %d,\n      \"load_case_id\": 1,\n      \"member_id\": %d,\n"
                "      \"coordinate_system\": \"local\",\n      \"load\": {\n        \"type\": \"concentrated_force\",\n"
                "        \"position\": 1.5,\n        \"fx\": 0.0,\n        \"fy\": -25000.0\n      }\n    }",
                i > 1 ? ",\n" : "", i, i);
        } else {
            add("%s    {\n      \"id\": %d,\n      \"load_case_id\": 1,\n      \"member_id\": %d,\n"
                "      \"coordinate_system\": \"global\",\n      \"load\": {\n        \"type\": \"uniform\",\n"
                "        \"qx\": 0.0,\n        \"qy\": %.17g\n      }\n    }",
                i > 1 ? ",\n" : "", i, i, -10000.0 - i);
        }
    }
    // The combination references cases 1 and 2, the only ones defined above.
    out += "\n  ],\n  \"load_combinations\": [\n    {\n      \"id\": 1,\n      \"name\": \"ULS\",\n      \"factors\": [\n"
           "        {\n          \"load_case_id\": 1,\n          \"factor\": 1.35\n        },\n        {\n"
           "          \"load_case_id\": 2,\n          \"factor\": 1.5\n        }\n      ]\n    }\n  ],\n"
           "  \"pinned_results\": [\n    \"deflection\",\n    \"moment\"\n  ]\n}\n";
    return out;
}

const std::string& project_text() {
    // 20u << 20 is a 20 MiB target. The static keeps generation to one run, outside every timed
    // loop, and the three benchmarks read the same text.
    static const std::string text = generate_project(20u << 20);
    return text;
}

void BM_TypedRead(benchmark::State& state) {
    const std::string& text = project_text();
    for (auto _ : state) {
        auto file = kx::io::read_project_file_v1(text);
        if (!file) state.SkipWithError(file.error().c_str());
        benchmark::DoNotOptimize(file);
    }
    // The bytes of every iteration are counted so that the report shows throughput, which the
    // three benchmarks share as a measure.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // Size of the text in MiB.
    state.counters["MB"] = static_cast<double>(text.size()) / (1 << 20);
}

void BM_VersionProbe(benchmark::State& state) {
    const std::string& text = project_text();
    for (auto _ : state) {
        auto probe = kx::io::probe_format_version(text);
        if (!probe) state.SkipWithError(probe.error().c_str());
        benchmark::DoNotOptimize(probe);
    }
    // The whole text is counted here too, so this throughput compares directly with the two full
    // reads.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannParse(benchmark::State& state) {
    const std::string& text = project_text();
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_TypedRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VersionProbe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
