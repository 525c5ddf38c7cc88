// The program under a limit of its address space (setrlimit RLIMIT_AS, as `ulimit -v` sets it): every run ends in
// time with its result or its failure, what fits still runs, and the tool server goes on answering.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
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

// The program the limits are set on. The sanitizers' runtime reserves terabytes of address space before `main`,
// and its allocator ends the process on a failed allocation instead of throwing: no limit of the address space can
// be tested on a sanitized build. A sanitized test build runs the plain build it is given instead (scripts/test.sh
// gives build/plain's), and skips without one.
#if defined(KX_PLAIN_PROGRAM)
const std::string program = KX_PLAIN_PROGRAM;
#elif defined(__SANITIZE_ADDRESS__)
const std::string program;
#else
const std::string program = KX_PROGRAM;
#endif

constexpr rlim_t mib = rlim_t{1} << 20;
const std::string out_of_memory = "Cannot allocate memory (os error 12)";
// A supernodal factorization without room for the workspace of the BLAS library, which waited for it for ever.
const std::string no_room_to_factorize =
    "ERROR FEM009: load case 1: numerical failure: sparse solver failure: out of memory for the numeric "
    "factorization";

// Long enough for a slow machine to analyse or fail (a run takes a second or two); a run that spins is killed there
// and fails the test.
constexpr std::chrono::seconds deadline(30);

nlohmann::json parsed(const std::string& text) { return nlohmann::json::parse(text, nullptr, false); }

// Three frames: 50 × 50 bays and storeys, whose factorization is supernodal and so reaches the BLAS library; 3 × 2,
// whose factorization is simplicial and reaches no BLAS; and 10 × 10 with 5,000 load combinations, whose results
// take far more memory than any limit below leaves, so that an allocation of the analysis fails (an uncaught
// std::bad_alloc ended the process).
class MemoryLimit : public ProgramRun {
protected:
    void SetUp() override {
        if (program.empty())
            GTEST_SKIP() << "an address space limit cannot be tested on a sanitized build of the program; configure "
                            "with -DKX_PLAIN_PROGRAM=<a build of kestrelix-cli without sanitizers>, as "
                            "scripts/test.sh does";
        ASSERT_TRUE(std::filesystem::is_regular_file(program)) << "no program at " << program;
        ProgramRun::SetUp();
        supernodal_path_ = write_project("supernodal.json", supernodal_);
        simplicial_path_ = write_project("simplicial.json", simplicial_);
        many_results_path_ = write_project("many_results.json", many_results_);
        idle_ = idle_address_space();
        ASSERT_GT(idle_, 0u);
    }

    const JointLoadFrame supernodal_{.storeys = 50, .bays = 50};
    const JointLoadFrame simplicial_{.storeys = 3, .bays = 2};
    const JointLoadFrame many_results_{.storeys = 10, .bays = 10, .combinations = 5000};
    std::string supernodal_path_;
    std::string simplicial_path_;
    std::string many_results_path_;
    rlim_t idle_ = 0;  // bytes

    std::string write_project(const std::string& name, const JointLoadFrame& frame) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << frame.project().dump();
        return path;
    }

    /// Starts the program with `words`, standard input and output on `in` and `out`, standard error to the fixture's
    /// file (or to `err_path` opened with `err_flags`), and its address space limited to `limit` bytes (none for 0)
    /// from its first instruction on: posix_spawn sets no limits, so the child sets it between fork and exec.
    pid_t spawn(const std::vector<std::string>& words, int in, int out, rlim_t limit, std::string err_path = "",
                int err_flags = O_WRONLY | O_CREAT | O_TRUNC) {
        std::vector<std::string> storage{program};
        storage.insert(storage.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& word : storage) argv.push_back(word.data());
        argv.push_back(nullptr);
        if (err_path.empty()) err_path = (dir_ / "stderr").string();
        const int err = ::open(err_path.c_str(), err_flags | O_CLOEXEC, 0600);
        EXPECT_GE(err, 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only calls that are safe after a fork until the exec.
            const rlimit limited{limit, limit};
            if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
                (limit > 0 && ::setrlimit(RLIMIT_AS, &limited) != 0))
                ::_exit(127);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(err);
        EXPECT_GT(pid, 0) << "cannot start " << program;
        return pid;
    }

    /// The address space of the program when it has started and is waiting for work: the tool server's, once it has
    /// answered a ping. Limits are set around it, so that they mean the same for every build of the program.
    rlim_t idle_address_space() {
        int input[2], output[2];
        EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
        const pid_t pid = spawn({"mcp"}, input[0], output[1], 0);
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
        return bytes;
    }

    /// Runs the program under the limit with standard input from `stdin_path` and collects what it printed. A run
    /// still going at the deadline is killed and fails the test.
    ProcessResult run_limited(const std::vector<std::string>& words, rlim_t limit,
                              const std::string& stdin_path = "/dev/null") {
        const std::string out_path = (dir_ / "stdout").string();
        const int in = ::open(stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(in, 0);
        EXPECT_GE(out, 0);
        const pid_t pid = spawn(words, in, out, limit);
        ::close(in);
        ::close(out);
        ProcessResult result = finish(pid, deadline);
        result.out = kx::testing::read_all(out_path);
        return result;
    }
};

