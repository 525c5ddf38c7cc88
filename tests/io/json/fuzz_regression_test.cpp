// Replays every input kept in fuzz/regressions/ (inputs that once crashed or hung the reader, and the
// hand-made hard cases beside them): each must read or fail with a positioned message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/json/reader.hpp"
#include "io/schema_v1/read_records.hpp"

namespace kx::io {
namespace {

TEST(FuzzRegressions, EveryKeptInputReadsOrFailsCleanly) {
    const std::filesystem::path folder = std::filesystem::path(KX_SOURCE_DIR) / "fuzz" / "regressions";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        const std::string text = bytes.str();
        {
            json::Reader reader(text);
            std::optional<std::uint64_t> version;
            if (!read_version_probe(reader, version)) {
                EXPECT_NE(reader.error_text().find(" at line "), std::string::npos);
            }
        }
        {
            json::Reader reader(text);
            ProjectFileV1 document;
            if (!read_project_file(reader, document)) {
                EXPECT_NE(reader.error_text().find(" at line "), std::string::npos);
            }
        }
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace kx::io
