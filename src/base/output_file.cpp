// base/output_file.cpp: resolving an output path, and the three ways of writing it.
#include "base/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "base/file_descriptor.hpp"
#include "base/unicode.hpp"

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

/// Whether `directory` is this process's descriptor directory, /proc/{pid}/fd (or its thread's), however it is
/// spelled: /proc/self/fd, /dev/fd, a link to either.
bool is_own_descriptor_directory(const std::filesystem::path& directory) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(directory.c_str(), nullptr), &std::free);
    if (!real) return false;
    const std::string process = "/proc/" + std::to_string(::getpid());
    const std::string_view resolved = real.get();
    return resolved == process + "/fd" || resolved == process + "/task/" + std::to_string(::gettid()) + "/fd";
}

/// The descriptor `path` names, when it is an entry of the process's own descriptor directory.
std::optional<int> named_descriptor(const std::filesystem::path& path) {
    const std::optional<std::string> name = detail::final_component(path);
    if (!name) return std::nullopt;
    const std::optional<int> number = descriptor_number(*name);
    if (!number || !is_own_descriptor_directory(detail::directory_of(path))) return std::nullopt;
    return number;
}

/// Hands what `produce` makes to `fd` whole, piece by piece, repeating interrupted and short writes.
std::expected<void, IoError> write_pieces(int fd, const ProduceBytes& produce, const detail::FileSystemCalls& calls) {
    const WriteBytes write_all = [&](std::string_view bytes) -> std::expected<void, IoError> {
        while (!bytes.empty()) {
            const ssize_t n = calls.write(fd, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(io_error_from_errno(errno));
            }
            if (n == 0) return std::unexpected(write_zero_error());
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return {};
    };
    return run_producer(produce, write_all);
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
                                                           const FileSystemCalls& calls) {
    std::optional<int> descriptor;  // of the last path looked at: the end of the walk
    auto end = follow_links(target, calls, [&descriptor](const std::filesystem::path& path) {
        descriptor = named_descriptor(path);
        return descriptor.has_value();
    });
    if (!end) return std::unexpected(std::move(end.error()));
    return OutputTarget{.file = std::move(*end), .descriptor = descriptor};
}

std::expected<std::optional<FileIdentity>, IoError> output_file_identity(const std::filesystem::path& target,
                                                                         const FileSystemCalls& calls) {
    const auto resolved = resolve_output_target(target, calls);
    if (!resolved) return std::unexpected(resolved.error());
    struct stat status {};
    if (resolved->descriptor) {
        if (::fstat(*resolved->descriptor, &status) != 0) {
            if (errno == EBADF) return std::nullopt;
            return std::unexpected(io_error_from_errno(errno));
        }
    } else if (calls.stat(resolved->file.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        return std::unexpected(io_error_from_errno(errno));
    }
    return identity_of(status);
}

std::expected<void, IoError> write_output_atomically(const std::filesystem::path& target,
                                                     std::string_view bytes, const FileSystemCalls& calls) {
    return write_output_atomically_in_pieces(
        target, [bytes](const WriteBytes& write) { return write(bytes); }, calls);
}

std::expected<void, IoError> write_output_atomically_in_pieces(const std::filesystem::path& target,
                                                               const ProduceBytes& produce,
                                                               const FileSystemCalls& calls) {
    const auto resolved = resolve_output_target(target, calls);
    if (!resolved) return std::unexpected(resolved.error());
    return write_output(*resolved, produce, calls);
}

}  // namespace detail

std::expected<OutputTarget, IoError> resolve_output_target(const std::filesystem::path& target) {
    return detail::resolve_output_target(target, detail::system_file_calls());
}

std::expected<std::optional<FileIdentity>, IoError> output_file_identity(const std::filesystem::path& target) {
    return detail::output_file_identity(target, detail::system_file_calls());
}

std::expected<void, IoError> write_output_atomically(const std::filesystem::path& target, std::string_view bytes) {
    return detail::write_output_atomically(target, bytes, detail::system_file_calls());
}

std::expected<void, IoError> write_output_atomically_in_pieces(const std::filesystem::path& target,
                                                               const ProduceBytes& produce) {
    return detail::write_output_atomically_in_pieces(target, produce, detail::system_file_calls());
}

}  // namespace kx::base
