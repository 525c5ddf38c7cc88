// The program entry as a process: what happens when the reader of standard output has gone or is slow, projects
// read from pipes, and output files that are the project itself, links, FIFOs, descriptors or sockets.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "program_run.hpp"
#include "support/descriptors.hpp"

namespace {

using kx::testing::ProcessResult;
using kx::testing::ProgramRun;
using kx::testing::read_all;
using kx::testing::read_until_closed;

TEST_F(ProgramRun, ClosedPipeIsAReportedWriteError) {
    // The read end is closed before the program starts, so its first write to standard output meets a
    // pipe without a reader: without SIGPIPE ignored, the signal would end it with no message.
    const std::string portal = KX_SOURCE_DIR "/examples/portal_frame.json";
    const std::vector<std::string> command_lines[] = {
        {"validate", portal}, {"validate", portal, "--json"}, {"info"}, {"--version"}, {"help", "validate"}};
    for (const std::vector<std::string>& words : command_lines) {
        SCOPED_TRACE(words.front() + " " + words.back());
        int pipe_ends[2];
        ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
        close(pipe_ends[0]);
        const ProcessResult r = run_with_stdout_fd(words, pipe_ends[1]);
        close(pipe_ends[1]);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "error: cannot write standard output: Broken pipe (os error 32)\n");
    }
}

// Every command that writes a separate output refuses one that is the project file itself (the same name, a
// symbolic link to it, a hard link of it) before anything is read or written: one line naming both, status 2, and
// the project byte for byte as it was.
TEST_F(ProgramRun, AnOutputThatIsTheProjectFileIsRefused) {
    const std::string portal = read_all(KX_SOURCE_DIR "/examples/portal_frame.json");
    const std::string project = (dir_ / "self.json").string();
    std::ofstream(project, std::ios::binary) << portal;
    std::filesystem::create_symlink("self.json", dir_ / "symbolic.json");
    std::filesystem::create_hard_link(project, dir_ / "hard.json");
    // Each command with one of the ways to name the project; the check itself is tested for every way on its own.
    const std::pair<std::string, const char*> runs[] = {
        {"analyze", "self.json"},
        {"buckling", "symbolic.json"},
        {"export-svg", "hard.json"},
        {"export-docx", "symbolic.json"}};
    for (const auto& [command, output_name] : runs) {
        const std::string output = (dir_ / output_name).string();
        SCOPED_TRACE(command + " " + output_name);
        const ProcessResult r = run({command, project, "--output", output});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "error: cannot write " + output + ": it is the project file " + project + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_all(project), portal);
        EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "symbolic.json"));
    }
}

// An output that is a symbolic link is written where the link leads, and the link stays.
TEST_F(ProgramRun, AnOutputThatIsALinkIsWrittenWhereItLeads) {
    const std::string portal = KX_SOURCE_DIR "/examples/portal_frame.json";
    std::filesystem::create_directories(dir_ / "drawings");
    std::ofstream(dir_ / "drawings" / "frame.svg") << "old";
    std::filesystem::create_symlink("drawings/frame.svg", dir_ / "latest.svg");
    const ProcessResult r = run({"export-svg", portal, "--output", (dir_ / "latest.svg").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_all(dir_ / "drawings" / "frame.svg").starts_with("<?xml"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "latest.svg"));
    EXPECT_EQ(std::filesystem::read_symlink(dir_ / "latest.svg"), "drawings/frame.svg");
}

// The kernel follows at most 40 links in one lookup; here the output reaches the project through 42 (20 links of a
// directory to itself, twice, and two named links), so that a plain lookup of the output fails. The check and the
// write resolve the output alike, link by link, and find the project: refused, the project as it was.
TEST_F(ProgramRun, AnOutputReachingTheProjectThroughMoreLinksThanALookupFollowsIsRefused) {
    const std::string portal = read_all(KX_SOURCE_DIR "/examples/portal_frame.json");
    const std::string project = (dir_ / "proj.json").string();
    std::ofstream(project, std::ios::binary) << portal;
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += "d/";
    std::filesystem::create_directory_symlink(".", dir_ / "d");
    std::filesystem::create_symlink(twenty + "proj.json", dir_ / "a");
    std::filesystem::create_symlink(twenty + "a", dir_ / "out");
    struct stat status {};
    ASSERT_NE(::stat((dir_ / "out").c_str(), &status), 0);  // too many links for the kernel
    ASSERT_EQ(errno, ELOOP);
    const std::string output = (dir_ / "out").string();
    for (const char* command : {"analyze", "export-svg"}) {
        SCOPED_TRACE(command);
        const ProcessResult r = run({command, project, "--output", output});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "error: cannot write " + output + ": it is the project file " + project + "\n");
        EXPECT_EQ(read_all(project), portal);
        EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "out"));
    }
}

