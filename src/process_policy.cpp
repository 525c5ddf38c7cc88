// process_policy.cpp: the program's process-wide settings.
#include "process_policy.hpp"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>
#include <variant>

#include "base/huge_page_heap.hpp"
#include "report/render/png_renderer.hpp"

// CHOLMOD's supernodal factorization opens an OpenMP parallel region for every supernode and for every update from
// one supernode to another, some 150,000 in an analysis of 200,000 equations. The program runs on one thread, and the
// OpenMP runtime still starts a team of one for each region and ends it with a wake-up system call: a fifth of such an
// analysis. This definition takes the runtime's place in the whole process and runs each region's body once on the
// calling thread, which is what a team of one does. Of the libraries the program links, only libcholmod opens
// regions, and this is the only region entry it calls; its loops inside them are divided among the team from
// `omp_get_num_threads()` and `omp_get_thread_num()`, which give 1 and 0 here, so the body does all their work.
// Tests and benchmarks link the libraries without it and get the same results from the runtime's own teams of one.
extern "C" void GOMP_parallel(void (*body)(void*), void* data, unsigned threads, unsigned flags) {
    (void)threads;
    (void)flags;
    body(data);
}

namespace kx {
namespace {

// The heap of a one-shot analysis, per byte of its project file: an analysis of a regular frame peaks at about 20
// times its file and a buckling analysis with a few modes at several times more, which the growth must cover to
// pay (smaller growths measured slower).
constexpr std::uintmax_t heap_bytes_per_project_byte = 64;
// Less than one huge page is not grown: the kernel could back none of it by one, and a small model keeps the C
// library's ordinary heap.
constexpr std::uintmax_t min_heap_bytes = std::uintmax_t{2} << 20;
// A larger need grows the heap beyond this on ordinary pages. It stays below the 2 GiB from which the C library
// would give a freed top of the heap back.
constexpr std::uintmax_t max_heap_bytes = std::uintmax_t{3} << 29;

/// The project that a command analyses once before the process ends, or null.
const std::string* one_shot_project(const cli::CliCommand& command) {
    return std::visit(
        [](const auto& c) -> const std::string* {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, cli::CliCommand::Analyze> || std::is_same_v<C, cli::CliCommand::Buckling>)
                return &c.path;
            return nullptr;
        },
        command.kind);
}

/// The heap growth for an analysis of the project file at `path`: none when its size cannot be read.
std::size_t heap_bytes_for(const std::string& path) {
    std::error_code error;
    const std::uintmax_t project_bytes = std::filesystem::file_size(std::filesystem::path(path), error);
    if (error) return 0;
    const std::uintmax_t bytes = project_bytes < max_heap_bytes / heap_bytes_per_project_byte
                                     ? project_bytes * heap_bytes_per_project_byte
                                     : max_heap_bytes;
    return bytes < min_heap_bytes ? 0 : static_cast<std::size_t>(bytes);
}

}  // namespace

void apply_process_policy(const std::expected<cli::CliCommand, cli::ParserExit>& command) {
    // A reader that goes away (`| head`, a client leaving the tool server) must end as a reported write error with
    // status 2, not as a silent death by signal: with SIGPIPE ignored, write(2) fails with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    report::discard_rendering_log();
    if (!command) return;
    // A process that analyses one project and ends: its heap may grow once and stay, so that the factor, the
    // basis of the eigensolver and the vectors of every step are not mapped and faulted in anew.
    if (const std::string* project = one_shot_project(*command)) {
        if (const std::size_t bytes = heap_bytes_for(*project); bytes > 0) base::use_huge_page_heap(bytes);
    }
}

}  // namespace kx
