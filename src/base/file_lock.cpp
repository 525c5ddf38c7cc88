// base/file_lock.cpp: the lock, the wait for it, and the look-up again once it is held.
#include "base/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "base/atomic_file.hpp"

namespace kx::base {

namespace {

using Clock = std::chrono::steady_clock;

// Between two tries at a lock held elsewhere. Short, because a holder that makes one edit after another leaves
// only a short gap between them, and a try has to fall into it to get a turn.
constexpr std::chrono::microseconds lock_poll_interval{200};

bool is_absent(int errnum) { return errnum == ENOENT || errnum == ENOTDIR; }

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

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

std::expected<ReplacementLock, LockError> lock_for_replacement(const std::filesystem::path& path, bool create,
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
        if (fd >= 0) {
            HeldLock lock(fd);
            const auto locked = try_lock(fd, calls);
            if (!locked) return std::unexpected(locked.error());
            busy = !*locked;
            if (*locked) {
                // The lock is on the file that was opened; the path must still name it, or another holder's rename
                // came in between and its file is the one to lock.
                struct stat held {};
                struct stat named {};
                if (calls.fstat(fd, &held) == 0 && calls.stat(path.c_str(), &named) == 0 && same_file(held, named))
                    return ReplacementLock{std::move(lock), true};
            }
        } else {
            const int errnum = errno;
            if (!is_absent(errnum)) return std::unexpected(lock_error(LockError::Kind::cannot_open_file, errnum));
            if (!create) return ReplacementLock{HeldLock(), false};

            // Nothing to lock yet: the directory the writer will create the file in stands for it.
            const auto target = base::final_link_target(path);
            if (!target) return std::unexpected(LockError{LockError::Kind::cannot_open_directory, target.error()});
            const std::filesystem::path parent = target->parent_path();
            const std::filesystem::path directory = parent.empty() ? std::filesystem::path(".") : parent;
            const int directory_fd = calls.open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (directory_fd < 0) return std::unexpected(lock_error(LockError::Kind::cannot_open_directory, errno));
            HeldLock lock(directory_fd);
            const auto locked = try_lock(directory_fd, calls);
            if (!locked) return std::unexpected(locked.error());
            busy = !*locked;
            // Still nothing there: this call creates the file. Otherwise another one did, and its file is what to lock.
            struct stat named {};
            if (*locked && calls.stat(path.c_str(), &named) != 0 && is_absent(errno))
                return ReplacementLock{std::move(lock), false};
        }
        // A lock granted on what the path no longer names is tried again at once; the deadline bounds that too.
        if (calls.now() >= deadline) return std::unexpected(LockError{LockError::Kind::timed_out, {}});
        if (busy) calls.sleep_for(lock_poll_interval);
    }
}

}  // namespace detail

std::expected<ReplacementLock, LockError> lock_for_replacement(const std::filesystem::path& path, bool create) {
    return detail::lock_for_replacement(path, create, detail::system_lock_calls());
}

}  // namespace kx::base