// The summary document of the portal frame, as the program prints it to standard output: what every other
// output must hold.
std::string portal_summary(const ProcessResult& r) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("}\n"));
    return r.out;
}

// A FIFO named as the output, directly or through a link, gets the whole document written into it and stays a
// FIFO; without a reader the command fails at once instead of waiting, and nothing is created.
TEST_F(ProgramRun, AnOutputThatIsAFifoIsWrittenInto) {
    const std::string portal = KX_SOURCE_DIR "/examples/portal_frame.json";
    const std::string expected = portal_summary(run({"analyze", portal, "--summary"}));
    ASSERT_LT(expected.size(), 65536u);  // the FIFO holds it all, so the program ends before it is read
    const std::filesystem::path fifo = dir_ / "results.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("results.fifo", dir_ / "latest.json");
    for (const char* named : {"results.fifo", "latest.json"}) {
        SCOPED_TRACE(named);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const ProcessResult r = run({"analyze", portal, "--summary", "--output", (dir_ / named).string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_until_closed(reader), expected);
        ::close(reader);
        EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    }

    const auto started = std::chrono::steady_clock::now();
    const ProcessResult unread = run({"analyze", portal, "--summary", "--output", fifo.string()});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(unread.status, 2);
    EXPECT_EQ(unread.err, "error: cannot write " + fifo.string() + ": no process is reading it\n");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++entries;
    EXPECT_EQ(entries, 4u);  // stdout, stderr, the FIFO and the link
}

// `--output /dev/stdout` writes to the standard output the program was given: into a pipe, or at the end of a file
// the shell opened for appending (`>>`), whose earlier bytes stay.
TEST_F(ProgramRun, AnOutputThatIsStandardOutputIsWrittenToIt) {
    const std::string portal = KX_SOURCE_DIR "/examples/portal_frame.json";
    const std::string expected = portal_summary(run({"analyze", portal, "--summary"}));
    ASSERT_LT(expected.size(), 65536u);  // the pipe holds it all

    int pipe_ends[2];
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    const ProcessResult piped =
        run_with_stdout_fd({"analyze", portal, "--summary", "--output", "/dev/stdout"}, pipe_ends[1]);
    ::close(pipe_ends[1]);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(read_until_closed(pipe_ends[0]), expected);
    ::close(pipe_ends[0]);

    const std::filesystem::path log = dir_ / "log.txt";
    std::ofstream(log, std::ios::binary) << "earlier run\n";
    const int appending = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appending, 0);
    const ProcessResult appended =
        run_with_stdout_fd({"analyze", portal, "--summary", "--output", "/dev/stdout"}, appending);
    ::close(appending);
    EXPECT_EQ(appended.status, 0) << appended.err;
    EXPECT_EQ(read_all(log), "earlier run\n" + expected);
    EXPECT_FALSE(std::filesystem::is_symlink(log));
}

// A socket is not written to: refused by what it is, and left as it was.
TEST_F(ProgramRun, AnOutputThatIsASocketIsRefused) {
    const std::filesystem::path socket_path = dir_ / "s.sock";
    const int listening = kx::testing::bound_unix_socket(socket_path);
    ASSERT_GE(listening, 0);
    const ProcessResult r =
        run({"analyze", KX_SOURCE_DIR "/examples/portal_frame.json", "--output", socket_path.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "error: cannot write " + socket_path.string() + ": it is a socket\n");
    EXPECT_TRUE(std::filesystem::is_socket(socket_path));
    ::close(listening);
}

// A descriptor named as the output must be one the program was given. Handed a file as descriptor 3, the report goes
// there; not handed one, /dev/fd/3 is "not open", although by the time a report is written descriptor 3 is open in
// the program: the renderer's own font. Nothing is written anywhere then.
TEST_F(ProgramRun, ADescriptorOutputIsOneTheProgramWasGiven) {
    const std::string portal = KX_SOURCE_DIR "/examples/portal_frame.json";
    const std::filesystem::path given = dir_ / "given.docx";
    const std::string out_path = (dir_ / "stdout").string();
    const ProcessResult handed = finish(start({"export-docx", portal, "--no-figures", "--output", "/dev/fd/3"},
                                              [&](posix_spawn_file_actions_t& actions) {
                                                  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY,
                                                                                   0);
                                                  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                                                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
                                                  posix_spawn_file_actions_addopen(&actions, 3, given.c_str(),
                                                                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
                                              }));
    EXPECT_EQ(handed.status, 0) << handed.err;
    EXPECT_TRUE(read_all(given).starts_with("PK")) << "no report in the file given as descriptor 3";

    const std::size_t entries_before = static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()));
    const ProcessResult not_given = finish(start({"export-docx", portal, "--output", "/dev/fd/3"},
                                                 [&](posix_spawn_file_actions_t& actions) {
                                                     posix_spawn_file_actions_addopen(&actions, 0, "/dev/null",
                                                                                      O_RDONLY, 0);
                                                     posix_spawn_file_actions_addopen(
                                                         &actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                                         0600);
                                                     // whatever the test runner left open there
                                                     posix_spawn_file_actions_addclose(&actions, 3);
                                                 }));
    EXPECT_EQ(not_given.status, 2);
    EXPECT_EQ(not_given.err, "error: cannot write /dev/fd/3: descriptor 3 is not open\n");
    EXPECT_EQ(read_all(out_path), "");
    EXPECT_EQ(static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_),
                                                     std::filesystem::directory_iterator())),
              entries_before);
}

