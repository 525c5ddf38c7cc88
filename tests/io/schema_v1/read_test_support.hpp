// Helpers of the record reader tests: read one record from a short text with one of the readers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "io/json/reader.hpp"
#include "io/schema_v1/read_records.hpp"

namespace kx::io::testing {

template <class T>
using ReadFn = bool (*)(json::Reader&, T&);

/// The reader's failure with its position, or "ok" when the whole text reads.
template <class T>
std::string read_failure(ReadFn<T> read, std::string_view text) {
    json::Reader reader(text);
    T value{};
    if (read(reader, value) && reader.end_of_text()) return "ok";
    return reader.error_text();
}

/// The failure without " at line {} column {}".
template <class T>
std::string read_message(ReadFn<T> read, std::string_view text) {
    std::string failure = read_failure(read, text);
    const auto at = failure.rfind(" at line ");
    return at == std::string::npos ? failure : failure.substr(0, at);
}

template <class T>
T read_value(ReadFn<T> read, std::string_view text) {
    json::Reader reader(text);
    T value{};
    const bool ok = read(reader, value) && reader.end_of_text();
    EXPECT_TRUE(ok) << text << "\n" << (ok ? std::string() : reader.error_text());
    return value;
}

struct MessageCase {
    std::string text;
    std::string expected;
};

}  // namespace kx::io::testing
