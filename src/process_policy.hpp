// process_policy.hpp: the settings that hold for the whole process, made by the program once before its command
// runs, and the OpenMP region entry that the program's own file defines in the runtime's place. No library makes any
// of them: a test or another program that links the libraries gets the same results without them.
#pragma once

#include <expected>

#include "base/io_error.hpp"
#include "cli/command_line.hpp"

namespace kx {

/// Ignores SIGPIPE and discards the rendering libraries' log; for a command that may factorize a stiffness matrix
/// (analyze, buckling, export-svg of a result layer, export-docx, mcp), has the BLAS library take its workspace;
/// for a command that analyses one project and ends (analyze, buckling), grows the heap on huge pages by an amount
/// taken from the size of the project file. Made before anything is written, whether the command line was accepted
/// or not. Fails with "Cannot allocate memory (os error 12)" when the BLAS workspace cannot be had: the command must
/// then not run, since the library would try again for ever at its first factorization.
std::expected<void, base::IoError> apply_process_policy(const std::expected<cli::CliCommand, cli::ParserExit>& command);

}  // namespace kx
