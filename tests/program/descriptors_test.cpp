// The standard streams and descriptors the program is started with, as it meets them on the command line and in the
// tool server: a standard stream that was closed, one that is the project file itself, a standard input left
// non-blocking, and descriptor names however they are spelled. Every run has a deadline.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "program_run.hpp"

namespace descriptors_test {
namespace {

using kx::testing::ProcessResult;
using kx::testing::ProgramRun;
using kx::testing::read_all;

const std::string portal = KX_SOURCE_DIR "/examples/portal_frame.json";
constexpr std::chrono::seconds run_limit(120);

// A tools/call line naming `tool` with `arguments` (a JSON object's members) and the id `id`.
std::string tool_call(const std::string& id, const std::string& tool, const std::string& arguments) {
    return R"({"jsonrpc":"2.0","id":")" + id + R"(","method":"tools/call","params":{"name":")" + tool +
           R"(","arguments":{)" + arguments + "}}}\n";
}

std::string ping(const std::string& id) { return R"({"jsonrpc":"2.0","id":")" + id + R"(","method":"ping"})" "\n"; }
std::string ping_reply(const std::string& id) { return R"({"id":")" + id + R"(","jsonrpc":"2.0","result":{}})"; }

// The lines `fd` gives until `count` have come, it ends, or 60 s have passed; `pending` keeps a line begun.
std::vector<std::string> read_lines(int fd, std::size_t count, std::string& pending) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::array<char, 4096> buffer{};
    for (;;) {
        for (std::size_t lf = pending.find('\n'); lf != std::string::npos && lines.size() < count;
             lf = pending.find('\n')) {
            lines.push_back(pending.substr(0, lf));
            pending.erase(0, lf + 1);
        }
        if (lines.size() >= count) return lines;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watched{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
            ADD_FAILURE() << "no more lines within 60 s after " << lines.size();
            return lines;
        }
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) return lines;
        pending.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

// While it lives, a write of the test into a server that has ended already fails with EPIPE instead of ending the test
// run. The program itself starts with every signal at its default action (`start`).
class PipeSignalIgnored {
public:
    PipeSignalIgnored() { ::sigaction(SIGPIPE, &ignore, &previous_); }
    ~PipeSignalIgnored() { ::sigaction(SIGPIPE, &previous_, nullptr); }
    PipeSignalIgnored(const PipeSignalIgnored&) = delete;
    PipeSignalIgnored& operator=(const PipeSignalIgnored&) = delete;

private:
    static inline const struct sigaction ignore = [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        return action;
    }();
    struct sigaction previous_ {};
};

// A tool result with `isError` true whose text holds `text`.
bool is_tool_error(const std::string& reply, const std::string& id, const std::string& text) {
    return reply.starts_with(R"({"id":")" + id + R"(","jsonrpc":"2.0","result":{"content":[{"text":")") &&
           reply.find(text) != std::string::npos && reply.ends_with(R"("isError":true}})");
}

// A standard output closed when the program starts is none of its streams: nothing it opens later (the project, the
// renderer's font, an output's temporary file) takes its number and is taken for it. Each command that writes a file
// writes the same bytes as with standard output open; a project at /dev/null is read as such (it is empty), not
// refused as standard output; a document meant for standard output fails as a closed descriptor does.
TEST_F(ProgramRun, AClosedStandardOutputIsNoneOfTheProgramsStreams) {
    struct Case {
        const char* name;
        std::vector<std::string> words;  // with the output last
    };
    const Case cases[] = {
        {"export-svg", {"export-svg", portal, "--output", (dir_ / "o.svg").string()}},
        {"export-docx", {"export-docx", portal, "--no-figures", "--output", (dir_ / "o.docx").string()}},
        {"analyze --output", {"analyze", portal, "--summary", "--output", (dir_ / "o.json").string()}},
        {"buckling --output", {"buckling", portal, "--output", (dir_ / "b.json").string()}},
    };
    const auto without_standard_output = [](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addclose(&actions, 1);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path output = c.words.back();
        const ProcessResult open = run(c.words, "", run_limit);
        ASSERT_EQ(open.status, 0) << open.err;
        const std::string expected = read_all(output);
        std::filesystem::remove(output);
        const ProcessResult closed = finish(start(c.words, without_standard_output), run_limit);
        EXPECT_EQ(closed.status, 0);
        EXPECT_EQ(closed.err, "");
        EXPECT_TRUE(read_all(output) == expected) << "the output differs from the one written with standard output";
    }

    const ProcessResult empty = finish(start({"validate", "/dev/null"}, without_standard_output), run_limit);
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.err, "error: invalid project file: EOF while parsing a value at line 1 column 0\n");
    const ProcessResult printed = finish(start({"analyze", portal, "--summary"}, without_standard_output), run_limit);
    EXPECT_EQ(printed.status, 2);
    EXPECT_EQ(printed.err, "error: cannot write standard output: Bad file descriptor (os error 9)\n");
}

