// A base64 decoder for tests that shares nothing with the encoder: each character looked up by its
// position in the standard alphabet, bits collected eight at a time, stopping at the first "=".
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kx::testing {

inline std::vector<std::uint8_t> decode_base64(std::string_view text) {
    const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        bits = (bits << 6) | static_cast<std::uint32_t>(alphabet.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>((bits >> count) & 0xFF));
        }
    }
    return out;
}

}  // namespace kx::testing
