// Atomic replacement of files: temporary names, failures at every step, leftovers and permissions.
#include "base/atomic_file.hpp"
#include "base/output_file.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <stdexcept>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kx::base::IoError;
using kx::base::detail::FileSystemCalls;
using kx::base::detail::system_file_calls;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::set<std::string> entries(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "kx_atomic_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // The real calls, recording the path of every creation attempt.
    FileSystemCalls recording_calls() {
        FileSystemCalls calls = system_file_calls();
        calls.open = [this](const char* path, int flags, mode_t mode) {
            opened.emplace_back(path);
            return system_file_calls().open(path, flags, mode);
        };
        return calls;
    }

    fs::path dir;
    std::vector<fs::path> opened;
    const std::string pid = std::to_string(::getpid());
};

TEST_F(AtomicFile, ProjectWriterCreatesTheTargetThroughACountedTemporaryName) {
    const fs::path target = dir / "a.json";
    ASSERT_TRUE(kx::base::detail::write_file_atomically(target, "first", recording_calls()));
    ASSERT_TRUE(kx::base::detail::write_file_atomically(dir / "b.json", "second", recording_calls()));

    EXPECT_EQ(read_bytes(target), "first");
    EXPECT_EQ(read_bytes(dir / "b.json"), "second");
    EXPECT_EQ(entries(dir), (std::set<std::string>{"a.json", "b.json"}));

    // ".a.json.{pid}-{n}.tmp", then the next counter value for the next save, even to another target.
    ASSERT_EQ(opened.size(), 2u);
    const std::string prefix = ".a.json." + pid + "-";
    const std::string first = opened[0].filename().string();
    ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
    ASSERT_TRUE(first.ends_with(".tmp")) << first;
    const std::uint64_t counter = std::stoull(first.substr(prefix.size()));
    EXPECT_EQ(opened[0].parent_path(), dir);
    EXPECT_EQ(opened[1].filename().string(), ".b.json." + pid + "-" + std::to_string(counter + 1) + ".tmp");
}

TEST_F(AtomicFile, ReplacingKeepsTheTargetsPermissionBits) {
    const fs::path target = dir / "kept.json";
    write_bytes(target, "old content that is longer");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

    ASSERT_TRUE(kx::base::write_file_atomically(target, "new"));
    EXPECT_EQ(read_bytes(target), "new");
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    ASSERT_TRUE(kx::base::write_output_atomically(target, "", {}));
    EXPECT_EQ(read_bytes(target), "");  // empty bytes give an empty file
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
}

TEST_F(AtomicFile, MissingDirectoryFailsAtOnceAndCreatesNothing) {
    const fs::path target = dir / "missing" / "a.json";
    for (const bool output_writer : {false, true}) {
        SCOPED_TRACE(output_writer ? "output writer" : "project writer");
        opened.clear();
        const auto written = output_writer
                                 ? kx::base::detail::write_output_atomically(target, "x", {}, recording_calls())
                                 : kx::base::detail::write_file_atomically(target, "x", recording_calls());
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().kind, IoError::Kind::os);
        EXPECT_EQ(written.error().os_error, ENOENT);
        EXPECT_EQ(written.error().message, "No such file or directory (os error 2)");
        EXPECT_EQ(opened.size(), 1u);  // no further names are tried
        EXPECT_TRUE(entries(dir).empty());
    }
}

TEST_F(AtomicFile, PathWithoutFileNameIsRefusedBeforeAnythingIsCreated) {
    for (const fs::path& target : {fs::path(), fs::path("/"), dir / "..", fs::path(dir.string() + "/")}) {
        SCOPED_TRACE(target.string());
        opened.clear();
        const auto written = kx::base::detail::write_file_atomically(target, "x", recording_calls());
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().kind, IoError::Kind::invalid_input);
        EXPECT_EQ(written.error().message, "path does not name a file");
        EXPECT_TRUE(opened.empty());
    }
}

