// base/atomic_file.cpp: one replacement routine behind both temporary-name schemes, and the creation of a new
// file by a hard link.
#include "base/atomic_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "base/file_descriptor.hpp"
#include "base/file_identity.hpp"
#include "base/unicode.hpp"
#include "base/write_all.hpp"

namespace kx::base {

namespace {

// Shared by every save of the process, so that two of them never try the same name; the process ID keeps
// different processes apart.
std::atomic<std::uint64_t> temp_file_counter{0};

constexpr int project_temp_attempts = 64;
constexpr mode_t new_file_mode = 0666;  // before the umask, as for any newly created file
constexpr int max_links_followed = 40;  // as many as the kernel follows in one path lookup
constexpr std::size_t link_buffer_bytes = 256;  // grown when a link's text fills it

IoError path_names_no_file() {
    return IoError{.kind = IoError::Kind::invalid_input, .os_error = 0, .message = "path does not name a file"};
}

/// Permission bits of an existing regular target, to carry over to its replacement.
std::optional<mode_t> existing_permissions(const std::filesystem::path& target, const detail::FileSystemCalls& calls) {
    struct stat status {};
    if (calls.stat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return status.st_mode & 0777;
}

/// Gives the open file `fd` the permission bits `permissions`. Nothing to do when it has them already; a file
/// system that keeps no modes (ENOSYS, EOPNOTSUPP) is no failure either, since there is nothing it could keep.
std::expected<void, IoError> give_permissions(int fd, mode_t permissions, const detail::FileSystemCalls& calls) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 && (status.st_mode & 0777) == permissions) return {};
    if (calls.fchmod(fd, permissions) == 0) return {};
    const int errnum = errno;
    if (errnum == ENOSYS || errnum == EOPNOTSUPP) return {};
    return std::unexpected(io_error_from_errno(errnum));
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

/// A temporary file this call created: closed and removed when it goes out of scope, whatever way that is,
/// unless it was moved into place.
class TemporaryFile {
public:
    TemporaryFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    TemporaryFile(TemporaryFile&& other) noexcept
        : path_(std::exchange(other.path_, {})), fd_(std::exchange(other.fd_, -1)) {}
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() { remove(); }

    const std::filesystem::path& path() const { return path_; }
    int fd() const { return fd_; }

