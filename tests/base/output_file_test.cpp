// Outputs that are not regular files: descriptors the process holds, FIFOs, terminals, and the kinds refused.
#include "base/output_file.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/descriptors.hpp"

extern char** environ;

namespace output_file_test {
namespace {

namespace fs = std::filesystem;
using kx::base::IoError;
using kx::base::detail::FileSystemCalls;
using kx::base::detail::system_file_calls;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> entries(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

// Everything `fd` gives until its writers are gone, or what came within a second.
std::string drain(int fd) { return kx::testing::read_until_closed(fd, std::chrono::seconds(1)); }

// What `fd` holds at this moment.
std::string read_available(int fd) {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

mode_t kind_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & S_IFMT;
}

class OutputFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "kx_output_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

// A FIFO with a reader gets the bytes written into it and stays a FIFO, named directly or through a link; no
// file is created beside it.
TEST_F(OutputFile, AFifoWithAReaderIsWrittenIntoAndStaysAFifo) {
    const fs::path fifo = dir / "results.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("results.fifo", dir / "link.json");
    const std::string document(20000, 'd');  // within the pipe's buffer, so that the write never waits here
    for (const fs::path& named : {fifo, dir / "link.json"}) {
        SCOPED_TRACE(named.string());
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const auto written = kx::base::write_output_atomically(named, document, {});
        ASSERT_TRUE(written) << written.error().message;
        EXPECT_EQ(drain(reader), document);
        ::close(reader);
        EXPECT_EQ(kind_of(fifo), S_IFIFO);
        EXPECT_EQ(entries(dir), (std::set<std::string>{"link.json", "results.fifo"}));
    }
}

// A FIFO that nobody reads would keep the writer waiting for ever: it fails at once, and nothing is touched.
TEST_F(OutputFile, AFifoWithoutAReaderFailsAtOnce) {
    const fs::path fifo = dir / "results.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    const auto written = kx::base::write_output_atomically(fifo, "document", {});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, IoError::Kind::no_reader);
    EXPECT_EQ(kx::base::cannot_write_message(fifo, written.error()),
              "cannot write " + fifo.string() + ": no process is reading it");
    EXPECT_EQ(kind_of(fifo), S_IFIFO);
    EXPECT_EQ(entries(dir), std::set<std::string>{"results.fifo"});
}

// A terminal (a pseudo-terminal of this test) is a character device: written into, never replaced.
TEST_F(OutputFile, APseudoTerminalReceivesTheBytesAndStaysACharacterDevice) {
    int controller = -1;
    int terminal = -1;
    std::array<char, 256> name{};
    ASSERT_EQ(::openpty(&controller, &terminal, name.data(), nullptr, nullptr), 0);
    termios raw {};
    ASSERT_EQ(::tcgetattr(terminal, &raw), 0);
    ::cfmakeraw(&raw);  // the bytes pass unchanged (no "\r" added before "\n")
    ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &raw), 0);
    const fs::path device = name.data();
    const std::string bytes = "{\n  \"status\": \"success\"\n}\n";
    const auto written = kx::base::write_output_atomically(device, bytes, {});
    ASSERT_TRUE(written) << written.error().message;
    std::string received;
    std::array<char, 256> buffer{};
    while (received.size() < bytes.size()) {
        pollfd watched{controller, POLLIN, 0};
        if (::poll(&watched, 1, 2000) <= 0) break;
        const ssize_t n = ::read(controller, buffer.data(), buffer.size());
        if (n <= 0) break;
        received.append(buffer.data(), static_cast<std::size_t>(n));
    }
    EXPECT_EQ(received, bytes);
    EXPECT_EQ(kind_of(device), S_IFCHR);
    ::close(terminal);
    ::close(controller);
}

// A descriptor the process was started with, named as the system names it, is written to where it stands: a pipe
// gets the bytes, a file opened for appending keeps what it held. No temporary file, no rename. A descriptor the
// process opened for itself, or one that is closed, is "not open": nothing goes into it. The descriptor directory is
// told by what it is, however its path is spelled.
TEST_F(OutputFile, ADescriptorThatTheProcessWasStartedWithIsWrittenToAsItIs) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    const fs::path log = dir / "log.txt";
    std::ofstream(log, std::ios::binary) << "earlier line\n";
    const int appending = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appending, 0);
    fs::create_symlink("/dev/fd/" + std::to_string(pipe_ends[1]), dir / "to_pipe");
    fs::create_directory_symlink("/proc/self/fd", dir / "fds");
    const kx::base::InheritedDescriptors inherited = kx::base::record_inherited_descriptors();
    int own_pipe[2];  // opened after the record: the program's own, like the renderer's font
    ASSERT_EQ(::pipe2(own_pipe, O_CLOEXEC | O_NONBLOCK), 0);
    // The ways of naming a descriptor's entry besides /dev/fd/{n}: what the kernel reaches, not what the path says.
    const auto spellings = [&](int fd) {
        const std::string n = std::to_string(fd);
        return std::vector<std::string>{"/dev/fd/" + n,         "/proc/self/fd/" + n, "/dev/fd/./" + n,
                                        "/proc/self/fd/./" + n, "/dev//fd/" + n,      "/dev/fd/../fd/" + n,
                                        "/proc/thread-self/fd/" + n,                  (dir / "fds" / n).string(),
                                        (dir / "fds/." / n).string()};
    };

    std::vector<std::string> pipe_names = spellings(pipe_ends[1]);
    pipe_names.push_back((dir / "to_pipe").string());
    for (const std::string& named : pipe_names) {
        SCOPED_TRACE(named);
        const auto resolved = kx::base::resolve_output_target(named, inherited);
        ASSERT_TRUE(resolved) << resolved.error().message;
        EXPECT_EQ(resolved->descriptor, pipe_ends[1]);
        ASSERT_TRUE(kx::base::write_output_atomically(named, "through the pipe\n", inherited));
        EXPECT_EQ(read_available(pipe_ends[0]), "through the pipe\n");
    }

    const std::string by_number = "/proc/self/fd/" + std::to_string(appending);
    ASSERT_TRUE(kx::base::write_output_atomically(by_number, "document\n", inherited));
    EXPECT_EQ(read_bytes(log), "earlier line\ndocument\n");
    EXPECT_EQ(entries(dir), (std::set<std::string>{"fds", "log.txt", "to_pipe"}));
    ::close(appending);

    std::vector<std::pair<std::string, int>> refused_names{{by_number, appending}};
    for (const std::string& own : spellings(own_pipe[1])) refused_names.emplace_back(own, own_pipe[1]);
    for (const auto& [named, number] : refused_names) {
        SCOPED_TRACE(named);
        const auto refused = kx::base::write_output_atomically(named, "nowhere\n", inherited);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, IoError::Kind::not_open);
        EXPECT_EQ(refused.error().message, "descriptor " + std::to_string(number) + " is not open");
        EXPECT_FALSE(kx::base::output_file_identity(named, inherited));
    }
    EXPECT_EQ(read_available(own_pipe[0]), "");
    EXPECT_EQ(read_bytes(log), "earlier line\ndocument\n");
    for (const int fd : {pipe_ends[0], pipe_ends[1], own_pipe[0], own_pipe[1]}) ::close(fd);
}