// A standard output that is the project file (opened for reading and writing, for appending, or with the project
// read as /dev/stdin from the same file) refuses the project, and nothing is written to it: no failure document
// over the project or after it. The message goes to standard error, and nowhere when standard error is the project
// too. The project stays byte for byte as it was.
TEST_F(ProgramRun, AStandardOutputThatIsTheProjectGetsNothing) {
    const std::string text = read_all(portal);
    const std::string project = (dir_ / "q.json").string();
    const std::filesystem::path err_path = dir_ / "stderr";
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::string named;  // the project as the command line names it
        int standard_output_flags;
        bool stdin_is_project;
        bool stderr_is_project;
    };
    const Case cases[] = {
        {"analyze", {"analyze", project}, project, O_RDWR, false, false},
        {"buckling", {"buckling", project}, project, O_RDWR, false, false},
        {"validate --json", {"validate", project, "--json"}, project, O_RDWR, false, false},
        {"analyze --summary", {"analyze", project, "--summary"}, project, O_RDWR, false, false},
        {"analyze /dev/stdin", {"analyze", "/dev/stdin"}, "/dev/stdin", O_RDWR, true, false},
        {"analyze, appended", {"analyze", project}, project, O_WRONLY | O_APPEND, false, false},
        {"analyze, standard error too", {"analyze", project}, project, O_RDWR, false, true},
        {"validate, standard error too", {"validate", project}, project, O_RDWR, false, true},
        {"export-svg, standard error too",
         {"export-svg", project, "--output", (dir_ / "o.svg").string()},
         project,
         O_RDWR,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(project, std::ios::binary | std::ios::trunc) << text;
        std::filesystem::remove(err_path);
        const pid_t pid = start_with_files(c.words, [&](posix_spawn_file_actions_t& actions) {
            posix_spawn_file_actions_addopen(&actions, 0, c.stdin_is_project ? project.c_str() : "/dev/null",
                                             O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 1, project.c_str(), c.standard_output_flags, 0);
            if (c.stderr_is_project)
                posix_spawn_file_actions_addopen(&actions, 2, project.c_str(), O_RDWR, 0);
            else
                posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        });
        const ProcessResult r = finish(pid, run_limit);
        EXPECT_EQ(r.status, 2);
        const std::string refusal = "error: cannot read " + c.named + ": it is the program's standard output\n";
        EXPECT_EQ(r.err, c.stderr_is_project ? "" : refusal);
        EXPECT_TRUE(read_all(project) == text) << "the project was written to:\n" << read_all(project);
        EXPECT_FALSE(std::filesystem::exists(dir_ / "o.svg"));
    }
}

