// base/file_lock.hpp: exclusive advisory locks for reading a file, changing it and replacing it by a rename,
// so that two processes doing so to one file take turns instead of one dropping the other's change. The lock is
// the kernel's (flock): it ends when its descriptor is closed, also when the process is killed, and leaves no
// file behind.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>

#include "base/io_error.hpp"

namespace kx::base {

/// How long `lock_for_replacement` waits for a lock held elsewhere.
inline constexpr std::chrono::milliseconds replacement_lock_wait{5000};

/// An exclusive lock on one open file or directory, released (its descriptor closed) when destroyed.
class HeldLock {
public:
    HeldLock() = default;
    explicit HeldLock(int fd) : fd_(fd) {}
    HeldLock(HeldLock&& other) noexcept;
    HeldLock& operator=(HeldLock&& other) noexcept;
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock();

    /// False for a lock that was never taken or has been moved away.
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

/// What `lock_for_replacement` holds.
struct ReplacementLock {
    HeldLock lock;        // not held when the file does not exist
    bool exists = false;  // true: the file itself is locked; false: the path names nothing (yet)
    bool empty = false;   // a regular file that held no bytes once locked: like the empty file standing for a
                          // creation by `create_file_atomically`, which its creator holds locked until the content is
                          // in place, so that locked here it is one no creation holds any more
};

/// Why no lock is held. Nothing is left locked or open after any of them.
struct LockError {
    enum class Kind : std::uint8_t {
        timed_out,         // another holder kept the lock past `replacement_lock_wait`
        cannot_open_file,  // the file cannot be opened for reading: `error`
        cannot_lock,       // the system refused the lock itself: `error`
    };
    Kind kind = Kind::timed_out;
    IoError error;
};

/// Takes an exclusive lock for replacing the file at `path` by a rename, on the file itself (where its links
/// lead). The lock is taken on a descriptor open for writing once the descriptor shows a regular file (a file
/// system that emulates the lock with byte-range locks, as NFS does, grants an exclusive one only there); a file
/// that cannot be opened for writing, and any other kind of file, is locked through its descriptor open for
/// reading. Neither open blocks: a FIFO renamed there in between is not waited for, and what the second open reached
/// is checked on its own descriptor. A path that names nothing gives no lock and `exists` false: a new file is
/// created whole by `create_file_atomically` instead, and locked like any other once it exists. Once the lock is held
/// the path is looked up again: when it names another file by then (one rename replaced it while this call waited)
/// or the file has gone, the lock is dropped and taken anew, so that what is read under the lock is what the path
/// names. A lock held elsewhere is waited for up to `replacement_lock_wait`. Two locks on one file in one process
/// wait for each other like locks of two processes do.
std::expected<ReplacementLock, LockError> lock_for_replacement(const std::filesystem::path& path);

namespace detail {

/// The system calls and the clock of `lock_for_replacement`, with the C library's conventions (result -1 and
/// errno on failure). Tests replace one to hold a lock at a chosen moment, to fail a call or to let time pass.
struct LockCalls {
    std::function<int(const char* path, int flags)> open;
    std::function<int(int fd, int operation)> flock;
    std::function<int(int fd, struct stat* status)> fstat;
    std::function<int(const char* path, struct stat* status)> stat;
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::microseconds)> sleep_for;
};

/// The real calls and the monotonic clock.
LockCalls system_lock_calls();

std::expected<ReplacementLock, LockError> lock_for_replacement(const std::filesystem::path& path,
                                                               const LockCalls& calls);

}  // namespace detail

}  // namespace kx::base
