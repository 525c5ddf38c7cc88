// base/output_file.hpp: what a command's output path names, and how each kind is written. A regular file (or
// nothing yet) is replaced atomically; a FIFO or a character device is written into; a descriptor the process
// already holds (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N) is written to as it is; every other
// kind is refused and left alone.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/atomic_file.hpp"
#include "base/file_identity.hpp"
#include "base/io_error.hpp"

namespace kx::base {

/// Where a write to an output path goes: the path where its chain of links ends (the path itself when it is
/// no link), or the descriptor that path names.
struct OutputTarget {
    std::filesystem::path file;
    std::optional<int> descriptor;  // a path of the process's own descriptor directory, named by its number
};

/// Follows the links of `target` as the output writer does (at most 40, each relative link from its own
/// directory), stopping at a path of the process's own descriptor directory (/proc/self/fd, reached through
/// /dev/stdout, /dev/fd, ... as well). Fails with the system's error when a link cannot be read, after 40 links,
/// or for a path holding U+0000.
std::expected<OutputTarget, IoError> resolve_output_target(const std::filesystem::path& target);

/// The file a write to `target` would reach, resolved as the writer resolves it: the descriptor's file, or
/// the file at the end of the links. None when there is nothing yet (no such file or directory, no such
/// descriptor); the system's error when it cannot be told (a lookup that fails otherwise).
std::expected<std::optional<FileIdentity>, IoError> output_file_identity(const std::filesystem::path& target);

/// Writes `bytes` as the output `target`, by what it names:
/// - a descriptor the process holds: written to it, from where it stands, with no rename and no flush;
/// - a regular file, or nothing yet: replaced atomically through ".{name}.tmp.{pid}.{attempt}" with attempt 0 to
///   31 in the target's directory ("." for a bare name); leftovers of those names are skipped and left alone.
///   The name is "kestrelix" when the target has no final component or it is not UTF-8. When all 32 names
///   exist: "could not create a temporary output file";
/// - a FIFO or a character device: opened for writing without creating or truncating anything and written into,
///   with no flush to stable storage; a FIFO that no process reads fails at once: "no process is reading it";
/// - a directory: "Is a directory (os error 21)"; a block device, a socket or any other kind: "it is a block
///   device", "it is a socket", "it is not a regular file, a FIFO or a character device"; nothing is touched.
std::expected<void, IoError> write_output_atomically(const std::filesystem::path& target, std::string_view bytes);

/// `write_output_atomically` for content made piece by piece, so that a large output is never held whole:
/// a failure of `produce` (an exception included) leaves a replaced target untouched like any other.
std::expected<void, IoError> write_output_atomically_in_pieces(const std::filesystem::path& target,
                                                               const ProduceBytes& produce);

namespace detail {

std::expected<OutputTarget, IoError> resolve_output_target(const std::filesystem::path& target,
                                                           const FileSystemCalls& calls);
std::expected<std::optional<FileIdentity>, IoError> output_file_identity(const std::filesystem::path& target,
                                                                         const FileSystemCalls& calls);
std::expected<void, IoError> write_output_atomically(const std::filesystem::path& target,
                                                     std::string_view bytes, const FileSystemCalls& calls);
std::expected<void, IoError> write_output_atomically_in_pieces(const std::filesystem::path& target,
                                                               const ProduceBytes& produce,
                                                               const FileSystemCalls& calls);

}  // namespace detail

}  // namespace kx::base