// The system calls would stop at U+0000 and so create or replace "a.json" instead of the file named.
TEST_F(AtomicFile, PathHoldingANulByteIsRefusedAndTouchesNothing) {
    write_bytes(dir / "a.json", "old");
    const fs::path target = (dir / "a.json").string() + std::string(1, '\0') + "x";
    for (const bool output_writer : {false, true}) {
        SCOPED_TRACE(output_writer ? "output writer" : "project writer");
        opened.clear();
        const auto written = output_writer
                                 ? kx::base::detail::write_output_atomically(target, "new", {}, recording_calls())
                                 : kx::base::detail::write_file_atomically(target, "new", recording_calls());
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().kind, IoError::Kind::invalid_input);
        EXPECT_EQ(written.error().message, "file name contained an unexpected NUL byte");
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(read_bytes(dir / "a.json"), "old");
        EXPECT_EQ(entries(dir), std::set<std::string>{"a.json"});
    }
}

// Each step that can fail after the temporary file exists: the old target stays byte for byte and the
// temporary file is gone.
TEST_F(AtomicFile, FailureAfterCreationLeavesTheOldTargetAndRemovesTheTemporaryFile) {
    struct FailureCase {
        const char* name;
        void (*break_calls)(FileSystemCalls&);
        IoError::Kind kind;
        const char* message;
    };
    const FailureCase cases[] = {
        {"disk full halfway",
         [](FileSystemCalls& calls) {
             calls.write = [count = 0](int fd, const void* data, std::size_t size) mutable -> ssize_t {
                 if (count++ == 0) return ::write(fd, data, size / 2);
                 errno = ENOSPC;
                 return -1;
             };
         },
         IoError::Kind::os, "No space left on device (os error 28)"},
        {"write accepts nothing",
         [](FileSystemCalls& calls) { calls.write = [](int, const void*, std::size_t) -> ssize_t { return 0; }; },
         IoError::Kind::write_zero, "failed to write whole buffer"},
        {"flush fails",
         [](FileSystemCalls& calls) {
             calls.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         },
         IoError::Kind::os, "Input/output error (os error 5)"},
        {"rename refused",
         [](FileSystemCalls& calls) {
             calls.rename = [](const char*, const char*) {
                 errno = EACCES;
                 return -1;
             };
         },
         IoError::Kind::os, "Permission denied (os error 13)"},
    };
    const fs::path target = dir / "project.json";
    const std::string old_bytes = "{\n  \"old\": true\n}\n";
    const std::string new_bytes(100000, 'n');
    for (const FailureCase& c : cases) {
        for (const bool output_writer : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (output_writer ? ", output writer" : ", project writer"));
            write_bytes(target, old_bytes);
            FileSystemCalls calls = recording_calls();
            c.break_calls(calls);
            const auto written = output_writer ? kx::base::detail::write_output_atomically(target, new_bytes, {}, calls)
                                               : kx::base::detail::write_file_atomically(target, new_bytes, calls);
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error().kind, c.kind);
            EXPECT_EQ(written.error().message, c.message);
            EXPECT_EQ(read_bytes(target), old_bytes);
            EXPECT_EQ(entries(dir), std::set<std::string>{"project.json"});
        }
    }
}

// The data reaches stable storage before the rename makes it the target: create, write, flush, rename,
// all on the one temporary file, for both writers.
TEST_F(AtomicFile, FlushesTheTemporaryFileBeforeRenamingIt) {
    for (const bool output_writer : {false, true}) {
        SCOPED_TRACE(output_writer ? "output writer" : "project writer");
        std::vector<std::string> steps;
        int temp_fd = -1;
        std::string temp_path;
        FileSystemCalls calls = system_file_calls();
        calls.open = [&](const char* path, int flags, mode_t mode) {
            EXPECT_NE(flags & O_EXCL, 0);
            EXPECT_NE(flags & O_CREAT, 0);
            temp_fd = ::open(path, flags, mode);
            temp_path = path;
            steps.push_back("open");
            return temp_fd;
        };
        calls.write = [&](int fd, const void* data, std::size_t size) {
            EXPECT_EQ(fd, temp_fd);
            steps.push_back("write");
            return ::write(fd, data, size);
        };
        calls.fsync = [&](int fd) {
            EXPECT_EQ(fd, temp_fd);
            steps.push_back("fsync");
            return ::fsync(fd);
        };
        calls.rename = [&](const char* from, const char* to) {
            EXPECT_EQ(from, temp_path);
            steps.push_back("rename");
            return ::rename(from, to);
        };
        const fs::path target = dir / "ordered.json";
        const auto written = output_writer ? kx::base::detail::write_output_atomically(target, "bytes", {}, calls)
                                           : kx::base::detail::write_file_atomically(target, "bytes", calls);
        ASSERT_TRUE(written);
        EXPECT_EQ(steps, (std::vector<std::string>{"open", "write", "fsync", "rename"}));
        EXPECT_EQ(fs::path(temp_path).parent_path(), dir);
        EXPECT_EQ(read_bytes(target), "bytes");
        EXPECT_EQ(entries(dir), std::set<std::string>{"ordered.json"});
    }
}

