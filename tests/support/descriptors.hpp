// tests/support/descriptors.hpp: what a test does with descriptors of its own: read a pipe or a FIFO to its end,
// feed a FIFO to its reader, and listen on a Unix socket.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

namespace kx::testing {

/// Everything `fd` gives until its writers are gone, or what came until nothing more came for `quiet`. With a
/// `pause` after each read of at most 4 KiB, a reader slower than its writer.
inline std::string read_until_closed(int fd, std::chrono::milliseconds quiet = std::chrono::seconds(10),
                                     std::chrono::microseconds pause = {}) {
    std::string text;
    std::array<char, 4096> buffer{};
    for (;;) {
        pollfd watched{fd, POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(quiet.count())) <= 0) break;
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        text.append(buffer.data(), static_cast<std::size_t>(n));
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    return text;
}

/// Writes `bytes` into the FIFO at `path` once a process has opened it for reading, and closes it: the writer that a
/// reader of a FIFO waits for. Unlike a writer waiting in its open, it gives up when no reader has come within
/// `limit`, or the reader has not taken the bytes by then, so that a test joining its thread ends either way; false
/// then. Run it on a thread of its own: SIGPIPE is blocked there, so a reader that goes away early is an error.
inline bool feed_fifo(const std::filesystem::path& path, std::string_view bytes,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    int fd = -1;
    // Opened non-blocking, the FIFO refuses a writer (ENXIO) until a reader has it open, instead of waiting.
    while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        if ((errno != ENXIO && errno != EINTR) || left().count() <= 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        pollfd watched{fd, POLLOUT, 0};
        if (written < 0 && (errno == EINTR || (errno == EAGAIN && left().count() > 0 &&
                                               ::poll(&watched, 1, static_cast<int>(left().count())) > 0)))
            continue;
        ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

/// A Unix stream socket bound to `path` (which must fit a socket address), or -1.
inline int bound_unix_socket(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof(address.sun_path)) return -1;
    std::strcpy(address.sun_path, path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace kx::testing
