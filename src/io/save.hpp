// io/save.hpp: saving a project: the whole file text built in memory, then one atomic replacement.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "base/atomic_file.hpp"
#include "io/project.hpp"
#include "io/project_io_error.hpp"

namespace kx::io {

/// The bytes of the project file: pretty UTF-8 JSON ending in "}\n". Fails with the first
/// `NonFiniteValue` or `NonFiniteAnalysisSetting`; nothing is written anywhere.
std::expected<std::string, ProjectIoError> project_to_json(const Project& project);

/// Converts and writes the project to `path` atomically. A conversion failure is returned before the
/// disk is touched; a write failure gives `WriteFailed` with the path, the target left as it was.
std::expected<void, ProjectIoError> save_project(const std::filesystem::path& path, const Project& project);

/// Converts the project and creates the file `path` holding it, whole (`base::create_file_atomically`), unless
/// something exists at that name. True when this call created the file, false when the name was taken and
/// nothing was written. A conversion failure is returned before the disk is touched; a write failure gives
/// `WriteFailed` with the path.
std::expected<bool, ProjectIoError> create_project(const std::filesystem::path& path, const Project& project);

namespace detail {

/// `save_project` and `create_project` through the given system calls.
std::expected<void, ProjectIoError> save_project(const std::filesystem::path& path, const Project& project,
                                                 const base::detail::FileSystemCalls& calls);
std::expected<bool, ProjectIoError> create_project(const std::filesystem::path& path, const Project& project,
                                                   const base::detail::FileSystemCalls& calls);

}  // namespace detail

}  // namespace kx::io
