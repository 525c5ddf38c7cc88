// base/atomic_file.cpp: one replacement routine behind both temporary-name schemes.
#include "base/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/unicode.hpp"

namespace kx::base {

namespace {

// Shared by every save of the process, so that two of them never try the same name; the process ID keeps
// different processes apart.
std::atomic<std::uint64_t> temp_file_counter{0};

constexpr int project_temp_attempts = 64;
constexpr int output_temp_attempts = 32;
constexpr std::string_view fallback_output_name = "kestrelix";
constexpr mode_t new_file_mode = 0666;  // before the umask, as for any newly created file
constexpr int max_links_followed = 40;  // as many as the kernel follows in one path lookup
constexpr std::size_t link_buffer_bytes = 256;  // grown when a link's text fills it

IoError fixed_error(IoError::Kind kind, std::string message) {
    return IoError{.kind = kind, .os_error = 0, .message = std::move(message)};
}

/// The final component, when the path has one that names an entry: not empty, ".", "..", or a root.
std::optional<std::string> final_component(const std::filesystem::path& path) {
    std::string name = path.filename().native();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

std::filesystem::path directory_of(const std::filesystem::path& target) {
    std::filesystem::path parent = target.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

/// How one writer names its temporary files.
struct TempNaming {
    std::function<std::string()> next_name;  // the name of the next attempt
    int attempts = 0;
    std::optional<IoError> when_all_taken;  // none: the last creation error
};

/// Permission bits of an existing regular target, to carry over to its replacement.
std::optional<mode_t> existing_permissions(const std::filesystem::path& target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return status.st_mode & 0777;
}

/// Content given whole, as one piece.
ProduceBytes in_one_piece(std::string_view bytes) {
    return [bytes](const WriteBytes& write) { return write(bytes); };
}

// Best effort: once the rename has happened the new content is in place and readable, so a directory
// that refuses to be flushed (some file systems cannot) does not turn the save into a failure.
void flush_directory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// `target` is the file itself: its links followed, no NUL byte in it.
std::expected<void, IoError> replace_atomically(const std::filesystem::path& target,
                                                const std::filesystem::path& directory, const ProduceBytes& produce,
                                                const TempNaming& naming, const detail::FileSystemCalls& calls) {
    const std::optional<mode_t> permissions = existing_permissions(target);

    std::filesystem::path temp;
    int fd = -1;
    IoError last_error;
    for (int attempt = 0; attempt < naming.attempts && fd < 0; ++attempt) {
        temp = directory / naming.next_name();
        fd = calls.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_file_mode);
        if (fd >= 0) break;
        const int errnum = errno;
        if (errnum != EEXIST) return std::unexpected(io_error_from_errno(errnum));
        last_error = io_error_from_errno(errnum);
    }
    if (fd < 0) return std::unexpected(naming.when_all_taken ? *naming.when_all_taken : last_error);

    // From here on every failure closes the file (if still open) and removes it; the target is untouched.
    const auto fail = [&](IoError error) -> std::expected<void, IoError> {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(std::move(error));
    };

    if (permissions && ::fchmod(fd, *permissions) != 0) return fail(io_error_from_errno(errno));

    const WriteBytes write_all = [&](std::string_view bytes) -> std::expected<void, IoError> {
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = calls.write(fd, bytes.data() + written, bytes.size() - written);
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(io_error_from_errno(errno));
            }
            if (n == 0) return std::unexpected(write_zero_error());
            written += static_cast<std::size_t>(n);
        }
        return {};
    };
    if (auto produced = produce(write_all); !produced) return fail(std::move(produced.error()));

    if (calls.fsync(fd) != 0) return fail(io_error_from_errno(errno));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 && errno != EINTR) return fail(io_error_from_errno(errno));

    if (calls.rename(temp.c_str(), target.c_str()) != 0) return fail(io_error_from_errno(errno));
    flush_directory(directory);
    return {};
}

}  // namespace

namespace detail {

FileSystemCalls system_file_calls() {
    return FileSystemCalls{
        .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        .write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); },
        .fsync = [](int fd) { return ::fsync(fd); },
        .rename = [](const char* from, const char* to) { return ::rename(from, to); },
        .readlink = [](const char* path, char* buffer, std::size_t size) { return ::readlink(path, buffer, size); },
    };
}

