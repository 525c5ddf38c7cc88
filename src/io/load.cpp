// io/load.cpp: reading a project file from disk and parsing its text.
#include "io/load.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "base/file_descriptor.hpp"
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

}  // namespace

std::expected<std::string, base::IoError> read_whole_file(const std::filesystem::path& path) {
    if (auto whole = base::check_path_has_no_nul(path); !whole) return std::unexpected(std::move(whole.error()));
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(base::io_error_from_errno(errno));
    const base::FileDescriptor file(fd);

    std::string bytes;
    struct stat status {};
    if (::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::string chunk(read_chunk_bytes, '\0');
    for (;;) {
        const ssize_t count = ::read(file.get(), chunk.data(), chunk.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(base::io_error_from_errno(errno));
        }
        if (count == 0) break;
        bytes.append(chunk.data(), static_cast<std::size_t>(count));
    }
    return bytes;
}

std::expected<Project, ProjectIoError> load_project(const std::filesystem::path& path) {
    const auto read_failed = [&](base::IoError error) {
        return std::unexpected(
            ProjectIoError{ProjectIoError::ReadFailed{base::path_to_text_lossy(path), std::move(error)}});
    };
    auto bytes = read_whole_file(path);
    if (!bytes) return read_failed(std::move(bytes.error()));
    if (!base::is_valid_utf8(*bytes)) return read_failed(base::invalid_utf8_error());
    // A byte-order mark is not skipped: the parser refuses it like any other stray character.
    return parse_project(*bytes);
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