// The analysis document of a frame loaded at its joints: its top sinks by the closed form.
void expect_top_sinking(const nlohmann::json& document, const JointLoadFrame& frame) {
    ASSERT_TRUE(document.is_object()) << document;
    EXPECT_EQ(document["status"], "success");
    const double top_sinking = frame.top_sinking();
    EXPECT_NEAR(document["results"][0]["max_displacement"]["uy"].get<double>(), -top_sinking, 1e-9 * top_sinking);
}

// The limits: 64 MiB above the idle program, less than the 128 MiB workspace of the BLAS library, and 256 MiB
// above it, which holds the workspace and the supernodal frame's analysis.
TEST_F(MemoryLimit, AnalysisEndsWithItsResultOrItsFailure) {
    const rlim_t tight = idle_ + 64 * mib;
    const rlim_t roomy = idle_ + 256 * mib;
    {
        SCOPED_TRACE("a supernodal factorization without room for the BLAS workspace: a failed analysis");
        const ProcessResult r = run_limited({"analyze", supernodal_path_, "--summary"}, tight);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, no_room_to_factorize + "\n");
        const nlohmann::json document = parsed(r.out);
        ASSERT_TRUE(document.is_object()) << r.out;
        EXPECT_EQ(document["status"], "failed");
    }
    {
        SCOPED_TRACE("a simplicial factorization needs no workspace: analysed under the same limit");
        const ProcessResult r = run_limited({"analyze", simplicial_path_, "--summary"}, tight);
        EXPECT_EQ(r.status, 0) << r.err;
        expect_top_sinking(parsed(r.out), simplicial_);
    }
    {
        SCOPED_TRACE("the supernodal frame with room for the workspace");
        const ProcessResult r = run_limited({"analyze", supernodal_path_, "--summary"}, roomy);
        EXPECT_EQ(r.status, 0) << r.err;
        expect_top_sinking(parsed(r.out), supernodal_);
    }
    {
        SCOPED_TRACE("more results than room: the failure document, the message and status 2");
        const ProcessResult r = run_limited({"analyze", many_results_path_, "--summary"}, roomy);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "error: " + out_of_memory + "\n");
        const nlohmann::json document = parsed(r.out);
        ASSERT_TRUE(document.is_object()) << r.out;
        EXPECT_EQ(document["status"], "failed");
        EXPECT_EQ(document["error"], out_of_memory);
        EXPECT_EQ(document["results"], nlohmann::json::array());
    }
}

