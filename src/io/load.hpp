// io/load.hpp: loading a project file: the whole file read as UTF-8, the version probe, the strict
// parse of format version 1 and the conversion into a Project.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/io_error.hpp"
#include "io/project.hpp"
#include "io/project_io_error.hpp"

namespace kx::io {

/// The one format version this build reads.
inline constexpr std::uint32_t supported_format_version = 1;

/// The bytes of the whole file, or the operating system's error. A directory opens but fails to read (EISDIR).
std::expected<std::string, base::IoError> read_whole_file(const std::filesystem::path& path);

/// Reads the whole file and parses it. A file that cannot be read or is not UTF-8 gives `ReadFailed`
/// (a byte-order mark is kept and then refused by the parser); everything else is `parse_project`'s.
std::expected<Project, ProjectIoError> load_project(const std::filesystem::path& path);

/// Parses the text of a project file: first only `format_version` (a syntax error anywhere is
/// `InvalidJson`; an absent, null or non-integer version `MissingFormatVersion`; any version but 1
/// `UnsupportedFormatVersion`), then the whole document strictly (`InvalidJson`), then the conversion.
std::expected<Project, ProjectIoError> parse_project(std::string_view text);

}  // namespace kx::io
