// io/load.cpp: reading a project file from disk and parsing its text.
#include "io/load.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "base/file_descriptor.hpp"
#include "base/file_identity.hpp"
#include "base/io_error.hpp"
#include "base/unicode.hpp"
#include "io/from_file.hpp"
#include "io/schema_v1/reader.hpp"

namespace kx::io {

namespace {

constexpr std::size_t read_chunk_bytes = 64 * 1024;

ProjectIoError invalid_json(std::string message) {
    return ProjectIoError{ProjectIoError::InvalidJson{std::move(message)}};
}

base::IoError refused(std::string message) {
    return base::IoError{.kind = base::IoError::Kind::unsupported, .os_error = 0, .message = std::move(message)};
}

base::IoError too_large(std::size_t max_bytes) {
    return base::IoError{.kind = base::IoError::Kind::too_large,
                         .os_error = EFBIG,
                         .message = "it is larger than " + std::to_string(max_bytes) +
                                    " bytes, the limit for a project file"};
}

/// The refusal of a file that is one of the program's own streams; nothing for any other file.
std::expected<void, base::IoError> check_not_own_stream(const struct stat& file, const ReadRules& rules) {
    for (const OwnStream& stream : rules.own_streams)
        if (own_stream_identity(stream) == base::identity_of(file))
            return std::unexpected(refused("it is " + stream.name));
    return {};
}

/// The refusal of a file that is not a regular one, by what it is; a directory keeps the system's own words, as
/// reading one would give them.
std::expected<void, base::IoError> check_regular(const struct stat& file) {
    const mode_t mode = file.st_mode;
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return std::unexpected(base::io_error_from_errno(EISDIR));
    if (S_ISFIFO(mode)) return std::unexpected(refused("it is a FIFO, not a project file"));
    if (S_ISCHR(mode)) return std::unexpected(refused("it is a character device, not a project file"));
    if (S_ISBLK(mode)) return std::unexpected(refused("it is a block device, not a project file"));
    if (S_ISSOCK(mode)) return std::unexpected(refused("it is a socket, not a project file"));
    return std::unexpected(refused("it is not a regular file"));
}

/// `check_project_path`'s checks on what a look-up or the open descriptor shows.
std::expected<void, base::IoError> check_file(const struct stat& file, const ReadRules& rules) {
    if (auto other = check_not_own_stream(file, rules); !other) return other;
    if (rules.regular_file_only) return check_regular(file);
    return {};
}

/// Reads from `fd` to its end, refusing more than `max_bytes`.
std::expected<std::string, base::IoError> read_to_end(int fd, const struct stat& file, std::size_t max_bytes) {
    std::string bytes;
    if (S_ISREG(file.st_mode) && file.st_size > 0) {
        if (static_cast<std::uintmax_t>(file.st_size) > max_bytes) return std::unexpected(too_large(max_bytes));
        bytes.reserve(static_cast<std::size_t>(file.st_size));
    }
    std::string chunk(read_chunk_bytes, '\0');
    for (;;) {
        const ssize_t count = ::read(fd, chunk.data(), chunk.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(base::io_error_from_errno(errno));
        }
        if (count == 0) return bytes;
        const auto got = static_cast<std::size_t>(count);
        if (got > max_bytes - bytes.size()) return std::unexpected(too_large(max_bytes));
        // Grown by doubling as append would, but never past the limit: a stream that runs up to it then takes no
        // more memory than the limit allows.
        if (bytes.capacity() - bytes.size() < got)
            bytes.reserve(std::min(std::max(2 * bytes.capacity(), bytes.size() + got), max_bytes));
        bytes.append(chunk.data(), got);
    }
}

}  // namespace

std::optional<base::FileIdentity> own_stream_identity(const OwnStream& stream) {
    const int flags = ::fcntl(stream.fd, F_GETFL);
    if (flags < 0) return std::nullopt;
    const int access = flags & O_ACCMODE;
    const int use_access = stream.use == OwnStream::Use::read ? O_RDONLY : O_WRONLY;
    if (access != use_access && access != O_RDWR) return std::nullopt;
    struct stat own {};
    if (::fstat(stream.fd, &own) != 0) return std::nullopt;
    return base::identity_of(own);
}

bool names_own_stream(const std::filesystem::path& path, const OwnStream& stream) {
    if (!base::check_path_has_no_nul(path)) return false;
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) return false;
    return own_stream_identity(stream) == base::identity_of(named);
}

namespace {

/// `check_project_path`, telling `rules.on_file` of the file the path names when `tell` is set.
std::expected<void, base::IoError> check_named_file(const std::filesystem::path& path, const ReadRules& rules,
                                                    bool tell) {
    if (auto whole = base::check_path_has_no_nul(path); !whole) return whole;
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) return {};
    if (tell && rules.on_file) rules.on_file(base::identity_of(named));
    return check_file(named, rules);
}

}  // namespace

std::expected<void, base::IoError> check_project_path(const std::filesystem::path& path, const ReadRules& rules) {
    return check_named_file(path, rules, false);
}

std::expected<std::string, base::IoError> read_whole_file(const std::filesystem::path& path, const ReadRules& rules) {
    // Looked at before it is opened, so that nothing refused is opened at all: opening a FIFO connects its
    // writer, and opening a socket fails with words that say less.
    if (auto allowed = check_named_file(path, rules, true); !allowed)
        return std::unexpected(std::move(allowed.error()));
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (rules.regular_file_only ? O_NONBLOCK : 0);
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(base::io_error_from_errno(errno));
    const base::FileDescriptor file(fd);
    // Checked again on what was opened: the name may lead elsewhere by now.
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) return std::unexpected(base::io_error_from_errno(errno));
    if (rules.on_file) rules.on_file(base::identity_of(opened));
    if (auto allowed = check_file(opened, rules); !allowed) return std::unexpected(std::move(allowed.error()));
    try {
        return read_to_end(file.get(), opened, rules.max_bytes);
    } catch (const std::bad_alloc&) {
        return std::unexpected(base::current_exception_error());
    }
}

std::expected<Project, ProjectIoError> load_project(const std::filesystem::path& path, const ReadRules& rules) {
    const auto read_failed = [&](base::IoError error) {
        return std::unexpected(
            ProjectIoError{ProjectIoError::ReadFailed{base::path_to_text_lossy(path), std::move(error)}});
    };
    auto bytes = read_whole_file(path, rules);
    if (!bytes) return read_failed(std::move(bytes.error()));
    if (!base::is_valid_utf8(*bytes)) return read_failed(base::invalid_utf8_error());
    // A byte-order mark is not skipped: the parser refuses it like any other stray character.
    try {
        return parse_project(*bytes);
    } catch (const std::bad_alloc&) {
        // The text fits but what is built from it does not: the project is too large for this machine all the same.
        return read_failed(base::current_exception_error());
    }
}

std::expected<Project, ProjectIoError> parse_project(std::string_view text) {
    // The probe checks the syntax of the whole text first, so a syntax error anywhere is reported
    // before any question of version or content.
    auto probe = probe_format_version(text);
    if (!probe) return std::unexpected(invalid_json(std::move(probe.error())));
    if (!probe->format_version) return std::unexpected(ProjectIoError{ProjectIoError::MissingFormatVersion{}});
    if (*probe->format_version != supported_format_version)
        return std::unexpected(ProjectIoError{
            ProjectIoError::UnsupportedFormatVersion{*probe->format_version, supported_format_version}});

    auto file = read_project_file_v1(text);
    if (!file) return std::unexpected(invalid_json(std::move(file.error())));
    return project_from_file(std::move(*file));
}

}  // namespace kx::io