// Memory that runs out where no runner makes it a failure of its own (the analysis of a report) ends the command with
// status 2 and "error: Cannot allocate memory (os error 12)"; a standard error that is the project gets no such line,
// whether it was opened for reading and writing or for appending: the project stays as it was.
TEST_F(MemoryLimit, AStandardErrorThatIsTheProjectGetsNoLineWhenMemoryRunsOut) {
    const std::string text = kx::testing::read_all(many_results_path_);
    const std::string docx = (dir_ / "o.docx").string();
    const std::vector<std::string> words{"export-docx", many_results_path_, "--no-figures", "--output", docx};
    const rlim_t roomy = idle_ + 256 * mib;
    struct Case {
        const char* name;
        std::string err_path;
        int err_flags;
        std::string printed;
    };
    const Case cases[] = {
        {"a file of its own",
         (dir_ / "stderr").string(),
         O_WRONLY | O_CREAT | O_TRUNC,
         "error: " + out_of_memory + "\n"},
        {"the project, 2<>", many_results_path_, O_RDWR, ""},
        {"the project, 2>>", many_results_path_, O_WRONLY | O_APPEND, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int out = ::open((dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t pid = spawn(words, in, out, roomy, c.err_path, c.err_flags);
        ::close(in);
        ::close(out);
        const ProcessResult r = finish(pid, deadline);
        EXPECT_EQ(r.status, 2);
        if (!c.printed.empty()) {
            EXPECT_EQ(r.err, c.printed);
        }
        EXPECT_TRUE(kx::testing::read_all(many_results_path_) == text) << "the project was written to";
        EXPECT_EQ(kx::testing::read_all(dir_ / "stdout"), "");
        EXPECT_FALSE(std::filesystem::exists(docx));
    }
}

// The tool server under a limit 64 MiB above the idle program: it starts and its tools serve the small frame; an
// analysis whose supernodal factorization has no room for the BLAS workspace and one that runs out of memory fail
// as tool errors; the small frame is analysed again after them and a ping is answered. Drawings rendered to PNG
// (render_preview, the report's figures) are left out: under such a limit the rendering libraries end the process
// now and then when they cannot start a thread of theirs, and always once a call has run out of memory, whose peak
// the heap keeps in the address space.
TEST_F(MemoryLimit, ToolServerServesUnderALimitAndAfterCallsRunOutOfMemory) {
    const std::string svg = (dir_ / "frame.svg").string();
    const std::string docx = (dir_ / "frame.docx").string();
    const std::string edited = (dir_ / "edited.json").string();
    std::filesystem::copy_file(simplicial_path_, edited);
    const nlohmann::json analyze_simplicial = {{"path", simplicial_path_}, {"summary", true}};
    const std::vector<std::pair<std::string, nlohmann::json>> calls = {
        {"validate_project", {{"path", simplicial_path_}}},
        {"inspect_model", {{"path", simplicial_path_}}},
        {"list_catalog", {{"family", "IPE"}, {"limit", 3}}},
        {"analyze", analyze_simplicial},
        {"buckling", {{"path", simplicial_path_}}},
        {"query_member", {{"path", simplicial_path_}, {"member", 1}}},
        {"export_svg", {{"path", simplicial_path_}, {"output", svg}, {"diagram", "m"}}},
        {"export_docx", {{"path", simplicial_path_}, {"output", docx}, {"figures", false}}},
        {"edit_model", {{"path", edited}, {"operations", {{{"op", "add_nodes"}, {"nodes", {{{"x", 0}, {"y", 20}}}}}}}}},
        {"analyze", {{"path", supernodal_path_}, {"summary", true}}},
        {"analyze", {{"path", many_results_path_}, {"summary", true}}},
        {"analyze", analyze_simplicial},
    };
    const std::size_t no_room = calls.size() - 3, ran_out = calls.size() - 2;
    std::string requests;
    for (std::size_t i = 0; i < calls.size(); ++i)
        requests += nlohmann::json{{"jsonrpc", "2.0"}, {"id", i + 1}, {"method", "tools/call"},
                                   {"params", {{"name", calls[i].first}, {"arguments", calls[i].second}}}}
                        .dump() +
                    "\n";
    requests += nlohmann::json{{"jsonrpc", "2.0"}, {"id", calls.size() + 1}, {"method", "ping"}}.dump() + "\n";
    const ProcessResult r = run_limited({"mcp"}, idle_ + 64 * mib, write_input(requests));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    std::vector<nlohmann::json> replies;
    std::size_t start = 0;
    for (std::size_t lf = r.out.find('\n'); lf != std::string::npos; lf = r.out.find('\n', start)) {
        replies.push_back(parsed(r.out.substr(start, lf - start)));
        start = lf + 1;
    }
    ASSERT_EQ(replies.size(), calls.size() + 1) << r.out;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        ASSERT_TRUE(replies[i].is_object() && replies[i].contains("result")) << replies[i];
        EXPECT_EQ(replies[i]["id"], i + 1);
    }
    const auto text = [&](std::size_t i) { return replies[i]["result"]["content"][0]["text"].get<std::string>(); };

    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].first + " " + calls[i].second.dump());
        EXPECT_EQ(replies[i]["result"]["isError"], i == no_room || i == ran_out) << text(i);
    }
    expect_top_sinking(parsed(text(3)), simplicial_);
    EXPECT_GT(std::filesystem::file_size(svg), 0u);
    EXPECT_GT(std::filesystem::file_size(docx), 0u);
    {
        SCOPED_TRACE("no room for the BLAS workspace");
        const nlohmann::json document = parsed(text(no_room));
        ASSERT_TRUE(document.is_object()) << text(no_room);
        EXPECT_EQ(document["status"], "failed");
        ASSERT_EQ(document["diagnostics"].size(), 1u) << document;
        EXPECT_EQ("ERROR " + document["diagnostics"][0]["code"].get<std::string>() + ": " +
                      document["diagnostics"][0]["message"].get<std::string>(),
                  no_room_to_factorize);
    }
    {
        SCOPED_TRACE("more results than room");
        const nlohmann::json document = parsed(text(ran_out));
        ASSERT_TRUE(document.is_object()) << text(ran_out);
        EXPECT_EQ(document["status"], "failed");
        EXPECT_EQ(document["error"], out_of_memory);
    }
    expect_top_sinking(parsed(text(calls.size() - 1)), simplicial_);
    EXPECT_EQ(replies.back()["result"], nlohmann::json::object());
}