// Another process's descriptor that is a pipe reads "pipe:[…]" as a link: the entry is opened as it is, and the
// bytes reach the pipe. One that is a file is followed to the file, which is replaced as any other.
TEST_F(OutputFile, AnotherProcesssDescriptorIsOpenedAsItIs) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK), 0);  // an empty pipe reads as nothing instead of waiting
    const fs::path log = dir / "held.txt";
    std::ofstream(log, std::ios::binary) << "old\n";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 3, log.c_str(), O_RDONLY, 0);
    char sleep_path[] = "/bin/sleep";
    char seconds[] = "30";
    char* argv[] = {sleep_path, seconds, nullptr};
    pid_t holder = 0;
    ASSERT_EQ(::posix_spawn(&holder, sleep_path, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const std::string fd_directory = "/proc/" + std::to_string(holder) + "/fd/";
    // The entries appear once the child has run its file actions.
    for (int tries = 0; tries < 500 && !fs::exists(fd_directory + "3"); ++tries) ::usleep(10000);

    for (const std::string& named : {fd_directory + "1", fd_directory + "./1", fd_directory + "../fd/1"}) {
        SCOPED_TRACE(named);
        const auto to_pipe = kx::base::write_output_atomically(named, "into its pipe\n", {});
        EXPECT_TRUE(to_pipe) << to_pipe.error().message;
        EXPECT_EQ(read_available(pipe_ends[0]), "into its pipe\n");
    }
    const auto to_file = kx::base::write_output_atomically(fd_directory + "3", "new\n", {});
    EXPECT_TRUE(to_file) << to_file.error().message;
    EXPECT_EQ(read_bytes(log), "new\n");
    EXPECT_EQ(entries(dir), std::set<std::string>{"held.txt"});

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
}

// A reader slower than the writer, a document larger than a pipe holds: a FIFO the writer opened itself is made
// blocking, so each write waits inside the system until the reader has made room; a descriptor it was given
// non-blocking stays so (its flags are shared with whoever gave it) and is waited for with poll. Both deliver the
// whole megabyte.
TEST_F(OutputFile, AFullPipeIsWaitedForAndTheWholeDocumentArrives) {
    const std::string document = [] {
        std::string text(std::size_t{1} << 20, '\0');
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
        return text;
    }();
    // Reads 4 KiB at a time with a pause between reads, until the writers are gone.
    const auto slow_reader = [](int fd, std::string& received) {
        return std::thread([fd, &received] {
            received = kx::testing::read_until_closed(fd, std::chrono::seconds(10), std::chrono::microseconds(200));
        });
    };
    int refused_for_room = 0;
    FileSystemCalls calls = system_file_calls();
    calls.write = [&refused_for_room](int fd, const void* data, std::size_t size) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EAGAIN) ++refused_for_room;
        return n;
    };

    const fs::path fifo = dir / "results.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int fifo_reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo_reader, 0);
    std::string from_fifo;
    std::thread reading_fifo = slow_reader(fifo_reader, from_fifo);
    const auto into_fifo = kx::base::detail::write_output_atomically(fifo, document, {}, calls);
    reading_fifo.join();
    ::close(fifo_reader);
    ASSERT_TRUE(into_fifo) << into_fifo.error().message;
    EXPECT_TRUE(from_fifo == document) << from_fifo.size() << " bytes arrived";
    EXPECT_EQ(refused_for_room, 0);  // the FIFO's writes waited in the system

    int pipe_ends[2];
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK), 0);
    const kx::base::InheritedDescriptors inherited = kx::base::record_inherited_descriptors();
    std::string from_pipe;
    std::thread reading_pipe = slow_reader(pipe_ends[0], from_pipe);
    const auto into_pipe = kx::base::detail::write_output_atomically(
        "/dev/fd/" + std::to_string(pipe_ends[1]), document, inherited, calls);
    ::close(pipe_ends[1]);
    reading_pipe.join();
    ::close(pipe_ends[0]);
    ASSERT_TRUE(into_pipe) << into_pipe.error().message;
    EXPECT_TRUE(from_pipe == document) << from_pipe.size() << " bytes arrived";
    EXPECT_GT(refused_for_room, 0);  // the given descriptor stayed non-blocking and was waited for
}

