// base/io_error.cpp: the texts of input/output errors.
#include "base/io_error.hpp"

#include <cerrno>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

#include "base/unicode.hpp"

namespace kx::base {

IoError io_error_from_errno(int errnum) {
    return IoError{.kind = IoError::Kind::os,
                   .os_error = errnum,
                   .message = std::system_category().message(errnum) + " (os error " + std::to_string(errnum) +
                              ")"};
}

IoError write_zero_error() {
    return IoError{.kind = IoError::Kind::write_zero, .os_error = 0, .message = "failed to write whole buffer"};
}

IoError invalid_utf8_error() {
    return IoError{.kind = IoError::Kind::invalid_data, .os_error = 0, .message = "stream did not contain valid UTF-8"};
}

IoError no_reader_error() {
    // ENXIO is what the non-blocking write-only open of a FIFO with no reader fails with, and
    // write_into maps exactly that case here.
    return IoError{.kind = IoError::Kind::no_reader, .os_error = ENXIO, .message = "no process is reading it"};
}

IoError descriptor_not_open_error(int fd) {
    return IoError{.kind = IoError::Kind::not_open,
                   .os_error = EBADF,
                   .message = "descriptor " + std::to_string(fd) + " is not open"};
}

// Rethrows the exception being handled, so it must be called inside a catch block; with none
// active, `throw;` calls std::terminate. An exception not derived from std::exception passes out
// of this function uncaught.
IoError current_exception_error() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return io_error_from_errno(ENOMEM);
    } catch (const std::exception& error) {
        return IoError{.kind = IoError::Kind::failed, .os_error = 0, .message = error.what()};
    }
}

std::expected<void, IoError> check_path_has_no_nul(const std::filesystem::path& path) {
    // Searches the whole native string, so a NUL at any position is refused, not only a trailing
    // one.
    if (path.native().find('\0') == std::string::npos) return {};
    return std::unexpected(IoError{.kind = IoError::Kind::invalid_input,
                                   .os_error = 0,
                                   .message = "file name contained an unexpected NUL byte"});
}

std::string format_io_error(const IoError& error) { return error.message; }

std::string path_to_text_lossy(const std::filesystem::path& path) { return replace_invalid_utf8(path.native()); }

std::string cannot_write_message(const std::filesystem::path& path, IoError error) {
    // The error is taken by value so its message can be moved into the result rather than copied.
    return "cannot write " + path_to_text_lossy(path) + ": " + std::move(error.message);
}

}  // namespace kx::base
