// process_policy.hpp: the settings that hold for the whole process, made by the program once before its command
// runs, and the OpenMP region entry that the program's own file defines in the runtime's place. No library makes any
// of them: a test or another program that links the libraries gets the same results without them.
#pragma once

#include <expected>

#include "cli/command_line.hpp"

namespace kx {

/// Holds each standard stream (0, 1, 2) that is closed, so that nothing the program opens later takes its number and
/// is taken for that stream: no project read as descriptor 1 is "the program's standard output", no message for
/// standard error goes into a file opened as descriptor 2. The holder is /dev/null opened the other way round from the
/// stream's use (or the root directory, where there is no /dev/null): a read of standard input or a write of the
/// others still fails, as on the closed descriptor, and a path that reaches it never names a file of the user's. Made
/// first thing, right after the inherited descriptors are recorded, so that those held are none of them.
void hold_closed_standard_streams();

/// Ignores SIGPIPE and discards the rendering libraries' log; for a command that analyses one project and ends
/// (analyze, buckling), grows the heap on huge pages by an amount taken from the size of the project file. Made
/// before anything is written, whether the command line was accepted or not.
void apply_process_policy(const std::expected<cli::CliCommand, cli::ParserExit>& command);

}  // namespace kx
