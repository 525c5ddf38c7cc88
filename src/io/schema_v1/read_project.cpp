// The entry points of the reader: each pass over the whole text, its failure as text with position.
#include "io/schema_v1/read_records.hpp"
#include "io/schema_v1/reader.hpp"

namespace kx::io {

std::expected<VersionProbe, std::string> probe_format_version(std::string_view text) {
    json::Reader reader(text);
    VersionProbe probe;
    if (!read_version_probe(reader, probe.format_version)) return std::unexpected(reader.error_text());
    return probe;
}

std::expected<ProjectFileV1, std::string> read_project_file_v1(std::string_view text) {
    json::Reader reader(text);
    ProjectFileV1 file;
    if (!read_project_file(reader, file)) return std::unexpected(reader.error_text());
    return file;
}

}  // namespace kx::io
