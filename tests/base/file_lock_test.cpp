// Locks for a read-change-replace of one file: what is locked, the wait and its deadline, a path that changes
// while the lock is waited for, and the system's refusals.
#include "base/file_lock.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kx::base::LockError;
using kx::base::detail::LockCalls;
using kx::base::detail::system_lock_calls;
using namespace std::chrono_literals;

void put_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Whether someone holds an exclusive lock on what `path` names: a lock of our own through another open file
// is refused then. flock locks belong to the open file, so this is so within one process too.
bool locked_elsewhere(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool refused = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return refused;
}

class FileLock : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "kx_lock_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        descriptors_before = open_descriptors();
    }
    void TearDown() override {
        fs::remove_all(dir);
        EXPECT_EQ(open_descriptors(), descriptors_before) << "a descriptor was left open";
    }

    // The real calls with a clock that only moves when the lock code sleeps.
    LockCalls calls_with_test_clock() {
        LockCalls calls = system_lock_calls();
        calls.now = [this] { return std::chrono::steady_clock::time_point{} + elapsed; };
        calls.sleep_for = [this](std::chrono::microseconds duration) {
            elapsed += duration;
            ++sleeps;
            if (on_sleep) on_sleep();
        };
        return calls;
    }

    fs::path dir;
    std::size_t descriptors_before = 0;
    std::chrono::microseconds elapsed{0};
    int sleeps = 0;
    std::function<void()> on_sleep;
};

TEST_F(FileLock, LocksTheFileWhereItsLinkLeads) {
    put_file(dir / "project.json", "{}");
    fs::create_symlink("project.json", dir / "link.json");
    for (const char* named : {"project.json", "link.json"}) {
        SCOPED_TRACE(named);
        {
            auto locked = kx::base::lock_for_replacement(dir / named);
            ASSERT_TRUE(locked);
            EXPECT_TRUE(locked->exists);
            EXPECT_TRUE(locked->lock.held());
            EXPECT_TRUE(locked_elsewhere(dir / "project.json"));
            EXPECT_FALSE(locked_elsewhere(dir));
        }
        EXPECT_FALSE(locked_elsewhere(dir / "project.json"));  // released with the lock object
    }
    EXPECT_EQ(fs::read_symlink(dir / "link.json"), "project.json");
}

// A holder that keeps the lock is waited for until the deadline and no longer; one that lets go in time
// hands the lock over.
TEST_F(FileLock, ALockHeldElsewhereIsWaitedForUntilTheDeadline) {
    const fs::path path = dir / "project.json";
    put_file(path, "{}");
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    const auto timed_out = kx::base::detail::lock_for_replacement(path, calls_with_test_clock());
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().kind, LockError::Kind::timed_out);
    EXPECT_GE(elapsed, kx::base::replacement_lock_wait);
    EXPECT_LE(elapsed, kx::base::replacement_lock_wait + 1ms);
    EXPECT_GT(sleeps, 100);  // many short tries, not one long sleep

    elapsed = {};
    on_sleep = [&] {
        if (elapsed >= 3s) ::flock(holder, LOCK_UN);
    };
    const auto handed_over = kx::base::detail::lock_for_replacement(path, calls_with_test_clock());
    ASSERT_TRUE(handed_over);
    EXPECT_TRUE(handed_over->exists);
    EXPECT_GE(elapsed, 3s);
    EXPECT_LT(elapsed, 3s + 10ms);
    ::close(holder);
}

// The holder replaced the file by a rename while this call waited: the lock it then gets is on a file the path
// no longer names, so it starts over and locks the new file, whose content is what must be read.
TEST_F(FileLock, AFileReplacedWhileWaitingIsLockedAgainWhereThePathNowLeads) {
    const fs::path path = dir / "project.json";
    put_file(path, "old");
    put_file(dir / "next.json", "new");
    LockCalls calls = system_lock_calls();
    int tries = 0;  // each opens the path for reading, then for writing
    calls.open = [&](const char* name, int flags) {
        if ((flags & O_ACCMODE) == O_RDONLY) ++tries;
        return ::open(name, flags);
    };
    bool replaced = false;
    calls.flock = [&](int fd, int operation) {
        if (!replaced) {
            replaced = true;
            EXPECT_EQ(::rename((dir / "next.json").c_str(), path.c_str()), 0);
        }
        return ::flock(fd, operation);
    };
    const auto locked = kx::base::detail::lock_for_replacement(path, calls);
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked->exists);
    EXPECT_EQ(tries, 2);
    EXPECT_TRUE(locked_elsewhere(path));  // the new file is the locked one
}

