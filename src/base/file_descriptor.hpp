// base/file_descriptor.hpp: an open file descriptor, closed on every way out.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <expected>
#include <utility>

#include "base/io_error.hpp"

namespace kx::base {

/// Owns an open descriptor and closes it when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    /// Closes it now, where a write's last error may show; a failure other than an interruption is the system's
    /// error.
    std::expected<void, IoError> close() {
        if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) return std::unexpected(io_error_from_errno(errno));
        return {};
    }

private:
    int fd_ = -1;
};

}  // namespace kx::base