TEST_F(AtomicFile, InterruptedWritesAreRepeated) {
    FileSystemCalls calls = system_file_calls();
    calls.write = [interrupted = false](int fd, const void* data, std::size_t size) mutable -> ssize_t {
        if (!interrupted) {
            interrupted = true;
            errno = EINTR;
            return -1;
        }
        return ::write(fd, data, size < 3 ? size : 3);  // short writes continue where they stopped
    };
    const fs::path target = dir / "out.json";
    ASSERT_TRUE(kx::base::detail::write_output_atomically(target, "complete text", {}, calls));
    EXPECT_EQ(read_bytes(target), "complete text");
}

TEST_F(AtomicFile, ProjectWriterSkipsLeftoverNamesAndGivesUpAfter64) {
    // Find the next counter value, then leave files of the two names after it.
    ASSERT_TRUE(kx::base::detail::write_file_atomically(dir / "a.json", "probe", recording_calls()));
    const std::string prefix = ".a.json." + pid + "-";
    const std::uint64_t next = std::stoull(opened.back().filename().string().substr(prefix.size())) + 1;
    const auto temp_name = [&](std::uint64_t n) { return prefix + std::to_string(n) + ".tmp"; };
    write_bytes(dir / temp_name(next), "leftover 1");
    write_bytes(dir / temp_name(next + 1), "leftover 2");

    opened.clear();
    ASSERT_TRUE(kx::base::detail::write_file_atomically(dir / "a.json", "saved", recording_calls()));
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened.back().filename().string(), temp_name(next + 2));
    EXPECT_EQ(read_bytes(dir / "a.json"), "saved");
    EXPECT_EQ(read_bytes(dir / temp_name(next)), "leftover 1");
    EXPECT_EQ(read_bytes(dir / temp_name(next + 1)), "leftover 2");

    // Every name taken: the 64th creation error is returned.
    FileSystemCalls taken = system_file_calls();
    int attempts = 0;
    taken.open = [&](const char*, int, mode_t) {
        ++attempts;
        errno = EEXIST;
        return -1;
    };
    const auto written = kx::base::detail::write_file_atomically(dir / "a.json", "never", taken);
    ASSERT_FALSE(written);
    EXPECT_EQ(attempts, 64);
    EXPECT_EQ(written.error().os_error, EEXIST);
    EXPECT_EQ(written.error().message, "File exists (os error 17)");
    EXPECT_EQ(read_bytes(dir / "a.json"), "saved");
}

TEST_F(AtomicFile, OutputWriterSkipsLeftoversOfItsOwnNamesAndGivesUpAfter32) {
    const fs::path target = dir / "results.json";
    const auto temp_name = [&](int n) { return ".results.json.tmp." + pid + "." + std::to_string(n); };
    write_bytes(dir / temp_name(0), "leftover 0");
    write_bytes(dir / temp_name(1), "leftover 1");

    ASSERT_TRUE(kx::base::detail::write_output_atomically(target, "results", {}, recording_calls()));
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[2], dir / temp_name(2));
    EXPECT_EQ(read_bytes(target), "results");
    EXPECT_EQ(entries(dir), (std::set<std::string>{"results.json", temp_name(0), temp_name(1)}));
    EXPECT_EQ(read_bytes(dir / temp_name(0)), "leftover 0");

    for (int n = 2; n < 32; ++n) write_bytes(dir / temp_name(n), "taken");
    const auto written = kx::base::write_output_atomically(target, "never", {});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, IoError::Kind::already_exists);
    EXPECT_EQ(written.error().message, "could not create a temporary output file");
    EXPECT_EQ(read_bytes(target), "results");
    EXPECT_EQ(entries(dir).size(), 33u);
}

