// The JSON string escaper: only the quote, the backslash and control bytes are escaped.
#include "base/json_string.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string as_json(std::string_view text) {
    std::string out;
    kx::base::append_json_string(out, text);
    return out;
}

TEST(JsonString, EscapesEveryControlByteAndNothingElse) {
    // The 32 control bytes, NUL included: five short escapes, the rest as lower-case \u00xx.
    std::string controls;
    for (int byte = 0; byte < 0x20; ++byte) controls += static_cast<char>(byte);
    EXPECT_EQ(as_json(controls),
              R"("\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
              R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f")");

    struct Case {
        const char* name;
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"empty", "", R"("")"},
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"slash and DEL are copied", "/\x7f", "\"/\x7f\""},
        {"UTF-8 is copied byte for byte", "kN\u00B7m mm\u00B2 cm\u2074", "\"kN\u00B7m mm\u00B2 cm\u2074\""},
        {"bytes that are not UTF-8 are copied too", "\xff\xc3", "\"\xff\xc3\""},
        {"escapes between plain runs", "x\ny\tz", R"("x\ny\tz")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(as_json(c.text), c.json);
    }
}

// Long texts are scanned eight bytes at a time: each byte that needs an escape must be found at every
// offset within such a block, and bytes from 0x80 up must pass as they are.
TEST(JsonString, EscapesFoundAtEveryPositionOfALongText) {
    struct Special {
        char byte;
        const char* escaped;
    };
    const Special specials[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\x1f', "\\u001f"},
                                {'\0', "\\u0000"}, {' ', " "},    {'\x7f', "\x7f"}, {'\xff', "\xff"}};
    const std::string plain = "abcdefghijklmnopqrstuvwx";
    for (const Special& special : specials) {
        for (std::size_t at = 0; at < plain.size(); ++at) {
            SCOPED_TRACE(std::to_string(static_cast<unsigned char>(special.byte)) + " at " + std::to_string(at));
            std::string text = plain;
            text[at] = special.byte;
            EXPECT_EQ(as_json(text), "\"" + plain.substr(0, at) + special.escaped + plain.substr(at + 1) + "\"");
            const bool escaped = special.escaped[0] == '\\';
            EXPECT_EQ(kx::base::plain_json_run(text), escaped ? at : text.size());
        }
    }
}

TEST(JsonString, AppendsToExistingText) {
    std::string out = "{";
    kx::base::append_json_string(out, "k");
    out += ':';
    kx::base::append_json_string(out, std::string_view("a\0b", 3));
    EXPECT_EQ(out, R"({"k":"a\u0000b")");
}

}  // namespace
