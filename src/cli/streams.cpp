// cli/streams.cpp: plain write(2) loops (`base::write_all`), so that a failed write is seen at once and not lost in a
// buffer.
#include "cli/streams.hpp"

#include <unistd.h>

#include "base/write_all.hpp"

namespace kx::cli {

std::expected<void, base::IoError> write_stdout(std::string_view text) { return base::write_all(STDOUT_FILENO, text); }

std::expected<void, base::IoError> write_stderr(std::string_view text) { return base::write_all(STDERR_FILENO, text); }

}  // namespace kx::cli