// Content made piece by piece lands whole: every piece in order, through the output writer's names. A failure
// of a piece, or of the producer itself after some pieces were written, leaves the old target and no
// temporary file.
TEST_F(AtomicFile, OutputWrittenInPiecesLandsWholeOrNotAtAll) {
    const fs::path target = dir / "results.json";
    const auto three_pieces = [](const kx::base::WriteBytes& write) -> std::expected<void, IoError> {
        for (const std::string_view piece : {"{\n", "  \"a\": 1\n", "}\n"})
            if (auto written = write(piece); !written) return written;
        return {};
    };
    ASSERT_TRUE(kx::base::detail::write_output_atomically_in_pieces(target, three_pieces, {}, recording_calls()));
    EXPECT_EQ(read_bytes(target), "{\n  \"a\": 1\n}\n");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], dir / (".results.json.tmp." + pid + ".0"));
    EXPECT_EQ(entries(dir), std::set<std::string>{"results.json"});

    FileSystemCalls full_disk = recording_calls();
    full_disk.write = [count = 0](int fd, const void* data, std::size_t size) mutable -> ssize_t {
        if (count++ < 2) return ::write(fd, data, size);
        errno = ENOSPC;
        return -1;
    };
    const auto on_full_disk = kx::base::detail::write_output_atomically_in_pieces(target, three_pieces, {}, full_disk);
    ASSERT_FALSE(on_full_disk);
    EXPECT_EQ(on_full_disk.error().message, "No space left on device (os error 28)");

    const auto giving_up = [](const kx::base::WriteBytes& write) -> std::expected<void, IoError> {
        if (auto written = write("{\n"); !written) return written;
        return std::unexpected(IoError{.kind = IoError::Kind::invalid_input, .os_error = 0, .message = "given up"});
    };
    const auto given_up = kx::base::write_output_atomically_in_pieces(target, giving_up, {});
    ASSERT_FALSE(given_up);
    EXPECT_EQ(given_up.error().message, "given up");

    EXPECT_EQ(read_bytes(target), "{\n  \"a\": 1\n}\n");
    EXPECT_EQ(entries(dir), std::set<std::string>{"results.json"});
}

// A producer that throws, after some of its content reached the temporary file: the exception is the write's
// failure ("Cannot allocate memory" for an allocation that failed, the exception's text otherwise), the old
// target stays and the temporary file is gone, for every writer that takes a producer.
TEST_F(AtomicFile, AProducerThatThrowsFailsTheWriteAndLeavesNoTemporaryFile) {
    const fs::path target = dir / "results.json";
    struct ThrowCase {
        const char* name;
        void (*raise)();
        const char* message;
    };
    const ThrowCase cases[] = {
        {"allocation failed", [] { throw std::bad_alloc(); }, "Cannot allocate memory (os error 12)"},
        {"other exception", [] { throw std::runtime_error("the sink broke"); }, "the sink broke"},
    };
    for (const ThrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(target, "old results");
        std::size_t written_before_throw = 0;
        const auto throwing = [&](const kx::base::WriteBytes& write) -> std::expected<void, IoError> {
            const std::string piece(100000, 'p');
            if (auto written = write(piece); !written) return written;
            written_before_throw = piece.size();
            c.raise();
            return {};
        };
        const auto written = kx::base::detail::write_output_atomically_in_pieces(target, throwing, {},
                                                                                 recording_calls());
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message, c.message);
        EXPECT_EQ(written_before_throw, 100000u);  // the temporary file held content when the exception came
        EXPECT_EQ(read_bytes(target), "old results");
        EXPECT_EQ(entries(dir), std::set<std::string>{"results.json"});
    }
}