std::expected<std::filesystem::path, IoError> final_link_target(const std::filesystem::path& target,
                                                                const FileSystemCalls& calls) {
    if (auto whole = check_path_has_no_nul(target); !whole) return std::unexpected(whole.error());
    std::filesystem::path current = target;
    std::string text(link_buffer_bytes, '\0');
    for (int followed = 0;; ++followed) {
        ssize_t length = 0;
        // A text that fills the buffer may have been cut short: read it again with more room.
        while ((length = calls.readlink(current.c_str(), text.data(), text.size())) >= 0 &&
               static_cast<std::size_t>(length) == text.size())
            text.resize(2 * text.size());
        if (length < 0) {
            // Not a link, or nothing there yet: this is the file to replace or create.
            if (errno == EINVAL || errno == ENOENT) return current;
            return std::unexpected(io_error_from_errno(errno));
        }
        if (followed == max_links_followed) return std::unexpected(io_error_from_errno(ELOOP));
        // A relative link is read from the directory that holds the link, never normalised: ".." after a
        // directory that is itself a link must go where the kernel would go.
        const std::filesystem::path link(text.substr(0, static_cast<std::size_t>(length)));
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
}

std::expected<void, IoError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                   const FileSystemCalls& calls) {
    if (!final_component(target))
        return std::unexpected(fixed_error(IoError::Kind::invalid_input, "path does not name a file"));
    const auto replaced = final_link_target(target, calls);
    if (!replaced) return std::unexpected(replaced.error());
    const std::optional<std::string> name = final_component(*replaced);
    if (!name) return std::unexpected(fixed_error(IoError::Kind::invalid_input, "path does not name a file"));
    const std::string file_name = replace_invalid_utf8(*name);
    const std::string pid = std::to_string(::getpid());
    const TempNaming naming{
        .next_name =
            [&] {
                const std::uint64_t counter = temp_file_counter.fetch_add(1);
                return "." + file_name + "." + pid + "-" + std::to_string(counter) + ".tmp";
            },
        .attempts = project_temp_attempts,
        .when_all_taken = std::nullopt,
    };
    return replace_atomically(*replaced, directory_of(*replaced), in_one_piece(bytes), naming, calls);
}

std::expected<void, IoError> write_output_atomically(const std::filesystem::path& target,
                                                     std::string_view bytes, const FileSystemCalls& calls) {
    return write_output_atomically_in_pieces(target, in_one_piece(bytes), calls);
}

std::expected<void, IoError> write_output_atomically_in_pieces(const std::filesystem::path& target,
                                                               const ProduceBytes& produce,
                                                               const FileSystemCalls& calls) {
    const auto replaced = final_link_target(target, calls);
    if (!replaced) return std::unexpected(replaced.error());
    const std::optional<std::string> name = final_component(*replaced);
    const std::string base_name =
        name && replace_invalid_utf8(*name) == *name ? *name : std::string(fallback_output_name);
    const std::string pid = std::to_string(::getpid());
    int attempt = 0;
    const TempNaming naming{
        .next_name = [&] { return "." + base_name + ".tmp." + pid + "." + std::to_string(attempt++); },
        .attempts = output_temp_attempts,
        .when_all_taken =
            fixed_error(IoError::Kind::already_exists, "could not create a temporary output file"),
    };
    return replace_atomically(*replaced, directory_of(*replaced), produce, naming, calls);
}

}  // namespace detail

std::expected<std::filesystem::path, IoError> final_link_target(const std::filesystem::path& target) {
    return detail::final_link_target(target, detail::system_file_calls());
}

std::expected<void, IoError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
    return detail::write_file_atomically(target, bytes, detail::system_file_calls());
}

std::expected<void, IoError> write_output_atomically(const std::filesystem::path& target, std::string_view bytes) {
    return detail::write_output_atomically(target, bytes, detail::system_file_calls());
}

std::expected<void, IoError> write_output_atomically_in_pieces(const std::filesystem::path& target,
                                                               const ProduceBytes& produce) {
    return detail::write_output_atomically_in_pieces(target, produce, detail::system_file_calls());
}

}  // namespace kx::base
