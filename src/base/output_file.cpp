// base/output_file.cpp: resolving an output path, and the three ways of writing it.
#include "base/output_file.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "base/file_descriptor.hpp"
#include "base/file_identity.hpp"
#include "base/unicode.hpp"
#include "base/write_all.hpp"

namespace kx::base {

namespace {

constexpr int output_temp_attempts = 32;
constexpr std::string_view fallback_output_name = "kestrelix";

IoError unsupported(std::string message) {
    return IoError{.kind = IoError::Kind::unsupported, .os_error = 0, .message = std::move(message)};
}

/// The number a descriptor's entry is named by: decimal digits without a leading zero, as the system names
/// them; none for any other name.
std::optional<int> descriptor_number(const std::string& name) {
    if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0')) return std::nullopt;
    long long value = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        value = 10 * value + (c - '0');
    }
    if (value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

/// The real path of `path`, links (the system's own /proc links included) resolved; none when it cannot be found.
std::optional<std::string> real_path(const std::filesystem::path& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

/// An entry of a process's descriptor directory (/proc/{pid}/fd or /proc/{pid}/task/{tid}/fd): the descriptor's
/// number, and whether the directory is this process's own.
struct DescriptorEntry {
    int number = -1;
    bool own = false;
};

/// Whether `directory` is this process's own descriptor directory, by what it is, however it is spelled or reached
/// (/dev/fd, /dev/fd/., /proc/self/fd/../fd, a link to any of them): the very directory that /proc/self/fd or
/// /proc/thread-self/fd is. Both are held open while `directory` is looked up: /proc numbers a process's directories
/// afresh when they drop out of the cache, so identities compare only while the directories are in use. Told by
/// /proc/self, never by the process ID: under another PID namespace getpid() gives a number that the /proc in view
/// does not use.
bool is_own_descriptor_directory(const std::filesystem::path& directory) {
    const FileDescriptor process(::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const FileDescriptor thread(::open("/proc/thread-self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat named {};
    if (::stat(directory.c_str(), &named) != 0) return false;
    for (const FileDescriptor* own : {&process, &thread}) {
        struct stat held {};
        if (own->get() >= 0 && ::fstat(own->get(), &held) == 0 && identity_of(held) == identity_of(named)) return true;
    }
    return false;
}

/// What `path` is when it is an entry of a descriptor directory: this process's own (`is_own_descriptor_directory`),
/// or another process's, a directory of /proc that is named "fd" once its links, "." and ".." are resolved.
std::optional<DescriptorEntry> descriptor_entry(const std::filesystem::path& path) {
    const std::optional<std::string> name = detail::final_component(path);
    if (!name) return std::nullopt;
    const std::optional<int> number = descriptor_number(*name);
    if (!number) return std::nullopt;
    const std::filesystem::path directory = detail::directory_of(path);
    struct statfs file_system {};
    if (::statfs(directory.c_str(), &file_system) != 0 || file_system.f_type != PROC_SUPER_MAGIC) return std::nullopt;
    if (is_own_descriptor_directory(directory)) return DescriptorEntry{.number = *number, .own = true};
    const std::optional<std::string> real = real_path(directory);
    if (!real || std::filesystem::path(*real).filename() != "fd") return std::nullopt;
    return DescriptorEntry{.number = *number, .own = false};
}

/// Whether the link `entry` of another process's descriptor directory is to be followed: only when its text is a
/// path that reaches the very file the descriptor holds. A pipe, a socket or a deleted file reads "pipe:[…]",
/// "socket:[…]" or "/… (deleted)", which name nothing or something else: such an entry is opened as it is.
bool entry_names_its_file(const std::filesystem::path& entry, const detail::FileSystemCalls& calls) {
    std::string text(PATH_MAX, '\0');
    const ssize_t length = calls.readlink(entry.c_str(), text.data(), text.size());
    if (length <= 0 || static_cast<std::size_t>(length) == text.size() || text[0] != '/') return false;
    text.resize(static_cast<std::size_t>(length));
    struct stat held {};
    struct stat named {};
    return calls.stat(entry.c_str(), &held) == 0 && calls.stat(text.c_str(), &named) == 0 &&
           identity_of(held) == identity_of(named);
}

/// Nothing when `fd` was open when the process started and still is; "descriptor {fd} is not open" otherwise.
std::expected<void, IoError> check_inherited(int fd, const InheritedDescriptors& inherited) {
    if (inherited.contains(fd) && ::fcntl(fd, F_GETFD) != -1) return {};
    return std::unexpected(descriptor_not_open_error(fd));
}

/// Hands what `produce` makes to `fd` whole, piece by piece (`write_all`).
std::expected<void, IoError> write_pieces(int fd, const ProduceBytes& produce, const detail::FileSystemCalls& calls) {
    return run_producer(produce, [&](std::string_view bytes) { return write_all(fd, bytes, calls.write); });
}

/// The refusal of a kind of file that is not written: what it is, and nothing touched.
IoError refusal(mode_t mode) {
    if (S_ISDIR(mode)) return io_error_from_errno(EISDIR);
    if (S_ISBLK(mode)) return unsupported("it is a block device");
    if (S_ISSOCK(mode)) return unsupported("it is a socket");
    return unsupported("it is not a regular file, a FIFO or a character device");
}

/// The output writer's names: ".{name}.tmp.{pid}.{attempt}".
std::expected<void, IoError> replace_output(const std::filesystem::path& file, const ProduceBytes& produce,
                                            const detail::FileSystemCalls& calls) {
    const std::optional<std::string> name = detail::final_component(file);
    const std::string base_name =
        name && replace_invalid_utf8(*name) == *name ? *name : std::string(fallback_output_name);
    const std::string pid = std::to_string(::getpid());
    int attempt = 0;
    const detail::TempNaming naming{
        .next_name = [&] { return "." + base_name + ".tmp." + pid + "." + std::to_string(attempt++); },
        .attempts = output_temp_attempts,
        .when_all_taken = IoError{.kind = IoError::Kind::already_exists,
                                  .os_error = 0,
                                  .message = "could not create a temporary output file"},
    };
    return detail::replace_atomically(file, detail::directory_of(file), produce, naming, calls);
}

/// Writes into a FIFO or a character device (`seen` is what the path named when it was looked up). The open
/// creates and truncates nothing, takes no controlling terminal and does not wait for a FIFO's reader; what it
/// opened is checked on the descriptor itself, so nothing can be swapped in between.
std::expected<void, IoError> write_into(const std::filesystem::path& file, mode_t seen, const ProduceBytes& produce,
                                        const detail::FileSystemCalls& calls) {
    const int fd = calls.open(file.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errno == ENXIO && S_ISFIFO(seen)) return std::unexpected(no_reader_error());
        return std::unexpected(io_error_from_errno(errno));
    }
    FileDescriptor opened(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) return std::unexpected(io_error_from_errno(errno));
    if (S_ISREG(status.st_mode)) {  // replaced by a regular file since it was looked up: replaced in turn
        (void)opened.close();
        return replace_output(file, produce, calls);
    }
    if (!S_ISFIFO(status.st_mode) && !S_ISCHR(status.st_mode)) return std::unexpected(refusal(status.st_mode));
    // Writes wait for room again, as a reader that falls behind expects.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(io_error_from_errno(errno));
    if (auto written = write_pieces(fd, produce, calls); !written) return written;
    return opened.close();
}

std::expected<void, IoError> write_output(const OutputTarget& target, const ProduceBytes& produce,
                                          const detail::FileSystemCalls& calls) {
    if (target.descriptor) return write_pieces(*target.descriptor, produce, calls);
    struct stat status {};
    if (calls.stat(target.file.c_str(), &status) != 0) {
        if (errno != ENOENT) return std::unexpected(io_error_from_errno(errno));
        return replace_output(target.file, produce, calls);
    }
    if (S_ISREG(status.st_mode)) return replace_output(target.file, produce, calls);
    if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode))
        return write_into(target.file, status.st_mode, produce, calls);
    return std::unexpected(refusal(status.st_mode));
}

}  // namespace

namespace detail {

std::expected<OutputTarget, IoError> resolve_output_target(const std::filesystem::path& target,
                                                           const InheritedDescriptors& inherited,
                                                           const FileSystemCalls& calls) {
    std::optional<int> descriptor;  // of the last path looked at: the end of the walk
    auto end = follow_links(target, calls, [&](const std::filesystem::path& path) {
        const std::optional<DescriptorEntry> entry = descriptor_entry(path);
        if (!entry) return false;
        if (entry->own) descriptor = entry->number;
        return entry->own || !entry_names_its_file(path, calls);
    });
    if (!end) return std::unexpected(std::move(end.error()));
    if (descriptor)
        if (auto open = check_inherited(*descriptor, inherited); !open) return std::unexpected(open.error());
    return OutputTarget{.file = std::move(*end), .descriptor = descriptor};
}

std::expected<std::optional<FileIdentity>, IoError> output_file_identity(const std::filesystem::path& target,
                                                                         const InheritedDescriptors& inherited,
                                                                         const FileSystemCalls& calls) {
    const auto resolved = resolve_output_target(target, inherited, calls);
    if (!resolved) return std::unexpected(resolved.error());
    struct stat status {};
    if (resolved->descriptor) {
        if (::fstat(*resolved->descriptor, &status) != 0) return std::unexpected(io_error_from_errno(errno));
    } else if (calls.stat(resolved->file.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        return std::unexpected(io_error_from_errno(errno));
    }
    return identity_of(status);
}

std::expected<void, IoError> write_output_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                     const InheritedDescriptors& inherited,
                                                     const FileSystemCalls& calls) {
    return write_output_atomically_in_pieces(
        target, [bytes](const WriteBytes& write) { return write(bytes); }, inherited, calls);
}

std::expected<void, IoError> write_output_atomically_in_pieces(const std::filesystem::path& target,
                                                               const ProduceBytes& produce,
                                                               const InheritedDescriptors& inherited,
                                                               const FileSystemCalls& calls) {
    const auto resolved = resolve_output_target(target, inherited, calls);
    if (!resolved) return std::unexpected(resolved.error());
    return write_output(*resolved, produce, calls);
}

}  // namespace detail

std::expected<OutputTarget, IoError> resolve_output_target(const std::filesystem::path& target,
                                                           const InheritedDescriptors& inherited) {
    return detail::resolve_output_target(target, inherited, detail::system_file_calls());
}

std::expected<std::optional<FileIdentity>, IoError> output_file_identity(const std::filesystem::path& target,
                                                                         const InheritedDescriptors& inherited) {
    return detail::output_file_identity(target, inherited, detail::system_file_calls());
}

std::expected<void, IoError> write_output_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                     const InheritedDescriptors& inherited) {
    return detail::write_output_atomically(target, bytes, inherited, detail::system_file_calls());
}

std::expected<void, IoError> write_output_atomically_in_pieces(const std::filesystem::path& target,
                                                               const ProduceBytes& produce,
                                                               const InheritedDescriptors& inherited) {
    return detail::write_output_atomically_in_pieces(target, produce, inherited, detail::system_file_calls());
}

}  // namespace kx::base