// A preview whose picture finds no room: the tool says that memory ran out, where it said "empty drawing", and the
// server goes on. 24 MiB above the idle server leave room for the drawing, the font set and the renderer's start,
// but not for the 34 MiB of pixels of a 3000 × 3000 picture (every run from 12 to 40 MiB gave this reply). A picture
// that fits is left out, for the reasons the test above gives.
TEST_F(MemoryLimit, APictureWithoutRoomIsAToolErrorThatSaysMemoryRanOut) {
    const nlohmann::json preview = {{"path", simplicial_path_}, {"width", 3000}, {"height", 3000}};
    const std::string requests =
        nlohmann::json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                       {"params", {{"name", "render_preview"}, {"arguments", preview}}}}
            .dump() +
        "\n" + nlohmann::json{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "ping"}}.dump() + "\n";
    const ProcessResult r = run_limited({"mcp"}, idle_ + 24 * mib, write_input(requests));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const nlohmann::json expected_preview = {
        {"id", 1},
        {"jsonrpc", "2.0"},
        {"result",
         {{"content", {{{"text", "error: cannot render the drawing: " + out_of_memory}, {"type", "text"}}}},
          {"isError", true}}}};
    const nlohmann::json expected_ping = {{"id", 2}, {"jsonrpc", "2.0"}, {"result", nlohmann::json::object()}};
    EXPECT_EQ(r.out, expected_preview.dump() + "\n" + expected_ping.dump() + "\n");
}

// Lines whose value does not fit under the limit: three million numbers in one array ask for 64 MiB at once, the line
// itself takes 6 MB. The value begun is given up without allocating (its release once ended the process), as is a
// value that fits, and the line is answered by its shape: a request with the internal error and a null id, wherever
// its id stands; a notification and a client's response with nothing, as JSON-RPC wants; a line that is no JSON, or
// no object, with the error it would get with memory to spare. The ping after them is answered.
TEST_F(MemoryLimit, ToolServerAnswersOnlyRequestsWhoseLinesRunOutOfMemory) {
    std::string numbers;
    for (int i = 0; i < 3'000'000; ++i) numbers += "0,";
    numbers += "0";
    // Half as many fit, but releasing them the way the JSON library does would ask for as much again.
    const std::string half = numbers.substr(0, numbers.size() / 2 - 1);  // ends with a number
    const std::vector<std::string> lines = {
        R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"pad":[)" + half + "]}}",
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"analyze","arguments":[)" + numbers + "]}}",
        R"({"method":"ping","params":{"pad":[)" + numbers + R"(]},"id":"late"})",
        R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"pad":[)" + numbers + "]}}",
        R"({"jsonrpc":"2.0","id":7,"result":{"pad":[)" + numbers + "]}}",
        R"({"jsonrpc":"2.0","id":8,"error":{"code":-1,"message":"refused","data":[)" + numbers + "]}}",
        R"({"jsonrpc":"2.0","id":9,"method":"ping","params":[)" + numbers + ",]}",
        "[" + numbers + "]",
        R"({"jsonrpc":"2.0","id":10,"method":"ping"})",
    };
    std::string input;
    for (const std::string& line : lines) input += line + "\n";
    const ProcessResult r = run_limited({"mcp"}, idle_ + 64 * mib, write_input(input));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const std::string internal_error =
        R"({"error":{"code":-32603,"message":")" + out_of_memory + R"("},"id":null,"jsonrpc":"2.0"})" "\n";
    const std::size_t bracket_column = lines[6].size() - 1;  // the `]` after the last comma, counted from 1
    const std::string expected =
        internal_error + internal_error +
        R"({"error":{"code":-32700,"message":"parse error: syntax error while parsing value - unexpected ']'; )"
        R"(expected '[', '{', or a literal at column )" +
        std::to_string(bracket_column) + R"("},"id":null,"jsonrpc":"2.0"})" "\n" +
        R"({"error":{"code":-32600,"message":"expected a single JSON-RPC message object"},"id":null,"jsonrpc":"2.0"})"
        "\n" R"({"id":10,"jsonrpc":"2.0","result":{}})" "\n";
    EXPECT_EQ(r.out, expected);
}

}  // namespace
}  // namespace memory_limit_test
