// tests/support/descriptors.hpp: what a test does with descriptors of its own: read a pipe or a FIFO to its end,
// and listen on a Unix socket.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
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
