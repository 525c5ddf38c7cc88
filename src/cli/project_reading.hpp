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

/// Which standard streams the project at `project_path` is, looked up now: standard output when
/// `command_line_reading` refuses it as the project (the same file, and no terminal), and then standard error when
/// it is that file as well.
StreamsOnProject streams_on_project(const std::filesystem::path& project_path);

}  // namespace kx::cli
