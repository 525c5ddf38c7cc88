// io/load.hpp: loading a project file: the whole file read as UTF-8, the version probe, the strict
// parse of format version 1 and the conversion into a Project.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_identity.hpp"
#include "base/io_error.hpp"
#include "io/project.hpp"
#include "io/project_io_error.hpp"

namespace kx::io {

/// The one format version this build reads.
inline constexpr std::uint32_t supported_format_version = 1;

/// A descriptor of the program whose file is never read as a project, and what it is called in the refusal ("it is
/// {name}"): reading the program's own standard output would take back what it writes, or wait for ever.
struct OwnStream {
    /// What the program does with the stream. Only a descriptor open that way is the stream: one open the other way
    /// only holds its number (as the program holds a standard stream that was closed when it started), and no
    /// byte of the program's goes through it.
    enum class Use : std::uint8_t { read, written };
    int fd = -1;
    Use use = Use::read;
    std::string name;
};

/// The file of `stream`, when its descriptor is open for the stream's use; none otherwise.
std::optional<base::FileIdentity> own_stream_identity(const OwnStream& stream);

/// Whether `path`, looked up, reaches the file of `stream` (`own_stream_identity`); false when either cannot be told.
bool names_own_stream(const std::filesystem::path& path, const OwnStream& stream);

/// How a project file is read. Each caller chooses its rules: a file of the user's, one an agent names, one of the
/// system's. The field defaults read any file as `cat` does, to its end.
struct ReadRules {
    /// Only a regular file is read: anything else is refused by what it is ("it is a FIFO, not a project file"),
    /// found out without waiting (a FIFO is opened non-blocking, a terminal never becomes the controlling one) and,
    /// where the path already shows it, without opening it at all. Otherwise a FIFO, a pipe or a device is read
    /// until its writer closes it.
    bool regular_file_only = false;
    /// A file that holds more bytes is refused: "it is larger than {n} bytes, the limit for a project file".
    std::size_t max_bytes = std::numeric_limits<std::size_t>::max();
    /// Files never read: those of these descriptors, however the path reaches them.
    std::vector<OwnStream> own_streams;
    /// Told, when set, of each file a read looks at, refused or not: the one its path names before it is opened,
    /// then the one it opened. A caller learns so which file the read was about, whatever the path named when the
    /// caller looked at it itself.
    std::function<void(const base::FileIdentity&)> on_file;
};

/// Nothing when `path` may be read by `rules` as far as its look-up tells, before anything is opened; the refusal
/// of one of the program's own streams ("it is {name}") or, under `regular_file_only`, of another kind of file
/// than a regular one. A path that cannot be looked up passes: opening it gives the system's error.
std::expected<void, base::IoError> check_project_path(const std::filesystem::path& path, const ReadRules& rules);

/// The bytes of the whole file read by `rules` (each file it looks at told to `rules.on_file`), or the operating
/// system's error, a refusal of `rules`, or "Cannot allocate memory (os error 12)" when the bytes do not fit in
/// memory. A directory opens but fails to read (EISDIR).
std::expected<std::string, base::IoError> read_whole_file(const std::filesystem::path& path,
                                                          const ReadRules& rules);

/// Reads the whole file by `rules` and parses it. A file that cannot be read, is refused by `rules` or is not UTF-8
/// gives `ReadFailed` (a byte-order mark is kept and then refused by the parser); so does a file too large for the
/// memory left, while it is read or parsed ("Cannot allocate memory (os error 12)"); everything else is
/// `parse_project`'s.
std::expected<Project, ProjectIoError> load_project(const std::filesystem::path& path, const ReadRules& rules);

/// Parses the text of a project file: first only `format_version` (a syntax error anywhere is
/// `InvalidJson`; an absent, null or non-integer version `MissingFormatVersion`; any version but 1
/// `UnsupportedFormatVersion`), then the whole document strictly (`InvalidJson`), then the conversion.
std::expected<Project, ProjectIoError> parse_project(std::string_view text);

}  // namespace kx::io
