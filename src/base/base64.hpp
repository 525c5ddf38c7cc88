// base/base64.hpp: bytes as base64 text, for binary content carried inside JSON.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kx::base {

/// The standard alphabet (A–Z, a–z, 0–9, "+", "/"), padded with "=" to a multiple of four characters:
/// 4·⌈n/3⌉ characters for n bytes, no line breaks.
std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace kx::base
