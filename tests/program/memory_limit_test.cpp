// The program under a limit of its address space (setrlimit RLIMIT_AS, as `ulimit -v` sets it): every run ends in
// time with its result or "Cannot allocate memory (os error 12)", and the tool server goes on answering.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "joint_load_frame.hpp"
#include "program_run.hpp"

namespace memory_limit_test {
namespace {

using kx::testing::JointLoadFrame;
using kx::testing::ProcessResult;
using kx::testing::ProgramRun;

constexpr rlim_t mib = rlim_t{1} << 20;
const std::string out_of_memory = "Cannot allocate memory (os error 12)";

// Long enough for a slow machine to analyse or fail (a run takes a second or two); a run that spins is killed there
// and fails the test.
constexpr std::chrono::seconds deadline(30);

nlohmann::json parsed(const std::string& text) { return nlohmann::json::parse(text, nullptr, false); }

// The sanitizers' runtime reserves terabytes of address space before `main`, and its allocator ends the process on
// a failed allocation instead of throwing: no limit of the address space can be tested with it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// Two frames: 50 × 50 bays and storeys, whose factorization is supernodal and so reaches the BLAS library, which
// spun for ever when its workspace could not be mapped; and a 10 × 10 frame with 5,000 load combinations, whose
// results take far more memory than any limit below leaves, so that an allocation of the analysis fails (an
// uncaught std::bad_alloc ended the process).
class MemoryLimit : public ProgramRun {
protected:
    void SetUp() override {
        if (sanitized) GTEST_SKIP() << "an address space limit cannot be tested under AddressSanitizer";
        ProgramRun::SetUp();
        supernodal_path_ = write_project("supernodal.json", supernodal_);
        many_results_path_ = write_project("many_results.json", many_results_);
        idle_ = idle_address_space();
    }

    const JointLoadFrame supernodal_{.storeys = 50, .bays = 50};
    const JointLoadFrame many_results_{.storeys = 10, .bays = 10, .combinations = 5000};
    std::string supernodal_path_;
    std::string many_results_path_;
    rlim_t idle_ = 0;  // bytes

    std::string write_project(const std::string& name, const JointLoadFrame& frame) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << frame.project().dump();
        return path;
    }

    /// The address space of the program when it has started and is waiting for work: the tool server's, once it has
    /// answered a ping. Limits are set around it, so that they mean the same for every build of the program.
    rlim_t idle_address_space() {
        int input[2], output[2];
        EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
        const pid_t pid = start({"mcp"}, [&](posix_spawn_file_actions_t& actions) {
            posix_spawn_file_actions_adddup2(&actions, input[0], 0);
            posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        });
        ::close(input[0]);
        ::close(output[1]);
        const std::string ping = "{\"id\":1,\"method\":\"ping\"}\n";
        EXPECT_EQ(::write(input[1], ping.data(), ping.size()), static_cast<ssize_t>(ping.size()));
        std::string reply;
        std::array<char, 256> buffer{};
        pollfd readable{output[0], POLLIN, 0};
        while (!reply.ends_with('\n') && ::poll(&readable, 1, 20000) > 0) {
            const ssize_t n = ::read(output[0], buffer.data(), buffer.size());
            if (n <= 0) break;
            reply.append(buffer.data(), static_cast<std::size_t>(n));
        }
        EXPECT_EQ(reply, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
        rlim_t bytes = 0;
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmSize:")) bytes = std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
        ::close(input[1]);
        ::close(output[0]);
        EXPECT_EQ(finish(pid, std::chrono::seconds(20)).status, 0);
        EXPECT_GT(bytes, 0u);
        return bytes;
    }

    /// Runs the program with its address space limited to `limit` bytes from its first instruction on (posix_spawn
    /// sets no limits, so the child sets it between fork and exec), standard input from `stdin_path`, and collects
    /// what it printed. A run still going at the deadline is killed and fails the test.
    ProcessResult run_limited(const std::vector<std::string>& words, rlim_t limit,
                              const std::string& stdin_path = "/dev/null") {
        std::vector<std::string> storage{KX_PROGRAM};
        storage.insert(storage.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& word : storage) argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string out_path = (dir_ / "stdout").string();
        const std::string err_path = (dir_ / "stderr").string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only calls that are safe after a fork until the exec.
            const rlimit limited{limit, limit};
            const int in = ::open(stdin_path.c_str(), O_RDONLY);
            const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
                ::setrlimit(RLIMIT_AS, &limited) != 0)
                ::_exit(127);
            ::execv(KX_PROGRAM, argv.data());
            ::_exit(127);
        }
        EXPECT_GT(pid, 0) << "cannot start " << KX_PROGRAM;
        ProcessResult result = finish(pid, deadline);
        result.out = kx::testing::read_all(out_path);
        return result;
    }
};

