// Locks for a read-change-replace of one file: what is locked, the wait and its deadline, a path that changes
// while the lock is waited for, and the system's refusals.
#include "base/file_lock.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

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
            auto locked = kx::base::lock_for_replacement(dir / named, false);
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

    const auto timed_out = kx::base::detail::lock_for_replacement(path, false, calls_with_test_clock());
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().kind, LockError::Kind::timed_out);
    EXPECT_GE(elapsed, kx::base::replacement_lock_wait);
    EXPECT_LE(elapsed, kx::base::replacement_lock_wait + 1ms);
    EXPECT_GT(sleeps, 100);  // many short tries, not one long sleep

    elapsed = {};
    on_sleep = [&] {
        if (elapsed >= 3s) ::flock(holder, LOCK_UN);
    };
    const auto handed_over = kx::base::detail::lock_for_replacement(path, false, calls_with_test_clock());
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
    int opens = 0;
    calls.open = [&](const char* name, int flags) {
        ++opens;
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
    const auto locked = kx::base::detail::lock_for_replacement(path, false, calls);
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked->exists);
    EXPECT_EQ(opens, 2);
    EXPECT_TRUE(locked_elsewhere(path));  // the new file is the locked one
}

// Nothing to lock yet: the directory the file is created in is locked instead, that of the link's end for a
// link to nothing. Without creation nothing is locked.
TEST_F(FileLock, AMissingFileLocksTheDirectoryItWillBeCreatedIn) {
    fs::create_directories(dir / "real");
    fs::create_directories(dir / "links");
    fs::create_symlink("../real/new.json", dir / "links" / "new.json");
    {
        const auto locked = kx::base::lock_for_replacement(dir / "fresh.json", true);
        ASSERT_TRUE(locked);
        EXPECT_FALSE(locked->exists);
        EXPECT_TRUE(locked->lock.held());
        EXPECT_TRUE(locked_elsewhere(dir));
    }
    {
        const auto locked = kx::base::lock_for_replacement(dir / "links" / "new.json", true);
        ASSERT_TRUE(locked);
        EXPECT_FALSE(locked->exists);
        EXPECT_TRUE(locked_elsewhere(dir / "real"));
        EXPECT_FALSE(locked_elsewhere(dir / "links"));
    }
    const auto nothing = kx::base::lock_for_replacement(dir / "fresh.json", false);
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(nothing->exists);
    EXPECT_FALSE(nothing->lock.held());
    EXPECT_FALSE(locked_elsewhere(dir));
    EXPECT_FALSE(fs::exists(dir / "fresh.json"));
}

// Another creator made the file while this call waited for the directory: the file is what gets locked.
TEST_F(FileLock, AFileCreatedWhileWaitingForItsDirectoryIsLockedInstead) {
    const fs::path path = dir / "project.json";
    LockCalls calls = system_lock_calls();
    int locks = 0;
    calls.flock = [&](int fd, int operation) {
        if (locks++ == 0) put_file(path, "{}");
        return ::flock(fd, operation);
    };
    const auto locked = kx::base::detail::lock_for_replacement(path, true, calls);
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked->exists);
    EXPECT_EQ(locks, 2);
    EXPECT_TRUE(locked_elsewhere(path));
    EXPECT_FALSE(locked_elsewhere(dir));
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
        bool create;
        LockCalls calls;
        LockError::Kind kind;
        std::string message;
    };
    const Case cases[] = {
        {"lock refused", dir / "project.json", false, no_locks, LockError::Kind::cannot_lock,
         "No locks available (os error 37)"},
        {"lock of the directory refused", dir / "new.json", true, no_locks, LockError::Kind::cannot_lock,
         "No locks available (os error 37)"},
        {"file cannot be opened", dir / "project.json", false, unreadable, LockError::Kind::cannot_open_file,
         "Permission denied (os error 13)"},
        {"directory missing", dir / "missing" / "new.json", true, system_lock_calls(),
         LockError::Kind::cannot_open_directory, "No such file or directory (os error 2)"},
        {"NUL byte", (dir / "project.json").string() + std::string(1, '\0') + "x", false, system_lock_calls(),
         LockError::Kind::cannot_open_file, "file name contained an unexpected NUL byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto locked = kx::base::detail::lock_for_replacement(c.path, c.create, c.calls);
        ASSERT_FALSE(locked);
        EXPECT_EQ(locked.error().kind, c.kind);
        EXPECT_EQ(locked.error().error.message, c.message);
        EXPECT_FALSE(locked_elsewhere(dir / "project.json"));
        EXPECT_FALSE(locked_elsewhere(dir));
    }
}

}  // namespace
