// process_policy.cpp: the program's process-wide settings.
#include "process_policy.hpp"

#include <sys/mman.h>

#include <cerrno>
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

// LAPACK's Cholesky factorization, as the BLAS library that CHOLMOD calls provides it (32-bit integers).
extern "C" void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info);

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

// The workspace that OpenBLAS (0.3.21, as Debian 12 ships it for x86-64) maps on the first call that needs one: a
// Cholesky factorization, a matrix product, a triangular solve, as CHOLMOD's supernodal kernel calls them. It keeps
// the mapping for the rest of the process, but when the mapping fails it tries again, for ever, at full speed: under
// a limit of the address space or of the data segment (`ulimit -v`, `ulimit -d`) or strict overcommit, an analysis
// would never end.
constexpr std::size_t blas_workspace_bytes = std::size_t{32} << 22;  // 128 MiB

/// Whether the command may factorize a stiffness matrix, and so reach the BLAS library.
bool may_factorize(const cli::CliCommand& command) {
    return std::visit(
        [](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, cli::CliCommand::ExportSvg>)
                return c.diagram != cli::ResultLayer::none || c.reactions;  // a geometry drawing analyses nothing
            return std::is_same_v<C, cli::CliCommand::Analyze> || std::is_same_v<C, cli::CliCommand::Buckling> ||
                   std::is_same_v<C, cli::CliCommand::ExportDocx> || std::is_same_v<C, cli::CliCommand::Mcp>;
        },
        command.kind);
}

/// Has the BLAS library map its workspace now, while the process holds little more than its libraries, so that no
/// factorization later waits for it. The same mapping is tried first and given back at once: when it fails, the
/// library's own would fail too, and is never tried. Nothing else runs in between, so the room seen is the room the
/// library finds (another process can take it only under strict overcommit, and only in those microseconds).
std::expected<void, base::IoError> take_blas_workspace() {
    void* const trial =
        ::mmap(nullptr, blas_workspace_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (trial == MAP_FAILED) return std::unexpected(base::io_error_from_errno(ENOMEM));
    ::munmap(trial, blas_workspace_bytes);
    // The factorization of the 1 x 1 matrix [1] is the smallest call that maps the workspace.
    double a = 1.0;
    const int n = 1;
    int info = 0;
    dpotrf_("L", &n, &a, &n, &info);
    return {};
}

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

std::expected<void, base::IoError> apply_process_policy(
    const std::expected<cli::CliCommand, cli::ParserExit>& command) {
    // A reader that goes away (`| head`, a client leaving the tool server) must end as a reported write error with
    // status 2, not as a silent death by signal: with SIGPIPE ignored, write(2) fails with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    report::discard_rendering_log();
    if (!command) return {};
    // Before the heap grows, which could take the room.
    if (may_factorize(*command))
        if (auto workspace = take_blas_workspace(); !workspace) return workspace;
    // A process that analyses one project and ends: its heap may grow once and stay, so that the factor, the
    // basis of the eigensolver and the vectors of every step are not mapped and faulted in anew.
    if (const std::string* project = one_shot_project(*command)) {
        if (const std::size_t bytes = heap_bytes_for(*project); bytes > 0) base::use_huge_page_heap(bytes);
    }
    return {};
}

}  // namespace kx
