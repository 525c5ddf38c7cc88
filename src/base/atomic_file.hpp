// base/atomic_file.hpp: replacing a file whole: a hidden temporary file beside the target, written,
// flushed to stable storage and renamed over the target. A reader of the target sees the old
// content or the complete new content, never a part; a failure leaves the target untouched.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/io_error.hpp"
#include "base/write_all.hpp"

namespace kx::base {

// A target that is a symbolic link is replaced where the link leads: the file it finally points to gets the
// new content (its temporary file beside that file, so that the rename stays within one directory) and the
// link stays as it was. A link that points to nothing creates the file it names, as writing through it would.
// The temporary file and its descriptor are released on every way out, an exception included.

/// Replaces `target` with `bytes` through a temporary ".{name}.{pid}-{counter}.tmp" beside it, the counter being
/// process-wide (each attempt takes the next value); up to 64 names are tried. An existing target keeps its
/// permission bits where the file system keeps any (a FUSE FAT mount answers ENOSYS or EOPNOTSUPP, and the file is
/// replaced all the same, as `mv` would replace it). The directory is flushed after the rename so that a crash
/// cannot lose the new entry. Fails with "path does not name a file" when `target` has no file name; on every failure
/// the target is untouched and the temporary file removed.
std::expected<void, IoError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

/// Creates `target` holding `bytes`, unless something exists at that name: the complete content goes to a
/// temporary file named as by `write_file_atomically`, flushed, and is then put in place by a hard link, which the
/// system refuses when the name is taken. A file system without hard links gets a rename that refuses as well
/// (RENAME_NOREPLACE); one without that flag too (FAT, many FUSE mounts, vboxsf) gets an empty file created
/// exclusively under the name, locked (flock, where the file system has locks) so that an edit elsewhere, which locks
/// before it reads, waits for the content, and then replaced by the rename of the temporary file. Whoever locks that
/// empty file first, in the moment between its creation and this call's lock, is left the name: it takes an empty file
/// that it could lock for an interrupted creation (`ReplacementLock::empty`) and may replace it. So the file appears
/// whole or not at all (on the last way, empty for a moment first), and of several processes creating one file at
/// once exactly one does. True when this call created the file, false when the name was taken (nothing is touched
/// then, but for the empty file left to the one holding it). A failure leaves nothing behind: no temporary file, and
/// no empty file under the name. A process killed on the way may leave its temporary file and, on the last way, the
/// empty file, unlocked since the lock ends with the process.
std::expected<bool, IoError> create_file_atomically(const std::filesystem::path& target, std::string_view bytes);

/// The file a write to `target` replaces: `target` itself, or where its chain of symbolic links ends (relative
/// links read from the link's own directory); the end need not exist. Fails with the system's error when a link
/// cannot be read, and with "Too many levels of symbolic links" after 40 links.
std::expected<std::filesystem::path, IoError> final_link_target(const std::filesystem::path& target);

/// Takes the next piece of a file's content; fails with the system's error.
using WriteBytes = std::function<std::expected<void, IoError>(std::string_view)>;
/// Makes a file's content, handing it piece by piece to the writer it is given; returns the writer's first
/// failure (or one of its own).
using ProduceBytes = std::function<std::expected<void, IoError>(const WriteBytes&)>;

/// `produce` handing its pieces to `write`; an exception it throws becomes its failure
/// (`current_exception_error`), so that a writer cleans up and reports it like any other.
std::expected<void, IoError> run_producer(const ProduceBytes& produce, const WriteBytes& write);

namespace detail {

/// The system calls of an atomic write, as plain functions with the C library's conventions (result
/// -1 and errno on failure). Tests replace one to simulate a failure at that step.
struct FileSystemCalls {
    std::function<int(const char* path, int flags, mode_t mode)> open;
    WriteCall write;
    std::function<int(int fd)> fsync;
    std::function<int(const char* from, const char* to)> rename;
    std::function<ssize_t(const char* path, char* buffer, std::size_t size)> readlink;
    std::function<int(const char* path, struct stat* status)> stat;
    std::function<int(const char* from, const char* to)> link;
    std::function<int(const char* from, const char* to)> rename_noreplace;  // renameat2(RENAME_NOREPLACE)
    std::function<int(int fd, mode_t mode)> fchmod;
    std::function<int(int fd, int operation)> flock;
};

/// The real system calls.
FileSystemCalls system_file_calls();

/// How one writer names its temporary files.
struct TempNaming {
    std::function<std::string()> next_name;  // the name of the next attempt
    int attempts = 0;
    std::optional<IoError> when_all_taken;  // none: the last creation error
};

/// The final component, when the path has one that names an entry: not empty, ".", "..", or a root.
std::optional<std::string> final_component(const std::filesystem::path& path);

/// The directory a file beside `target` goes to: its parent, "." for a bare name.
std::filesystem::path directory_of(const std::filesystem::path& target);

/// `final_link_target`, stopping early at the first path of the chain for which `stop_at` is true (none: at
/// the end of the chain).
std::expected<std::filesystem::path, IoError> follow_links(const std::filesystem::path& target,
                                                           const FileSystemCalls& calls,
                                                           const std::function<bool(const std::filesystem::path&)>& stop_at);

/// Replaces `target`, a path whose links are already followed, with what `produce` makes, through a temporary
/// file in `directory` named by `naming`.
std::expected<void, IoError> replace_atomically(const std::filesystem::path& target,
                                                const std::filesystem::path& directory, const ProduceBytes& produce,
                                                const TempNaming& naming, const FileSystemCalls& calls);

std::expected<std::filesystem::path, IoError> final_link_target(const std::filesystem::path& target,
                                                                const FileSystemCalls& calls);
std::expected<void, IoError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                   const FileSystemCalls& calls);
std::expected<bool, IoError> create_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                    const FileSystemCalls& calls);

}  // namespace detail

}  // namespace kx::base