// A standard error that is the project file, opened for reading and writing (`2<>p.json`) or for appending
// (`2>>p.json`), gets nothing in any command: not the refusal of an output that is the project (`--output
// /dev/stderr`), not a load error, not the lines of a failed analysis, not the failure to write standard output. The
// project stays byte for byte as it was, the status still tells the failure, and a failure document still goes to
// standard output.
TEST_F(ProgramRun, AStandardErrorThatIsTheProjectGetsNothing) {
    const std::string project = (dir_ / "p.json").string();
    const std::string out_path = (dir_ / "stdout").string();
    const std::string portal_text = read_all(portal);
    const std::string unsupported = read_all(KX_TEST_DATA_DIR "/no_supports.json");
    const std::string not_json = "{\"format_version\": 1,\n";
    struct Case {
        const char* name;
        std::vector<std::string> words;
        const std::string& text;  // the project's bytes
        int status;
        std::string printed;  // what standard output holds at its start; empty: nothing at all
        bool standard_output_closed = false;
    };
    const std::string svg = (dir_ / "o.svg").string();
    const std::string docx = (dir_ / "o.docx").string();
    const Case cases[] = {
        {"analyze --output /dev/stderr", {"analyze", project, "--output", "/dev/stderr"}, portal_text, 2, ""},
        {"analyze --summary --output /dev/stderr",
         {"analyze", project, "--summary", "--output", "/dev/stderr"},
         portal_text,
         2,
         ""},
        {"buckling --output /dev/stderr", {"buckling", project, "--output", "/dev/stderr"}, portal_text, 2, ""},
        {"export-svg --output /dev/stderr", {"export-svg", project, "--output", "/dev/stderr"}, portal_text, 2, ""},
        {"export-docx --output /dev/stderr",
         {"export-docx", project, "--no-figures", "--output", "/dev/stderr"},
         portal_text,
         2,
         ""},
        {"validate --json, not a project", {"validate", project, "--json"}, not_json, 2, "{\n  \"file\": "},
        {"validate, not a project", {"validate", project}, not_json, 2, ""},
        {"analyze without supports", {"analyze", project}, unsupported, 1, "{\n  \"analysis_type\": "},
        {"buckling without supports", {"buckling", project}, unsupported, 1, "{\n  \"analysis_type\": "},
        {"export-svg without supports", {"export-svg", project, "--diagram", "m", "--output", svg}, unsupported, 1, ""},
        {"export-docx without supports", {"export-docx", project, "--output", docx}, unsupported, 1, ""},
        {"analyze, standard output closed", {"analyze", project, "--summary"}, portal_text, 2, "", true},
    };
    const std::pair<const char*, int> openings[] = {{"2<>", O_RDWR}, {"2>>", O_WRONLY | O_APPEND}};
    for (const auto& [opened_as, flags] : openings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + opened_as);
            std::ofstream(project, std::ios::binary | std::ios::trunc) << c.text;
            const pid_t pid = start_with_files(c.words, [&](posix_spawn_file_actions_t& actions) {
                posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
                if (c.standard_output_closed)
                    posix_spawn_file_actions_addclose(&actions, 1);
                else
                    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                posix_spawn_file_actions_addopen(&actions, 2, project.c_str(), flags, 0);
            });
            const ProcessResult r = finish(pid, run_limit);
            EXPECT_EQ(r.status, c.status);
            EXPECT_TRUE(read_all(project) == c.text) << "the project was written to:\n" << read_all(project);
            if (!c.standard_output_closed) {
                const std::string printed = read_all(out_path);
                if (c.printed.empty()) {
                    EXPECT_EQ(printed, "");
                } else {
                    EXPECT_TRUE(printed.starts_with(c.printed)) << printed.substr(0, 200);
                }
            }
            EXPECT_FALSE(std::filesystem::exists(svg));
            EXPECT_FALSE(std::filesystem::exists(docx));
        }
    }
}

// The tool server writes nothing more to a standard error that turned out to be the project of a call: a line that
// is not UTF-8 ends it with status 2 and no line, which would otherwise land over the project or after it. The call
// itself is answered as usual.
TEST_F(ProgramRun, TheToolServerWritesNothingToAStandardErrorThatIsAProject) {
    const std::string project = (dir_ / "p.json").string();
    const std::string text = read_all(portal);
    const std::string input =
        write_input(tool_call("V", "validate_project", R"("path":")" + project + "\"") + "\xff\n");
    const std::string out_path = (dir_ / "stdout").string();
    const std::pair<const char*, int> openings[] = {{"2<>", O_RDWR}, {"2>>", O_WRONLY | O_APPEND}};
    for (const auto& [opened_as, flags] : openings) {
        SCOPED_TRACE(opened_as);
        std::ofstream(project, std::ios::binary | std::ios::trunc) << text;
        const pid_t pid = start_with_files({"mcp"}, [&](posix_spawn_file_actions_t& actions) {
            posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            posix_spawn_file_actions_addopen(&actions, 2, project.c_str(), flags, 0);
        });
        const ProcessResult r = finish(pid, run_limit);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(read_all(project) == text) << "the project was written to:\n" << read_all(project);
        const std::string replies = read_all(out_path);
        EXPECT_TRUE(replies.starts_with(R"({"id":"V","jsonrpc":"2.0","result":{"content":[{"text":")"))
            << replies.substr(0, 200);
        EXPECT_TRUE(replies.ends_with("\"isError\":false}}\n")) << replies.substr(0, 200);
    }
}

