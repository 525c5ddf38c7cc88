// cli/streams.hpp: writing whole texts to standard output and standard error, with the failure reported.
#pragma once

#include <expected>
#include <string_view>

#include "base/io_error.hpp"

namespace kx::cli {

/// Writes all of `text` to standard output and flushes it; fails with the system's error (a full disk
/// behind a redirection, a closed pipe). A standard output left non-blocking is waited for when it is full.
std::expected<void, base::IoError> write_stdout(std::string_view text);

/// The same for standard error.
std::expected<void, base::IoError> write_stderr(std::string_view text);

}  // namespace kx::cli
