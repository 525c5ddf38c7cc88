// base/write_all.cpp: the write loop every writer of the program shares.
#include "base/write_all.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kx::base {

std::expected<void, IoError> write_all(int fd, std::string_view bytes, const WriteCall& write) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            const int errnum = errno;
            if (errnum == EINTR) continue;
            // The descriptor's flags belong to its whole open file description, shared with whoever handed it
            // over: it is waited for here instead of being made blocking behind their back.
            if (errnum == EAGAIN) {
                if (auto room = wait_until_ready(fd, POLLOUT); !room) return room;
                continue;
            }
            return std::unexpected(io_error_from_errno(errnum));
        }
        if (written == 0) return std::unexpected(write_zero_error());
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, IoError> wait_until_ready(int fd, short events) {
    pollfd watched{.fd = fd, .events = events, .revents = 0};
    while (::poll(&watched, 1, -1) < 0)
        if (errno != EINTR) return std::unexpected(io_error_from_errno(errno));
    return {};
}

std::expected<void, IoError> write_all(int fd, std::string_view bytes) {
    return write_all(fd, bytes, [](int to, const void* data, std::size_t size) { return ::write(to, data, size); });
}

}  // namespace kx::base