// A path that names nothing, also through a link to nothing or below a missing directory, gives no lock; nothing
// is created and no directory is locked (a new file is created whole elsewhere, not under this lock).
TEST_F(FileLock, APathThatNamesNothingGivesNoLockAndCreatesNothing) {
    fs::create_directories(dir / "links");
    fs::create_symlink("../real/new.json", dir / "links" / "new.json");
    put_file(dir / "plain.txt", "not a directory");
    for (const fs::path& path : {dir / "fresh.json", dir / "links" / "new.json", dir / "missing" / "new.json",
                                 dir / "plain.txt" / "new.json"}) {
        SCOPED_TRACE(path.string());
        const auto nothing = kx::base::lock_for_replacement(path);
        ASSERT_TRUE(nothing);
        EXPECT_FALSE(nothing->exists);
        EXPECT_FALSE(nothing->lock.held());
        EXPECT_FALSE(locked_elsewhere(dir));
        EXPECT_FALSE(locked_elsewhere(dir / "links"));
    }
    EXPECT_FALSE(fs::exists(dir / "fresh.json"));
    EXPECT_FALSE(fs::exists(dir / "real"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// An empty regular file is what a creation without hard links or rename flags puts under the name before its
// content, locked until the content is in place: locked here, it is said to be empty, so that a creation can take it
// over. Only that: a file with content, a FIFO and a directory are not.
TEST_F(FileLock, AnEmptyRegularFileIsSaidToBeEmptyOnceLocked) {
    put_file(dir / "empty.json", "");
    put_file(dir / "project.json", "{}");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const std::pair<const char*, bool> cases[] = {
        {"empty.json", true}, {"project.json", false}, {"pipe", false}, {".", false}};
    for (const auto& [name, empty] : cases) {
        SCOPED_TRACE(name);
        const auto locked = kx::base::lock_for_replacement(dir / name);
        ASSERT_TRUE(locked) << locked.error().error.message;
        EXPECT_TRUE(locked->exists);
        EXPECT_EQ(locked->empty, empty);
    }
}

// NFS emulates flock with a byte-range lock, whose exclusive form needs a descriptor open for writing: on a
// read-only one it fails with EBADF. A regular file is therefore locked through a descriptor open for writing;
// one the user may not write keeps the read-only descriptor (and, on such a file system, its refusal). Anything
// that is not a regular file is never opened for writing.
TEST_F(FileLock, ARegularFileIsLockedThroughADescriptorOpenForWriting) {
    put_file(dir / "project.json", "{}");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        fs::path path;
        bool like_nfs;       // flock refuses an exclusive lock on a read-only descriptor with EBADF
        bool may_write;      // opening for writing succeeds
        bool locked;         // the call succeeds
        int locked_through;  // the access mode of the descriptor flock was given
    };
    const Case cases[] = {
        {"local file", dir / "project.json", false, true, true, O_WRONLY},
        {"file on NFS", dir / "project.json", true, true, true, O_WRONLY},
        {"read-only local file", dir / "project.json", false, false, true, O_RDONLY},
        {"read-only file on NFS", dir / "project.json", true, false, false, O_RDONLY},
        {"directory", dir, false, true, true, O_RDONLY},
        {"FIFO", dir / "pipe", false, true, true, O_RDONLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockCalls calls = system_lock_calls();
        std::vector<int> modes_opened;
        calls.open = [&](const char* name, int flags) {
            modes_opened.push_back(flags & O_ACCMODE);
            if ((flags & O_ACCMODE) != O_RDONLY && !c.may_write) {
                errno = EACCES;
                return -1;
            }
            return ::open(name, flags);
        };
        int mode_locked = -1;
        calls.flock = [&](int fd, int operation) {
            mode_locked = ::fcntl(fd, F_GETFL) & O_ACCMODE;
            if (c.like_nfs && (operation & LOCK_EX) != 0 && mode_locked == O_RDONLY) {
                errno = EBADF;
                return -1;
            }
            return ::flock(fd, operation);
        };
        const auto locked = kx::base::detail::lock_for_replacement(c.path, calls);
        EXPECT_EQ(mode_locked, c.locked_through);
        if (c.path == dir / "pipe" || c.path == dir) {
            EXPECT_EQ(modes_opened, std::vector<int>{O_RDONLY});
        }
        if (!c.locked) {
            ASSERT_FALSE(locked);
            EXPECT_EQ(locked.error().kind, LockError::Kind::cannot_lock);
            EXPECT_EQ(locked.error().error.message, "Bad file descriptor (os error 9)");
            EXPECT_FALSE(locked_elsewhere(c.path));
            continue;
        }
        ASSERT_TRUE(locked) << locked.error().error.message;
        EXPECT_TRUE(locked->exists);
        if (c.path != dir / "pipe") {
            EXPECT_TRUE(locked_elsewhere(c.path));
        }
    }
    EXPECT_FALSE(locked_elsewhere(dir / "project.json"));
}

TEST_F(FileLock, RefusalsOfTheSystemAreReportedAndReleaseEverything) {
    put_file(dir / "project.json", "{}");
    LockCalls no_locks = system_lock_calls();
    no_locks.flock = [](int, int) {
        errno = ENOLCK;
        return -1;
    };
    LockCalls unreadable = system_lock_calls();
    unreadable.open = [](const char*, int) {
        errno = EACCES;
        return -1;
    };
    struct Case {
        const char* name;
        fs::path path;
        LockCalls calls;
        LockError::Kind kind;
        std::string message;
    };
    const Case cases[] = {
        {"lock refused", dir / "project.json", no_locks, LockError::Kind::cannot_lock,
         "No locks available (os error 37)"},
        {"file cannot be opened", dir / "project.json", unreadable, LockError::Kind::cannot_open_file,
         "Permission denied (os error 13)"},
        {"NUL byte", (dir / "project.json").string() + std::string(1, '\0') + "x", system_lock_calls(),
         LockError::Kind::cannot_open_file, "file name contained an unexpected NUL byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto locked = kx::base::detail::lock_for_replacement(c.path, c.calls);
        ASSERT_FALSE(locked);
        EXPECT_EQ(locked.error().kind, c.kind);
        EXPECT_EQ(locked.error().error.message, c.message);
        EXPECT_FALSE(locked_elsewhere(dir / "project.json"));
        EXPECT_FALSE(locked_elsewhere(dir));
    }
}

}  // namespace
