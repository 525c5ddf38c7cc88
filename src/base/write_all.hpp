// base/write_all.hpp: handing a whole buffer to a descriptor, whatever kind of file it is and however it was left.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <string_view>

#include "base/io_error.hpp"

namespace kx::base {

/// One write(2), with the C library's conventions (the count written, or -1 and errno).
using WriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

/// Writes all of `bytes` to `fd` through `write`, from the first unwritten byte until none remain. An interrupted
/// or short write is repeated; a descriptor that another process left non-blocking and that has no room now
/// (EAGAIN) is waited for with poll(2), as a blocking write would wait. Fails with the system's error, or with
/// "failed to write whole buffer" for a write that takes no byte.
std::expected<void, IoError> write_all(int fd, std::string_view bytes, const WriteCall& write);

/// `write_all` through write(2) itself.
std::expected<void, IoError> write_all(int fd, std::string_view bytes);

/// Waits with poll(2) until `fd` is ready for `events` (POLLIN to read, POLLOUT to write) or has failed, which the
/// next read or write then reports: what a blocking descriptor would wait for, on one that another process left
/// non-blocking (EAGAIN). Fails with the system's error of poll(2).
std::expected<void, IoError> wait_until_ready(int fd, short events);

}  // namespace kx::base