// Whoever started the program left its standard output non-blocking, and reads slower than the program writes: a
// document larger than the pipe holds arrives whole, printed or written as /dev/stdout, because each write that
// finds the pipe full waits for room.
TEST_F(ProgramRun, ANonBlockingStandardOutputIsWaitedFor) {
    // First order: the same document of more than a pipe holds, without the second-order iterations' time.
    const std::string frame = KX_SOURCE_DIR "/tests/cli/data/frame_b_100.json";
    const ProcessResult to_file = run({"analyze", frame, "--theory", "first-order"});
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    ASSERT_GT(to_file.out.size(), std::size_t{2} * 65536);  // more than a pipe holds
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"analyze", frame, "--theory", "first-order"},
          {"analyze", frame, "--theory", "first-order", "--output", "/dev/stdout"}}) {
        SCOPED_TRACE(words.back());
        int pipe_ends[2];
        ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK), 0);  // both ends: the flag is the pipe's own
        const pid_t pid = start(words, [&](posix_spawn_file_actions_t& actions) {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
        });
        ::close(pipe_ends[1]);
        const std::string received = kx::testing::read_until_closed(pipe_ends[0], std::chrono::seconds(20),
                                                                     std::chrono::microseconds(200));
        ::close(pipe_ends[0]);
        const ProcessResult r = finish(pid, std::chrono::seconds(60));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(received == to_file.out) << received.size() << " of " << to_file.out.size() << " bytes arrived";
    }
}

// A project comes from a pipe or a FIFO as cat would read it, to the writer's end (`analyze /dev/stdin < p.json`,
// `analyze <(generate)`). The program's own standard output is never read: `analyze /dev/stdout | cat` would read
// from the pipe it writes into, and wait for ever; nothing is written into it either.
TEST_F(ProgramRun, ProjectsFromPipesAreReadToTheirEndButNotFromStandardOutput) {
    const std::string portal = KX_SOURCE_DIR "/examples/portal_frame.json";
    const std::string text = read_all(portal);
    const std::string expected = portal_summary(run({"analyze", portal, "--summary"}));
    const std::string out_path = (dir_ / "stdout").string();

    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_LT(text.size(), 65536u);  // the pipe holds it all before the program starts
    ASSERT_EQ(::write(input[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(input[1]);
    const ProcessResult from_stdin = finish(start({"analyze", "/dev/stdin", "--summary"},
                                                  [&](posix_spawn_file_actions_t& actions) {
                                                      posix_spawn_file_actions_adddup2(&actions, input[0], 0);
                                                      posix_spawn_file_actions_addopen(
                                                          &actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                                          0600);
                                                  }),
                                            std::chrono::seconds(60));
    ::close(input[0]);
    EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
    EXPECT_EQ(read_all(out_path), expected);

    const std::filesystem::path fifo = dir_ / "project.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    bool fed = false;
    std::thread writer([&] { fed = kx::testing::feed_fifo(fifo, text); });  // once the program reads, within 20 s
    const ProcessResult from_fifo = run({"analyze", fifo.string(), "--summary"}, "", std::chrono::seconds(60));
    writer.join();
    EXPECT_TRUE(fed);
    EXPECT_EQ(from_fifo.status, 0) << from_fifo.err;
    EXPECT_EQ(from_fifo.out, expected);

    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const pid_t own = start({"analyze", "/dev/stdout"}, [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    });
    ::close(output[1]);
    const ProcessResult refused = finish(own, std::chrono::seconds(60));
    EXPECT_EQ(read_until_closed(output[0]), "");  // not even the failure document: it would be read back
    ::close(output[0]);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "error: cannot read /dev/stdout: it is the program's standard output\n");
}

}  // namespace
