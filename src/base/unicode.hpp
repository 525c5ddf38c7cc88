// base/unicode.hpp: UTF-8 validation, Unicode white-space trimming and full lower-casing.
#pragma once

#include <string>
#include <string_view>

namespace kx::base {

/// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
bool is_valid_utf8(std::string_view text);

/// The text without leading and trailing characters of the Unicode White_Space property.
std::string_view trim_unicode_whitespace(std::string_view text);

/// Full Unicode lower-casing (context-free, locale-independent); invalid UTF-8 is returned unchanged.
std::string to_lower_unicode(std::string_view text);

}  // namespace kx::base
