// One request line whose `id` is a 50 MB string, taken apart into the steps the server runs on it: the
// UTF-8 check of the line, reading it as JSON, the reply value, and the reply's text around the id. The end-to-end
// figure (pipes included; target under 2 s) is printed by bench/mcp_load.mjs.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "base/unicode.hpp"
#include "cli/mcp/message_json.hpp"
#include "cli/mcp/server.hpp"

namespace {

constexpr std::size_t id_bytes = 50'000'000;

const std::string& long_id_line() {
    static const std::string line = R"({"jsonrpc":"2.0","id":")" + std::string(id_bytes, 'x') + R"(","method":"ping"})";
    return line;
}

void set_bytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * long_id_line().size()));
}

void utf8_check_of_the_line(benchmark::State& state) {
    (void)long_id_line();  // built outside the timed loop
    for (auto _ : state) benchmark::DoNotOptimize(kx::base::is_valid_utf8(long_id_line()));
    set_bytes(state);
}

void parse_the_line(benchmark::State& state) {
    (void)long_id_line();
    for (auto _ : state) {
        auto message = kx::mcp::parse_request_json(long_id_line());
        if (!message) state.SkipWithError("the line should parse");
        benchmark::DoNotOptimize(message);
    }
    set_bytes(state);
}

// A ping runs no tool: the context is there only because every reply is made with one.
const kx::mcp::ToolContext context{};

void reply_value(benchmark::State& state) {
    (void)long_id_line();
    for (auto _ : state) {
        auto reply = kx::mcp::reply_to_line(long_id_line(), context);
        if (!reply) state.SkipWithError("a ping is answered");
        benchmark::DoNotOptimize(reply);
    }
    set_bytes(state);
}

// The reply's text; the id itself is written from the request line.
void reply_line(benchmark::State& state) {
    const auto reply = kx::mcp::reply_to_line(long_id_line(), context);
    for (auto _ : state) {
        auto text = kx::mcp::reply_text(*reply);
        benchmark::DoNotOptimize(text);
    }
    set_bytes(state);
}

BENCHMARK(utf8_check_of_the_line)->Unit(benchmark::kMillisecond);
BENCHMARK(parse_the_line)->Unit(benchmark::kMillisecond);
BENCHMARK(reply_value)->Unit(benchmark::kMillisecond);
BENCHMARK(reply_line)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
