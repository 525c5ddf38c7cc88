// base/file_lock.cpp: the lock, the wait for it, and the look-up again once it is held.
#include "base/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "base/file_identity.hpp"


namespace kx::base {

namespace {

using Clock = std::chrono::steady_clock;

// Between two tries at a lock held elsewhere. Short, because a holder that makes one edit after another leaves
// only a short gap between them, and a try has to fall into it to get a turn.
constexpr std::chrono::microseconds lock_poll_interval{200};

bool is_absent(int errnum) { return errnum == ENOENT || errnum == ENOTDIR; }

LockError lock_error(LockError::Kind kind, int errnum) { return LockError{kind, io_error_from_errno(errnum)}; }

/// What one try gives: the lock; nothing for a lock held elsewhere; or the system's refusal.
std::expected<bool, LockError> try_lock(int fd, const detail::LockCalls& calls) {
    for (;;) {
        if (calls.flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EWOULDBLOCK) return false;
        if (errno != EINTR) return std::unexpected(lock_error(LockError::Kind::cannot_lock, errno));
    }
}

}  // namespace

HeldLock::HeldLock(HeldLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Closing the descriptor releases the lock.
HeldLock::~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
}

namespace detail {

LockCalls system_lock_calls() {
    return LockCalls{
        .open = [](const char* path, int flags) { return ::open(path, flags); },
        .flock = [](int fd, int operation) { return ::flock(fd, operation); },
        .fstat = [](int fd, struct stat* status) { return ::fstat(fd, status); },
        .stat = [](const char* path, struct stat* status) { return ::stat(path, status); },
        .now = [] { return Clock::now(); },
        .sleep_for = [](std::chrono::microseconds duration) { std::this_thread::sleep_for(duration); },
    };
}

std::expected<ReplacementLock, LockError> lock_for_replacement(const std::filesystem::path& path,
                                                               const LockCalls& calls) {
    if (auto whole = check_path_has_no_nul(path); !whole)
        return std::unexpected(LockError{LockError::Kind::cannot_open_file, whole.error()});
    const Clock::time_point deadline = calls.now() + replacement_lock_wait;
    // The program has one thread and no signal handlers, so the wait is a loop of tries that do not block, with
    // short sleeps between them. Each try opens the path anew: a holder that replaced the file has put a new one
    // there before it lets go of the old one, and the new file is free from that moment.
    for (bool busy = false;; busy = false) {
        // Non-blocking, so that a FIFO's open does not wait for a writer; reading is not affected.
        const int fd = calls.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            const int errnum = errno;
            if (is_absent(errnum)) return ReplacementLock{HeldLock(), false};
            return std::unexpected(lock_error(LockError::Kind::cannot_open_file, errnum));
        }
        HeldLock lock(fd);
        int lock_fd = fd;
        struct stat opened {};
        if (calls.fstat(fd, &opened) != 0) return std::unexpected(lock_error(LockError::Kind::cannot_open_file, errno));
        // A regular file is locked through a descriptor open for writing: NFS emulates flock with a byte-range
        // lock, whose exclusive form it grants only there. Only after fstat has shown a regular file, so that no
        // device or FIFO the path names is opened for writing. The path may name another file by the second open (a
        // rename in between), so that open does not block either (a FIFO without a reader gives ENXIO at once instead
        // of waiting for one for good), and what it opened is checked on its own descriptor: anything but the file
        // first opened is closed unused and the path tried again. A file that the user may not write (or not now) is
        // locked through the descriptor open for reading, as far as the file system allows that.
        bool reopened_same = true;
        if (S_ISREG(opened.st_mode)) {
            const int writable = calls.open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (writable >= 0) {
                HeldLock for_writing(writable);
                struct stat reopened {};
                reopened_same = calls.fstat(writable, &reopened) == 0 && identity_of(opened) == identity_of(reopened);
                if (reopened_same) {
                    lock = std::move(for_writing);
                    lock_fd = writable;
                }
            } else if (errno == ENXIO) {
                reopened_same = false;  // a FIFO, a socket or a device without its other end: not the file opened
            }
        }
        // A path replaced between the two opens is tried again at once.
        if (reopened_same) {
            const auto locked = try_lock(lock_fd, calls);
            if (!locked) return std::unexpected(locked.error());
            busy = !*locked;
            if (*locked) {
                // The lock is on the file that was opened; the path must still name it, or another holder's rename
                // came in between and its file is the one to lock.
                struct stat named {};
                if (calls.stat(path.c_str(), &named) == 0 && identity_of(opened) == identity_of(named))
                    return ReplacementLock{std::move(lock), true, S_ISREG(named.st_mode) && named.st_size == 0};
            }
        }
        // A lock granted on what the path no longer names is tried again at once; the deadline bounds that too.
        if (calls.now() >= deadline) return std::unexpected(LockError{LockError::Kind::timed_out, {}});
        if (busy) calls.sleep_for(lock_poll_interval);
    }
}

}  // namespace detail

std::expected<ReplacementLock, LockError> lock_for_replacement(const std::filesystem::path& path) {
    return detail::lock_for_replacement(path, detail::system_lock_calls());
}

}  // namespace kx::base
