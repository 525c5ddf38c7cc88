// base/atomic_file.hpp: replacing a file whole: a hidden temporary file beside the target, written,
// flushed to stable storage and renamed over the target. A reader of the target sees the old
// content or the complete new content, never a part; a failure leaves the target untouched.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/io_error.hpp"

namespace kx::base {

// A target that is a symbolic link is replaced where the link leads: the file it finally points to gets the
// new content (its temporary file beside that file, so that the rename stays within one directory) and the
// link stays as it was. A link that points to nothing creates the file it names, as writing through it would.

/// Replaces `target` with `bytes` through a temporary ".{name}.{pid}-{counter}.tmp" beside it, the
/// counter being process-wide (each attempt takes the next value); up to 64 names are tried. An
/// existing target keeps its permission bits. The directory is flushed after the rename so that a
/// crash cannot lose the new entry. Fails with "path does not name a file" when `target` has no
/// file name; on every failure the target is untouched and the temporary file removed.
std::expected<void, IoError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

/// The same atomic replacement for command output files, through ".{name}.tmp.{pid}.{attempt}" with
/// attempt 0 to 31 in the target's directory ("." for a bare name); leftovers of those names are skipped
/// and left alone. The name is "kestrelix" when the target has no final component or it is not UTF-8.
/// When all 32 names exist: "could not create a temporary output file".
std::expected<void, IoError> write_output_atomically(const std::filesystem::path& target, std::string_view bytes);

/// The file a write to `target` replaces: `target` itself, or where its chain of symbolic links ends (relative
/// links read from the link's own directory); the end need not exist. Fails with the system's error when a link
/// cannot be read, and with "Too many levels of symbolic links" after 40 links.
std::expected<std::filesystem::path, IoError> final_link_target(const std::filesystem::path& target);

/// Takes the next piece of a file's content; fails with the system's error.
using WriteBytes = std::function<std::expected<void, IoError>(std::string_view)>;
/// Makes a file's content, handing it piece by piece to the writer it is given; returns the writer's first
/// failure (or one of its own).
using ProduceBytes = std::function<std::expected<void, IoError>(const WriteBytes&)>;

/// `write_output_atomically` for content made piece by piece, so that a large output is never held whole:
/// a failure of `produce` leaves the target untouched like any other.
std::expected<void, IoError> write_output_atomically_in_pieces(const std::filesystem::path& target,
                                                               const ProduceBytes& produce);

namespace detail {

/// The system calls of an atomic write, as plain functions with the C library's conventions (result
/// -1 and errno on failure). Tests replace one to simulate a failure at that step.
struct FileSystemCalls {
    std::function<int(const char* path, int flags, mode_t mode)> open;
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(const char* from, const char* to)> rename;
    std::function<ssize_t(const char* path, char* buffer, std::size_t size)> readlink;
};

/// The real system calls.
FileSystemCalls system_file_calls();

std::expected<std::filesystem::path, IoError> final_link_target(const std::filesystem::path& target,
                                                                const FileSystemCalls& calls);
std::expected<void, IoError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                   const FileSystemCalls& calls);
std::expected<void, IoError> write_output_atomically(const std::filesystem::path& target,
                                                     std::string_view bytes, const FileSystemCalls& calls);
std::expected<void, IoError> write_output_atomically_in_pieces(const std::filesystem::path& target,
                                                               const ProduceBytes& produce,
                                                               const FileSystemCalls& calls);

}  // namespace detail

}  // namespace kx::base
