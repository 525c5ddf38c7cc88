// cli/project_reading.hpp: how the command line reads a project file, and the size limit it shares with the tool
// server.
#pragma once

#include <cstddef>
#include <filesystem>

#include "cli/command_output.hpp"
#include "io/load.hpp"

namespace kx::cli {

/// The most bytes a project file may hold: the memory the buckling eigensolver may take (half of the machine's
/// memory, or of its control group's limit when that is smaller). An analysis takes some twenty times its file, so
/// this is far above the largest project the machine can analyse, and a device without end (a copy of /dev/zero)
/// is refused long before it takes all of the memory.
std::size_t project_size_limit_bytes();

/// The command line's rules: any file is read to its end as `cat` reads it (`analyze <(generate)`,
/// `analyze /dev/stdin < p.json`, a FIFO waited for until its writer comes), up to `project_size_limit_bytes`, but
/// never the program's own standard output (`analyze /dev/stdout | cat` would read from the pipe it writes into,
/// `analyze p.json >> p.json` read the file it appends to). A terminal is the exception: what the program writes to it
/// never comes back as input, so `validate /dev/stdin` at a terminal reads what is typed.
io::ReadRules command_line_reading();

/// `command_line_reading` for a command, which marks in `streams` each standard stream that the file it reads turns
/// out to be (`mark_streams_on_project`): standard output when the project is refused as such, standard error when
/// the project is its file. Told by the file the read looked at and opened, not by an earlier look at the path, which
/// may have named another file by the time of the read. `streams` must outlive the rules.
io::ReadRules command_line_reading(StreamsOnProject& streams);

/// Which standard streams a command's project is, looked up before it is read: standard error when `project_path`
/// names its file now (and it is no terminal), so that a message printed before the read (an output refused as the
/// project) is not written into the project. Standard output is told by the read (`command_line_reading`).
StreamsOnProject streams_on_project(const std::filesystem::path& project_path);

/// Marks in `streams` each standard stream whose file is `file`: standard output as `command_line_reading` guards it
/// (not a terminal), standard error unless it is a terminal. A stream open only for reading is no written stream.
void mark_streams_on_project(const base::FileIdentity& file, StreamsOnProject& streams);

}  // namespace kx::cli
