// report/docx/package.hpp: the report's DOCX file: the body markup, the figure media and the document
// properties packed into a WordprocessingML package (a ZIP archive built in memory); the parts' texts are
// in parts.hpp.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "report/docx/parts.hpp"
#include "report/report_error.hpp"

namespace kx::report {

/// The package bytes: nine fixed entries ("[Content_Types].xml", "_rels/.rels", "docProps/core.xml",
/// "docProps/app.xml", "word/document.xml", "word/styles.xml", "word/settings.xml", "word/footer1.xml",
/// "word/_rels/document.xml.rels"), then "word/media/{name}" per media file. PNG media are stored, all
/// else deflated; every entry is dated 1980-01-01 00:00 with Unix mode 0644, so equal input gives equal
/// bytes. Fails with `Document` when the archive writer fails or an entry or the archive would need
/// ZIP64. The body is read in place, never copied.
std::expected<std::vector<std::uint8_t>, ReportError> write_docx_package(std::string_view body_markup,
                                                                        std::span<const MediaFile> media,
                                                                        const DocumentProperties& properties);

namespace detail {

/// The largest entry the archive takes without ZIP64: a deflated entry of more than 4,293,656,963
/// bytes gets a ZIP64 field from the writer (its worst-case deflated size passes 4 GiB); a stored one
/// must stay below 0xFFFFFFFF.
bool entry_fits_without_zip64(std::uint64_t size, bool stored);

}  // namespace detail

}  // namespace kx::report
