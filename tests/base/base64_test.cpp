// base64: the published test vectors, every byte value through an independent decoder, and lengths.
#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/base64_decoder.hpp"

namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

using kx::testing::decode_base64;

TEST(Base64, PublishedVectors) {
    // The vectors of the base64 standard's test section.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(kx::base::base64_encode(bytes_of(plain)), encoded);
    }
}

TEST(Base64, EveryByteValueRoundTripsAndTheLengthIsFourPerThreeRoundedUp) {
    std::vector<std::uint8_t> all;
    for (int b = 255; b >= 0; --b) all.push_back(static_cast<std::uint8_t>(b));
    // Six-bit groups 62, 63, 62, 63: the last two characters of the alphabet.
    EXPECT_EQ(kx::base::base64_encode(std::vector<std::uint8_t>{0xFB, 0xFF, 0xBF}), "+/+/");
    for (std::size_t n : {0u, 1u, 2u, 3u, 254u, 255u, 256u}) {
        SCOPED_TRACE(n);
        const std::vector<std::uint8_t> input(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
        const std::string text = kx::base::base64_encode(input);
        EXPECT_EQ(text.size(), 4 * ((n + 2) / 3));
        EXPECT_EQ(decode_base64(text), input);
    }
}

}  // namespace
