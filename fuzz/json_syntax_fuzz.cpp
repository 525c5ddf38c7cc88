// Differential libFuzzer target for the reader's syntax: a text that the reader accepts as one JSON
// value must be accepted by nlohmann::json, and the other way round, except where the two are known
// to differ on purpose: a byte-order mark, which nlohmann skips; a NUL byte, which nlohmann takes for the
// end of the input; nesting beyond the reader's limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "io/json/held.hpp"
#include "io/json/reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) return 0;
    std::size_t opened = 0;
    for (char c : text) opened += c == '[' || c == '{';
    if (opened > 100) return 0;

    kx::io::json::Reader reader(text);
    kx::io::json::Held value;
    const bool ours = kx::io::json::read_held(reader, value) && reader.end_of_text();
    const bool theirs = nlohmann::json::accept(text.begin(), text.end());
    if (ours != theirs) std::abort();
    // Skipping accepts at least what reading accepts.
    kx::io::json::Reader skipper(text);
    if (ours && !(skipper.ignore_value() && skipper.end_of_text())) std::abort();
    return 0;
}