// A new file appears whole through a hard link from its temporary file, or not at all when the name is taken:
// then nothing is touched and no temporary file stays. A link to nothing creates the file it names.
TEST_F(AtomicFile, CreatingPutsTheWholeFileInPlaceOnlyWhereNothingIsYet) {
    fs::create_directories(dir / "made");
    fs::create_symlink("made/linked.json", dir / "to_linked.json");
    std::vector<std::pair<std::string, std::string>> links;  // (from, to) of every link call
    FileSystemCalls calls = recording_calls();
    calls.link = [&](const char* from, const char* to) {
        links.emplace_back(from, to);
        return ::link(from, to);
    };

    const auto created = kx::base::detail::create_file_atomically(dir / "new.json", "first", calls);
    ASSERT_TRUE(created) << created.error().message;
    EXPECT_TRUE(*created);
    EXPECT_EQ(read_bytes(dir / "new.json"), "first");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].first, opened.back().string());  // from the temporary file the data went to
    EXPECT_TRUE(fs::path(links[0].first).filename().string().starts_with(".new.json." + pid + "-"));

    const auto taken = kx::base::detail::create_file_atomically(dir / "new.json", "second", calls);
    ASSERT_TRUE(taken) << taken.error().message;
    EXPECT_FALSE(*taken);
    EXPECT_EQ(read_bytes(dir / "new.json"), "first");

    const auto through_link = kx::base::detail::create_file_atomically(dir / "to_linked.json", "linked", calls);
    ASSERT_TRUE(through_link) << through_link.error().message;
    EXPECT_TRUE(*through_link);
    EXPECT_EQ(read_bytes(dir / "made" / "linked.json"), "linked");
    EXPECT_TRUE(fs::is_symlink(dir / "to_linked.json"));
    EXPECT_EQ(entries(dir), (std::set<std::string>{"made", "new.json", "to_linked.json"}));
    EXPECT_EQ(entries(dir / "made"), std::set<std::string>{"linked.json"});
    struct stat status {};
    ASSERT_EQ(::stat((dir / "new.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_nlink, 1u);  // the temporary name is gone
}

// The link's outcomes that are not a plain success or a plain "exists": a link that NFS made although its reply
// said "exists" (a request sent again), and a file system without hard links, where a rename that refuses to
// replace takes the link's place; without that rename flag either (FAT, FUSE), an empty file created exclusively
// claims the name and the rename replaces it. The name taken by another creator is never replaced, and a failure
// leaves nothing behind, neither the temporary file nor the claim.
TEST_F(AtomicFile, CreatingCopesWithLinksRepeatedOrMissing) {
    using Call = std::function<int(const char*, const char*)>;
    const auto failing = [](int errnum) -> Call {
        return [errnum](const char*, const char*) {
            errno = errnum;
            return -1;
        };
    };
    struct LinkCase {
        const char* name;
        Call link;
        Call rename_noreplace;  // none: the system's
        Call rename;            // none: the system's
        bool existing;
        bool created;
        const char* content;  // nullptr: the call fails with `failure`
        const char* failure = nullptr;
    };
    const LinkCase cases[] = {
        {"made, but answered as existing",
         [](const char* from, const char* to) {
             if (::link(from, to) != 0) return -1;
             errno = EEXIST;
             return -1;
         },
         {}, {}, false, true, "new"},
        {"no hard links", failing(EPERM), {}, {}, false, true, "new"},
        {"no hard links, name taken", failing(EPERM), {}, {}, true, false, "old"},
        {"no hard links, no rename flags", failing(EPERM), failing(EINVAL), {}, false, true, "new"},
        {"no hard links, no rename flags, name taken", failing(EPERM), failing(EINVAL), {}, true, false, "old"},
        {"no hard links, no renameat2", failing(ENOSYS), failing(ENOSYS), {}, false, true, "new"},
        {"no hard links, no rename flags, rename fails", failing(EPERM), failing(EINVAL), failing(EIO), false, false,
         nullptr, "Input/output error (os error 5)"},
        {"no hard links, rename refused", failing(EPERM), failing(EACCES), {}, false, false, nullptr,
         "Permission denied (os error 13)"},
        {"other failure", failing(EIO), {}, {}, false, false, nullptr, "Input/output error (os error 5)"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "p.json");
        if (c.existing) write_bytes(dir / "p.json", "old");
        FileSystemCalls calls = system_file_calls();
        calls.link = c.link;
        if (c.rename_noreplace) calls.rename_noreplace = c.rename_noreplace;
        if (c.rename) calls.rename = c.rename;
        const auto created = kx::base::detail::create_file_atomically(dir / "p.json", "new", calls);
        if (c.content == nullptr) {
            ASSERT_FALSE(created);
            EXPECT_EQ(created.error().message, c.failure);
            EXPECT_TRUE(entries(dir).empty());
            continue;
        }
        ASSERT_TRUE(created) << created.error().message;
        EXPECT_EQ(*created, c.created);
        EXPECT_EQ(read_bytes(dir / "p.json"), c.content);
        EXPECT_EQ(entries(dir), std::set<std::string>{"p.json"});
    }
}

// Without hard links and rename flags, the empty file that claims the name is locked before the rename replaces
// it, so that an edit elsewhere waits for the content. Whoever locked it first, in the moment between its creation
// and the lock, takes it for an interrupted creation and may put its own file there: the name is left to it (false),
// its empty file or its content untouched. Where the file system has no locks the rename goes ahead unguarded.
TEST_F(AtomicFile, TheEmptyFileClaimingTheNameIsLockedOrLeftToWhoeverLockedItFirst) {
    const fs::path target = dir / "p.json";
    int holder = -1;  // a lock on the empty file taken elsewhere before this call's own
    const auto lock_elsewhere_first = [&](int fd, int operation) {
        holder = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        return ::flock(fd, operation);
    };
    const auto replaced_first = [&](int fd, int operation) {
        write_bytes(dir / "other.json", "other");
        EXPECT_EQ(::rename((dir / "other.json").c_str(), target.c_str()), 0);
        return ::flock(fd, operation);
    };
    const auto no_locks = [](int, int) {
        errno = ENOLCK;
        return -1;
    };
    bool interrupted = false;
    const auto interrupted_once = [&](int fd, int operation) {
        if (!std::exchange(interrupted, true)) {
            errno = EINTR;
            return -1;
        }
        return ::flock(fd, operation);
    };
    struct Case {
        const char* name;
        std::function<int(int, int)> flock;
        bool created;
        const char* content;
        bool locked_at_rename;
    };
    const Case cases[] = {
        {"locked", [](int fd, int operation) { return ::flock(fd, operation); }, true, "new", true},
        {"interrupted, then locked", interrupted_once, true, "new", true},
        {"locked elsewhere first", lock_elsewhere_first, false, "", false},
        {"replaced before the lock", replaced_first, false, "other", false},
        {"no locks", no_locks, true, "new", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(target);
        FileSystemCalls calls = system_file_calls();
        calls.link = [](const char*, const char*) {
            errno = EPERM;
            return -1;
        };
        calls.rename_noreplace = [](const char*, const char*) {
            errno = EINVAL;
            return -1;
        };
        calls.flock = c.flock;
        std::optional<bool> locked_at_rename;
        calls.rename = [&](const char* from, const char* to) {
            const int probe = ::open(to, O_RDONLY | O_CLOEXEC);
            locked_at_rename = ::flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            ::close(probe);
            return ::rename(from, to);
        };
        const auto created = kx::base::detail::create_file_atomically(target, "new", calls);
        ASSERT_TRUE(created) << created.error().message;
        EXPECT_EQ(*created, c.created);
        EXPECT_EQ(read_bytes(target), c.content);
        EXPECT_EQ(locked_at_rename.value_or(false), c.locked_at_rename);
        EXPECT_EQ(locked_at_rename.has_value(), c.created);  // a name left to another is never renamed over
        EXPECT_EQ(entries(dir), std::set<std::string>{"p.json"});
        if (holder >= 0) ::close(std::exchange(holder, -1));
    }
}

// A replacement takes over the old file's permission bits: without a call when the temporary file has them already,
// and without failing where the file system keeps no modes (a FUSE FAT mount: ENOSYS, EOPNOTSUPP), as `mv` would
// replace the file there too. Any other refusal fails the save and leaves the old file.
TEST_F(AtomicFile, PermissionBitsAreCarriedOverWhereTheFileSystemKeepsThem) {
    const mode_t mask = ::umask(022);
    const mode_t temporary_mode = 0644;  // what 0666 becomes under the mask
    struct Case {
        const char* name;
        mode_t old_mode;
        int fchmod_errnum;  // 0: the system's fchmod
        int expected_calls;
        bool saved;
        mode_t new_mode;
    };
    const Case cases[] = {
        {"other mode", 0600, 0, 1, true, 0600},
        {"the temporary file's mode already", temporary_mode, 0, 0, true, temporary_mode},
        {"no modes: ENOSYS", 0600, ENOSYS, 1, true, temporary_mode},
        {"no modes: EOPNOTSUPP", 0600, EOPNOTSUPP, 1, true, temporary_mode},
        {"refused", 0600, EPERM, 1, false, 0600},
    };
    for (const Case& c : cases) {
        for (const bool output_writer : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (output_writer ? ", output writer" : ", project writer"));
            const fs::path target = dir / "kept.json";
            write_bytes(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), c.old_mode), 0);
            int calls_made = 0;
            FileSystemCalls calls = system_file_calls();
            calls.fchmod = [&calls_made, &c](int fd, mode_t mode) {
                ++calls_made;
                if (c.fchmod_errnum == 0) return ::fchmod(fd, mode);
                errno = c.fchmod_errnum;
                return -1;
            };
            const auto written = output_writer ? kx::base::detail::write_output_atomically(target, "new", {}, calls)
                                               : kx::base::detail::write_file_atomically(target, "new", calls);
            EXPECT_EQ(calls_made, c.expected_calls);
            EXPECT_EQ(written.has_value(), c.saved) << (written ? "" : written.error().message);
            EXPECT_EQ(read_bytes(target), c.saved ? "new" : "old");
            struct stat status {};
            ASSERT_EQ(::stat(target.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, c.new_mode);
            EXPECT_EQ(entries(dir), std::set<std::string>{"kept.json"});
        }
    }
    ::umask(mask);
}

TEST_F(AtomicFile, TemporaryNamesOfUnusualTargets) {
    // A file name that is not UTF-8: the project writer replaces the bad byte, the output writer falls
    // back to a fixed name.
    const fs::path odd = dir / "a\xFF.json";
    ASSERT_TRUE(kx::base::detail::write_file_atomically(odd, "p", recording_calls()));
    EXPECT_EQ(opened.back().filename().string().rfind(".a\xEF\xBF\xBD.json." + pid + "-", 0), 0u);
    ASSERT_TRUE(kx::base::detail::write_output_atomically(odd, "o", {}, recording_calls()));
    EXPECT_EQ(opened.back(), dir / (".kestrelix.tmp." + pid + ".0"));
    EXPECT_EQ(read_bytes(odd), "o");

    // A bare name is written in the current directory.
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    const auto written = kx::base::detail::write_output_atomically("bare.svg", "<svg/>", {}, recording_calls());
    fs::current_path(previous);
    ASSERT_TRUE(written);
    EXPECT_EQ(opened.back(), fs::path(".") / (".bare.svg.tmp." + pid + ".0"));
    EXPECT_EQ(read_bytes(dir / "bare.svg"), "<svg/>");
}

// A target that is a link: the file at the end of the chain gets the new content, through a temporary file in
// that file's own directory, and every link stays a link with its text unchanged.
TEST_F(AtomicFile, ALinkedTargetIsReplacedWhereTheLinkLeadsAndTheLinkStays) {
    fs::create_directories(dir / "real");
    fs::create_directories(dir / "links");
    const fs::path real = dir / "real" / "data.json";
    std::string long_text;
    while (long_text.size() < 600) long_text += "./";
    long_text += "../real/data.json";
    struct LinkCase {
        const char* name;
        fs::path link;
        std::vector<std::pair<fs::path, std::string>> chain;  // each link and its text, created in order
    };
    const LinkCase cases[] = {
        {"absolute", dir / "links" / "absolute.json", {{dir / "links" / "absolute.json", real.string()}}},
        {"relative to the link's directory", dir / "links" / "relative.json",
         {{dir / "links" / "relative.json", "../real/data.json"}}},
        {"chain of two", dir / "chained.json",
         {{dir / "links" / "hop.json", "../real/data.json"}, {dir / "chained.json", "links/hop.json"}}},
        {"text longer than a first read takes", dir / "links" / "long.json",
         {{dir / "links" / "long.json", long_text}}},
    };
    for (const LinkCase& c : cases) {
        for (const bool output_writer : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (output_writer ? ", output writer" : ", project writer"));
            write_bytes(real, "old");
            ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
            for (const auto& [link, text] : c.chain) {
                fs::remove(link);
                fs::create_symlink(text, link);
            }
            opened.clear();
            std::vector<std::string> renamed_to;
            FileSystemCalls calls = recording_calls();
            calls.rename = [&](const char* from, const char* to) {
                renamed_to.emplace_back(to);
                return ::rename(from, to);
            };
            const auto written = output_writer ? kx::base::detail::write_output_atomically(c.link, "new", {}, calls)
                                               : kx::base::detail::write_file_atomically(c.link, "new", calls);
            ASSERT_TRUE(written) << written.error().message;
            EXPECT_EQ(read_bytes(real), "new");
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(fs::canonical(opened[0].parent_path()), fs::canonical(dir / "real"));
            EXPECT_TRUE(opened[0].filename().string().starts_with(".data.json.")) << opened[0];
            ASSERT_EQ(renamed_to.size(), 1u);
            EXPECT_EQ(fs::canonical(renamed_to[0]), fs::canonical(real));
            for (const auto& [link, text] : c.chain) {
                EXPECT_TRUE(fs::is_symlink(link)) << link;
                EXPECT_EQ(fs::read_symlink(link).string(), text);
            }
            EXPECT_EQ(entries(dir / "real"), std::set<std::string>{"data.json"});
            struct stat status {};
            ASSERT_EQ(::stat(real.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0640u);
        }
    }
}

// A link to nothing creates the file it names, as writing through it with a shell would; when the named
// file's directory does not exist either, the write fails and creates nothing.
TEST_F(AtomicFile, ADanglingLinkCreatesTheFileItNames) {
    fs::create_directories(dir / "made");
    for (const bool output_writer : {false, true}) {
        SCOPED_TRACE(output_writer ? "output writer" : "project writer");
        fs::remove(dir / "made" / "new.json");
        fs::remove(dir / "to_new.json");
        fs::create_symlink("made/new.json", dir / "to_new.json");
        const auto written = output_writer ? kx::base::write_output_atomically(dir / "to_new.json", "created", {})
                                           : kx::base::write_file_atomically(dir / "to_new.json", "created");
        ASSERT_TRUE(written) << written.error().message;
        EXPECT_EQ(read_bytes(dir / "made" / "new.json"), "created");
        EXPECT_TRUE(fs::is_symlink(dir / "to_new.json"));

        fs::remove(dir / "nowhere.json");
        fs::create_symlink("missing/new.json", dir / "nowhere.json");
        const auto failed = output_writer ? kx::base::write_output_atomically(dir / "nowhere.json", "x", {})
                                          : kx::base::write_file_atomically(dir / "nowhere.json", "x");
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message, "No such file or directory (os error 2)");
        EXPECT_FALSE(fs::exists(dir / "missing"));
        EXPECT_EQ(entries(dir), (std::set<std::string>{"made", "nowhere.json", "to_new.json"}));
    }
}

