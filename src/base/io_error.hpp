// base/io_error.hpp: the error of a failed read or write, and the texts made from it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace kx::base {

/// An input/output failure. `message` is the whole text: "{strerror} (os error {errno})" for an
/// operating-system error, or one of the program's own texts for the other kinds.
struct IoError {
    enum class Kind : std::uint8_t {
        os,              // the operating system refused; `os_error` holds errno
        invalid_input,   // "path does not name a file", "file name contained an unexpected NUL byte"
        write_zero,      // "failed to write whole buffer"
        already_exists,  // "could not create a temporary output file"
        invalid_data,    // "stream did not contain valid UTF-8"
        no_reader,       // "no process is reading it": a FIFO that nobody has open for reading
        unsupported,     // "it is a socket", "it is a FIFO, not a project file", ...: a file not written to or read
        failed,          // the text of an exception that ended the making of the content
        not_open,        // "descriptor {n} is not open": a descriptor name the process may not write to
        too_large,       // "it is larger than {n} bytes, ...": more than a reader takes
    };
    Kind kind = Kind::os;
    int os_error = 0;
    std::string message;
    friend bool operator==(const IoError&, const IoError&) = default;
};

/// The error of a failed system call: "{strerror} (os error {errno})".
IoError io_error_from_errno(int errnum);

/// A write that took no byte although bytes were left: "failed to write whole buffer".
IoError write_zero_error();

/// Bytes read as text that are not UTF-8: "stream did not contain valid UTF-8".
IoError invalid_utf8_error();

/// A FIFO opened for writing while no process has it open for reading: "no process is reading it".
IoError no_reader_error();

/// A descriptor named by a path (/dev/fd/N, /dev/stdout, ...) that the process was not started with, or that is
/// closed: "descriptor {fd} is not open".
IoError descriptor_not_open_error(int fd);

/// The error of the exception being handled, for a `catch` block: "Cannot allocate memory (os error 12)" for
/// `std::bad_alloc` (the system's text of ENOMEM), the exception's own text for any other `std::exception`.
IoError current_exception_error();

/// Nothing for a path the system calls can take whole; an `invalid_input` error "file name contained an
/// unexpected NUL byte" for one holding U+0000, which `open` and `rename` would read as the end of the
/// name and so reach another file than the one named.
std::expected<void, IoError> check_path_has_no_nul(const std::filesystem::path& path);

/// The error's text, as shown to the user.
std::string format_io_error(const IoError& error);

/// The path as text; bytes that are not UTF-8 become U+FFFD, one per maximal invalid sequence.
std::string path_to_text_lossy(const std::filesystem::path& path);

/// "cannot write {path}: {error}".
std::string cannot_write_message(const std::filesystem::path& path, IoError error);

}  // namespace kx::base
