// base/json_string.hpp: the one escaping of text in every JSON document the program writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kx::base {

/// Appends `text` as a JSON string: between double quotes, with only the quote, the backslash and the
/// control bytes 0x00-0x1F escaped (\b \t \n \f \r, others as \u00xx in lower case); every other byte,
/// UTF-8 sequences included, is copied unchanged.
void append_json_string(std::string& out, std::string_view text);

/// The number of leading bytes of `text` that a JSON string holds as they are: up to the first quote,
/// backslash or control byte, or the whole text.
std::size_t plain_json_run(std::string_view text);

}  // namespace kx::base
