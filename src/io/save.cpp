// io/save.cpp: project → records → pretty text → atomic write.
#include "io/save.hpp"

#include <utility>

#include "base/atomic_file.hpp"
#include "base/io_error.hpp"
#include "io/schema_v1/writer.hpp"
#include "io/to_file.hpp"

namespace kx::io {

namespace {

constexpr std::size_t initial_text_capacity = 128;  // bytes; the buffer grows as the records need

}  // namespace

// The project is first turned into file records, which may fail, for instance on a NaN or infinite
// value. Only a successful conversion is spelled as pretty text, so no partial text is ever
// returned.
std::expected<std::string, ProjectIoError> project_to_json(const Project& project) {
    auto file = project_from_model(project);
    if (!file) return std::unexpected(std::move(file.error()));
    std::string text;
    text.reserve(initial_text_capacity);
    json::Writer writer = json::Writer::pretty(text);
    serialize_project_file_v1(*file, writer);
    // The writer stops at the closing brace, so the file is given a final line break here.
    text += '\n';
    return text;
}

// The detail overload takes the file system calls as a parameter; this one passes the system's
// own.
std::expected<void, ProjectIoError> save_project(const std::filesystem::path& path, const Project& project) {
    return detail::save_project(path, project, base::detail::system_file_calls());
}

std::expected<bool, ProjectIoError> create_project(const std::filesystem::path& path, const Project& project) {
    return detail::create_project(path, project, base::detail::system_file_calls());
}

namespace detail {

// The whole text is built before the disk is touched, so a project that cannot be converted leaves
// the target as it was. A failed write becomes WriteFailed with the path as lossy text.
std::expected<void, ProjectIoError> save_project(const std::filesystem::path& path, const Project& project,
                                                 const base::detail::FileSystemCalls& calls) {
    auto text = project_to_json(project);
    if (!text) return std::unexpected(std::move(text.error()));
    if (auto written = base::detail::write_file_atomically(path, *text, calls); !written)
        return std::unexpected(
            ProjectIoError{ProjectIoError::WriteFailed{base::path_to_text_lossy(path), std::move(written.error())}});
    return {};
}

std::expected<bool, ProjectIoError> create_project(const std::filesystem::path& path, const Project& project,
                                                   const base::detail::FileSystemCalls& calls) {
    auto text = project_to_json(project);
    if (!text) return std::unexpected(std::move(text.error()));
    auto created = base::detail::create_file_atomically(path, *text, calls);
    if (!created)
        return std::unexpected(
            ProjectIoError{ProjectIoError::WriteFailed{base::path_to_text_lossy(path), std::move(created.error())}});
    // The bool from create_file_atomically is returned unchanged.
    return *created;
}

}  // namespace detail

}  // namespace kx::io