// Links are followed as far as the kernel follows them (40) and no further; a loop, and a link that cannot be
// read, fail before any file is created.
TEST_F(AtomicFile, LinkLoopsAndUnreadableLinksFailBeforeAnythingIsCreated) {
    write_bytes(dir / "end.json", "old");
    const auto link_name = [](int n) { return "link" + std::to_string(n); };
    fs::create_symlink("end.json", dir / link_name(1));
    for (int n = 2; n <= 41; ++n) fs::create_symlink(link_name(n - 1), dir / link_name(n));
    ASSERT_TRUE(kx::base::write_output_atomically(dir / link_name(40), "forty", {}));
    EXPECT_EQ(read_bytes(dir / "end.json"), "forty");

    fs::create_symlink("loop_b", dir / "loop_a");
    fs::create_symlink("loop_a", dir / "loop_b");
    FileSystemCalls unreadable = recording_calls();
    unreadable.readlink = [](const char*, char*, std::size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    struct FailureCase {
        const char* name;
        fs::path target;
        FileSystemCalls calls;
        const char* message;
    };
    const FailureCase cases[] = {
        {"41 links", dir / link_name(41), recording_calls(), "Too many levels of symbolic links (os error 40)"},
        {"loop", dir / "loop_a", recording_calls(), "Too many levels of symbolic links (os error 40)"},
        {"link cannot be read", dir / link_name(1), unreadable, "Input/output error (os error 5)"},
    };
    const std::set<std::string> before = entries(dir);
    for (const FailureCase& c : cases) {
        for (const bool output_writer : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (output_writer ? ", output writer" : ", project writer"));
            opened.clear();
            const auto written = output_writer ? kx::base::detail::write_output_atomically(c.target, "x", {}, c.calls)
                                               : kx::base::detail::write_file_atomically(c.target, "x", c.calls);
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error().message, c.message);
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(read_bytes(dir / "end.json"), "forty");
            EXPECT_EQ(entries(dir), before);
        }
    }
}

}  // namespace