    /// Closes the descriptor; a failure other than an interruption is the system's error.
    std::expected<void, IoError> close() {
        const int closed = ::close(std::exchange(fd_, -1));
        if (closed != 0 && errno != EINTR) return std::unexpected(io_error_from_errno(errno));
        return {};
    }
    /// The file is in place under its final name: nothing is left to remove.
    void keep() { path_.clear(); }
    /// Closes the descriptor if still open and removes the file; a failed removal is ignored.
    void remove() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
        if (!path_.empty()) ::unlink(std::exchange(path_, {}).c_str());
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

/// Creates the first free temporary name in `directory`, exclusively.
std::expected<TemporaryFile, IoError> create_temporary(const std::filesystem::path& directory,
                                                       const detail::TempNaming& naming,
                                                       const detail::FileSystemCalls& calls) {
    IoError last_error;
    for (int attempt = 0; attempt < naming.attempts; ++attempt) {
        std::filesystem::path temp = directory / naming.next_name();
        const int fd = calls.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_file_mode);
        if (fd >= 0) return TemporaryFile(std::move(temp), fd);
        const int errnum = errno;
        if (errnum != EEXIST) return std::unexpected(io_error_from_errno(errnum));
        last_error = io_error_from_errno(errnum);
    }
    return std::unexpected(naming.when_all_taken ? *naming.when_all_taken : last_error);
}

/// Writes what `produce` makes into the temporary file, flushes it to stable storage and closes it.
std::expected<void, IoError> fill(TemporaryFile& temp, const ProduceBytes& produce,
                                  const detail::FileSystemCalls& calls) {
    const WriteBytes write_whole = [&](std::string_view bytes) { return write_all(temp.fd(), bytes, calls.write); };
    if (auto produced = run_producer(produce, write_whole); !produced) return produced;
    if (calls.fsync(temp.fd()) != 0) return std::unexpected(io_error_from_errno(errno));
    return temp.close();
}

/// The project writer's names: ".{name}.{pid}-{counter}.tmp".
detail::TempNaming project_naming(const std::string& name) {
    return detail::TempNaming{
        .next_name =
            [file_name = replace_invalid_utf8(name), pid = std::to_string(::getpid())] {
                const std::uint64_t counter = temp_file_counter.fetch_add(1);
                return "." + file_name + "." + pid + "-" + std::to_string(counter) + ".tmp";
            },
        .attempts = project_temp_attempts,
        .when_all_taken = std::nullopt,
    };
}

/// Whether the failure of link(2) says that the file system has no hard links.
bool no_hard_links(int errnum) { return errnum == EPERM || errnum == EOPNOTSUPP || errnum == ENOSYS; }

/// Whether the failure of renameat2 with RENAME_NOREPLACE says that the file system (EINVAL) or the kernel (ENOSYS)
/// knows no such flag.
bool no_rename_flags(int errnum) { return errnum == EINVAL || errnum == ENOSYS || errnum == EOPNOTSUPP; }

/// Whether `fd` and `path` are one file: the path still names what was opened.
bool still_names(int fd, const std::filesystem::path& path, const detail::FileSystemCalls& calls) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && calls.stat(path.c_str(), &named) == 0 &&
           identity_of(opened) == identity_of(named);
}

/// Puts the filled and closed `temp` in place as `created` where neither a hard link nor a rename that refuses to
/// replace can be had: an empty file is created exclusively under the name (the system refuses when anything is
/// there, so nothing another process created is ever replaced, and nothing that exists is opened), locked, and
/// replaced by the rename of `temp`. An edit elsewhere locks before it reads, so it waits for the content instead of
/// reading the empty file; one that gets the lock first, in the moment between the creation and the lock, takes the
/// empty file for one whose creator is gone and, creating too, replaces it, so this call then leaves the name to it.
/// True when this call created the file; false when the name was taken, or its empty file by then belongs to another
/// call. On failure the empty file is removed again, if the name still holds it.
std::expected<bool, IoError> create_through_placeholder(TemporaryFile& temp, const std::filesystem::path& created,
                                                        const detail::FileSystemCalls& calls) {
    const int fd = calls.open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_file_mode);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        return std::unexpected(io_error_from_errno(errno));
    }
    const FileDescriptor placeholder(fd);  // closed last, which releases the lock
    int locked = 0;
    while ((locked = calls.flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0 && errno == EWOULDBLOCK) return false;
    // A file system without locks leaves only the moment until the rename unguarded. With the lock held, the name
    // must still lead to the empty file: one who held it before may have replaced it by its own content.
    if (locked == 0 && !still_names(fd, created, calls)) return false;
    if (calls.rename(temp.path().c_str(), created.c_str()) != 0) {
        const int errnum = errno;
        if (still_names(fd, created, calls)) ::unlink(created.c_str());
        return std::unexpected(io_error_from_errno(errnum));
    }
    temp.keep();
    return true;
}

}  // namespace

std::expected<void, IoError> run_producer(const ProduceBytes& produce, const WriteBytes& write) {
    try {
        return produce(write);
    } catch (const std::exception&) {
        return std::unexpected(current_exception_error());
    }
}

namespace detail {

FileSystemCalls system_file_calls() {
    return FileSystemCalls{
        .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        .write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); },
        .fsync = [](int fd) { return ::fsync(fd); },
        .rename = [](const char* from, const char* to) { return ::rename(from, to); },
        .readlink = [](const char* path, char* buffer, std::size_t size) { return ::readlink(path, buffer, size); },
        .stat = [](const char* path, struct stat* status) { return ::stat(path, status); },
        .link = [](const char* from, const char* to) { return ::link(from, to); },
        .rename_noreplace = [](const char* from, const char* to) {
            return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
        },
        .fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
        .flock = [](int fd, int operation) { return ::flock(fd, operation); },
    };
}