// Kinds that are not written to are refused by what they are, before anything is created: a directory (with
// the system's own text), a socket, and, through the seam (a test may not make devices), a block device and a
// kind this program does not know.
TEST_F(OutputFile, OtherKindsAreRefusedAndNothingIsTouched) {
    fs::create_directories(dir / "folder");
    const fs::path socket_path = dir / "listening.sock";
    const int listening = kx::testing::bound_unix_socket(socket_path);
    ASSERT_GE(listening, 0);
    std::ofstream(dir / "disk", std::ios::binary) << "stands for a device";

    const auto calls_seeing = [](mode_t kind) {
        FileSystemCalls calls = system_file_calls();
        calls.stat = [kind](const char* path, struct stat* status) {
            const int result = ::stat(path, status);
            status->st_mode = kind | 0600;
            return result;
        };
        return calls;
    };
    struct Case {
        const char* name;
        fs::path target;
        FileSystemCalls calls;
        IoError::Kind kind;
        const char* message;
    };
    const Case cases[] = {
        {"directory", dir / "folder", system_file_calls(), IoError::Kind::os, "Is a directory (os error 21)"},
        {"socket", socket_path, system_file_calls(), IoError::Kind::unsupported, "it is a socket"},
        {"block device", dir / "disk", calls_seeing(S_IFBLK), IoError::Kind::unsupported, "it is a block device"},
        {"unknown kind", dir / "disk", calls_seeing(0), IoError::Kind::unsupported,
         "it is not a regular file, a FIFO or a character device"},
    };
    const std::set<std::string> before = entries(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileSystemCalls calls = c.calls;
        int opens = 0;
        calls.open = [&opens](const char* path, int flags, mode_t mode) {
            ++opens;
            return ::open(path, flags, mode);
        };
        const auto written = kx::base::detail::write_output_atomically(c.target, "document", {}, calls);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().kind, c.kind);
        EXPECT_EQ(written.error().message, c.message);
        EXPECT_EQ(opens, 0);
    }
    EXPECT_EQ(entries(dir), before);
    EXPECT_TRUE(entries(dir / "folder").empty());
    EXPECT_EQ(kind_of(socket_path), S_IFSOCK);
    EXPECT_EQ(read_bytes(dir / "disk"), "stands for a device");
    ::close(listening);
}

}  // namespace
}  // namespace output_file_test
