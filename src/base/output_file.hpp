// base/output_file.hpp: what a command's output path names, and how each kind is written. A regular file (or
// nothing yet) is replaced atomically; a FIFO or a character device is written into; a descriptor the process
// was started with (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N) is written to as it is; every other
// kind is refused and left alone.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/atomic_file.hpp"
#include "base/file_identity.hpp"
#include "base/inherited_descriptors.hpp"
#include "base/io_error.hpp"

namespace kx::base {

/// Where a write to an output path goes: the path where its chain of links ends (the path itself when it is
/// no link), or the descriptor that path names.
struct OutputTarget {
    std::filesystem::path file;
    std::optional<int> descriptor;  // a path of the process's own descriptor directory, named by its number
};

/// Follows the links of `target` as the output writer does (at most 40, each relative link from its own
/// directory), stopping at a path of the process's own descriptor directory, told by what the directory is and not
/// by its name (/proc/self/fd, reached through /dev/stdout, /dev/fd, /dev/fd/., a link to /proc/self/fd, ... as
/// well), and at an entry of another process's descriptor directory whose link is no path to its file (a pipe's
/// "pipe:[…]"): that entry is opened as it is. Fails with the system's error when a link cannot be read, after 40
/// links, or for a path holding U+0000; and with "descriptor {n} is not open" for a descriptor of the process that is
/// not among `inherited` (one it opened itself) or is closed.
std::expected<OutputTarget, IoError> resolve_output_target(const std::filesystem::path& target,
                                                           const InheritedDescriptors& inherited);

/// The file a write to `target` would reach, resolved as the writer resolves it: the descriptor's file, or
/// the file at the end of the links. None when there is nothing yet (no such file or directory); the system's
/// error when it cannot be told (a lookup that fails otherwise), and `resolve_output_target`'s ("descriptor {n} is
/// not open" among them).
std::expected<std::optional<FileIdentity>, IoError> output_file_identity(const std::filesystem::path& target,
                                                                         const InheritedDescriptors& inherited);

/// Writes `bytes` as the output `target`, by what it names:
/// - a descriptor the process was started with (`inherited`): written to it, from where it stands, with no rename
///   and no flush, waiting when it was left non-blocking and is full; any other descriptor of the process: "descriptor
///   {n} is not open", nothing written;
/// - a regular file, or nothing yet: replaced atomically through ".{name}.tmp.{pid}.{attempt}" with attempt 0 to
///   31 in the target's directory ("." for a bare name); leftovers of those names are skipped and left alone.
///   The name is "kestrelix" when the target has no final component or it is not UTF-8. When all 32 names
///   exist: "could not create a temporary output file";
/// - a FIFO or a character device: opened for writing without creating or truncating anything and written into,
///   with no flush to stable storage, its writes waiting for room; a FIFO that no process reads fails at once: "no
///   process is reading it";
/// - a directory: "Is a directory (os error 21)"; a block device, a socket or any other kind: "it is a block
///   device", "it is a socket", "it is not a regular file, a FIFO or a character device"; nothing is touched.
std::expected<void, IoError> write_output_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                     const InheritedDescriptors& inherited);

/// `write_output_atomically` for content made piece by piece, so that a large output is never held whole:
/// a failure of `produce` (an exception included) leaves a replaced target untouched like any other.
std::expected<void, IoError> write_output_atomically_in_pieces(const std::filesystem::path& target,
                                                               const ProduceBytes& produce,
                                                               const InheritedDescriptors& inherited);

namespace detail {

std::expected<OutputTarget, IoError> resolve_output_target(const std::filesystem::path& target,
                                                           const InheritedDescriptors& inherited,
                                                           const FileSystemCalls& calls);
std::expected<std::optional<FileIdentity>, IoError> output_file_identity(const std::filesystem::path& target,
                                                                         const InheritedDescriptors& inherited,
                                                                         const FileSystemCalls& calls);
std::expected<void, IoError> write_output_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                     const InheritedDescriptors& inherited,
                                                     const FileSystemCalls& calls);
std::expected<void, IoError> write_output_atomically_in_pieces(const std::filesystem::path& target,
                                                               const ProduceBytes& produce,
                                                               const InheritedDescriptors& inherited,
                                                               const FileSystemCalls& calls);

}  // namespace detail

}  // namespace kx::base
