// process_policy.hpp: the settings that hold for the whole process, made by the program once before its command
// runs, and the OpenMP region entry that the program's own file defines in the runtime's place. No library makes any
// of them: a test or another program that links the libraries gets the same results without them.
#pragma once

#include <expected>

#include "cli/command_line.hpp"

namespace kx {

/// Ignores SIGPIPE and discards the rendering libraries' log; for a command that analyses one project and ends
/// (analyze, buckling), grows the heap on huge pages by an amount taken from the size of the project file. Made
/// before anything is written, whether the command line was accepted or not.
void apply_process_policy(const std::expected<cli::CliCommand, cli::ParserExit>& command);

}  // namespace kx