std::optional<std::string> final_component(const std::filesystem::path& path) {
    std::string name = path.filename().native();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

std::filesystem::path directory_of(const std::filesystem::path& target) {
    std::filesystem::path parent = target.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

std::expected<std::filesystem::path, IoError> follow_links(
    const std::filesystem::path& target, const FileSystemCalls& calls,
    const std::function<bool(const std::filesystem::path&)>& stop_at) {
    if (auto whole = check_path_has_no_nul(target); !whole) return std::unexpected(whole.error());
    std::filesystem::path current = target;
    std::string text(link_buffer_bytes, '\0');
    for (int followed = 0;; ++followed) {
        if (stop_at && stop_at(current)) return current;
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

std::expected<std::filesystem::path, IoError> final_link_target(const std::filesystem::path& target,
                                                                const FileSystemCalls& calls) {
    return follow_links(target, calls, {});
}

std::expected<void, IoError> replace_atomically(const std::filesystem::path& target,
                                                const std::filesystem::path& directory, const ProduceBytes& produce,
                                                const TempNaming& naming, const FileSystemCalls& calls) {
    const std::optional<mode_t> permissions = existing_permissions(target, calls);
    auto temp = create_temporary(directory, naming, calls);
    if (!temp) return std::unexpected(std::move(temp.error()));
    // From here on every way out closes and removes the temporary file, unless the rename made it the target.
    if (permissions)
        if (auto given = give_permissions(temp->fd(), *permissions, calls); !given) return given;
    if (auto filled = fill(*temp, produce, calls); !filled) return filled;
    if (calls.rename(temp->path().c_str(), target.c_str()) != 0) return std::unexpected(io_error_from_errno(errno));
    temp->keep();
    flush_directory(directory);
    return {};
}

std::expected<void, IoError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                   const FileSystemCalls& calls) {
    if (!final_component(target)) return std::unexpected(path_names_no_file());
    const auto replaced = final_link_target(target, calls);
    if (!replaced) return std::unexpected(replaced.error());
    const std::optional<std::string> name = final_component(*replaced);
    if (!name) return std::unexpected(path_names_no_file());
    return replace_atomically(*replaced, directory_of(*replaced), in_one_piece(bytes), project_naming(*name), calls);
}

std::expected<bool, IoError> create_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                    const FileSystemCalls& calls) {
    if (!final_component(target)) return std::unexpected(path_names_no_file());
    const auto created = final_link_target(target, calls);
    if (!created) return std::unexpected(created.error());
    const std::optional<std::string> name = final_component(*created);
    if (!name) return std::unexpected(path_names_no_file());
    const std::filesystem::path directory = directory_of(*created);
    auto temp = create_temporary(directory, project_naming(*name), calls);
    if (!temp) return std::unexpected(std::move(temp.error()));
    if (auto filled = fill(*temp, in_one_piece(bytes), calls); !filled) return std::unexpected(filled.error());

    if (calls.link(temp->path().c_str(), created->c_str()) != 0) {
        const int errnum = errno;
        if (errnum == EEXIST) {
            // Over NFS a link whose reply was lost is sent again and refused by the file it made: the name then
            // leads to the temporary file's own inode.
            struct stat ours {};
            struct stat named {};
            if (calls.stat(temp->path().c_str(), &ours) != 0 || calls.stat(created->c_str(), &named) != 0 ||
                identity_of(ours) != identity_of(named))
                return false;
        } else if (no_hard_links(errnum)) {
            if (calls.rename_noreplace(temp->path().c_str(), created->c_str()) != 0) {
                const int rename_errnum = errno;
                if (rename_errnum == EEXIST) return false;
                if (!no_rename_flags(rename_errnum)) return std::unexpected(io_error_from_errno(rename_errnum));
                auto placed = create_through_placeholder(*temp, *created, calls);
                if (placed && *placed) flush_directory(directory);
                return placed;
            }
            temp->keep();
            flush_directory(directory);
            return true;
        } else {
            return std::unexpected(io_error_from_errno(errnum));
        }
    }
    temp->remove();  // the file stays under its final name
    flush_directory(directory);
    return true;
}

}  // namespace detail

std::expected<std::filesystem::path, IoError> final_link_target(const std::filesystem::path& target) {
    return detail::final_link_target(target, detail::system_file_calls());
}

std::expected<void, IoError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
    return detail::write_file_atomically(target, bytes, detail::system_file_calls());
}

std::expected<bool, IoError> create_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
    return detail::create_file_atomically(target, bytes, detail::system_file_calls());
}

}  // namespace kx::base