// In the tool server, a standard output closed at start is none of its streams either: the project of a call is read
// and its drawing written, where the project would otherwise be opened as descriptor 1 and refused as the server's
// standard output. The reply then cannot be written, as to a closed descriptor, and the server ends with status 2.
TEST_F(ProgramRun, TheToolServerWithoutStandardOutputReadsItsProjects) {
    const std::filesystem::path svg = dir_ / "o.svg";
    const std::string input =
        write_input(tool_call("S", "export_svg", R"("path":")" + portal + R"(","output":")" + svg.string() + "\""));
    const ProcessResult r = finish(start({"mcp"},
                                         [&](posix_spawn_file_actions_t& actions) {
                                             posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
                                             posix_spawn_file_actions_addclose(&actions, 1);
                                         }),
                                   run_limit);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "error: cannot write stdout: Bad file descriptor (os error 9)\n");
    const std::filesystem::path drawn = dir_ / "drawn.svg";
    ASSERT_EQ(run({"export-svg", portal, "--output", drawn.string()}, "", run_limit).status, 0);
    EXPECT_TRUE(std::filesystem::exists(svg) && read_all(svg) == read_all(drawn)) << "not the drawing of the project";
}

// In the tool server started without standard error, descriptor 2 stays held on /dev/null while the server keeps
// files of its own open (the renderer's font, after a preview): a fatal message for standard error could otherwise
// go into them.
TEST_F(ProgramRun, TheToolServerWithoutStandardErrorKeepsDescriptor2ForIt) {
    const PipeSignalIgnored pipe_signal_ignored;
    int input[2];
    int output[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const pid_t pid = start_with_files({"mcp"}, [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, 2);
    });
    ::close(input[0]);
    ::close(output[1]);
    const std::string request = tool_call("R", "render_preview", R"("path":")" + portal + "\"");
    EXPECT_EQ(::write(input[1], request.data(), request.size()), static_cast<ssize_t>(request.size()));
    std::string pending;
    const std::vector<std::string> replies = read_lines(output[0], 1, pending);
    EXPECT_EQ(replies.size(), 1u);
    if (!replies.empty()) {
        EXPECT_TRUE(replies[0].ends_with(R"("isError":false}})")) << replies[0].substr(0, 200);
    }
    std::error_code error;
    const std::filesystem::path held =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/2", error);
    EXPECT_EQ(held, "/dev/null") << error.message();
    ::close(input[1]);
    ::close(output[0]);
    const ProcessResult r = finish(pid, run_limit);
    EXPECT_EQ(r.status, 0);
}

// A client may hand over the non-blocking end of a pipe or a socket as standard input: the server waits for each
// request instead of failing at once with EAGAIN, answers them as they come, and ends when the client closes it.
TEST_F(ProgramRun, TheToolServerWaitsForANonBlockingStandardInput) {
    const PipeSignalIgnored pipe_signal_ignored;
    for (const bool socket : {false, true}) {
        SCOPED_TRACE(socket ? "socket" : "pipe");
        int input[2];
        if (socket)
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, input), 0);
        else
            ASSERT_EQ(::pipe2(input, O_CLOEXEC | O_NONBLOCK), 0);
        int output[2];
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        const pid_t pid = start({"mcp"}, [&](posix_spawn_file_actions_t& actions) {
            posix_spawn_file_actions_adddup2(&actions, input[0], 0);
            posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        });
        ::close(input[0]);
        ::close(output[1]);
        std::string pending;
        std::vector<std::string> replies;
        for (const char* id : {"1", "2"}) {
            // The server finds its input empty first, and waits.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const std::string request = ping(id);
            EXPECT_EQ(::write(input[1], request.data(), request.size()), static_cast<ssize_t>(request.size()));
            for (std::string& reply : read_lines(output[0], 1, pending)) replies.push_back(std::move(reply));
        }
        ::close(input[1]);
        ::close(output[0]);
        const ProcessResult r = finish(pid, run_limit);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(replies, (std::vector<std::string>{ping_reply("1"), ping_reply("2")}));
    }
}

