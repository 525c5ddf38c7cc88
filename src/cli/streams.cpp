// cli/streams.cpp: plain write(2) loops, so that a failed write is seen at once and not lost in a buffer.
#include "cli/streams.hpp"

#include <unistd.h>

#include <cerrno>

namespace kx::cli {
namespace {

std::expected<void, base::IoError> write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(base::io_error_from_errno(errno));
        }
        if (written == 0) {
            return std::unexpected(base::write_zero_error());
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

std::expected<void, base::IoError> write_stdout(std::string_view text) { return write_all(STDOUT_FILENO, text); }

std::expected<void, base::IoError> write_stderr(std::string_view text) { return write_all(STDERR_FILENO, text); }

}  // namespace kx::cli
