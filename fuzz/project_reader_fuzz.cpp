// libFuzzer target for the project file reader: any bytes go through both passes, the version probe
// and the full strict read. A failure must be a message with a position; nothing may crash, hang on
// deep nesting, or read out of bounds. Built by scripts/fuzz.sh with clang outside the main build.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "io/json/reader.hpp"
#include "io/schema_v1/read_records.hpp"

namespace {

void check_failure(const kx::io::json::Reader& reader) {
    // Every failure is positioned and has a message.
    const std::string text = reader.error_text();
    if (reader.error_message().empty() || text.find(" at line ") == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        kx::io::json::Reader reader(text);
        std::optional<std::uint64_t> version;
        if (!kx::io::read_version_probe(reader, version)) check_failure(reader);
    }
    {
        kx::io::json::Reader reader(text);
        kx::io::ProjectFileV1 file;
        if (!kx::io::read_project_file(reader, file)) check_failure(reader);
    }
    return 0;
}