// What a run under a limit may end with: its result, or the message and status 2. The solver's own words for
// memory it could not have (an analysis failure with status 1) are a result of the analysis too.
void expect_result_or_message(const ProcessResult& r, const JointLoadFrame& frame) {
    if (r.status == 2) {
        EXPECT_TRUE(r.err.ends_with(out_of_memory + "\n")) << r.err;
    } else if (r.status == 1) {
        EXPECT_TRUE(r.err.find("ERROR FEM009") == 0 && (r.err.find("out of memory") != std::string::npos ||
                                                        r.err.find("OutOfMemory") != std::string::npos))
            << r.err;
    } else {
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json document = parsed(r.out);
        ASSERT_TRUE(document.is_object()) << r.out;
        const double top_sinking = frame.top_sinking();
        EXPECT_NEAR(document["results"][0]["max_displacement"]["uy"].get<double>(), -top_sinking,
                    1e-9 * top_sinking);
    }
}

TEST_F(MemoryLimit, AnalysisEndsWithItsResultOrTheMessage) {
    {
        SCOPED_TRACE("too little room for the workspace of the BLAS library: refused before anything is read");
        const ProcessResult r = run_limited({"analyze", supernodal_path_, "--summary"}, idle_ - 64 * mib);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "error: " + out_of_memory + "\n");
        EXPECT_EQ(r.out, "");
    }
    {
        SCOPED_TRACE("the supernodal frame with room for its workspace");
        const ProcessResult r = run_limited({"analyze", supernodal_path_, "--summary"}, idle_ + 64 * mib);
        expect_result_or_message(r, supernodal_);
    }
    {
        SCOPED_TRACE("more results than room: the failure document, the message and status 2");
        const ProcessResult r = run_limited({"analyze", many_results_path_, "--summary"}, idle_ + 64 * mib);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "error: " + out_of_memory + "\n");
        const nlohmann::json document = parsed(r.out);
        ASSERT_TRUE(document.is_object()) << r.out;
        EXPECT_EQ(document["status"], "failed");
        EXPECT_EQ(document["error"], out_of_memory);
        EXPECT_EQ(document["results"], nlohmann::json::array());
    }
}

// The tool server under a limit that leaves the BLAS workspace and 64 MiB: the call whose analysis runs out of
// memory gets its failure document as a tool error, and the requests after it are answered.
TEST_F(MemoryLimit, ToolServerAnswersAfterACallRunsOutOfMemory) {
    const auto call = [](int id, const std::string& tool, const nlohmann::json& arguments) {
        return nlohmann::json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                              {"params", {{"name", tool}, {"arguments", arguments}}}}
                   .dump() +
               "\n";
    };
    const std::string requests =
        call(1, "analyze", {{"path", many_results_path_}, {"summary", true}}) +
        call(2, "analyze", {{"path", supernodal_path_}, {"summary", true}}) +
        call(3, "validate_project", {{"path", supernodal_path_}}) + R"({"jsonrpc":"2.0","id":4,"method":"ping"})" "\n";
    const ProcessResult r = run_limited({"mcp"}, idle_ + 64 * mib, write_input(requests));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    std::vector<nlohmann::json> replies;
    std::size_t start = 0;
    for (std::size_t lf = r.out.find('\n'); lf != std::string::npos; lf = r.out.find('\n', start)) {
        replies.push_back(parsed(r.out.substr(start, lf - start)));
        start = lf + 1;
    }
    ASSERT_EQ(replies.size(), 4u) << r.out;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        ASSERT_TRUE(replies[i].is_object() && replies[i].contains("result")) << replies[i];
        EXPECT_EQ(replies[i]["id"], i + 1);
    }

    const nlohmann::json& failed = replies[0]["result"];
    EXPECT_EQ(failed["isError"], true);
    const nlohmann::json document = parsed(failed["content"][0]["text"].get<std::string>());
    ASSERT_TRUE(document.is_object()) << failed;
    EXPECT_EQ(document["status"], "failed");
    EXPECT_EQ(document["error"], out_of_memory);

    // The frame that fits is analysed, or fails for lack of memory too; either way with an answer.
    const nlohmann::json& second = replies[1]["result"];
    const nlohmann::json analysed = parsed(second["content"][0]["text"].get<std::string>());
    ASSERT_TRUE(analysed.is_object()) << second;
    if (second["isError"] == false) {
        const double top_sinking = supernodal_.top_sinking();
        EXPECT_NEAR(analysed["results"][0]["max_displacement"]["uy"].get<double>(), -top_sinking,
                    1e-9 * top_sinking);
    } else {
        EXPECT_EQ(analysed["status"], "failed");
    }
    EXPECT_EQ(replies[2]["result"]["isError"], false);
    EXPECT_EQ(replies[3]["result"], nlohmann::json::object());
}

}  // namespace
}  // namespace memory_limit_test
