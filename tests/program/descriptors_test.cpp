// The standard streams and descriptors the program is started with, as it meets them on the command line and in the
// tool server: a standard input left non-blocking. Every run has a deadline.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "program_run.hpp"

namespace descriptors_test {
namespace {

using kx::testing::ProcessResult;
using kx::testing::ProgramRun;

constexpr std::chrono::seconds run_limit(120);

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

// A client may hand over the non-blocking end of a pipe or a socket as standard input: the server waits for each
// request instead of failing at once with EAGAIN, answers them as they come, and ends when the client closes it.
TEST_F(ProgramRun, TheToolServerWaitsForANonBlockingStandardInput) {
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
            ASSERT_EQ(::write(input[1], request.data(), request.size()), static_cast<ssize_t>(request.size()));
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

}  // namespace
}  // namespace descriptors_test