// Spellings of the program's own descriptor directory that are not /dev/fd or /proc/self/fd as such.
std::vector<std::string> spellings_of_descriptor_3(const std::filesystem::path& dir) {
    std::filesystem::create_directory_symlink("/proc/self/fd", dir / "d");
    return {"/dev/fd/./3", "/proc/self/fd/./3", (dir / "d" / "3").string(), "/dev//fd/3", "/dev/fd/../fd/3",
            "/proc/thread-self/fd/3"};
}

// A descriptor directory is told by what it is, not by its name: written any way, the program's own descriptor 3,
// which it was not given, is "not open", as /dev/fd/3 is. Nothing is written anywhere (the renderer's font, which
// the program holds as descriptor 3 by the time a report is written, reads as a path of the root directory).
TEST_F(ProgramRun, ADescriptorNameIsRefusedHoweverItIsSpelled) {
    const std::string out_path = (dir_ / "stdout").string();
    for (const std::string& spelled : spellings_of_descriptor_3(dir_)) {
        SCOPED_TRACE(spelled);
        const ProcessResult r = finish(start({"export-docx", portal, "--output", spelled},
                                             [&](posix_spawn_file_actions_t& actions) {
                                                 posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY,
                                                                                  0);
                                                 posix_spawn_file_actions_addopen(
                                                     &actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                                                 posix_spawn_file_actions_addclose(&actions, 3);
                                             }),
                                       run_limit);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "error: cannot write " + spelled + ": descriptor 3 is not open\n");
    }
}

// The same in the tool server, once a preview has opened the renderer's font, which stays open as descriptor 3: every
// spelling is a tool error that names it "not open", and the server goes on.
TEST_F(ProgramRun, TheToolServerRefusesADescriptorNameHoweverItIsSpelled) {
    const PipeSignalIgnored pipe_signal_ignored;
    const std::vector<std::string> spellings = spellings_of_descriptor_3(dir_);
    std::string requests = tool_call("R", "render_preview", R"("path":")" + portal + "\"");
    for (std::size_t i = 0; i < spellings.size(); ++i)
        requests += tool_call(std::to_string(i), "export_svg",
                              R"("path":")" + portal + R"(","output":")" + spellings[i] + "\"");
    requests += ping("P");
    int input[2];
    int output[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const pid_t pid = start({"mcp"}, [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, 3);
    });
    ::close(input[0]);
    ::close(output[1]);
    EXPECT_EQ(::write(input[1], requests.data(), requests.size()), static_cast<ssize_t>(requests.size()));
    std::string pending;
    const std::vector<std::string> replies = read_lines(output[0], spellings.size() + 2, pending);
    ::close(input[1]);
    ::close(output[0]);
    const ProcessResult r = finish(pid, run_limit);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(replies.size(), spellings.size() + 2);
    EXPECT_TRUE(replies[0].ends_with(R"("isError":false}})")) << replies[0].substr(0, 200);
    for (std::size_t i = 0; i < spellings.size(); ++i) {
        SCOPED_TRACE(spellings[i]);
        EXPECT_TRUE(is_tool_error(replies[i + 1], std::to_string(i),
                                  "error: cannot write " + spellings[i] + ": descriptor 3 is not open"))
            << replies[i + 1];
    }
    EXPECT_EQ(replies.back(), ping_reply("P"));
}

}  // namespace
}  // namespace descriptors_test
