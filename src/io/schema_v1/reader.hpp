// io/schema_v1/reader.hpp: the strict reader of project files of format version 1.
//
// Two passes over the same text, neither of which copies it:
//  - `probe_format_version` reads only `format_version` and checks the syntax of everything else;
//  - `read_project_file_v1` reads the whole document into its records, refusing unknown, repeated
//    and missing keys, values of the wrong kind, unknown enumeration values and text after the end.
// Every failure is one message followed by " at line {} column {}" (lines from 1, columns counted in
// bytes from the start of the line, 0 before its first byte); nothing is partly read.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "io/schema_v1/records.hpp"

namespace kx::io {

/// What the first pass learnt of `format_version`.
struct VersionProbe {
    /// The version when `format_version` is a JSON integer written without fraction or exponent and
    /// within 0 to 2^64 - 1. Empty when the key is absent or null, and for every other value (a string,
    /// a boolean, an array, an object, a negative number, 1.0, 1e0, an integer beyond 64 bits): the
    /// caller reports all of these as a missing or non-integer version.
    std::optional<std::uint64_t> format_version;
};

/// The first pass. The text must be one JSON object (or an array of exactly one value, taken as
/// `format_version`) followed by nothing but whitespace; keys other than `format_version` are skipped
/// after a syntax check only, without any nesting limit and without recursion. A repeated
/// `format_version` fails with "duplicate field `format_version`".
/// Error: the reader's message with its position, e.g. "EOF while parsing a value at line 1 column 0"
/// (the caller wraps it as `InvalidJson`).
std::expected<VersionProbe, std::string> probe_format_version(std::string_view text);

/// The full, strict pass: the document and every record in it, at most 127 levels of nested arrays and
/// objects (the document being the first). Error: the reader's message with its position, e.g.
/// "unknown field `Name`, expected one of `name`, `description`, `author` at line 3 column 10"
/// (the caller wraps it as `InvalidJson`). The records are filled as read: no unit, reference or
/// colour is checked here, `format_version` is whatever u32 the file holds, and `pinned_results`
/// collapses repeats.
std::expected<ProjectFileV1, std::string> read_project_file_v1(std::string_view text);

}  // namespace kx::io
